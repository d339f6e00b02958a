// The enemies' yard with the player standing by (ENEMIES.INI boots NM01; data/demo/NMEIDLE.PAD
// walks a few steps and stands): the enemies without a move point, the plain standard robot
// and the common enemy, think with a brain whose active goal is the idle goal (NGN0) from the
// scene's start, the goal having started the animation the kind picks, which loops: "Idle"
// for the robot, "Idle01" for the common enemy. The robots with move points leave it at once
// for their patrol or wander. Two frames half the robot's loop apart are kept as golden
// pictures (tests/golden/nmeidle_*.png, renewed on purpose with QV27_RENEW_GOLDEN=1 running
// this test alone).
#include "core/anim/xAnim.h"
#include "core/behave/xBehaviour.h"
#include "core/str/xString.h"
#include "game/enemy/zMODEnemy.h"
#include "game/enemy/zNMECommon.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "testDemoTable.h"
#include "testGolden.h"
#include "zMainDemoWatch.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace qv27test;

namespace {

struct idleLog {
    int frames = 0;       // frames played in NM01 with its enemies driven
    int idling = 0;       // frames on which both enemies without a move point were idle
    int inPick = 0;       // and played the animation their kind picks
    int moversIdle = 0;   // frames on which a robot with a move point was idle
    int driven = 0;       // enemies the enemy module drives
    float guardTimer = 0; // the plain robot's time in its idle goal at the last frame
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
    struct {
        const char* name;
        const char* pick;
    } const still[] = {{"NM01 ROBOT STANDARD", "Idle"}, {"NM01 BLOB", "Idle01"}};
    for (const auto& one : still) {
        xBase* b = zSceneFindObject(xStrHash(one.name));
        if (b == nullptr || b->kind != &zNMECommonKind)
            continue;
        zNMECommon* nme = zNMECommonFromEnt(xEntFromBase(b));
        idle += nme->GIDOfActive() == 0x4E474E00u;
        const xAnimSingle* s = nme->AnimCurSingle();
        anim += s != nullptr && s->State != nullptr && s->State->ID == xStrHash(one.pick);
    }
    sLog.idling += idle == 2;
    sLog.inPick += anim == 2;
    for (const char* name : {"NM01 ROBOT WEST", "NM01 ROBOT EAST", "NM01 ROBOT WANDERER"}) {
        xBase* b = zSceneFindObject(xStrHash(name));
        if (b != nullptr && b->kind == &zNMECommonKind &&
            zNMECommonFromEnt(xEntFromBase(b))->GIDOfActive() == 0x4E474E00u)
            sLog.moversIdle++;
    }
    if (xBase* b = zSceneFindObject(xStrHash("NM01 ROBOT STANDARD"));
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

} // namespace

TEST(zMainDemoNmeIdle, TheYardsStillEnemiesLoopTheirIdleThroughTheirIdleGoal) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("nmeidle_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("nmeidle", row));
    sLog = {};
    zMainRunWatch();
    hostAddFrameObserver(watch);
    sArmed = true;
    runConsole(row.args(dir), [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;

    ASSERT_GT(sLog.frames, 250) << "NM01 never played";
    EXPECT_EQ(sLog.driven, 7)
        << "with the knock-out corner's robot and the robot waiting in ambush";
    EXPECT_EQ(sLog.idling, sLog.frames) << "the idle goal is active from the first frame";
    EXPECT_EQ(sLog.inPick, sLog.frames);
    // A robot whose path has a next point is pushed on from its idle goal in its first step.
    EXPECT_EQ(sLog.moversIdle, 0);
    // The brain's timer counts the time in the idle goal: the scene's frames at 1/60 s.
    EXPECT_GT(sLog.guardTimer, 4.0f);
    EXPECT_LT(sLog.guardTimer, 6.0f);
    // The plain robot's two-second idle loops: its time stays within the loop and moves on.
    EXPECT_GE(sLog.guardAnim, 0.0f);
    EXPECT_LT(sLog.guardAnim, 2.0f);
    EXPECT_NE(sLog.guardAnim, sLog.guardAnim0);

    row.expectGoldens(dir);
}
