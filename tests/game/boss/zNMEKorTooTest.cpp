// Korvish's second fight by the sea: the first frame, the stage events in their order, the
// rating, the evade point farthest from the player, the knife fans, the leap with its trails
// and splash, the evades out of an attack, a taunt and a hit reaction, the camera held off the
// rock; and the sea module's fog and mist.
#include "game/enemy/hazardFixture.h"

#include "game/boss/korvishFixture.h"
#include "game/boss/korvishRig.h"

#include "core/camera/xCam.h"
#include "core/fx/xModelBlur.h"
#include "core/math/xRand.h"
#include "core/particle/xParticleBatch.h"
#include "game/boss/zMODSwimmer.h"
#include "game/boss/zNMEKorToo.h"
#include "game/camera/zCamera.h"
#include "game/enemy/goals/zNMEGoals.h"
#include "game/enemy/zMODEnemy.h"
#include "game/enemy/zNMEHazLob.h"
#include "game/enemy/zNMEMsg.h"
#include "game/enemy/zNMEParFX.h"
#include "game/enemy/zNMESupport.h"
#include "game/player/zEntCruiseBubble.h"
#include "game/player/zEntPlayer.h"
#include "game/zGlobals.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace haztest;
using namespace korvishtest;

// One frame at 60 Hz.
constexpr float kDt = 1.0f / 60.0f;

// Hashes a name the way animation ids are hashed, so tests can compare a name with what is
// playing.
uint32_t H(const char* s) {
    return xStrHash(s);
}

// Turns a hash back into an animation name by trying each of the KOR_ANIM_COUNT names in turn; an
// unknown hash gives "?".
std::string nameOf(uint32_t id) {
    for (int32_t i = 0; i < KOR_ANIM_COUNT; i++)
        if (H(g_strz_kortanim[i]) == id)
            return g_strz_kortanim[i];
    return "?";
}

using boss = rig<zNMEKorToo>;

// Fixture for the second fight's boss: it sets up the trails, particle batches and particle kinds
// on scene entry and takes them down in reverse order on exit, and gives helpers that step frames,
// reach a stage's Battle and list the thrown knives.
class zNMEKorTooTest : public bossFixture {
  protected:
    zMODParFX parfx;

    // The leap's trails and the splash's particles.
    void sceneEnter() override {
        xModelBlur::scene_enter();
        xParticleBatchSceneEnter();
        zNMEParFX_RegisterTypes();
        // The particle module is prepared after the kinds are registered and finished before the
        // batches are torn down.
        parfx.ScenePrepare();
    }
    void sceneExit() override {
        parfx.SceneFinish();
        xParticleBatchSceneExit();
        xModelBlur::scene_exit();
    }
    // Setup runs before Reset; every test readies the boss this way before its first frame.
    void ready(boss& k) {
        k.Setup();
        k.Reset();
    }
    // Process does not move the animation clock here, so each frame adds dt to it by hand; tests
    // read that time as the animation's progress.
    void frameOf(boss& k, float dt = kDt) {
        k.Process(dt);
        k.anim.single.Time += dt;
    }
    void run(boss& k, float seconds) {
        // Stopping half a frame short keeps float drift from adding a frame: run(k, 0.5f) runs 30
        // frames, run(k, 3 * kDt) runs 3.
        for (float s = 0.0f; s < seconds - 0.5f * kDt; s += kDt)
            frameOf(k);
    }
    float leapOut(boss& k) {
        // Steps frames until the goal leaves Evade, at most 600 frames (10 s), and returns the
        // seconds stepped.
        float t = 0.0f;
        for (int i = 0; i < 600 && k.active() == NME_GOAL_KORT_EVADE; i++, t += kDt)
            frameOf(k);
        return t;
    }
    // A boss in a stage's Battle with no evade coming due.
    void battleIn(boss& k, int32_t stage) {
        // One frame first, so the first frame's move to stage A is done before the stage below is
        // set.
        frameOf(k);
        k.SetStage(stage);
        // A large attack count and evade timer keep the attacks from running out and keep a timed
        // evade from coming due during a test.
        k.attacksLeft = 100;
        k.evadeTimer = 1000.0f;
        k.psyche->GoalSet(NME_GOAL_KORT_BATTLE, 0);
    }
    // The knives in the pool, in the order they were taken.
    static std::vector<const zNMEHazard*> knives() {
        std::vector<const zNMEHazard*> out;
        // Walks the hazard pool in its array order, keeping only used knife hazards.
        for (const zNMEHazard& h : GlobalData::hazards)
            if ((h.flags & HAZ_FLAG_INUSE) != 0 && h.type == KORTOO_HAZ_KNIFE)
                out.push_back(&h);
        return out;
    }
    static int32_t particles(int32_t kind) {
        const NPARMgmt& m = g_npar_mgmt[kind];
        // A kind with no info is not registered and counts as 0 particles.
        return m.info != nullptr ? xParticleBatchParticleCount(m.sys_handle) : 0;
    }
};

// ---- the first frame, the stages, the events ----------------------------------------------

