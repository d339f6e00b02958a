// Zorvath's arena played with data/demo/ZORVATH.PAD (ZORVATH.INI boots DZ01, the first
// character with his cruise bubble at its second level). Each stage begins with 6 hit points.
// In stage 0 the boss fires his hose; three volleys missed, with the player on the ground,
// bring the Taunt (the boss camera's framed point gliding up to him) and then the
// point-of-view phase: the point-of-view camera shows the arena through his eyes while his
// beam charges and fires at the player. The player's spin at the button beside each
// deflector turns it off its rest orientation; a shot that strikes the figure with all five
// turned runs on along them (state 0x1004, the first deflector at rest "6") and stuns the
// boss. In the stun the cruise bubble flown into the bucket on his head costs 3 hit points
// (the second level's damage). Read frame by frame from the boss (Zorvath::me), his
// deflectors and the player; the run's sound is compared by its SHA-256 sum
// (zorvath.wav.sha256). The row's golden pictures (tests/golden/zorvath_*.png) and that sum
// are renewed on purpose with QV27_RENEW_GOLDEN=1 running this test alone.
#include "core/entity/xEnt.h"
#include "game/boss/zCamZorvath.h"
#include "game/boss/zNMEZorvath.h"
#include "game/player/zEntCruiseBubble.h"
#include "game/player/zEntPlayer.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/snd/hostSndOutput.h"
#include "testDemoTable.h"
#include "testGolden.h"
#include "zMainDemoWatch.h"
#include "zMainDrawFrom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

// One missile strike on the bucket: its frame, the boss's state the frame before, the stage
// and its hit points before and after.
struct bucketHit {
    int frame;
    uint32_t fromState;
    uint32_t stage;
    int before, after;
};

struct zorvLog {
    int frames = 0;
    int stageHealth[3] = {-1, -1, -1}; // the hit points at the first frame
    int volleysBeforeTaunt = 0;        // fire attacks begun before the taunt
    int hurtVolleys = 0;               // fire attacks that hurt the player, in any cycle
    std::vector<int> tauntFrames;      // every taunt's first frame
    std::vector<int> volleysToTaunt;   // fire attacks begun since the previous taunt (or start)
    std::vector<int> povStarts;        // every point-of-view phase's first frame
    int volleysSinceTaunt = 0;
    std::vector<int> stunFrames;       // every stun's first frame
    int restAtSecondPov = -1;          // deflectors at rest as the second phase began
    int turnedAgainFrame[5] = {-1, -1, -1, -1, -1}; // first frame off its rest in that phase
    int tauntFrame = -1, tauntEndFrame = -1;
    uint32_t tauntCamMode = 99;         // the camera mode during the taunt
    int povFrame = -1, povCamFrames = 0, povFrames = 0;
    int shots = 0;                      // point-of-view shots fired
    int turnedFrame[5] = {-1, -1, -1, -1, -1}; // each deflector's first frame off its rest
    int reflectFrame = -1;              // the shot that ran on along the deflectors
    uint32_t reflectUpright = 0, reflectReflected = 0;
    int stunFrame = -1;
    uint32_t stunFrom = 0;
    std::vector<bucketHit> hits;
    int leastPlayerHealth = 99, playerHealthStart = -1;
    uint32_t lastState = 0, lastStage = 0;
    int lastHp = -1;
};

bool sArmed = false;
zorvLog sLog;

