// The frogfish's arena played with data/demo/FROGFISH.PAD (FROGFISH.INI boots DF01, the first
// character with his bubble spin at its second level): the scene's start sends the frogfish
// "Boss Stage Set" and its first stage begins with 8 points of health. From its first update
// the frogfish's own camera shows the fight. Stage 0 is charges: he steps aside, it runs out
// over the rim and teeters there, and his spin strikes it for two points. Stages 1 and 2 (12
// points each) bring its tongue (the enemy "TONGUE_SPIN"): the frog jumps to its perch and
// the tongue comes up through the floor, slamming beside him in stage 1 and spinning after
// him in stage 2; his spin on the tongue takes two points off the frog, except while it
// spins. The last point of the third stage sends "Boss Stage C Ended" (726) as it starts
// dying; once its death cry is over, "Death" (36), whose links give him 100 shiny points and
// play the cutscene "boss_frogfish_death". Read frame by frame from the frogfish, its tongue,
// the camera group and the two counters its 726 and 36 links count on; the run's sound is
// compared by its SHA-256 sum (frogfish.wav.sha256). The row's golden pictures
// (tests/golden/frogfish_*.png) and that sum are renewed on purpose with QV27_RENEW_GOLDEN=1
// running this test alone.
#include "core/entity/xEnt.h"
#include "core/logic/xCounter.h"
#include "game/boss/zNMEFrogfish.h"
#include "game/boss/zNMETongueSpin.h"
#include "game/camera/zCamera.h"
#include "host/snd/hostSndOutput.h"
#include "game/player/zEntPlayer.h"
#include "game/scene/zScene.h"
#include "game/zCutsceneMgr.h"
#include "game/zGlobals.h"
#include "testDemoTable.h"
#include "testGolden.h"
#include "zMainDemoWatch.h"
#include "zMainDrawFrom.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

// One strike on the frogfish: the frame it flinched, its stage and the health before and
// after, and the state it was struck in.
struct strike {
    int frame;
    int stage;
    int before, after;
    int fromState;
};

struct frogLog {
    int frames = 0;
    int firstStage0Frame = -1, stage0Health = -1;
    int stageFrame[3] = {-1, -1, -1};  // the first frame of each stage
    int stageHealth[3] = {-1, -1, -1}; // the health it began with
    int teeters = 0;                   // teeters begun
    int charges = 0;                   // charges begun
    std::vector<strike> strikes;
    int leastHealth = 99;
    int dyingFrame = -1, dyingEntries = 0;
    int deadFrame = -1, deadEntries = 0;
    int stageCFrame = -1, stageCCount = 0; // the counter of 726
    int deathFrame = -1, deathCount = 0;   // the counter of 36
    uint32_t pointsStart = 0, pointsEnd = 0;
    int pointsFrame = -1; // the first frame with 100 more points
    int playerHealthStart = -1, playerHealthLeast = 99;
    int cutsceneFrame = -1, cutsceneFrames = 0; // the death's cutscene playing
    std::vector<strike> tongueHits; // the frog's tongue-hurt entries, fromState the tongue's
    int bossCamFrames = 0;          // frames the frogfish's camera was the one shown
    int bossCamFirst = -1;
    int bossCamPriority = -1;
    std::vector<int> camStates; // the frogfish's camera states in the order they came
    int slamFrame = -1, splatFrame = -1, spinFrame = -1;
    int lastState = -1, lastStage = -1, lastHealth = -1;
};

bool sArmed = false;
frogLog sLog;

zNMEFrogfish* frog() {
    xBase* b = zSceneFindObject(xStrHash("FROG_FISH_NME"));
    if (b == nullptr || !xBaseIsEntity(b))
        return nullptr;
    return zNMEFrogfishFromEnt(xEntFromBase(b));
}

int counter(const char* name) {
    const xBase* b = zSceneFindObject(xStrHash(name));
    if (b == nullptr || b->kind != &xCounterKind)
        return -1;
    return reinterpret_cast<const _xCounter*>(b)->count;
}