TEST_F(zNMEKorTooTest, TheFirstFrameBeginsStageAWithTwelveHealthAndTheSeaCamera) {
    boss k(NPC_TYPE_KORTOO);
    // InitFight runs before ready, as in the defeat test's reset.
    k.InitFight();
    ready(k);
    EXPECT_EQ(k.stageIndex, 0);
    frameOf(k);
    // The first frame moves him from index 0 to stage A, index 2.
    EXPECT_EQ(k.stageIndex, 2);
    EXPECT_EQ(k.health, 12);
    EXPECT_EQ(k.camModeNow, 2);
    EXPECT_EQ(cruise_bubble::Cam_Launch, &cruise_bubble::xCamLaunch);
    EXPECT_EQ(cruise_bubble::xCamLaunchCam, &k.bossCam);
    const float want[15] = {6, 4, 1.25f, 1.2f, 6.2f, -1, 1, 0.2f, 1.5f, 10, 10, 10, 15, 50, -0.2f};
    // The fifteen values are read as consecutive floats starting at rest_distance and checked in
    // order.
    const float* got = &k.bossCam.rest_distance;
    for (int i = 0; i < 15; i++)
        EXPECT_FLOAT_EQ(got[i], want[i]) << "value " << i;
    EXPECT_EQ(k.bossCam.override_cb, &zNMEKorToo::BossCamOverride);
    EXPECT_EQ(k.bossCam.override_context, &k);
    // After half a second the boss camera must sit in the camera group exactly once.
    run(k, 0.5f);
    int32_t in = 0;
    for (int32_t i = 0; i < camGroup.count; i++)
        in += camGroup.cams[i] == &k.bossCam;
    EXPECT_EQ(in, 1);
    // No NewTime: there is no bat.
    EXPECT_EQ(k.flg_request & NME_REQ_NEWTIME, 0);
    EXPECT_NE(k.flg_request & NME_REQ_POSTPROCESS, 0);
    EXPECT_EQ(k.ColPenByFlags(), 0x08);
    EXPECT_EQ(k.ColChkByFlags(), 0x18);
    EXPECT_EQ(k.WannaPoolShadow(), 2u);
    // Each of the three health bar units holds 12.
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(k.healthBar.units[i], 12);
    // The splash's particle kind is live.
    EXPECT_NE(g_npar_mgmt[NPAR_TYP_POPGAS].info, nullptr);
    // Destroy clears the launch camera and the override callback set on the first frame.
    k.Destroy();
    EXPECT_EQ(cruise_bubble::xCamLaunchCam, nullptr);
    EXPECT_EQ(k.bossCam.override_cb, nullptr);
}

TEST_F(zNMEKorTooTest, AStageEndsWithStageEndedFirstThenItsOwnEvent) {
    struct row {
        const char* what;
        int32_t stage;
        bool inReaction; // the hit lands during the hit reaction (kind 13)
        uint32_t ended;
        int32_t goal;
    };
    // Each stage ends with StageEnded first and then its own event; only stage C's end leads to
    // the Dead goal.
    const row rows[] = {
        {"stage A", 2, false, KOR_EVENT_A_ENDED, NME_GOAL_KORT_DAMAGE},
        {"stage B", 3, false, KOR_EVENT_B_ENDED, NME_GOAL_KORT_DAMAGE},
        {"stage C: death", 4, false, KOR_EVENT_C_ENDED, NME_GOAL_KORT_DEAD},
        {"kind 13 in the reaction", 3, true, KOR_EVENT_B_ENDED, NME_GOAL_KORT_DAMAGE},
    };
    for (const row& r : rows) {
        boss k(NPC_TYPE_KORTOO);
        ready(k);
        // The player 40 ahead, outside the evade radius of 9, so no leap cuts into the hits.
        movePlayer({0, 0, 40});
        battleIn(k, r.stage);
        frameOf(k);
        // Kind 13 costs 1 with the first power-up at level 1; kind 7 always 1.
        globals.player.powerUp[0] = 1;
        if (r.inReaction) {
            // Kind 7 takes 2 to 1 and starts the reaction; kind 13 then takes the last 1 while the
            // reaction is running.
            k.health = 2;
            mail(k, damage(k, 7));
            frameOf(k);
            ASSERT_EQ(k.active(), NME_GOAL_KORT_DAMAGE) << r.what;
        } else {
            k.health = 1;
        }
        // Cleared so only the events of the final hit are checked.
        k.events.clear();
        mail(k, damage(k, r.inReaction ? 13 : 7));
        ASSERT_GE(k.events.size(), 2u) << r.what;
        EXPECT_EQ(k.events[0], KOR_EVENT_STAGE_ENDED) << r.what;
        EXPECT_EQ(k.events[1], r.ended) << r.what;
        EXPECT_EQ(k.active(), r.goal) << r.what;
    }
}

TEST_F(zNMEKorTooTest, TheRatingAsksForAnEvadeOnlyWithinNine) {
    struct row {
        const char* what;
        int32_t stage;
        float evadeTimer;
        uint32_t wonder;
        xVec3 player;
        uint8_t throwLevel;
        uint32_t rating;
    };
    // Stages 1 and 5 rate 8 whatever the rest; a due evade rates 2 even 50 away; within 9 rates 2
    // and 9.1 rates 0, with no wider radius for an upgraded throw; behind rates 1; 9986 away rates
    // 4 and 9996 rates 8.
    const row rows[] = {
        {"before the fight", 1, 5, 0, {0, 0, 5}, 0, 8},
        {"defeated", 5, 5, 0, {0, 0, 5}, 0, 8},
        {"evade due", 2, -0.5f, 0, {0, 0, 50}, 0, 2},
        {"wonder", 2, 5, 1, {0, 0, 50}, 0, 8},
        {"8.9 away", 2, 5, 0, {0, 0, 8.9f}, 0, 2},
        {"9.1 away", 2, 5, 0, {0, 0, 9.1f}, 0, 0},
        {"9.5 away, upgraded throw: no wider radius", 2, 5, 0, {0, 0, 9.5f}, 2, 0},
        {"stage C 9.1 away", 4, 5, 0, {0, 0, 9.1f}, 0, 0},
        {"behind", 3, 5, 0, {0, 0, -20}, 0, 1},
        {"far", 2, 5, 0, {0, 0, 9986}, 0, 4},
        {"beyond", 2, 5, 0, {0, 0, 9996}, 0, 8},
    };
    // One boss serves all rows; each row sets every input it changes, so no row depends on the one
    // before.
    boss k(NPC_TYPE_KORTOO);
    ready(k);
    for (const row& r : rows) {
        k.SetStage(r.stage);
        k.evadeTimer = r.evadeTimer;
        NME::GlobalData::flg_wonder = r.wonder;
        movePlayer(r.player);
        globals.player.powerUp[7] = r.throwLevel;
        EXPECT_EQ(k.VisionTarget(&player, 0, 0), r.rating) << r.what;
    }
}

