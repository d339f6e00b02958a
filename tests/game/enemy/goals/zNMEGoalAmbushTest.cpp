// The robots' ambush, fright, notice, taunt and carry goals on the stand-in robot kind: the
// leap out of hiding onto the first move point, the walk when no parabola is free, the skip,
// the spooked look-about, the taunt's loops and the carried robot's lean.
#include "core/anim/xAnim.h"
#include "core/behave/xBehaveMgr.h"
#include "core/collision/xCollide.h"
#include "core/entity/xEnt.h"
#include "core/math/xMath.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "game/enemy/goals/zNMEGoalAmbush.h"
#include "game/enemy/goals/zNMEGoalDefeat.h"
#include "game/enemy/goals/zNMEGoals.h"
#include "game/enemy/zMODEnemy.h"
#include "game/enemy/zNMEHazard.h"
#include "game/enemy/zNMEMsg.h"
#include "tests/game/enemy/standInRobot.h"
#include "game/enemy/zNMESupport.h"
#include "game/entity/zMovePoint.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerUpdate.h"
#include "game/zGlobals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace ambushtest {
namespace {

// Binary fractions, so that the goal's timer reaches 0.75 and 1.15 without rounding.
constexpr float kStep = 0.0625f;

// A stand-in robot on its own matrix, playing "Idle" of one second (no table), with an enemy
// record (flag word and first move point), class collision flags to restore, and notes of
// its spawner's notices and the roles it was asked to map.
struct standIn : zNMEStandIn {
    xEntAsset asset{};
    xModelInstance model{};
    xMat4x3 mat{};
    xAnimFile animFile{};
    xAnimState animState{};
    xAnimSingle animSingle{};
    xAnimPlay animPlay{};
    uint8_t record[112] = {};
    std::vector<int32_t> notes;
    std::vector<int32_t> roles;
    uint32_t vision = 8;
    standIn() {
        typeId = 67;
        for (int i = 0; i < 3; i++)
            asset.scale[i] = 1.0f;
        cfg = &Common::Config::cfg_common;
        shadParms = &Common::Config::cfg_shadparm_common;
        mat = g_I3;
        model.Mat = &mat;
        animFile.Duration = 1.0f;
        animState.Data = &animFile;
        animState.ID = xStrHash("Idle");
        animSingle.State = &animState;
        animSingle.BilinearLerp[0] = 1.0f;
        animPlay.NumSingle = 1;
        animPlay.Single = &animSingle;
        model.Anim = &animPlay;
        ent.model = &model;
        ent.asset = &asset;
        ent.base.kind = &zNMECommonKind;
        ent.base.baseType = 43;
        ent.base.baseFlags |= 1;
        ent.base.id = 0x5100;
        ent.base.eventFunc = NME_entwrap_event;
        ent.bound.type = XBOUND_TYPE_SPHERE;
        ent.bound.sph.r = 1.0f;
        navnet.owner = this;
        navData = &navnet; // as the common init keeps it
        dynAsset = record;
        dynAssetSize = sizeof record;
        spawner = this;
    }
    ~standIn() override {
        SelfDestroy();
        ent.model = nullptr;
    }
    uint8_t ColChkFlags() const override { return 0x2E; }
    uint8_t ColPenFlags() const override { return 0x1C; }
    uint32_t VisionTarget(xEnt*, int32_t, int32_t) const override { return vision; }
    void DuploNotice(int32_t note, void*) override { notes.push_back(note); }
    int32_t GoalPick(xGoal* g, int32_t& id, en_trantype& kind) override {
        roles.push_back(id);
        return zNMEStandIn::GoalPick(g, id, kind);
    }
    void place(xVec3 p) {
        mat.pos = p;
        ent.bound.sph.center = p;
        for (int i = 0; i < 3; i++)
            asset.pos[i] = (&p.x)[i];
    }
    // The enemy record's words: the first move point to follow and the flags.
    void recordWords(uint32_t follow, uint32_t flags) {
        for (int i = 0; i < 4; i++) {
            record[96 + i] = uint8_t(follow >> (24 - 8 * i));
            record[104 + i] = uint8_t(flags >> (24 - 8 * i));
        }
    }
};

class AmbushTest : public ::testing::Test {
  protected:
    void SetUp() override {
        xMemPushBase();
        xBehaveMgr_PowerOn();
        xBehaveMgr_Startup();
        ASSERT_EQ(zNMEGoals_RegisterTypes(xBehaveMgr_GetSelf()->GetFactory()), 1);
        zNMEMsg_Startup();
        HAZ_Reset();
        NMEC_SharedPoolsReset();
        xrand_RandomInit();
        playerMat = g_I3;
        playerModel.Mat = &playerMat;
        player.model = &playerModel;
        player.bound.type = XBOUND_TYPE_SPHERE;
        player.bound.sph.r = 0.5f;
        globals.player.ent = &player;
        globals.player.tamblorData.Health = 3;
        gCurrentPlayer = 0;
        shrapDeathTimer = -1.0f;
        // One move point, the robot's first to follow, 6 units ahead and 2 up.
        std::memset(&pointAsset, 0, sizeof pointAsset);
        pointAsset.base.id = kPointId;
        point = {};
        point.asset = &pointAsset;
        point.pos = {3.0f, 2.0f, 6.0f};
        point.on = 1;
        g_mvpt_list = &point;
        g_mvpt_cnt = 1;
        robot.place({0, 0, 0});
        robot.SelfSetup();
        ASSERT_NE(robot.psyche, nullptr);
    }
    void TearDown() override {
        robot.SelfDestroy();
        g_mvpt_list = nullptr;
        g_mvpt_cnt = 0;
        globals.player.ent = nullptr;
        shrapDeathTimer = -1.0f;
        xBehaveMgr_Shutdown();
        xMemPopBase(-1);
    }
    // Reset with the record's words, then the first frame.
    void start(uint32_t follow, uint32_t flags) {
        robot.recordWords(follow, flags);
        robot.Reset();
        step();
    }
    int32_t active() { return robot.psyche->GIDOfActive(); }
    void step(float dt = kStep) { robot.StdTyp_Process(dt); }
    void event(uint32_t e) {
        NMEMsg m = robot.selfMail(NME_MSG_SYSEVENT, NME_DATA_SYSEVENT);
        m.data.sysevent.event = e;
        zNMEMsg_Deliver(&m, &robot);
    }
    void cheer() {
        NMEMsg m = robot.selfMail(NME_MSG_CHEER, NME_DATA_NONE);
        zNMEMsg_Deliver(&m, &robot);
    }
    template <typename T> T* goal(int32_t id) {
        return dynamic_cast<T*>(robot.psyche->FindGoal(id));
    }
    xAnimSingle& animSingle() { return robot.animSingle; }
    float heading() { return std::atan2(robot.mat.at.x, robot.mat.at.z); }
    void playerHeading(float h) { playerMat.at = {std::sin(h), 0.0f, std::cos(h)}; }

