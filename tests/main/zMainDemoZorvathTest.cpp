// Zorvath's arena played with data/demo/ZORVATH.PAD (ZORVATH.INI boots DZ01, the first
// character with his cruise bubble at its second level): the whole fight, won. Each stage
// begins with 6 hit points. In stage 0 the boss fires his hose, in stages 1 and 2 his
// lightning; three missed volleys (two in stages 1 and 2), with the player on the ground,
// bring the Taunt (the boss camera's framed point gliding up to him) and then the
// point-of-view phase: the point-of-view camera shows the arena through his eyes while his
// beam charges and fires at the player. The player's spin at the button beside each
// deflector turns it off its rest orientation; a shot that strikes the figure with all five
// turned runs on along them (state 0x1004, the first deflector at rest "6") and stuns the
// boss. In the stun the cruise bubble flown into the bucket on his head costs 3 hit points
// (the second level's damage), so two strikes end a stage; stage 2 begins after a cutscene
// with the player at (0, 0, 10) and two minion robots out, and its last strike sends "Death",
// which pays 100 points. Read frame by frame from the boss (Zorvath::me), his deflectors, the
// scene's "DZ01 DEATHS" counter and the player; the run's sound is compared by its SHA-256
// sum (zorvath.wav.sha256). The row's golden pictures (tests/golden/zorvath_*.png) and that
// sum are renewed on purpose with QV27_RENEW_GOLDEN=1 running this test alone.
#include "core/entity/xEnt.h"
#include "core/logic/xCounter.h"
#include "core/str/xString.h"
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
#include "testLacks.h"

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
    std::vector<int> stunFrames;                    // every stun's first frame
    int restAtSecondPov = -1;                       // deflectors at rest as the second phase began
    int turnedAgainFrame[5] = {-1, -1, -1, -1, -1}; // first frame off its rest in that phase
    int tauntFrame = -1, tauntEndFrame = -1;
    uint32_t tauntCamMode = 99; // the camera mode during the taunt
    int povFrame = -1, povCamFrames = 0, povFrames = 0;
    int shots = 0;                             // point-of-view shots fired
    int turnedFrame[5] = {-1, -1, -1, -1, -1}; // each deflector's first frame off its rest
    int reflectFrame = -1;                     // the shot that ran on along the deflectors
    uint32_t reflectUpright = 0, reflectReflected = 0;
    int stunFrame = -1;
    uint32_t stunFrom = 0;
    std::vector<bucketHit> hits;
    int leastPlayerHealth = 99, playerHealthStart = -1;
    uint32_t lastState = 0, lastStage = 0;
    int lastHp = -1;
    // The fight's end: "Death" counted on the scene's counter, the points paid.
    int deathFrame = -1;
    int deaths = 0;
    uint32_t pointsStart = 0, pointsEnd = 0;
    // The third stage: its first frame, where the player stood once its cutscene had played,
    // and each minion robot's first frame out.
    int stage2Frame = -1;
    int cutsceneEndFrame = -1; // the stage change's end, after the cutscene
    xVec3 stage2Start = {};
    int minionOut[2] = {-1, -1};
    bool minionAliveAtEnd[2] = {false, false};
    bool cutscene = false;
};

// The count on "DZ01 DEATHS", which the boss's "Death" counts up; -1 without it.
int deathCount() {
    const xBase* b = zSceneFindObject(xStrHash("DZ01 DEATHS"));
    if (b == nullptr || b->kind != &xCounterKind)
        return -1;
    return reinterpret_cast<const _xCounter*>(b)->count;
}

bool sArmed = false;
zorvLog sLog;

// The run draws only the kDrawLead frames up to each golden picture (as -nodraw does
// elsewhere): its pictures lie far apart over more than twenty thousand frames, and the game
// plays the same whether it draws or not.
std::vector<int> sGoldenFrames;

void drawNearGoldens(uint32_t frame) {
    if (!sArmed)
        return;
    // Called after retrace `frame`: what is drawn next is frame + 1's picture.
    const int next = int(frame) + 1;
    bool draw = false;
    for (int g : sGoldenFrames)
        draw = draw || (next + int(kDrawLead) >= g && next <= g);
    hostEditOptions().noDraw = !draw;
}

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
        sLog.pointsStart = globals.player.shinyPoints;
    }
    sLog.leastPlayerHealth = std::min(sLog.leastPlayerHealth, health);
    sLog.pointsEnd = globals.player.shinyPoints;
    const int deaths = deathCount();
    if (deaths > sLog.deaths) {
        if (sLog.deathFrame < 0)
            sLog.deathFrame = f;
        sLog.deaths = deaths;
    }
    if (z->stage == 2 && sLog.stage2Frame < 0)
        sLog.stage2Frame = f;
    if (sLog.stage2Frame >= 0) {
        // The stage change ends once the cutscene has played, putting the player at the
        // third stage's start.
        sLog.cutscene = sLog.cutscene || globals.cmgr != nullptr;
        if (sLog.cutscene && z->stage_change_step == 0 && sLog.cutsceneEndFrame < 0) {
            sLog.cutsceneEndFrame = f;
            sLog.stage2Start = player->model->Mat->pos;
        }
        for (int m = 0; m < 2; m++)
            if (sLog.minionOut[m] < 0 && z->minions[m] != nullptr &&
                Zorvath::MinionAlive(z->minions[m]))
                sLog.minionOut[m] = f;
        for (int m = 0; m < 2; m++)
            sLog.minionAliveAtEnd[m] =
                z->minions[m] != nullptr && Zorvath::MinionAlive(z->minions[m]);
    }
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
        sLog.hits.push_back(
            {f, sLog.lastState, sLog.lastStage, sLog.lastHp, z->stage_hp[sLog.lastStage]});
    sLog.lastState = st;
    sLog.lastStage = stage;
    sLog.lastHp = z->stage_hp[stage];
}

} // namespace