TEST_F(zNMEKorTooTest, BattleWaitsWhileThePlayerIsOutOfTheFight) {
    struct row {
        const char* what;
        uint32_t wonder;
        xVec3 player;
        bool attacks;
    };
    const row rows[] = {{"in reach", 0, {0, 0, 40}, true},
                        {"the wonder flag (rating 8)", 1, {0, 0, 40}, false},
                        {"beyond the range (rating 8)", 0, {0, 0, 9996}, false}};
    for (const row& r : rows) {
        boss k(NPC_TYPE_KORTOO);
        ready(k);
        movePlayer(r.player);
        // Set before Battle: its first look comes as it is set.
        NME::GlobalData::flg_wonder = r.wonder;
        // Battle gets 240 frames, 4 s, to start an attack; rating 8 must keep it from starting
        // any.
        battleIn(k, 2);
        bool attacked = false;
        for (int i = 0; i < 240; i++) {
            frameOf(k);
            attacked = attacked || k.active() == NME_GOAL_KORT_ATTACK;
        }
        EXPECT_EQ(attacked, r.attacks) << r.what;
    }
}

// ---- the evade point --------------------------------------------------------------------------

TEST_F(zNMEKorTooTest, PickEvadePointTakesThePointFarthestFromThePlayer) {
    struct row {
        const char* what;
        std::vector<xVec3> points;
        int32_t current; // -1: none
        int32_t want;    // -1: none
    };
    // The boss at the origin, the player 20 ahead (+z).
    const std::vector<row> rows = {
        {"farthest", {{10, 0, 0}, {0, 0, -10}, {-5, 0, -12}}, -1, 2},
        {"nearer than 1.5 to the boss never", {{0, 0, -1.4f}, {5, 0, 0}}, -1, 1},
        {"1.5 from the boss is taken", {{0, 0, -1.5f}, {5, 0, 0}}, -1, 0},
        {"the current point is not excluded", {{0, 0, -10}, {5, 0, 0}}, 0, 0},
        {"the earlier of two equal", {{10, 0, 20}, {-10, 0, 20}}, -1, 0},
        {"height does not count", {{0, 50, 0.5f}, {3, -40, 0}}, -1, 1},
        {"all too near", {{1, 0, 0}, {0, 0, 1}}, -1, -1},
        {"empty", {}, -1, -1},
    };
    boss k(NPC_TYPE_KORTOO);
    ready(k);
    movePlayer({0, 0, 20});
    for (const row& r : rows) {
        // A fresh group of move points is built for each row.
        evadeGroup g(r.points);
        k.evadeGroup = &g.group;
        zMovePoint* cur = r.current >= 0 ? &g.pts[r.current] : nullptr;
        EXPECT_EQ(k.PickEvadePoint(cur), r.want >= 0 ? &g.pts[r.want] : nullptr) << r.what;
    }
    // Members that are no move points are passed over.
    evadeGroup g({{5, 0, 0}});
    // An object of the group kind whose base type byte reads as a move point is put first in the
    // group; the pick still returns the real point.
    xBase notAPoint{};
    notAPoint.kind = &xGroupKind;
    notAPoint.baseType = BT_MOVE_POINT; // the byte is data
    g.items.insert(g.items.begin(), xParamWidget::fromObject(&notAPoint));
    g.build();
    k.evadeGroup = &g.group;
    EXPECT_EQ(k.PickEvadePoint(nullptr), &g.pts[0]);
    // Without a group: the current point when its path has no next, none without a current
    // point or a first follow point.
    k.evadeGroup = nullptr;
    // With no group the current point comes back as it is, and with no current point none is
    // picked.
    EXPECT_EQ(k.PickEvadePoint(&g.pts[0]), &g.pts[0]);
    EXPECT_EQ(k.PickEvadePoint(nullptr), nullptr);
}

// ---- the knives -------------------------------------------------------------------------------

TEST_F(zNMEKorTooTest, AnAttackThrowsTheStagesKnivesInTheWindowAtMostThreeAFrame) {
    struct row {
        int32_t stage;
        int32_t knives;
    };
    // Stage A throws 5 knives, stage B 7 and stage C 11.
    const row rows[] = {{2, 5}, {3, 7}, {4, 11}};
    for (const row& r : rows) {
        HAZ_Reset();
        boss k(NPC_TYPE_KORTOO);
        ready(k);
        // The hand at (0, 2, 0.5); the player 22 further along +z at the hand's height.
        movePlayer({0, 2, 22.5f});
        battleIn(k, r.stage);
        k.psyche->GoalPush(NME_GOAL_KORT_ATTACK, 0);
        ASSERT_EQ(k.active(), NME_GOAL_KORT_ATTACK);
        size_t before = 0;
        int32_t frames = 0;
        // The attack plays 1.5 s; the next one could throw only after 2.35 s.
        while (frames++ < 100) {
            // The time is read before the frame, so the window check applies to the time the
            // throwing frame started at.
            const float t = k.anim.single.Time;
            frameOf(k);
            const size_t now = knives().size();
            if (now > before) {
                // No frame throws more than 3, and knives come only while the animation is between
                // 0.85 and 1.0 s.
                EXPECT_LE(now - before, 3u) << "stage " << r.stage;
                EXPECT_GE(t, 0.85f - 1e-4f) << "stage " << r.stage;
                EXPECT_LE(t, 1.0f + 1e-4f) << "stage " << r.stage;
            }
            before = now;
        }
        const std::vector<const zNMEHazard*> ks = knives();
        ASSERT_EQ(int32_t(ks.size()), r.knives) << "stage " << r.stage;
        // Even steps from 5.5 out to the recorded player, 22 away.
        for (int32_t i = 0; i < r.knives; i++) {
            // For 5 knives the spots are 5.5, 9.625, 13.75, 17.875 and 22 out; the lives are 0.25
            // (5.5 / 25 = 0.22 is raised to 0.25) up to 22 / 25 = 0.88.
            const float L = 5.5f + 16.5f * float(i) / float(r.knives - 1);
            const xVec3 at = HAZ_LobTarget(*ks[i]);
            EXPECT_NEAR(at.x, 0.0f, 1e-4f);
            EXPECT_NEAR(at.y, 2.0f, 1e-4f);
            // Measured from the hand's z of 0.5.
            EXPECT_NEAR(at.z - 0.5f, L, 1e-3f) << "stage " << r.stage << " knife " << i;
            EXPECT_NEAR(ks[i]->life, std::max(L / 25.0f, 0.25f), 1e-4f);
            EXPECT_EQ(ks[i]->owner, &k.ent.base);
        }
    }
}