void watch(uint32_t frame) {
    if (!sArmed)
        return;
    const zScene* sc = globals.sceneCur;
    const xEnt* player = globals.player.ent;
    if (sc == nullptr || sc->sceneID != xFourCC('D', 'Z', '0', '1') || player == nullptr ||
        hostIsPoisoned(player) || player->model == nullptr || player->model->Mat == nullptr)
        return;
    zNMEZorvath* z = Zorvath::me;
    if (z == nullptr || z->ent.model == nullptr || z->ent.model->Mat == nullptr)
        return;
    const int f = int(frame);
    const int health = int(zEntPlayerHealth());
    if (sLog.frames++ == 0) {
        for (int i = 0; i < 3; i++)
            sLog.stageHealth[i] = z->stage_hp[i];
        sLog.playerHealthStart = health;
        sLog.lastState = z->state;
        sLog.lastHp = z->stage_hp[0];
    }
    sLog.leastPlayerHealth = std::min(sLog.leastPlayerHealth, health);
    const uint32_t st = z->state;
    if (st != sLog.lastState) {
        if (st == ZORV_FIRE && sLog.tauntFrame < 0)
            sLog.volleysBeforeTaunt++;
        if (st == ZORV_FIRE)
            sLog.volleysSinceTaunt++;
        if (st == ZORV_TAUNT) {
            sLog.tauntFrames.push_back(f);
            sLog.volleysToTaunt.push_back(sLog.volleysSinceTaunt);
            sLog.volleysSinceTaunt = 0;
        }
        if (st == ZORV_POV_START && sLog.lastState == ZORV_TAUNT) {
            sLog.povStarts.push_back(f);
            if (sLog.povStarts.size() == 2) {
                sLog.restAtSecondPov = 0;
                for (int i = 0; i < 5; i++)
                    sLog.restAtSecondPov += z->DeflectorAtRest(i) ? 1 : 0;
            }
        }
        if (st == ZORV_TAUNT && sLog.tauntFrame < 0)
            sLog.tauntFrame = f;
        if (st == ZORV_POV_START && sLog.povFrame < 0) {
            sLog.povFrame = f;
            sLog.tauntEndFrame = f;
        }
        if (st == ZORV_POV_SHOT)
            sLog.shots++;
        if (st == ZORV_POV_REFLECT && sLog.reflectFrame < 0) {
            sLog.reflectFrame = f;
            sLog.reflectUpright = z->first_upright;
            sLog.reflectReflected = z->reflected;
        }
        if (st == ZORV_STUN)
            sLog.stunFrames.push_back(f);
        if (st == ZORV_STUN && sLog.stunFrame < 0) {
            sLog.stunFrame = f;
            sLog.stunFrom = sLog.lastState;
        }
    }
    if (sLog.lastState == ZORV_FIRE && st == ZORV_IDLE && z->player_hurt != 0)
        sLog.hurtVolleys++;
    if (st == ZORV_TAUNT)
        sLog.tauntCamMode = std::min(sLog.tauntCamMode, z->cam.cam_mode);
    if (st >= ZORV_POV_START && st <= ZORV_POV_REFLECT) {
        sLog.povFrames++;
        sLog.povCamFrames += z->cam.cam_mode == 2 ? 1 : 0;
    }
    for (int i = 0; i < 5; i++)
        if (sLog.turnedFrame[i] < 0 && !z->DeflectorAtRest(i))
            sLog.turnedFrame[i] = f;
    if (sLog.povStarts.size() == 2)
        for (int i = 0; i < 5; i++)
            if (sLog.turnedAgainFrame[i] < 0 && !z->DeflectorAtRest(i))
                sLog.turnedAgainFrame[i] = f;
    const uint32_t stage = std::min<uint32_t>(z->stage, 2);
    if (stage == sLog.lastStage && z->stage_hp[stage] != sLog.lastHp)
        sLog.hits.push_back({f, sLog.lastState, stage, sLog.lastHp, z->stage_hp[stage]});
    else if (stage != sLog.lastStage)
        sLog.hits.push_back({f, sLog.lastState, sLog.lastStage, sLog.lastHp,
                             z->stage_hp[sLog.lastStage]});
    sLog.lastState = st;
    sLog.lastStage = stage;
    sLog.lastHp = z->stage_hp[stage];
}

} // namespace

