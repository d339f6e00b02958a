// Wander and patrol: leg times around a wander point, the pop when the path goes on, the wait
// at a patrol point, the wander after a wait, the smoothed corner with its turn rate, the
// speed limit, the kept height and the "Arrive" event to each point.
#include "game/enemy/goals/zNMEGoalPatrol.h"

#include "../robotFixture.h"

#include "core/math/xQuat.h"
#include "core/math/xRand.h"

#include <cmath>

namespace robottest {
namespace {

std::vector<std::pair<uint32_t, uint32_t>>& arrivals() {
    static std::vector<std::pair<uint32_t, uint32_t>> a;
    return a;
}
int32_t notePoint(xBase*, xBase* to, uint32_t event, const float*, xParamWidget, uint32_t) {
    arrivals().push_back({to->id, event});
    return 1;
}
void listen(path& p) {
    for (zMovePoint& m : p.pts) {
        m.base.eventFunc = notePoint;
        m.base.baseFlags |= 1;
    }
}

constexpr float dt = 1.0f / 60.0f;

TEST_F(RobotTest, WanderLegsLastByTheDistanceFromHome) {
    path w({{{0, 0, 0}, 4.0f, 3.0f}});
    brain();
    xrand_RandomInit();
    robot.navnet.current = &w.pts[0];
    robot.psyche->GoalPush(NME_GOAL_WANDER, 0);
    auto* g = static_cast<zNMEGoalWander*>(robot.psyche->FindGoal(NME_GOAL_WANDER));
    EXPECT_NEAR(g->tmr_wander, 4.0f, 0.02f) << "the wander point's wait";
    EXPECT_EQ(g->rad_leg, 3.0f);
    for (int i = 0; i < 40; i++) {
        robot.mat.pos = {0.5f, 0, 0}; // at home
        g->CalcNewDir(&robot);
        EXPECT_GE(g->tmr_leg, 1.5f);
        EXPECT_LT(g->tmr_leg, 3.0f);
        robot.mat.pos = {5.0f, 0, 0}; // away: back toward a point beside home
        g->CalcNewDir(&robot);
        EXPECT_GE(g->tmr_leg, std::sqrt(10.0f) - 1e-5f);
        EXPECT_LT(g->tmr_leg, 6.0f);
        EXPECT_LT(g->dir.x, 0.0f) << "heads back";
        EXPECT_EQ(g->dir.y, 0.0f);
    }
}

TEST_F(RobotTest, WanderPopsAfterItsTimeWhenThePathGoesOnElseWandersOn) {
    for (bool onward : {true, false}) {
        SCOPED_TRACE(onward ? "path goes on" : "leads nowhere");
        path w({{{0, 0, 0}, 4.0f, 3.0f}, {{10, 0, 0}}});
        if (!onward)
            w.pts[0].numNodes = 0;
        robot.SelfDestroy();
        brain();
        robot.navnet.current = &w.pts[0];
        robot.navnet.next = nullptr;
        robot.StdTyp_Process(dt);
        ASSERT_EQ(active(), NME_GOAL_WANDER) << "idle pushes wander at a wander point";
        if (onward)
            robot.navnet.next = &w.pts[1];
        float t = 0.0f;
        while (active() == NME_GOAL_WANDER && t < 10.0f) {
            robot.StdTyp_Process(dt);
            t += dt;
            EXPECT_LE(robot.spd_move, 0.75f + 1e-6f);
        }
        if (onward)
            EXPECT_NEAR(t, 4.0f + dt, 2 * dt);
        else
            EXPECT_EQ(active(), NME_GOAL_WANDER);
    }
}

TEST_F(RobotTest, APatrolPointWithAWaitStopsTheRobotThenItWalksOn) {
    path p({{{0, 0, 0}}, {{1, 0, 0}, 2.0f, 0.0f}, {{2, 0, 0}}, {{3, 0, 0}}});
    listen(p);
    arrivals().clear();
    brain();
    robot.navnet.current = &p.pts[0];
    robot.navnet.next = &p.pts[1];
    robot.navnet.afterNext = &p.pts[2];
    robot.StdTyp_Process(dt);
    ASSERT_EQ(active(), NME_GOAL_PATROL);
    robot.spots.clear();
    float stopped = 0.0f, t = 0.0f;
    while (robot.navnet.current != &p.pts[2] && t < 10.0f) {
        const xVec3 before = robot.mat.pos;
        robot.StdTyp_Process(dt);
        t += dt;
        EXPECT_LE(robot.spd_move, 0.75f + 1e-6f);
        if (robot.mat.pos.x == before.x && robot.navnet.current == &p.pts[1]) {
            stopped += dt;
            EXPECT_EQ(robot.spd_move, 0.0f);
        }
    }
    EXPECT_NEAR(stopped, 2.0f, 3 * dt);
    ASSERT_GE(robot.spots.size(), 2u);
    EXPECT_EQ(robot.spots[0], 39) << "the wait's animation";
    EXPECT_EQ(robot.spots[1], 33) << "walking on";
    ASSERT_GE(arrivals().size(), 2u);
    EXPECT_EQ(arrivals()[0], (std::pair<uint32_t, uint32_t>{0x101, 31}));
    EXPECT_EQ(arrivals()[1], (std::pair<uint32_t, uint32_t>{0x102, 31}));
}

TEST_F(RobotTest, APatrolPointWithASmallWanderRadiusWaitsThenWanders) {
    path p({{{0, 0, 0}}, {{1, 0, 0}, 2.0f, 0.1f}, {{2, 0, 0}}});
    brain();
    robot.navnet.current = &p.pts[0];
    robot.navnet.next = &p.pts[1];
    robot.navnet.afterNext = &p.pts[2];
    float t = 0.0f, waitedFrom = -1.0f;
    while (active() != NME_GOAL_WANDER && t < 10.0f) {
        robot.StdTyp_Process(dt);
        t += dt;
        if (waitedFrom < 0.0f && robot.navnet.current == &p.pts[1])
            waitedFrom = t;
    }
    ASSERT_EQ(active(), NME_GOAL_WANDER);
    EXPECT_NEAR(t - waitedFrom, 2.0f, 3 * dt);
}

// The heading of a model's at axis.
float heading(const xMat4x3& m) {
    return std::atan2(m.at.x, m.at.z);
}

TEST_F(RobotTest, ALongLegRoundsTheCornerOnFourCurvePointsKeepingTheHeight) {
    // A square of four points, the robot at its first corner one unit up; it keeps its height.
    path p({{{0, 0, 0}}, {{4, 0, 0}}, {{4, 0, 4}}, {{0, 0, 4}}}, true);
    listen(p);
    arrivals().clear();
    brain();
    robot.flg_move |= 0x2;
    robot.mat.pos = {0, 1, 0};
    robot.navnet.last = &p.pts[3];
    robot.navnet.current = &p.pts[0];
    robot.navnet.next = &p.pts[1];
    robot.navnet.afterNext = &p.pts[2];
    robot.StdTyp_Process(dt);
    ASSERT_EQ(active(), NME_GOAL_PATROL);
    auto* g = static_cast<zNMEGoalPatrol*>(robot.psyche->FindGoal(NME_GOAL_PATROL));
    EXPECT_TRUE(g->flg_patrol & NME_PATROL_SMOOTH);
    float t = 0.0f;
    int32_t reached = 0;
    while (arrivals().size() < 2 && t < 30.0f) {
        const float h0 = heading(robot.mat);
        const int32_t idx = g->idx_curve;
        robot.StdTyp_Process(dt);
        t += dt;
        if (g->idx_curve != idx)
            reached++;
        float turn = std::fabs(heading(robot.mat) - h0);
        turn = std::min(turn, 2.0f * xPI - turn);
        EXPECT_LE(turn, 4.0f * xPI * dt + 1e-4f);
        EXPECT_EQ(robot.mat.pos.y, 1.0f);
        EXPECT_LE(robot.spd_move, 0.75f + 1e-6f);
        if (arrivals().size() == 1 && reached < 100) {
            // On arriving at the second corner the robot stands on it, at its own height.
            EXPECT_FLOAT_EQ(robot.mat.pos.x, 4.0f);
            EXPECT_FLOAT_EQ(robot.mat.pos.z, 0.0f);
            EXPECT_EQ(reached, 3) << "three curve points before the fourth, the corner";
            reached = 100;
        }
    }
    EXPECT_EQ(arrivals()[0].first, 0x101u);
    EXPECT_EQ(arrivals()[1].first, 0x102u);
}

// A zig-zag of long legs doubling back: after the first corner the robot must turn nearly half
// a circle, and does it at 4 pi rad/s: some frame turns by more than 2 pi dt, none by more
// than 4 pi dt.
TEST_F(RobotTest, ASharpSmoothedCornerTurnsAtFourPiRadiansASecond) {
    path p({{{0, 0, 0}}, {{4, 0, 0}}, {{0, 0, 1}}, {{4, 0, 2}}, {{0, 0, 3}}}, true);
    listen(p);
    arrivals().clear();
    brain();
    robot.flg_move |= 0x2;
    robot.mat.pos = {0, 0, 0};
    robot.navnet.last = &p.pts[4];
    robot.navnet.current = &p.pts[0];
    robot.navnet.next = &p.pts[1];
    robot.navnet.afterNext = &p.pts[2];
    robot.StdTyp_Process(dt);
    ASSERT_EQ(active(), NME_GOAL_PATROL);
    auto* g = static_cast<zNMEGoalPatrol*>(robot.psyche->FindGoal(NME_GOAL_PATROL));
    ASSERT_TRUE(g->flg_patrol & NME_PATROL_SMOOTH);
    float most = 0.0f; // the largest turn of a frame after the first corner
    for (float t = 0.0f; arrivals().size() < 3 && t < 60.0f; t += dt) {
        const float h0 = heading(robot.mat);
        robot.StdTyp_Process(dt);
        float turn = std::fabs(heading(robot.mat) - h0);
        turn = std::min(turn, 2.0f * xPI - turn);
        EXPECT_LE(turn, 4.0f * xPI * dt * 1.001f);
        if (!arrivals().empty())
            most = std::max(most, turn);
    }
    ASSERT_EQ(arrivals().size(), 3u);
    EXPECT_GT(most, 2.0f * xPI * dt * 1.001f);
}

TEST_F(RobotTest, APathThatEndsSetsIdle) {
    path p({{{0, 0, 0}}, {{1, 0, 0}}});
    brain();
    robot.navnet.current = &p.pts[0];
    robot.navnet.next = &p.pts[1];
    float t = 0.0f;
    robot.StdTyp_Process(dt);
    ASSERT_EQ(active(), NME_GOAL_PATROL);
    while (active() == NME_GOAL_PATROL && t < 10.0f) {
        robot.StdTyp_Process(dt);
        t += dt;
    }
    EXPECT_EQ(active(), NME_GOAL_IDLE);
    EXPECT_FLOAT_EQ(robot.mat.pos.x, 1.0f);
}

} // namespace
} // namespace robottest