void watch(uint32_t frame) {
    if (!sArmed)
        return;
    const zScene* sc = globals.sceneCur;
    const xEnt* player = globals.player.ent;
    if (sc == nullptr || sc->sceneID != xFourCC('D', 'F', '0', '1') || player == nullptr ||
        hostIsPoisoned(player) || player->model == nullptr || player->model->Mat == nullptr)
        return;
    zNMEFrogfish* f = frog();
    if (f == nullptr || f->ent.model == nullptr || f->ent.model->Mat == nullptr)
        return;
    const int health = int(zEntPlayerHealth());
    if (sLog.frames++ == 0) {
        sLog.pointsStart = globals.player.shinyPoints;
        sLog.playerHealthStart = health;
    }
    const xVec3 fp = f->ent.model->Mat->pos;
    const xVec3 pp = player->model->Mat->pos;
    const int state = f->state;
    zNMETongueSpin* tongue =
        f->minion != nullptr ? dynamic_cast<zNMETongueSpin*>(f->minion) : nullptr;
    const xVec3 tp =
        tongue != nullptr && tongue->ent.model != nullptr && tongue->ent.model->Mat != nullptr
            ? tongue->ent.model->Mat->pos
            : xVec3{};
    if (const char* t = std::getenv("QV27_FROGFISH_TRACE");
        t != nullptr && (frame % 10 == 0 || t[0] == 'a' || state != sLog.lastState))
        std::fprintf(stderr,
                     "frame %u player %.2f %.2f %.2f hp %d frog %.2f %.2f %.2f r %.2f state %d "
                     "stage %d health %d anim %s points %u camstate %d tongue %d %s at %.2f %.2f "
                     "%.2f\n",
                     frame, pp.x, pp.y, pp.z, health, fp.x, fp.y, fp.z,
                     std::hypot(fp.x + 3.0f, fp.z + 41.0f), state, f->stage, f->health,
                     demoStateName(&f->ent), globals.player.shinyPoints, int(f->camState),
                     tongue != nullptr ? int(tongue->state) : -1,
                     tongue != nullptr ? demoStateName(&tongue->ent) : "-", tp.x, tp.y, tp.z);

    if (f->stage >= 0 && f->stage <= 2 && sLog.stageFrame[f->stage] < 0) {
        sLog.stageFrame[f->stage] = int(frame);
        sLog.stageHealth[f->stage] = f->health;
    }
    if (state != sLog.lastState) {
        if (state == FFBOSS_TEETER)
            sLog.teeters++;
        if (state == FFBOSS_CHARGE)
            sLog.charges++;
        if (state == FFBOSS_FLINCH || (state == FFBOSS_DYING && sLog.lastState == FFBOSS_TEETER))
            sLog.strikes.push_back(
                {int(frame), sLog.lastStage, sLog.lastHealth, f->health, sLog.lastState});
        // The last point of the last stage sends the frog dying at once, from the tongue's
        // hit as from a strike.
        if (state == FFBOSS_TONGUE_HURT ||
            (state == FFBOSS_DYING && sLog.lastState != FFBOSS_TEETER))
            sLog.tongueHits.push_back({int(frame), sLog.lastStage, sLog.lastHealth, f->health,
                                       tongue != nullptr ? int(tongue->state) : -1});
        if (state == FFBOSS_DYING) {
            sLog.dyingEntries++;
            if (sLog.dyingFrame < 0)
                sLog.dyingFrame = int(frame);
        }
        if (state == FFBOSS_DEAD) {
            sLog.deadEntries++;
            if (sLog.deadFrame < 0)
                sLog.deadFrame = int(frame);
        }
    }
    if (gCameraGroup != nullptr && gzBinaryCam != nullptr && gCameraGroup->current == gzBinaryCam) {
        if (sLog.bossCamFirst < 0)
            sLog.bossCamFirst = int(frame);
        sLog.bossCamFrames++;
        sLog.bossCamPriority = gzBinaryCam->priority;
    }
    if (sLog.camStates.empty() || sLog.camStates.back() != int(f->camState))
        sLog.camStates.push_back(int(f->camState));
    if (tongue != nullptr && tongue->state == TS_ATTACK) {
        const std::string anim = demoStateName(&tongue->ent);
        if (anim == "Attack2" && sLog.slamFrame < 0)
            sLog.slamFrame = int(frame);
        if (anim == "Attack1Loop" && sLog.spinFrame < 0)
            sLog.spinFrame = int(frame);
    }
    if (f->stage >= 0 && f->stage <= 2)
        sLog.leastHealth = std::min(sLog.leastHealth, f->health);
    const int c726 = counter("DF01 STAGE C ENDED"), c36 = counter("DF01 DEATHS");
    if (c726 > sLog.stageCCount && sLog.stageCFrame < 0)
        sLog.stageCFrame = int(frame);
    if (c36 > sLog.deathCount && sLog.deathFrame < 0)
        sLog.deathFrame = int(frame);
    sLog.stageCCount = std::max(sLog.stageCCount, c726);
    sLog.deathCount = std::max(sLog.deathCount, c36);
    sLog.pointsEnd = globals.player.shinyPoints;
    if (sLog.pointsFrame < 0 && sLog.pointsEnd >= sLog.pointsStart + 100)
        sLog.pointsFrame = int(frame);
    sLog.playerHealthLeast = std::min(sLog.playerHealthLeast, health);
    const zCutsceneMgr* cm = globals.cmgr;
    if (cm != nullptr && cm->asset != nullptr && cm->csn != nullptr &&
        cm->asset->cutsceneID == xStrHash("boss_frogfish_death")) {
        if (sLog.cutsceneFrame < 0)
            sLog.cutsceneFrame = int(frame);
        sLog.cutsceneFrames++;
    }
    sLog.lastState = state;
    sLog.lastStage = f->stage;
    sLog.lastHealth = f->health;
}

} // namespace