    static constexpr uint32_t kPointId = 0xA11CE;
    xMovePointAsset pointAsset;
    zMovePoint point{};
    xEnt player{};
    xModelInstance playerModel{};
    xMat4x3 playerMat{};
    standIn robot;
};

// ---- Ambush --------------------------------------------------------------------------------

TEST_F(AmbushTest, TheRecordsFlagHidesTheRobotAtItsAssetPositionUntilTheScene) {
    robot.place({1, 0, -2});
    start(kPointId, 0x1);
    EXPECT_EQ(active(), NME_GOAL_SCAREWAIT);
    EXPECT_FALSE(xEntIsVisible(&robot.ent));
    EXPECT_EQ(robot.colChk, 0);
    EXPECT_EQ(robot.mat.pos.x, 1.0f);
    EXPECT_EQ(robot.mat.pos.z, -2.0f);
    EXPECT_EQ(robot.notes, (std::vector<int32_t>{1})) << "the spawner hears the child hide";
    // The dead entry's mode is left at 5, as for every dead goal.
    EXPECT_EQ(goal<zNMEGoalScareWait>(NME_GOAL_SCAREWAIT)->mode, 5);
    // Mail of other kinds and other events pass by.
    event(58 + 1000);
    EXPECT_EQ(active(), NME_GOAL_SCAREWAIT);

    // Without the flag, or with a record too short to hold it, the robot starts idle.
    robot.Reset();
    robot.recordWords(kPointId, 0x2);
    robot.Reset();
    step();
    EXPECT_NE(active(), NME_GOAL_SCAREWAIT);
    robot.recordWords(kPointId, 0x1);
    robot.dynAssetSize = 104;
    robot.Reset();
    step();
    EXPECT_NE(active(), NME_GOAL_SCAREWAIT);
}

TEST_F(AmbushTest, TheLeapLandsExactlyOnTheMovePointAtThreeQuartersOfASecond) {
    start(kPointId, 0x1);
    event(NME_EVENT_SCARE_BEGIN);
    EXPECT_EQ(robot.notes.back(), 3);
    step();
    ASSERT_EQ(active(), NME_GOAL_SCARE);
    auto* scare = goal<zNMEGoalScare>(NME_GOAL_SCARE);
    ASSERT_NE(scare->parabola, nullptr);
    EXPECT_EQ(g_parabInUseFlags[0], 1);
    // d = (3, 2, 6): velocity 4/3 d + (0, 13.125, 0), gravity 35, over [0, 0.75].
    EXPECT_FLOAT_EQ(scare->parabola->initVel.x, 4.0f);
    EXPECT_FLOAT_EQ(scare->parabola->initVel.y, 2.0f * 4.0f / 3.0f + 13.125f);
    EXPECT_FLOAT_EQ(scare->parabola->initVel.z, 8.0f);
    EXPECT_EQ(scare->parabola->gravity, 35.0f);
    EXPECT_EQ(scare->parabola->maxTime, 0.75f);
    EXPECT_TRUE(xEntIsVisible(&robot.ent));

    // The brain's timer counts the frame of entry: 0.0625 s in the first Process.
    float top = 0.0f;
    for (int i = 0; i < 10; i++) {
        step();
        ASSERT_EQ(active(), NME_GOAL_SCARE);
        EXPECT_EQ(scare->cnt_loop, 2) << "forced back every frame";
        EXPECT_EQ(robot.colChk, 0) << "passes through everything while leaping";
        EXPECT_EQ(robot.colPen, 0);
        top = robot.mat.pos.y > top ? robot.mat.pos.y : top;
    }
    EXPECT_GT(top, 2.0f + 1.0f) << "an arc, not a line";
    step(); // 0.75 s in the goal
    EXPECT_NEAR(robot.mat.pos.x, 3.0f, 1e-4f);
    EXPECT_NEAR(robot.mat.pos.y, 2.0f, 1e-4f);
    EXPECT_NEAR(robot.mat.pos.z, 6.0f, 1e-4f);
    // Facing along the leap.
    EXPECT_GT(robot.mat.at.x * 3.0f + robot.mat.at.z * 6.0f, 6.0f);

    for (int i = 0; i < 6; i++) // up to 1.125 s
        step();
    EXPECT_EQ(active(), NME_GOAL_SCARE);
    step(); // 1.1875 s: done, aware (the stand-in's idle, which takes up the path)
    EXPECT_NE(active(), NME_GOAL_SCARE);
    ASSERT_FALSE(robot.roles.empty());
    EXPECT_EQ(robot.roles.back(), NME_GOAL_ROLE_AWARE);
    EXPECT_EQ(scare->parabola, nullptr);
    EXPECT_EQ(g_parabInUseFlags[0], 0) << "the parabola given back";
    EXPECT_EQ(robot.colChk, 0x2E) << "collision restored";
    EXPECT_EQ(robot.colPen, 0x1C);
}

TEST_F(AmbushTest, WithEveryParabolaTakenTheRobotWalksThereAtFive) {
    start(kPointId, 0x1);
    for (int i = 0; i < NMEC_PARABOLA_COUNT; i++)
        ASSERT_NE(NMEC_ParabolaReserve(), nullptr);
    event(NME_EVENT_SCARE_BEGIN);
    step();
    ASSERT_EQ(active(), NME_GOAL_SCARE);
    EXPECT_EQ(goal<zNMEGoalScare>(NME_GOAL_SCARE)->parabola, nullptr);
    const float before = robot.mat.pos.length();
    step();
    EXPECT_NEAR(robot.mat.pos.length() - before, 5.0f * kStep, 1e-4f);
    // 7 units at 5 a second: it arrives after the timing is done and ends then.
    for (int i = 0; i < 20; i++)
        step();
    EXPECT_EQ(active(), NME_GOAL_SCARE);
    for (int i = 0; i < 3; i++)
        step();
    EXPECT_NE(active(), NME_GOAL_SCARE);
    ASSERT_FALSE(robot.roles.empty());
    EXPECT_EQ(robot.roles.back(), NME_GOAL_ROLE_AWARE);
    EXPECT_NEAR(robot.mat.pos.z, 6.0f, 1e-4f);
}

TEST_F(AmbushTest, TheSkipComesOutWhereTheRobotStoodHidden) {
    struct caseRow {
        uint32_t follow;
        const char* what;
    } cases[] = {{0, "no path"}, {kPointId, "a path"}, {0xBAD, "an id that is no move point"}};
    for (const caseRow& c : cases) {
        robot.place({1, 0, -2});
        start(c.follow, 0x1);
        robot.notes.clear();
        event(NME_EVENT_SCARE_SKIP);
        ASSERT_FALSE(robot.roles.empty());
        EXPECT_EQ(robot.roles.back(), NME_GOAL_ROLE_NORMAL) << c.what;
        EXPECT_EQ(robot.notes, (std::vector<int32_t>{3})) << c.what;
        EXPECT_EQ(robot.navnet.current, c.follow == kPointId ? &point : nullptr) << c.what;
        step();
        // Idle; with a path it takes up its patrol from where it stood.
        EXPECT_EQ(active(), c.follow == kPointId ? NME_GOAL_PATROL : NME_GOAL_IDLE) << c.what;
        EXPECT_NEAR(robot.mat.pos.x, 1.0f, 0.1f) << c.what;
        EXPECT_NEAR(robot.mat.pos.z, -2.0f, 0.1f) << c.what;
        EXPECT_TRUE(xEntIsVisible(&robot.ent)) << c.what;
    }
}

TEST_F(AmbushTest, AScareWithNowhereToGoStaysAndEndsOnItsTiming) {
    robot.place({1, 0, -2});
    start(0xBAD, 0x1); // a first-follow id that names no move point
    event(NME_EVENT_SCARE_BEGIN);
    step();
    ASSERT_EQ(active(), NME_GOAL_SCARE);
    EXPECT_EQ(goal<zNMEGoalScare>(NME_GOAL_SCARE)->parabola, nullptr);
    EXPECT_EQ(g_parabInUseFlags[0], 0);
    for (int i = 0; i < 17; i++)
        step();
    EXPECT_EQ(active(), NME_GOAL_SCARE);
    step();
    EXPECT_EQ(active(), NME_GOAL_IDLE);
    EXPECT_EQ(robot.mat.pos.x, 1.0f);
    EXPECT_EQ(robot.mat.pos.z, -2.0f);
}

// ---- Spooked -------------------------------------------------------------------------------

TEST_F(AmbushTest, AYellSpooksAnIdleRobotThatLooksAboutForAboutTenSeconds) {
    start(0, 0);
    ASSERT_EQ(active(), NME_GOAL_IDLE);
    robot.Boo(nullptr);
    step();
    ASSERT_EQ(active(), NME_GOAL_SPOOKED);
    auto* spooked = goal<zNMEGoalSpooked>(NME_GOAL_SPOOKED);
    // Timers over fresh draws: look 2.625..3.375 s, whole 8.75..11.25 s.
    for (int seed = 0; seed < 32; seed++) {
        spooked->Enter(0.0f, nullptr);
        EXPECT_GE(spooked->tmr_look, 2.625f) << seed;
        EXPECT_LE(spooked->tmr_look, 3.375f) << seed;
        EXPECT_GE(spooked->tmr_spook, 8.75f) << seed;
        EXPECT_LE(spooked->tmr_spook, 11.25f) << seed;
        EXPECT_NEAR(spooked->dir_look.length(), 1.0f, 1e-5f);
        EXPECT_EQ(spooked->dir_look.y, 0.0f);
    }
    // Turning at pi rad/s toward a look straight behind.
    spooked->dir_look = {0, 0, -1};
    spooked->tmr_look = 5.0f;
    robot.mat.right = {1, 0, 0};
    robot.mat.at = {0, 0, 1};
    step(0.125f);
    EXPECT_NEAR(std::fabs(heading()), xPI * 0.125f, 1e-3f);

    // A wounded robot is not spooked.
    robot.psyche->GoalSet(NME_GOAL_WOUND, 0);
    step();
    robot.Boo(nullptr);
    step();
    EXPECT_EQ(active(), NME_GOAL_WOUND);
}

TEST_F(AmbushTest, TheSpookEndsInTheNormalGoal) {
    start(0, 0);
    robot.Boo(nullptr);
    step();
    auto* spooked = goal<zNMEGoalSpooked>(NME_GOAL_SPOOKED);
    spooked->tmr_spook = 0.5f;
    // Checked before the count-down: 0.0 is not yet run out.
    for (int i = 0; i < 9; i++)
        step();
    EXPECT_EQ(active(), NME_GOAL_SPOOKED);
    step();
    EXPECT_EQ(active(), NME_GOAL_IDLE);
    EXPECT_EQ(robot.roles.back(), NME_GOAL_ROLE_NORMAL);
}

// ---- Notice --------------------------------------------------------------------------------

TEST_F(AmbushTest, NoticeHoldsStillFacingThePlayerForItsAnimationThenDecides) {
    struct caseRow {
        uint32_t vision;
        int32_t role;
        int32_t goal;
    } cases[] = {{8, NME_GOAL_ROLE_SPOOKED, NME_GOAL_SPOOKED}, {5, NME_GOAL_ROLE_AWARE, NME_GOAL_IDLE}};
    for (const caseRow& c : cases) {
        start(0, 0);
        robot.vision = c.vision;
        robot.mat = g_I3;
        playerMat.pos = {5, 0, 0}; // a quarter turn to the right
        robot.spd_move = 3.0f;
        animSingle().Time = 0.0f;
        robot.psyche->GoalSet(NME_GOAL_NOTICE, 0); // entered at once, with a short step
        const float h0 = heading();
        step(0.125f);
        ASSERT_EQ(active(), NME_GOAL_NOTICE);
        EXPECT_EQ(robot.spd_move, 0.0f);
        EXPECT_NEAR(heading() - h0, 2.0f * xPI * 0.125f, 1e-3f) << "2 pi rad/s";
        animSingle().Time = 0.9f; // ends within the next frame
        step(0.125f);
        EXPECT_EQ(active(), c.goal) << c.vision;
        EXPECT_EQ(robot.roles.back(), c.role);
    }
    // Without an animation it ends at once.
    start(0, 0);
    robot.vision = 8;
    robot.model.Anim = nullptr;
    robot.psyche->GoalSet(NME_GOAL_NOTICE, 0);
    step();
    step();
    EXPECT_EQ(active(), NME_GOAL_SPOOKED);
}

// ---- Taunt ---------------------------------------------------------------------------------

TEST_F(AmbushTest, ACheerTauntsThreeLoopsMoreThenTheNormalGoal) {
    start(0, 0);
    cheer();
    step();
    ASSERT_EQ(active(), NME_GOAL_TAUNT);
    auto* taunt = goal<zNMEGoalTaunt>(NME_GOAL_TAUNT);
    EXPECT_EQ(taunt->cnt_loop, 3) << "the count kept by the entry option";
    robot.roles.clear();
    // Each frame the one-second loop ends counts one pass.
    animSingle().Time = 0.99f;
    for (int i = 0; i < 3; i++) {
        step();
        EXPECT_EQ(active(), NME_GOAL_TAUNT);
    }
    EXPECT_EQ(taunt->cnt_loop, 0);
    step();
    EXPECT_EQ(active(), NME_GOAL_IDLE) << "the bottom goal sets the normal goal";
    EXPECT_EQ(robot.roles, (std::vector<int32_t>{NME_GOAL_ROLE_NORMAL}));
}

TEST_F(AmbushTest, APushedTauntPopsAndNeverEndsWhileThePlayerLiesDefeated) {
    start(0, 0);
    robot.psyche->GoalPush(NME_GOAL_TAUNT, 0);
    step();
    ASSERT_EQ(active(), NME_GOAL_TAUNT);
    robot.roles.clear();
    // Defeated: health 0, then the defeat timer at the standard config's 0.25.
    animSingle().Time = 0.99f;
    globals.player.tamblorData.Health = 0;
    for (int i = 0; i < 10; i++)
        step();
    EXPECT_EQ(active(), NME_GOAL_TAUNT);
    globals.player.tamblorData.Health = 3;
    shrapDeathTimer = 0.25f;
    for (int i = 0; i < 10; i++)
        step();
    EXPECT_EQ(active(), NME_GOAL_TAUNT);
    shrapDeathTimer = 0.2f;
    step();
    step();
    EXPECT_EQ(active(), NME_GOAL_IDLE);
    EXPECT_TRUE(robot.roles.empty()) << "popped back to the goal below, no role asked";
}

TEST_F(AmbushTest, TheTauntFacesThePlayerAtPi) {
    start(0, 0);
    robot.mat = g_I3;
    playerMat.pos = {-5, 0, 0};
    robot.psyche->GoalSet(NME_GOAL_TAUNT, 0);
    step(0.125f);
    const float h0 = heading();
    step(0.125f);
    EXPECT_NEAR(heading() - h0, -xPI * 0.125f, 1e-3f);
}

// ---- Carried, twirled, thrown -------------------------------------------------------------

TEST_F(AmbushTest, TheCarryStatesSwapTheGoals) {
    start(0, 0);
    EXPECT_EQ(robot.SetCarryState(4), 0) << "not stunned";
    robot.psyche->GoalSet(NME_GOAL_STUNNED, 0);
    step();
    ASSERT_EQ(active(), NME_GOAL_STUNNED);
    EXPECT_EQ(robot.SetCarryState(4), 1);
    robot.flg_vuln &= ~NME_VULN_CARRIABLE;
    EXPECT_EQ(robot.SetCarryState(4), 0) << "not carriable";
    struct caseRow {
        int32_t state;
        int32_t result;
        int32_t goal;
    } cases[] = {{1, 1, NME_GOAL_CARRY},
                 {2, 0, NME_GOAL_TWIRL},
                 {3, 0, NME_GOAL_THROW},
                 {0, 0, NME_GOAL_AFTERLIFE}};
    for (const caseRow& c : cases) {
        EXPECT_EQ(robot.SetCarryState(c.state), c.result) << c.state;
        step();
        EXPECT_EQ(active(), c.goal) << c.state;
    }
}

TEST_F(AmbushTest, TheThrowTurnsTheRobotAwayFromThePlayerAtOnce) {
    start(0, 0);
    robot.mat = g_I3;
    playerMat.pos = {5, 0, 0};
    robot.psyche->GoalSet(NME_GOAL_CARRY, 0);
    step();
    robot.SetCarryState(3);
    step(1.0f / 60.0f);
    ASSERT_EQ(active(), NME_GOAL_THROW);
    EXPECT_NEAR(robot.mat.at.x, -1.0f, 1e-4f);
    EXPECT_NEAR(robot.mat.at.z, 0.0f, 1e-4f);
}

TEST_F(AmbushTest, TheCarriedRobotLeansByThePlayersTurn) {
    constexpr float dt = 1.0f / 60.0f;
    constexpr float deg = xPI / 180.0f;
    // Turn a frame -> the weight one frame on from 1.0, and where it settles.
    struct caseRow {
        float turn;
        float firstFrame;
        float settles;
    } cases[] = {
        {4.0f * deg, 1.0f, 1.0f},
        {-4.0f * deg, 1.0f, 1.0f},
        {20.0f * deg, 1.0f - dt * 6.0f, 0.0f},
        {-20.0f * deg, 1.0f + dt * 6.0f, 2.0f},
        {10.0f * deg, 1.0f - dt * 6.0f * 0.5f, 0.5f},
    };
    for (const caseRow& c : cases) {
        start(0, 0);
        float h = 0.0f;
        playerHeading(h);
        animSingle().BilinearLerp[0] = 1.0f;
        robot.psyche->GoalSet(NME_GOAL_CARRY, 0);
        step(dt);
        ASSERT_EQ(active(), NME_GOAL_CARRY);
        ASSERT_FLOAT_EQ(animSingle().BilinearLerp[0], 1.0f) << "no turn yet";
        h += c.turn;
        playerHeading(h);
        step(dt);
        EXPECT_NEAR(animSingle().BilinearLerp[0], c.firstFrame, 1e-4f) << c.turn / deg;
        for (int i = 0; i < 240; i++) {
            h = xAngleClampFast(h + c.turn);
            playerHeading(h);
            step(dt);
        }
        EXPECT_NEAR(animSingle().BilinearLerp[0], c.settles, 1e-3f) << c.turn / deg;
    }
}

TEST_F(AmbushTest, TheLastHeadingIsSharedByEveryRobot) {
    playerHeading(0.0f);
    animSingle().BilinearLerp[0] = 1.0f;
    zNMEGoalQelCarry::TowerOfPisa(&robot, 0.1f);
    EXPECT_EQ(Carry::ang_plyrLast, 0.0f);
    // Another robot carried later compares with the heading the first one saw last.
    standIn other;
    other.animSingle.BilinearLerp[0] = 1.0f;
    playerHeading(0.5f);
    zNMEGoalQelCarry::TowerOfPisa(&other, 0.1f);
    EXPECT_NEAR(other.animSingle.BilinearLerp[0], 1.0f - 0.1f * 6.0f, 1e-5f);
    EXPECT_NEAR(Carry::ang_plyrLast, 0.5f, 1e-5f);
}

} // namespace
} // namespace ambushtest