TEST_F(zNMEKorTooTest, KnivesThatFindNoFreeHazardAreRetriedWhileTheWindowLasts) {
    struct row {
        const char* what;
        float freedAt; // animation time at which the pool is emptied; 9: never
        int32_t thrown;
    };
    const row rows[] = {{"freed at 0.9: all five", 0.9f, 5}, {"never freed: none", 9.0f, 0}};
    for (const row& r : rows) {
        HAZ_Reset();
        boss k(NPC_TYPE_KORTOO);
        ready(k);
        movePlayer({0, 2, 22.5f});
        battleIn(k, 2);
        k.psyche->GoalPush(NME_GOAL_KORT_ATTACK, 0);
        // The pool is drained so every knife attempt finds no free hazard.
        while (HAZ_Acquire() != nullptr) {
        }
        bool freed = false;
        for (int i = 0; i < 80; i++) {
            // The pool is emptied once, at the first frame whose start time reaches freedAt; 0.9
            // falls within the 0.85 to 1.0 window, so all five still go out.
            if (!freed && k.anim.single.Time >= r.freedAt) {
                HAZ_Reset();
                freed = true;
            }
            frameOf(k);
        }
        EXPECT_EQ(int32_t(knives().size()), r.thrown) << r.what;
        if (r.thrown > 0) {
            // The first knife still lands at the nearest spot.
            EXPECT_NEAR(HAZ_LobTarget(*knives()[0]).z - 0.5f, 5.5f, 1e-3f) << r.what;
        }
    }
}

TEST_F(zNMEKorTooTest, KnifeLandingSpots) {
    struct row {
        const char* what;
        int32_t perAttack;
        int32_t i;
        xVec3 target;
        xVec3 land;
        float life;
    };
    // The boss at (3, 0, 0) facing +x: the hand (0, 2, 0.5) is at (3.5, 2, 0).
    const row rows[] = {
        {"stage C, 22 away: the second", 11, 1, {25.5f, 2, 0}, {3.5f + 7.15f, 2, 0}, 7.15f / 25},
        {"stage C, 22 away: the last on the player", 11, 10, {25.5f, 2, 0}, {25.5f, 2, 0}, 0.88f},
        {"the line is three-dimensional", 5, 4, {3.5f, 14, 16}, {3.5f, 14, 16}, 0.8f},
        {"one knife lands at the nearest", 1, 0, {25.5f, 2, 0}, {9.0f, 2, 0}, 0.25f},
        {"a target on the hand: the forward axis", 5, 4, {3.5f, 2.1f, 0}, {5.0f, 2, 0}, 0.25f},
        {"a target on the hand: the first", 5, 0, {3.5f, 2, 0.2f}, {9.0f, 2, 0}, 0.25f},
    };
    for (const row& r : rows) {
        HAZ_Reset();
        boss k(NPC_TYPE_KORTOO);
        ready(k);
        // A copy of the stage config with only the knife count changed, so nothing shared is
        // written.
        KorvishToo::Config::Stage s = KorvishToo::Config::cfg_brunride_s3;
        s.knivesPerAttack = r.perAttack;
        k.stageCfg = &s;
        // He faces +x with up +y, so the hand's local (0, 2, 0.5) lands at (3.5, 2, 0).
        k.mats[0].right = {0, 0, -1};
        k.mats[0].up = {0, 1, 0};
        k.mats[0].at = {1, 0, 0};
        k.mats[0].pos = {3, 0, 0};
        ASSERT_EQ(k.ThrowKnife_Toes(r.i, r.target), 1) << r.what;
        const std::vector<const zNMEHazard*> ks = knives();
        ASSERT_EQ(ks.size(), 1u);
        const xVec3 at = HAZ_LobTarget(*ks[0]);
        EXPECT_NEAR(at.x, r.land.x, 1e-3f) << r.what;
        EXPECT_NEAR(at.y, r.land.y, 1e-3f) << r.what;
        EXPECT_NEAR(at.z, r.land.z, 1e-3f) << r.what;
        EXPECT_NEAR(ks[0]->life, r.life, 1e-4f) << r.what;
        // The knife starts at the hand.
        EXPECT_NEAR(ks[0]->pos.x, 3.5f, 1e-4f) << r.what;
        // Cleared before the local config goes out of scope at the row's end.
        k.stageCfg = nullptr;
    }
    // Without the hand bone no knife is thrown.
    HAZ_Reset();
    boss k(NPC_TYPE_KORTOO);
    ready(k);
    k.model.BoneCount = 29;
    // With the bone count cut to 29 the throw reports 0 and takes no hazard.
    EXPECT_EQ(k.ThrowKnife_Toes(0, {0, 0, 20}), 0);
    EXPECT_TRUE(knives().empty());
}

// ---- the leap ---------------------------------------------------------------------------------