TEST(zMainDemoFrogfish, TheFrogfishTeetersIsStruckThroughThreeStagesAndDies) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("frogfish_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("frogfish", row));
    // The frog dies when its death cry has played out: the sound is mixed, into the row's WAV.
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

    ASSERT_GT(sLog.frames, row.frames - 200) << "DF01 never played";
    if (std::getenv("QV27_FROGFISH_TRACE") != nullptr) {
        std::fprintf(stderr, "stages %d %d %d health %d %d %d charges %d teeters %d\n",
                     sLog.stageFrame[0], sLog.stageFrame[1], sLog.stageFrame[2],
                     sLog.stageHealth[0], sLog.stageHealth[1], sLog.stageHealth[2], sLog.charges,
                     sLog.teeters);
        for (const strike& s : sLog.strikes)
            std::fprintf(stderr, "strike %d stage %d %d -> %d from %d\n", s.frame, s.stage,
                         s.before, s.after, s.fromState);
        for (const strike& s : sLog.tongueHits)
            std::fprintf(stderr, "tongue hit %d stage %d %d -> %d tongue %d\n", s.frame, s.stage,
                         s.before, s.after, s.fromState);
        std::fprintf(stderr, "boss camera from %d (%d frames, priority %d) slam %d spin %d\n",
                     sLog.bossCamFirst, sLog.bossCamFrames, sLog.bossCamPriority, sLog.slamFrame,
                     sLog.spinFrame);
        std::fprintf(stderr,
                     "dying %d (%d) dead %d (%d) 726 %d (%d) 36 %d (%d) points %u..%u "
                     "at %d player %d..%d cutscene %d (%d frames)\n",
                     sLog.dyingFrame, sLog.dyingEntries, sLog.deadFrame, sLog.deadEntries,
                     sLog.stageCFrame, sLog.stageCCount, sLog.deathFrame, sLog.deathCount,
                     sLog.pointsStart, sLog.pointsEnd, sLog.pointsFrame, sLog.playerHealthStart,
                     sLog.playerHealthLeast, sLog.cutsceneFrame, sLog.cutsceneFrames);
    }

    // The scene's start began the fight: stage 0 with its 8 points, then 12 and 12.
    ASSERT_GE(sLog.stageFrame[0], 0) << "the fight never started";
    EXPECT_EQ(sLog.stageHealth[0], 8);
    ASSERT_GT(sLog.stageFrame[1], sLog.stageFrame[0]) << "the second stage never came";
    EXPECT_EQ(sLog.stageHealth[1], 12);
    ASSERT_GT(sLog.stageFrame[2], sLog.stageFrame[1]) << "the third stage never came";
    EXPECT_EQ(sLog.stageHealth[2], 12);

    // Every strike on the body landed on a teetering frog and took the spin's two points from
    // the stage's health; every spin on the tongue took two points off the frog and sent the
    // tongue into its flinch. Stage 0 is won by four strikes; stages 1 and 2 by strikes and
    // tongue hits together, both stages with tongue hits.
    ASSERT_FALSE(sLog.strikes.empty()) << "no strike landed";
    int perStage[3] = {0, 0, 0};
    for (const strike& s : sLog.strikes) {
        SCOPED_TRACE("strike at frame " + std::to_string(s.frame));
        EXPECT_EQ(s.fromState, FFBOSS_TEETER) << "struck while not teetering";
        EXPECT_EQ(s.after, std::max(s.before - 2, 0));
        if (s.stage >= 0 && s.stage <= 2)
            perStage[s.stage] += 2;
    }
    int tongueHits[3] = {0, 0, 0};
    for (const strike& s : sLog.tongueHits) {
        SCOPED_TRACE("tongue hit at frame " + std::to_string(s.frame));
        EXPECT_EQ(s.fromState, TS_HURT) << "the frog flinched for a tongue that was not hurt";
        EXPECT_EQ(s.after, std::max(s.before - 2, 0));
        if (s.stage >= 0 && s.stage <= 2) {
            perStage[s.stage] += 2;
            tongueHits[s.stage]++;
        }
    }
    EXPECT_EQ(perStage[0], 8);
    EXPECT_EQ(tongueHits[0], 0) << "the tongue came out in the charges' stage";
    EXPECT_EQ(perStage[1], 12);
    EXPECT_GT(tongueHits[1], 0) << "no hit on the slamming tongue";
    EXPECT_EQ(perStage[2], 12);
    EXPECT_GT(tongueHits[2], 0) << "no hit on the spinning stage's tongue";
    EXPECT_GE(sLog.teeters, int(sLog.strikes.size()));
    EXPECT_EQ(sLog.leastHealth, 0);
    // The tongue slammed once without being hurt first and spun after him once.
    EXPECT_GT(sLog.slamFrame, sLog.stageFrame[1]);
    EXPECT_GT(sLog.spinFrame, sLog.stageFrame[2]);

    // The frogfish's camera (priority 5) was the one shown from its first update on; the first
    // tongue attack looked at the perch and the tongue in its order before control came back.
    EXPECT_EQ(sLog.bossCamPriority, 5);
    EXPECT_LE(sLog.bossCamFirst, sLog.stageFrame[0] + 1);
    EXPECT_GE(sLog.bossCamFrames, sLog.dyingFrame - sLog.bossCamFirst);
    const std::vector<int> firstTongue = {FFCAM_FOLLOW,     FFCAM_SHOW_APPROACH, FFCAM_PAN_TO_PERCH,
                                          FFCAM_HOLD_PERCH, FFCAM_PAN_TO_PLAYER, FFCAM_HOLD_TONGUE,
                                          FFCAM_FOLLOW};
    EXPECT_EQ(sLog.camStates, firstTongue) << "later tongue attacks stay in the follow state";

    // The last strike: dying (726 counted once), then dead (36 counted once) after it.
    ASSERT_GT(sLog.dyingFrame, sLog.stageFrame[2]) << "it never started dying";
    EXPECT_EQ(sLog.dyingEntries, 1);
    EXPECT_EQ(sLog.stageCCount, 1) << "Boss Stage C Ended was not sent once";
    EXPECT_EQ(sLog.stageCFrame, sLog.dyingFrame);
    ASSERT_GE(sLog.deadFrame, sLog.dyingFrame) << "it never died";
    EXPECT_EQ(sLog.deadEntries, 1);
    EXPECT_EQ(sLog.deathCount, 1) << "Death was not sent once";
    EXPECT_EQ(sLog.deathFrame, sLog.deadFrame);

    // Its Death link gave him the 100 shiny points; he lived through the fight.
    EXPECT_EQ(sLog.pointsFrame, sLog.deadFrame) << "no reward with the death";
    EXPECT_EQ(sLog.pointsEnd, sLog.pointsStart + 100);
    EXPECT_GT(sLog.playerHealthLeast, 0);
    // The same link played the death's cutscene from that frame, for its two and a half
    // seconds.
    EXPECT_GE(sLog.cutsceneFrame, sLog.deadFrame) << "the death's cutscene never played";
    EXPECT_LE(sLog.cutsceneFrame, sLog.deadFrame + 2);
    EXPECT_GE(sLog.cutsceneFrames, 140);

    row.expectGoldens(dir);
    const std::string sum = sha256Of(wav);
    ASSERT_FALSE(sum.empty()) << "no sound written to " << wav;
    if (std::getenv("QV27_RENEW_GOLDEN") != nullptr) {
        std::ofstream(QV27_GOLDEN_DIR "/frogfish.wav.sha256") << sum << "\n";
        return;
    }
    const std::string stored = readFile(QV27_GOLDEN_DIR "/frogfish.wav.sha256");
    ASSERT_FALSE(stored.empty()) << "no stored sound: QV27_RENEW_GOLDEN=1 makes it";
    EXPECT_EQ(sum, stored.substr(0, stored.find_first_of(" \n")))
        << "the frogfish run sounds different from the stored one; the new sound is " << wav;
}