TEST(zMainDemoZorvath, ThePadDodgesTheHoseTurnsTheDeflectorsStunsZorvathAndStrikesHisBucket) {
    const std::string dir = scratchDir("zorvath_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("zorvath", row));
    const std::string wav = dir + "/" + row.wav;
    std::snprintf(hostEditOptions().wavFile, sizeof(hostOptions::wavFile), "%s", wav.c_str());
    char err[256] = {};
    ASSERT_TRUE(hostSndOutputInstall(err, sizeof err)) << err;
    sLog = {};
    drawFrom(row.firstGoldenFrame() - kDrawLead, row.lastGoldenFrame());
    zMainRunWatch();
    hostAddFrameObserver(watch);
    sArmed = true;
    std::vector<std::string> args = row.args(dir);
    args.push_back("-wav=" + wav);
    runConsole(args, [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;

    ASSERT_GT(sLog.frames, row.frames - 200) << "DZ01 never played";
    EXPECT_EQ(sLog.stageHealth[0], 6);
    EXPECT_EQ(sLog.stageHealth[1], 6);
    EXPECT_EQ(sLog.stageHealth[2], 6);

    // Stage 0's taunt comes after three missed volleys of the hose; none of them hurt him.
    ASSERT_GT(sLog.tauntFrame, 0) << "the boss never taunted";
    EXPECT_EQ(sLog.volleysBeforeTaunt, 3);
    EXPECT_EQ(sLog.hurtVolleys, 0);
    // The taunt lasts 2.5 s under the boss camera (mode 1), then the point-of-view phase
    // shows his view (mode 2) in every one of its states up to the reflection.
    EXPECT_EQ(sLog.tauntCamMode, 1u);
    ASSERT_GT(sLog.povFrame, sLog.tauntFrame) << "the point-of-view phase never came";
    EXPECT_NEAR(sLog.povFrame - sLog.tauntFrame, 150, 3);
    EXPECT_EQ(sLog.povCamFrames, sLog.povFrames);
    EXPECT_GT(sLog.shots, 1);

    // Every deflector was turned off its rest by its button before the shot that stunned
    // him; that shot reached the figure with all five turned: the first at rest is "6", the
    // beam comes back to him and the reflection ends in the stun.
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE("deflector " + std::to_string(i + 1));
        EXPECT_GT(sLog.turnedFrame[i], sLog.povFrame) << "never turned in the phase";
        EXPECT_LT(sLog.turnedFrame[i], sLog.reflectFrame);
    }
    ASSERT_GT(sLog.reflectFrame, sLog.povFrame) << "no shot reached the figure";
    EXPECT_EQ(sLog.reflectUpright, 6u);
    EXPECT_EQ(sLog.reflectReflected, 1u);
    ASSERT_GT(sLog.stunFrame, sLog.reflectFrame) << "never stunned";
    EXPECT_EQ(sLog.stunFrom, uint32_t(ZORV_POV_REFLECT));

    // The cruise bubble at its second level struck the bucket in the stun: 3 of the 6.
    ASSERT_FALSE(sLog.hits.empty()) << "the bucket was never struck";
    for (const bucketHit& h : sLog.hits) {
        SCOPED_TRACE("hit at frame " + std::to_string(h.frame));
        EXPECT_EQ(h.fromState, uint32_t(ZORV_STUN)) << "struck outside the stun";
        EXPECT_EQ(h.after, std::max(h.before - 3, 0));
    }
    EXPECT_GT(sLog.hits.front().frame, sLog.stunFrame);
    EXPECT_EQ(sLog.hits.front().stage, 0u);
    EXPECT_EQ(sLog.hits.front().before, 6);
    EXPECT_EQ(sLog.hits.front().after, 3);

    // After the hit the fight begins again in stage 0 with its 3 hit points left: three more
    // volleys of the hose, all missed, bring a second taunt and a second point-of-view phase,
    // 2.5 s later.
    ASSERT_EQ(sLog.tauntFrames.size(), 2u) << "no second taunt after the hit";
    EXPECT_GT(sLog.tauntFrames[1], sLog.hits.front().frame);
    EXPECT_EQ(sLog.volleysToTaunt[1], 3);
    ASSERT_EQ(sLog.povStarts.size(), 2u) << "no second point-of-view phase";
    EXPECT_NEAR(sLog.povStarts[1] - sLog.tauntFrames[1], 150, 3);
    // The hit turned all five deflectors back; in the second phase his spins at the second,
    // third, fourth, fifth and first buttons turn theirs again, in that order.
    EXPECT_EQ(sLog.restAtSecondPov, 5);
    for (int i = 1; i < 5; i++) {
        SCOPED_TRACE("deflector " + std::to_string(i + 1));
        EXPECT_GT(sLog.turnedAgainFrame[i], sLog.povStarts[1]) << "not turned again";
        if (i > 1) {
            EXPECT_GT(sLog.turnedAgainFrame[i], sLog.turnedAgainFrame[i - 1]);
        }
    }
    EXPECT_GT(sLog.turnedAgainFrame[0], sLog.turnedAgainFrame[4]);
    // The second shot on the figure stuns him again, and the second strike in that stun
    // takes stage 0's last 3 hit points: the stage is over and stage 1 begins.
    ASSERT_EQ(sLog.stunFrames.size(), 2u) << "not stunned a second time";
    EXPECT_GT(sLog.stunFrames[1], sLog.turnedAgainFrame[0]);
    ASSERT_EQ(sLog.hits.size(), 2u) << "the bucket was not struck a second time";
    EXPECT_GT(sLog.hits[1].frame, sLog.stunFrames[1]);
    EXPECT_EQ(sLog.hits[1].stage, 0u);
    EXPECT_EQ(sLog.hits[1].before, 3);
    EXPECT_EQ(sLog.hits[1].after, 0);
    EXPECT_EQ(sLog.lastStage, 1u);
    EXPECT_EQ(sLog.lastHp, 6) << "stage 1 begins with its 6 hit points";

    // He came through it unhurt.
    EXPECT_EQ(sLog.leastPlayerHealth, sLog.playerHealthStart);

    row.expectGoldens(dir);
    const std::string sum = sha256Of(wav);
    ASSERT_FALSE(sum.empty()) << "no sound written to " << wav;
    if (std::getenv("QV27_RENEW_GOLDEN") != nullptr) {
        std::ofstream(QV27_GOLDEN_DIR "/zorvath.wav.sha256") << sum << "\n";
        return;
    }
    const std::string stored = readFile(QV27_GOLDEN_DIR "/zorvath.wav.sha256");
    ASSERT_FALSE(stored.empty()) << "no stored sound: QV27_RENEW_GOLDEN=1 makes it";
    EXPECT_EQ(sum, stored.substr(0, stored.find_first_of(" \n")))
        << "the zorvath run sounds different from the stored one; the new sound is " << wav;
}