TEST(zMainDemoZorvath, ThePadDodgesHisFireTurnsTheDeflectorsAndStrikesHisBucketUntilDeath) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("zorvath_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("zorvath", row));
    const std::string wav = dir + "/" + row.wav;
    std::snprintf(hostEditOptions().wavFile, sizeof(hostOptions::wavFile), "%s", wav.c_str());
    char err[256] = {};
    ASSERT_TRUE(hostSndOutputInstall(err, sizeof err)) << err;
    sLog = {};
    sGoldenFrames.clear();
    for (const demoPicture& p : row.pictures)
        if (!p.golden.empty())
            sGoldenFrames.push_back(p.frame);
    zMainRunWatch();
    hostAddFrameObserver(watch);
    hostAddFrameObserver(drawNearGoldens);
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
    // 2.5 s later. Stages 1 and 2 taunt after two missed volleys of lightning each time.
    ASSERT_EQ(sLog.tauntFrames.size(), 6u) << "not two taunts a stage";
    EXPECT_GT(sLog.tauntFrames[1], sLog.hits.front().frame);
    const int volleysToTaunt[6] = {3, 3, 2, 2, 2, 2};
    ASSERT_EQ(sLog.povStarts.size(), 6u) << "not two point-of-view phases a stage";
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE("taunt " + std::to_string(i + 1));
        EXPECT_EQ(sLog.volleysToTaunt[i], volleysToTaunt[i]);
        EXPECT_NEAR(sLog.povStarts[i] - sLog.tauntFrames[i], 150, 3);
    }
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

    // Each phase ends in a stun and one strike in it: 3 hit points of the stage's 6, so two
    // strikes end a stage, stage 0, then 1, then 2. Beaten, he falls back into his stun and
    // stays there.
    ASSERT_EQ(sLog.stunFrames.size(), 7u) << "not stunned twice a stage and once beaten";
    ASSERT_EQ(sLog.hits.size(), 6u) << "not two strikes a stage";
    for (size_t i = 0; i < 6; i++) {
        SCOPED_TRACE("strike " + std::to_string(i + 1));
        EXPECT_GT(sLog.stunFrames[i], sLog.povStarts[i]);
        EXPECT_GT(sLog.hits[i].frame, sLog.stunFrames[i]);
        if (i + 1 < 6) {
            EXPECT_LT(sLog.hits[i].frame, sLog.tauntFrames[i + 1]);
        }
        EXPECT_EQ(sLog.hits[i].stage, uint32_t(i / 2));
        EXPECT_EQ(sLog.hits[i].before, i % 2 == 0 ? 6 : 3);
        EXPECT_EQ(sLog.hits[i].after, i % 2 == 0 ? 3 : 0);
    }
    EXPECT_GT(sLog.stunFrames[1], sLog.turnedAgainFrame[0]);
    EXPECT_EQ(sLog.lastStage, 2u);
    EXPECT_EQ(sLog.lastHp, 0);

    // Stage 2 begins once the strike's Damage and the cutscene have played: the player is put
    // at (0, 0, 10) and both minion robots come out.
    ASSERT_GT(sLog.stage2Frame, 0) << "stage 2 never began";
    EXPECT_EQ(sLog.stage2Frame, sLog.hits[3].frame);
    EXPECT_TRUE(sLog.cutscene) << "no cutscene before stage 2";
    ASSERT_GT(sLog.cutsceneEndFrame, sLog.stage2Frame) << "the stage change never ended";
    EXPECT_NEAR(sLog.stage2Start.x, 0.0f, 1e-3f);
    EXPECT_NEAR(sLog.stage2Start.z, 10.0f, 1e-3f);
    for (int m = 0; m < 2; m++) {
        SCOPED_TRACE("minion " + std::to_string(m + 1));
        EXPECT_GE(sLog.minionOut[m], sLog.cutsceneEndFrame) << "never came out";
        EXPECT_LT(sLog.minionOut[m], sLog.tauntFrames[4]);
        EXPECT_FALSE(sLog.minionAliveAtEnd[m]) << "still out after Death";
    }

    // The last strike beats him: "Death" is sent once, on that strike's frame, and its links
    // pay the player 100 points.
    EXPECT_EQ(sLog.deaths, 1) << "Death sent other than once";
    EXPECT_EQ(sLog.deathFrame, sLog.hits[5].frame);
    EXPECT_EQ(sLog.pointsEnd, sLog.pointsStart + 100);
    EXPECT_GT(sLog.stunFrames[6], sLog.deathFrame);
    EXPECT_EQ(sLog.lastState, uint32_t(ZORV_STUN));

    // He came through it unhurt: he watched stages 1 and 2's lightning from the stands.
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
