// The enemies' yard with the player standing by (ENEMIES.INI boots NM01; data/demo/NMEIDLE.PAD
// walks a few steps and stands): every enemy thinks with a brain whose active goal is the
// idle goal (NGN0) from the scene's start, the goal having started "Idle01", which loops.
// Two frames half a guard's loop apart are kept as golden pictures
// (tests/golden/nmeidle_*.png, renewed on purpose by copying the run's frames of those
// numbers).
#include "core/anim/xAnim.h"
#include "core/behave/xBehaviour.h"
#include "core/str/xString.h"
#include "game/enemy/zMODEnemy.h"
#include "game/enemy/zNMECommon.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "testGolden.h"
#include "zMainDemoWatch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace qv27test;

namespace {

struct idleLog {
    int frames = 0;       // frames played in NM01 with its enemies driven
    int idling = 0;       // frames on which every driven enemy's active goal was idle
    int inIdle01 = 0;     // and its animation "Idle01"
    int driven = 0;       // enemies the enemy module drives
    float guardTimer = 0; // the west guard's time in its idle goal at the last frame
    float guardAnim0 = -1.0f, guardAnim = -1.0f; // its animation time first and last seen
};

bool sArmed = false;
idleLog sLog;

void watch(uint32_t) {
    if (!sArmed)
        return;
    const zScene* sc = globals.sceneCur;
    if (sc == nullptr || sc->sceneID != xFourCC('N', 'M', '0', '1') || g_mod_enemy == nullptr ||
        g_mod_enemy->enemies.cnt == 0)
        return;
    sLog.frames++;
    sLog.driven = g_mod_enemy->enemies.cnt;
    int idle = 0, anim = 0;
    const uint32_t idle01 = xStrHash("Idle01");
    for (int i = 0; i < g_mod_enemy->enemies.cnt; i++) {
        zNMECommon* nme =
            static_cast<zNMECommon*>(static_cast<zNPC::base*>(g_mod_enemy->enemies.list[i]));
        idle += nme->GIDOfActive() == 0x4E474E00u;
        const xAnimSingle* s = nme->AnimCurSingle();
        anim += s != nullptr && s->State != nullptr && s->State->ID == idle01;
    }
    sLog.idling += idle == sLog.driven;
    sLog.inIdle01 += anim == sLog.driven;
    if (xBase* b = zSceneFindObject(xStrHash("NM01 ROBOT WEST"));
        b != nullptr && b->kind == &zNMECommonKind) {
        zNMECommon* guard = zNMECommonFromEnt(xEntFromBase(b));
        sLog.guardTimer = guard->TimerGet(0);
        if (const xAnimSingle* s = guard->AnimCurSingle()) {
            if (sLog.guardAnim0 < 0.0f)
                sLog.guardAnim0 = s->Time;
            sLog.guardAnim = s->Time;
        }
    }
}

constexpr int kFirstFrame = 240, kSecondFrame = 300, kEndFrame = 302;

std::string frameFile(const std::string& dir, int frame) {
    char name[32];
    std::snprintf(name, sizeof(name), "/frame%06d.png", frame);
    return dir + name;
}

} // namespace

TEST(zMainDemoNmeIdle, TheYardsEnemiesLoopIdle01ThroughTheirIdleGoal) {
    const std::string dir = scratchDir("nmeidle_png");
    sLog = {};
    zMainRunWatch();
    hostAddFrameObserver(watch);
    sArmed = true;
    runConsole({"-data=" QV27_DEMO_DIR, "-ini=ENEMIES.INI", "-input=" QV27_DEMO_DIR "/NMEIDLE.PAD",
                "-frames=" + std::to_string(kEndFrame),
                "-png=" + std::to_string(kFirstFrame) + "," + std::to_string(kSecondFrame),
                "-pngdir=" + dir},
               [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;

    ASSERT_GT(sLog.frames, 250) << "NM01 never played";
    EXPECT_EQ(sLog.driven, 4);
    EXPECT_EQ(sLog.idling, sLog.frames) << "the idle goal is active from the first frame";
    EXPECT_EQ(sLog.inIdle01, sLog.frames);
    // The brain's timer counts the time in the idle goal: the scene's frames at 1/60 s.
    EXPECT_GT(sLog.guardTimer, 4.0f);
    EXPECT_LT(sLog.guardTimer, 6.0f);
    // The guard's two-second idle loops: its time stays within the loop and moves on.
    EXPECT_GE(sLog.guardAnim, 0.0f);
    EXPECT_LT(sLog.guardAnim, 2.0f);
    EXPECT_NE(sLog.guardAnim, sLog.guardAnim0);

    expectSameAsGoldenFile("nmeidle_sway.png", frameFile(dir, kFirstFrame));
    expectSameAsGoldenFile("nmeidle_half_loop.png", frameFile(dir, kSecondFrame));
}