TEST_F(zNMEKorTooTest, TheLeapFliesItsParabolaWithTheTrailAndLoopOfItsSide) {
    struct row {
        const char* what;
        float fromZ, toZ;
        bool large;
    };
    // A leap across z = 0 uses the large trail and one of the crossing loops; a leap on one side
    // uses the small trail.
    const row rows[] = {{"across z = 0", -5, 5, true}, {"on one side", 2, 8, false}};
    for (const row& r : rows) {
        boss k(NPC_TYPE_KORTOO);
        evadeGroup g({{0, 0, r.toZ}});
        ready(k);
        k.evadeGroup = &g.group;
        k.pos() = {0, 0, r.fromZ};
        // The player far to the side, so the evade comes from the timer and not from the player
        // being near.
        movePlayer({40, 0, 0});
        frameOf(k); // stage A
        frameOf(k); // Battle
        frameOf(k); // Evade
        ASSERT_EQ(k.active(), NME_GOAL_KORT_EVADE) << r.what;
        auto* evade = dynamic_cast<zNMEGoalKortEvade*>(k.psyche->GetCurGoal());
        ASSERT_NE(evade, nullptr);
        ASSERT_NE(evade->parabola, nullptr);
        const float dz = r.toZ - r.fromZ;
        // Across z = 0 that is 10 / 1.2, about 8.33 per second.
        EXPECT_FLOAT_EQ(evade->parabola->initVel.z, dz / 1.2f) << r.what;
        EXPECT_FLOAT_EQ(evade->parabola->initVel.y, 15.0f);
        EXPECT_FLOAT_EQ(evade->parabola->gravity, 25.0f);
        EXPECT_FLOAT_EQ(evade->parabola->maxTime, 1.2f);
        xModelBlur& on = r.large ? k.blurLarge : k.blurSmall;
        xModelBlur& off = r.large ? k.blurSmall : k.blurLarge;
        ASSERT_NE(on.activity, nullptr) << r.what;
        EXPECT_EQ(off.activity, nullptr) << r.what;
        EXPECT_FLOAT_EQ(on.activity->lifetime.target, r.large ? 0.3f : 0.1f) << r.what;

        // Through the point at 1.2 s, the top 15 x 0.6 - 12.5 x 0.36 = 4.5 above the start.
        const xParabola& p = *evade->parabola;
        const float T = p.maxTime;
        // At maxTime the path is at the point's z and back at the start height.
        EXPECT_NEAR(p.initPos.z + p.initVel.z * T, r.toZ, 1e-4f);
        EXPECT_NEAR(p.initVel.y * T - 0.5f * p.gravity * T * T, 0.0f, 1e-4f);

        bool started = false, looped = false, doneSeen = false;
        float prepAtStart = -1.0f, peak = -1.0f;
        for (int i = 0; i < 300 && k.active() == NME_GOAL_KORT_EVADE; i++) {
            // The prep time is read before the frame, so prepAtStart is the time of the first
            // frame that moved him.
            const float prep = k.anim.single.Time;
            const float z = k.pos().z;
            frameOf(k);
            if (!started && k.pos().z != z) {
                started = true;
                prepAtStart = prep;
            }
            peak = std::max(peak, k.pos().y);
            const std::string now = nameOf(k.playing());
            // rfind with position 0 checks that the name starts with LeapLoop.
            if (!looped && now.rfind("LeapLoop", 0) == 0) {
                looped = true;
                const bool crossingLoop = now == "LeapLoop03" || now == "LeapLoop04";
                EXPECT_EQ(crossingLoop, r.large) << r.what << ": " << now;
            }
            if (!doneSeen && now == "LeapDone") {
                doneSeen = true;
                // Seen at the frame after the one that went to 0.15 or below.
                EXPECT_LE(evade->flightTimer, 0.15f - kDt + 1e-4f) << r.what;
                EXPECT_GT(evade->flightTimer, 0.15f - 3 * kDt) << r.what;
            }
        }
        EXPECT_NEAR(peak, 4.5f, 0.01f) << r.what;
        EXPECT_TRUE(looped) << r.what;
        // The path starts within a frame and a half of 0.2 s into the prep.
        EXPECT_GE(prepAtStart, 0.2f - 1e-4f) << "the path starts at 0.2 s of the prep";
        EXPECT_LT(prepAtStart, 0.2f + 1.5f * kDt);
        EXPECT_EQ(k.base(), NME_GOAL_KORT_BATTLE) << r.what;
        // The landing comes within 0.15 of the point's z.
        EXPECT_NEAR(k.pos().z, r.toZ, 0.15f) << r.what;
        // Both trails fade out over half a second.
        ASSERT_NE(on.activity, nullptr);
        EXPECT_FLOAT_EQ(on.activity->lifetime.target, 0.0f);
        // Landing sets the evade timer to about 16 s, within 3 frames of it.
        EXPECT_NEAR(k.evadeTimer, 16.0f, 3 * kDt) << r.what;
    }
}

TEST_F(zNMEKorTooTest, TheLandingSplashesTowardTheLandingPointWeakerAsTheAnimationEnds) {
    struct row {
        const char* what;
        xVec3 to;
        float t; // of the 0.5 s landing
        xVec3 vel;
    };
    // Both landing points are 10 away across the ground, so the splash starts at speed 5 toward it
    // and falls linearly to 0 over the 0.5 s landing, staying 0 past its end; a leap in place
    // splashes straight up instead.
    const row rows[] = {
        {"at the landing's start", {0, 0, 10}, 0.0f, {0, 0, 5}},
        {"half way", {0, 0, 10}, 0.25f, {0, 0, 2.5f}},
        {"at its end", {0, 0, 10}, 0.5f, {0, 0, 0}},
        {"past its end", {0, 0, 10}, 0.7f, {0, 0, 0}},
        {"a level diagonal", {6, 0, 8}, 0.0f, {3, 0, 4}},
        {"in place: straight up", {0, 0, 0}, 0.25f, {0, 2.5f, 0}},
    };
    boss k(NPC_TYPE_KORTOO);
    ready(k);
    // The landing animation is playing, so the times set below are its progress.
    k.anim.start(H("LeapDone"));
    for (const row& r : rows) {
        xParabola p{};
        p.initPos = {0, 0, 0};
        // Built as the leap builds it: the horizontal travel over 1.2 s, 15 up, gravity 25.
        p.initVel = {r.to.x / 1.2f, 15.0f, r.to.z / 1.2f};
        p.gravity = 25.0f;
        p.maxTime = 1.2f;
        k.anim.single.Time = r.t;
        const xVec3 v = k.SplashVelocity(&p);
        EXPECT_NEAR(v.x, r.vel.x, 1e-3f) << r.what;
        EXPECT_NEAR(v.y, r.vel.y, 1e-3f) << r.what;
        EXPECT_NEAR(v.z, r.vel.z, 1e-3f) << r.what;
    }

    // In the fight: no splash in the air, a splash once landed.
    boss f(NPC_TYPE_KORTOO);
    f.InitFight();
    evadeGroup g({{0, 0, 10}});
    ready(f);
    f.evadeGroup = &g.group;
    movePlayer({40, 0, 0});
    frameOf(f);
    frameOf(f);
    frameOf(f);
    ASSERT_EQ(f.active(), NME_GOAL_KORT_EVADE);
    auto* evade = dynamic_cast<zNMEGoalKortEvade*>(f.psyche->GetCurGoal());
    ASSERT_NE(evade, nullptr);
    int32_t inAir = 0, landed = 0;
    for (int i = 0; i < 300 && f.active() == NME_GOAL_KORT_EVADE; i++) {
        const int32_t n = particles(NPAR_TYP_POPGAS);
        frameOf(f);
        // A flight timer of 0 or more after the frame counts as still in the air; each frame's new
        // particles go to the air or the landed count.
        const bool airborne = evade->flightTimer >= 0.0f;
        (airborne ? inAir : landed) += particles(NPAR_TYP_POPGAS) - n;
    }
    EXPECT_EQ(inAir, 0);
    EXPECT_GT(landed, 0);
}

