// The demo's slammer in its arena SF01, loaded and set up as the main loop does, with the
// model of data/demo/rigs/slammer.txt and the slam of anims/slammer_slam.txt: standing still,
// it slams at a player who stands still in front of it, and its arm reaches him across the
// whole of the slam's reach (4 to 5 units by variant); its fist lands on the floor within
// that reach, where its shock wave rises.
#include "core/anim/xAnim.h"
#include "core/behave/xBehaveMgr.h"
#include "core/entity/xEnt.h"
#include "core/str/xString.h"
#include "game/enemy/zNMECentral.h"
#include "game/enemy/zNMEHazard.h"
#include "game/enemy/zNMESlammer.h"
#include "game/npc/zNPCMgr.h"
#include "game/player/zEntPlayer.h"
#include "game/scene/zScene.h"
#include "game/scene/zSceneLoadTestUtil.h"
#include "game/zGame.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "host/dvd/hostDvd.h"
#include "platform/file/iFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>

using namespace zscenetest;

namespace {

// The managers the program starts before its main loop (the enemies' brains among them),
// SF01 loaded and set up, in play.
class SlammerDemoTest : public sceneLoadTest {
  protected:
    void SetUp() override {
        sceneLoadTest::SetUp();
        std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", QV27_DEMO_DIR);
        DVDInit();
        xBehaveMgr_Startup();
        zNPCMgr_Startup();
        zNMECentral_Startup();
        zGameInit(code("SF01"));
        zGameSetup();
        gGameMode = eGameMode_Game;
        gGameState = eGameState_Play;
    }
    void TearDown() override {
        gGameMode = eGameMode_None;
        gGameState = 0;
        if (globals.sceneCur != nullptr)
            zGameExit();
        zNMECentral_Shutdown();
        zNPCMgr_Shutdown();
        xBehaveMgr_Shutdown();
        sceneLoadTest::TearDown();
    }
    // One frame as the game loop plays it: the scene, then the player.
    static void playFrame(float dt) {
        iFileAsyncService();
        zSceneUpdate(dt);
        if (xEnt* p = globals.player.ent; p != nullptr && p->update != nullptr)
            p->update(p, globals.sceneCur, dt);
    }
    static zNMESlammer* slammer() {
        xBase* b = zSceneFindObject(xStrHash("SF01 SLAMMER"));
        if (b == nullptr || b->kind != &zNMECommonKind)
            return nullptr;
        return dynamic_cast<zNMESlammer*>(zNMECommonFromEnt(xEntFromBase(b)));
    }
    // Puts the player at `pos`, at rest.
    static void placePlayer(const xVec3& pos) {
        xEnt* p = globals.player.ent;
        p->model->Mat->pos = pos;
        if (p->frame != nullptr) {
            p->frame->transform.pos = pos;
            p->frame->prevTransform.pos = pos;
            p->frame->velocity = {0.0f, 0.0f, 0.0f};
        }
    }
    static bool waveLive() {
        for (const zNMEHazard& h : GlobalData::hazards)
            if ((h.flags & HAZ_FLAG_INUSE) && h.type >= 13 && h.type <= 15)
                return true;
        return false;
    }
};

// A player standing still `ahead` units in front of the slammer, and whether its arm is to
// come down on him.
struct standingCase {
    float ahead;
    bool hit;
};

void PrintTo(const standingCase& c, std::ostream* os) {
    *os << c.ahead << " ahead, " << (c.hit ? "hit" : "missed");
}

class SlammerDemoSlamTest : public SlammerDemoTest,
                            public ::testing::WithParamInterface<standingCase> {};

} // namespace

// The slammer stands still where the scene put it (no chase speed to carry it forward), facing
// the player, who stands still where it aims; its attack goal is set, and the scene plays
// until the slam's clip ends. Within the reach, and nearer, the arm comes down on
// him (the slam's hit mark, which only the arm's test sets) and a unit of his health is gone;
// beyond the reach and the fist's width it misses him. Whatever the player's place, the fist
// comes down on the floor within the reach, where the wave rises.
TEST_P(SlammerDemoSlamTest, AStandingSlamReachesAPlayerWithinItsReach) {
    const standingCase c = GetParam();
    zNMESlammer* s = slammer();
    ASSERT_NE(s, nullptr) << "no slammer in SF01";
    ASSERT_NE(s->psyche, nullptr);
    ASSERT_NE(s->ent.model, nullptr);
    ASSERT_NE(globals.player.ent, nullptr);
    ASSERT_NE(globals.player.ent->model, nullptr);
    ASSERT_EQ(s->typeId, 71) << "the second slammer, reach 4.5";
    const xMat4x3 m = *s->ent.model->Mat;
    s->spd_move = 0.0f;

    const xVec3 at = m.pos + m.at * c.ahead;
    placePlayer(at);
    globals.player.damageTimer = 0.0f;
    const int before = zEntPlayerHealth();
    ASSERT_GT(before, 1);
    s->psyche->GoalSet(NME_GOAL_SLAMATTACK, 0);
    auto* attack = dynamic_cast<zNMEGoalSlamAttack*>(s->psyche->FindGoal(NME_GOAL_SLAMATTACK));
    ASSERT_NE(attack, nullptr);

    int least = before;
    bool began = false, ended = false, armHit = false, waved = false;
    xVec3 fist{};
    for (int frame = 0; frame < 120 && !ended; frame++) {
        placePlayer(at);
        playFrame(1.0f / 60.0f);
        const xAnimSingle* anim = s->AnimCurSingle();
        const bool attacking = s->psyche->GIDOfActive() == NME_GOAL_SLAMATTACK && anim != nullptr &&
                               anim->Time < s->AnimDuration(nullptr);
        ended = began && !attacking;
        began = began || attacking;
        least = std::min(least, int(zEntPlayerHealth()));
        armHit = armHit || (attack->flg_attack & zNMEGoalSlamAttack::FLG_HIT) != 0;
        if (!waved && waveLive()) {
            waved = true;
            EXPECT_TRUE(s->BoneWorld(SLAMMER_BONE_FIST, &fist));
        }
    }
    EXPECT_TRUE(ended) << "the slam never ended";
    EXPECT_EQ(armHit, c.hit);
    if (c.hit) {
        EXPECT_EQ(before - least, 1) << "his health";
    }
    // Where the fist was as the wave rose: ahead of the slammer, aside and above its feet.
    ASSERT_TRUE(waved) << "no wave";
    const xVec3& here = s->ent.model->Mat->pos;
    const xVec3 d = fist - here;
    EXPECT_GE(d.x * m.at.x + d.z * m.at.z, 4.0f);
    EXPECT_LE(d.x * m.at.x + d.z * m.at.z, 5.0f);
    EXPECT_LT(std::fabs(d.x * m.right.x + d.z * m.right.z), 1.0f);
    EXPECT_LT(d.y, 0.6f);
}

INSTANTIATE_TEST_SUITE_P(Distances, SlammerDemoSlamTest,
                         ::testing::Values(standingCase{1.5f, true}, standingCase{3.0f, true},
                                           standingCase{4.0f, true}, standingCase{4.5f, true},
                                           standingCase{5.0f, true}, standingCase{7.0f, false}),
                         [](const ::testing::TestParamInfo<standingCase>& info) {
                             return "Ahead" + std::to_string(int(info.param.ahead * 10.0f + 0.5f));
                         });