TEST_F(zNMEKorTooTest, WithNoEvadePointTheLeapEndsAtOnceAndWithNoParabolaTheWalkEndsThere) {
    {
        boss k(NPC_TYPE_KORTOO);
        // With neither an evade group nor a follow point no evade point is found, so the leap ends
        // as a landing would and he does not move.
        ready(k); // no group, no follow point
        movePlayer({0, 0, 40});
        run(k, 3 * kDt);
        EXPECT_EQ(k.evadePoint, nullptr);
        run(k, 3 * kDt);
        EXPECT_EQ(k.base(), NME_GOAL_KORT_BATTLE) << "the leap ended as after a landing";
        EXPECT_FLOAT_EQ(k.pos().x, 0.0f);
    }
    {
        boss k(NPC_TYPE_KORTOO);
        evadeGroup g({{-3, 0, 0}});
        ready(k);
        k.evadeGroup = &g.group;
        movePlayer({0, 0, 40});
        std::vector<xParabola*> taken;
        // Every parabola is reserved, so the leap cannot take one and must walk to the point.
        while (xParabola* p = NMEC_ParabolaReserve())
            taken.push_back(p);
        run(k, 3 * kDt);
        ASSERT_EQ(k.active(), NME_GOAL_KORT_EVADE);
        // The walk reaches (-3, 0, 0) in under 3 s and that ends the leap.
        const float took = leapOut(k);
        EXPECT_EQ(k.base(), NME_GOAL_KORT_BATTLE) << "the walk's end ends the leap";
        EXPECT_LT(took, 3.0f);
        EXPECT_NEAR(k.pos().x, -3.0f, 1e-3f);
        // The parabolas go back so later tests can reserve them.
        for (xParabola* p : taken)
            NMEC_ParabolaRelease(p);
    }
}

TEST_F(zNMEKorTooTest, TheDefeatTakesTheBossCameraOutOfTheGroup) {
    boss k(NPC_TYPE_KORTOO);
    ready(k);
    movePlayer({0, 0, 40});
    run(k, 3 * kDt);
    ASSERT_EQ(k.camModeNow, 2);
    ASSERT_EQ(cruise_bubble::Cam_Launch, &cruise_bubble::xCamLaunch);
    // Death moves him to index 5, takes the camera out of force and clears both launch and return
    // hooks.
    k.Die();
    run(k, 3 * kDt);
    EXPECT_EQ(k.active(), NME_GOAL_KORT_DEAD);
    EXPECT_EQ(k.stageIndex, 5);
    EXPECT_EQ(k.camModeNow, 1);
    EXPECT_EQ(cruise_bubble::Cam_Launch, nullptr);
    EXPECT_EQ(cruise_bubble::Cam_Return, nullptr);
    for (int32_t i = 0; i < camGroup.count; i++)
        EXPECT_NE(camGroup.cams[i], &k.bossCam);
    // A reset brings the fight back at stage A with the camera.
    k.Reset();
    frameOf(k);
    EXPECT_EQ(k.stageIndex, 2);
    EXPECT_EQ(k.health, 12);
    EXPECT_TRUE(xEntIsVisible(&k.ent));
}

// ---- evades out of the other goals ------------------------------------------------------------

TEST_F(zNMEKorTooTest, RatingTwoEndsAnAttackATauntAndAHitReactionInALeap) {
    struct row {
        const char* what;
        int32_t goal;
    };
    // Each of these goals must give way to a leap on the frame after the rating turns 2.
    const row rows[] = {{"attack", NME_GOAL_KORT_ATTACK},
                        {"taunt", NME_GOAL_KORT_TAUNT},
                        {"hit reaction", NME_GOAL_KORT_DAMAGE}};
    for (const row& r : rows) {
        HAZ_Reset();
        boss k(NPC_TYPE_KORTOO);
        evadeGroup g({{-10, 0, 0}, {10, 0, 0}});
        ready(k);
        k.evadeGroup = &g.group;
        // Behind him: Battle turns (rating 1) and starts no attack of its own.
        movePlayer({0, 0, -40});
        battleIn(k, 2);
        // For the taunt row the player's health is emptied before the goal is pushed; it is set
        // back to 3 at the row's end.
        if (r.goal == NME_GOAL_KORT_TAUNT)
            globals.player.tamblorData.Health = 0;
        if (r.goal == NME_GOAL_KORT_DAMAGE)
            mail(k, damage(k, 2, 1));
        else
            k.psyche->GoalPush(r.goal, 0);
        frameOf(k);
        ASSERT_EQ(k.active(), r.goal) << r.what;
        // The player steps within 9: the leap starts on the next frame, before the goal ends.
        movePlayer({-3, 0, -8});
        frameOf(k);
        EXPECT_EQ(k.active(), NME_GOAL_KORT_EVADE) << r.what;
        // From (-3, 0, -8), (-10, 0, 0) is about 10.6 away and (10, 0, 0) about 15.3, so the
        // second point is the farthest.
        EXPECT_EQ(k.evadePoint, &g.pts[1]) << r.what;
        globals.player.tamblorData.Health = 3;
    }
}

TEST_F(zNMEKorTooTest, TheHitReactionDoesNotTurnTowardThePlayer) {
    boss k(NPC_TYPE_KORTOO);
    ready(k);
    movePlayer({20, 0, 0});
    battleIn(k, 2);
    // He faces +z with the player off to +x; after half a second of reaction he still faces +z.
    k.mats[0].right = {1, 0, 0};
    k.mats[0].at = {0, 0, 1};
    mail(k, damage(k, 2, 1));
    ASSERT_EQ(k.active(), NME_GOAL_KORT_DAMAGE);
    run(k, 0.5f);
    EXPECT_EQ(k.active(), NME_GOAL_KORT_DAMAGE);
    EXPECT_FLOAT_EQ(k.mats[0].at.x, 0.0f);
    EXPECT_FLOAT_EQ(k.mats[0].at.z, 1.0f);
}

// ---- the camera -------------------------------------------------------------------------------

TEST_F(zNMEKorTooTest, TheCameraIsPushedOutOfTheRocksSphereOnlyWhileItIsInForce) {
    struct row {
        const char* what;
        xVec3 offset; // from (0, 4, 30)
        int32_t mode;
        bool ownCamera;
        xVec3 want; // offset after
    };
    // The rock's sphere has radius 13.5 about (0, 4, 30): 13.4 is pushed out to 13.5, a point 5
    // away along (0, 3, -4) is scaled by 2.7 to (0, 8.1, -10.8), and the centre, with no direction
    // to push along, is left.
    const row rows[] = {
        {"13.4 away: to 13.5", {13.4f, 0, 0}, 2, true, {13.5f, 0, 0}},
        {"13.6 away: untouched", {0, 13.6f, 0}, 2, true, {0, 13.6f, 0}},
        {"a diagonal 5 away", {0, 3, -4}, 2, true, {0, 8.1f, -10.8f}},
        {"the very centre: untouched", {0, 0, 0}, 2, true, {0, 0, 0}},
        {"boss camera not in force", {13.4f, 0, 0}, 1, true, {13.4f, 0, 0}},
        {"another camera", {13.4f, 0, 0}, 2, false, {13.4f, 0, 0}},
    };
    boss k(NPC_TYPE_KORTOO);
    zBossCam_Binary other;
    for (const row& r : rows) {
        // The other camera rows pass a camera that is not his own with him as the context.
        zBossCam_Binary& cam = r.ownCamera ? k.bossCam : other;
        k.camModeNow = r.mode;
        const xVec3 c = {0, 4, 30};
        cam.mat.pos = c + r.offset;
        // position starts equal to the matrix position and must still match it after the override.
        cam.position = cam.mat.pos;
        zNMEKorToo::BossCamOverride(&cam, kDt, &k);
        const xVec3 got = cam.mat.pos - c;
        EXPECT_NEAR(got.x, r.want.x, 1e-4f) << r.what;
        EXPECT_NEAR(got.y, r.want.y, 1e-4f) << r.what;
        EXPECT_NEAR(got.z, r.want.z, 1e-4f) << r.what;
        EXPECT_NEAR(cam.position.z, cam.mat.pos.z, 1e-6f) << r.what;
    }
}

// ---- what he reads from data --------------------------------------------------------------------

TEST_F(zNMEKorTooTest, RecordWordsAreReadOnlyWithinTheRecordAndTheGroupMustBeAGroup) {
    struct row {
        uint32_t fixed;
        uint8_t links;
        uint32_t follow, group;
    };
    // A word is read only when all four of its bytes lie within the record: 104 bytes cover both
    // words at 96 and 100, 103 bytes only the word at 96, 99 bytes neither; a record with a link
    // gives 0 for both.
    const row rows[] = {{104, 0, 0xAABBCCDD, 0x11223344},
                        {103, 0, 0xAABBCCDD, 0},
                        {99, 0, 0, 0},
                        {0, 0, 0, 0},
                        {104, 1, 0, 0}};
    for (const row& r : rows) {
        boss k(NPC_TYPE_KORTOO);
        k.giveRecord(r.fixed, 0xAABBCCDD, 0x11223344);
        k.ent.base.linkCount = r.links;
        EXPECT_EQ(k.RecordWord(96), r.follow) << r.fixed << " bytes, " << int(r.links) << " links";
        EXPECT_EQ(k.RecordWord(100), r.group) << r.fixed << " bytes, " << int(r.links) << " links";
    }

    boss k(NPC_TYPE_KORTOO);
    ready(k);
    // Sends him the move point group system event carrying the given widget and returns his mail
    // result.
    auto groupEvent = [&](xParamWidget w) {
        NMEMsg m = k.selfMail(NME_MSG_SYSEVENT, NME_DATA_SYSEVENT);
        m.data.sysevent.event = KOR_EVENT_MOVEPOINT_GROUP;
        m.data.sysevent.widget = w;
        return k.TypeHandleMail(&m);
    };
    evadeGroup g({{10, 0, 0}});
    // A real group is taken and kept.
    EXPECT_EQ(groupEvent(xParamWidget::fromObject(&g.group.base)), 1);
    EXPECT_EQ(k.evadeGroup, &g.group);
    // A move point is no group; nor are the bytes of an asset.
    groupEvent(xParamWidget::fromObject(&g.pts[0].base));
    EXPECT_EQ(k.evadeGroup, nullptr);
    k.evadeGroup = &g.group;
    const uint8_t bytes[12] = {};
    // An asset widget also clears the group set just before.
    groupEvent(xParamWidget::fromAsset(bytes, sizeof(bytes)));
    EXPECT_EQ(k.evadeGroup, nullptr);
}

// ---- the sea ----------------------------------------------------------------------------------

TEST_F(zNMEKorTooTest, TheSeaModuleWorksOnlyWithTheSecondFightBoss) {
    zMODEnemy enemies;
    // The enemy module is swapped for a local one listing the test's enemies and put back at the
    // end.
    zMODEnemy* const savedEnemy = g_mod_enemy;
    g_mod_enemy = &enemies;
    zNMECommon other, korToo;
    other.typeId = NPC_TYPE_KORVISH;
    korToo.typeId = NPC_TYPE_KORTOO;
    void* slots[2] = {};
    Swimmer::zMODSwimmer swim;

    // Without him: disabled for the scene, no kinds registered.
    slots[0] = static_cast<zNPC::base*>(&other);
    // Only the first fight's boss is listed.
    enemies.enemies = {slots, 1, 2};
    swim.ScenePrepare();
    // ScenePrepare sets the cutscene run flag and leaves the module enabled; ScenePostInit then
    // disables it when the second fight's boss is not listed.
    EXPECT_EQ(swim.flg_mod & ZMOD_RUN_CUTSCENE, ZMOD_RUN_CUTSCENE);
    EXPECT_EQ(swim.flg_mod & ZMOD_DISABLED, 0);
    swim.ScenePostInit();
    EXPECT_EQ(swim.flg_mod & ZMOD_DISABLED, ZMOD_DISABLED);
    EXPECT_EQ(swim.active, 0);
    for (int32_t kind : Swimmer::swim_kinds)
        EXPECT_EQ(g_npar_mgmt[kind].info, nullptr) << "kind " << kind;
    // A disabled module makes no fog.
    swim.Timestep(kDt);
    EXPECT_EQ(particles(NPAR_TYP_SEAFOG_NOROT), 0);

    // With him: enabled again, active, the kinds registered once in their order.
    slots[1] = static_cast<zNPC::base*>(&korToo);
    enemies.enemies = {slots, 2, 2};
    swim.ScenePrepare();
    swim.ScenePostInit();
    EXPECT_EQ(swim.flg_mod & ZMOD_DISABLED, 0);
    EXPECT_EQ(swim.active, 1);
    // The eight kinds' handles must rise in this order with no repeats, so they were registered in
    // it.
    const int32_t order[8] = {25, 26, 27, 23, 24, 28, 29, 30};
    std::vector<int32_t> handles;
    for (int32_t kind : order) {
        ASSERT_NE(g_npar_mgmt[kind].info, nullptr) << "kind " << kind;
        handles.push_back(g_npar_mgmt[kind].sys_handle);
    }
    EXPECT_TRUE(std::is_sorted(handles.begin(), handles.end()));
    EXPECT_EQ(std::adjacent_find(handles.begin(), handles.end()), handles.end());
    // A second ScenePostInit keeps every handle, so the kinds are not registered again.
    swim.ScenePostInit();
    for (size_t i = 0; i < 8; i++)
        EXPECT_EQ(g_npar_mgmt[order[i]].sys_handle, handles[i]) << "registered once";

    // A second of frames: fog and mist on both sides.
    for (int i = 0; i < 60; i++)
        swim.Timestep(kDt);
    EXPECT_GT(particles(NPAR_TYP_SEAFOG_NOROT), 0);
    EXPECT_GT(particles(NPAR_TYP_SEAMIST), 0);
    // SceneFinish leaves the module inactive.
    swim.SceneFinish();
    EXPECT_EQ(swim.active, 0);
    g_mod_enemy = savedEnemy;
}

TEST_F(zNMEKorTooTest, TheSeaBurstsComeAfterRandomPauses) {
    struct row {
        const char* what;
        float pause, burst, dt;
        float pauseBase, pauseRange, burstLength;
        bool emits;
        float pauseLo, pauseHi, burstAfter;
    };
    // In these rows a burst at 0 or below starts a new cycle with no emission: the pause is drawn
    // between base and base plus range and the burst set to its length; otherwise both count down
    // by dt, emitting once the pause is below 0, with the pause held at -1 (-0.9 - 0.3 stops at
    // -1.0 while the burst goes 0.75 to 0.45).
    const row rows[] = {
        {"fog, first active frame: a cycle, no emission", 0, 0, kDt, 0.05f, 0.07f, 0.05f, false,
         0.05f, 0.12f, 0.05f},
        {"mist, first active frame", 0, 0, kDt, 0.25f, 0.25f, 0.75f, false, 0.25f, 0.5f, 0.75f},
        {"fog, pausing", 0.1f, 0.05f, kDt, 0.05f, 0.07f, 0.05f, false, 0.1f - kDt, 0.1f - kDt,
         0.05f},
        {"fog, bursting", -0.01f, 0.05f, kDt, 0.05f, 0.07f, 0.05f, true, -0.01f - kDt, -0.01f - kDt,
         0.05f - kDt},
        {"fog, a 0.3 s frame still bursts", 0.1f, 0.05f, 0.3f, 0.05f, 0.07f, 0.05f, true, -0.2f,
         -0.2f, -0.25f},
        {"fog, the frame after it: a new cycle", -0.2f, -0.25f, 0.3f, 0.05f, 0.07f, 0.05f, false,
         0.05f, 0.12f, 0.05f},
        {"the pause stops at -1", -0.9f, 0.75f, 0.3f, 0.25f, 0.25f, 0.75f, true, -1.0f, -1.0f,
         0.45f},
    };
    for (const row& r : rows) {
        float pause = r.pause, burst = r.burst;
        // Pause and burst are passed by reference and come back updated.
        const bool emits = Swimmer::zMODSwimmer::Cycle(pause, burst, r.dt, r.pauseBase,
                                                       r.pauseRange, r.burstLength);
        EXPECT_EQ(emits, r.emits) << r.what;
        EXPECT_GE(pause, r.pauseLo - 1e-5f) << r.what;
        EXPECT_LE(pause, r.pauseHi + 1e-5f) << r.what;
        EXPECT_NEAR(burst, r.burstAfter, 1e-5f) << r.what;
    }
}

} // namespace
