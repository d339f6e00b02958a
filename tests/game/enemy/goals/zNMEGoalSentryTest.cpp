// The robots' sentry movement: walking a path of move points, the pause at a point with a long
// enough delay, the notices to the kind, the behaviour flags, and following a spline.
#include "game/enemy/goals/zNMEGoalSentry.h"

#include "core/entity/xEnt.h"
#include "core/math/xSpline.h"
#include "core/model/xModel.h"
#include "game/enemy/zNMEStandard.h"
#include "game/entity/zMovePoint.h"
#include "platform/system/iSystem.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A robot whose model stands on its own matrix; it records the spots goals ask it about.
struct testRobot : zNMEStandard {
    std::vector<int32_t> spots;
    xModelInstance model{};
    xMat4x3 mat{};
    testRobot() {
        cfg = &Common::Config::cfg_common; // top speed 1.0, acceleration 3.0, tolerance 0.1
        mat.right = {1, 0, 0};
        mat.up = {0, 1, 0};
        mat.at = {0, 0, 1};
        model.Mat = &mat;
        ent.model = &model;
        navnet.owner = this;
        navData = &navnet; // as the common init keeps it
    }
    ~testRobot() override { ent.model = nullptr; }
    uint32_t AnimPick(int32_t, en_npcgspot spot, xGoal*) override {
        spots.push_back(spot);
        return 0;
    }
};

struct testSentry : zNMEGoalSentry {
    std::vector<int32_t> told;
    testSentry() : zNMEGoalSentry(NMEGoalID('R', 9)) {}
    void TellMyNukeFam(en_sentell what, zNMECommon*) override { told.push_back(what); }
};

// A path of move points, each connected to the one after it.
struct path {
    std::vector<xMovePointAsset> assets;
    std::vector<zMovePoint> pts;
    std::vector<xMovePoint*> links;
    explicit path(std::vector<xVec3> at, std::vector<float> delays)
        : assets(at.size()), pts(at.size()), links(at.size()) {
        for (size_t i = 0; i < at.size(); i++) {
            assets[i] = {};
            assets[i].weight = 1;
            zMovePoint& p = pts[i];
            p.base.id = 0x100 + uint32_t(i);
            p.asset = &assets[i];
            p.pos = at[i];
            p.on = 1;
            p.delay = delays[i];
            if (i + 1 < at.size()) {
                links[i] = &pts[i + 1];
                p.nodes = &links[i];
                p.numNodes = 1;
                p.nodeWeightSum = 1;
            }
        }
    }
};

class zNMEGoalSentryTest : public ::testing::Test {
  protected:
    void TearDown() override { gVidMode = 0; }
    testRobot robot;
    testSentry goal;
};

TEST_F(zNMEGoalSentryTest, PausesOnlyForADelayLongerThanTenFrames) {
    struct Case {
        int32_t vidMode;
        float delay;
        bool pauses;
    };
    const Case cases[] = {
        {0, 1.0f / 6.0f, false},                   // exactly ten frames at 60 Hz
        {0, 0.17f, true},        {1, 0.2f, false}, // exactly ten frames at 50 Hz
        {1, 0.5f, true},         {1, 0.0f, false},
    };
    for (const Case& c : cases) {
        gVidMode = c.vidMode;
        path p({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0.0f, c.delay, 0.0f});
        testRobot r;
        testSentry g;
        g.Clear();
        g.flg_anim = NME_GOAL_ANIM_ENTER;
        r.navnet.current = &p.pts[0];
        r.navnet.next = &p.pts[1];
        r.mat.pos = {0.999f, 0, 0};
        r.spd_move = 1.0f;
        g.Sentry_Update(&r, 0.1f); // arrives at the second point
        EXPECT_FLOAT_EQ(r.mat.pos.x, 1.0f);
        EXPECT_EQ(r.navnet.current, &p.pts[1]);
        EXPECT_EQ(r.navnet.next, &p.pts[2]);
        ASSERT_EQ(g.told, std::vector<int32_t>{NME_SENTELL_ARRIVED}) << c.delay;
        EXPECT_EQ((g.flg_sentry & NME_SENTRY_PAUSING) != 0, c.pauses) << c.delay;
        if (c.pauses) {
            EXPECT_FLOAT_EQ(g.tmr_pause, c.delay);
            EXPECT_EQ(r.spots, std::vector<int32_t>{NME_GSPOT_SENTRY_PAUSE});
        } else {
            EXPECT_TRUE(r.spots.empty());
        }
    }
}

TEST_F(zNMEGoalSentryTest, APauseHoldsTheRobotForTheFullDelayThenTellsTheKind) {
    path p({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0.0f, 0.5f, 0.0f});
    goal.Clear();
    goal.flg_anim = NME_GOAL_ANIM_ENTER;
    robot.navnet.current = &p.pts[0];
    robot.navnet.next = &p.pts[1];
    robot.mat.pos = {0.95f, 0, 0};
    robot.spd_move = 1.0f;
    goal.Sentry_Update(&robot, 0.125f);
    ASSERT_TRUE(goal.flg_sentry & NME_SENTRY_PAUSING);
    // 0.5 s in steps of 0.125: four frames still paused (the timer reaches 0, not below),
    // the fifth ends the pause.
    for (int i = 0; i < 4; i++) {
        goal.Sentry_Update(&robot, 0.125f);
        EXPECT_TRUE(goal.flg_sentry & NME_SENTRY_PAUSING) << i;
        EXPECT_FLOAT_EQ(robot.spd_move, 0.0f);
        EXPECT_FLOAT_EQ(robot.mat.pos.x, 1.0f);
    }
    EXPECT_EQ(goal.told, std::vector<int32_t>{NME_SENTELL_ARRIVED});
    robot.spd_move = 1.0f;
    goal.Sentry_Update(&robot, 0.125f);
    EXPECT_FALSE(goal.flg_sentry & NME_SENTRY_PAUSING);
    EXPECT_FLOAT_EQ(goal.tmr_pause, -0.125f);
    EXPECT_EQ(goal.told, (std::vector<int32_t>{NME_SENTELL_ARRIVED, NME_SENTELL_PAUSEDONE}));
    EXPECT_EQ(robot.spots, (std::vector<int32_t>{NME_GSPOT_SENTRY_PAUSE, NME_GSPOT_RESUME}));
    // The pause over, the robot walks on toward the third point in the same frame.
    EXPECT_FLOAT_EQ(robot.mat.pos.x, 1.125f);

    // Without animation flags no animation is asked for.
    path q({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0.0f, 0.5f, 0.0f});
    testRobot r;
    testSentry g;
    g.Clear();
    r.navnet.current = &q.pts[0];
    r.navnet.next = &q.pts[1];
    r.mat.pos = {0.95f, 0, 0};
    r.spd_move = 1.0f;
    for (int i = 0; i < 6; i++)
        g.Sentry_Update(&r, 0.125f);
    EXPECT_TRUE(r.spots.empty());
    EXPECT_EQ(g.told, (std::vector<int32_t>{NME_SENTELL_ARRIVED, NME_SENTELL_PAUSEDONE}));
}

TEST_F(zNMEGoalSentryTest, NeverPauseFlagAndAcceleration) {
    path p({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0.0f, 5.0f, 0.0f});
    goal.Clear();
    goal.flg_behave = NME_SENTRY_NOPAUSE;
    robot.navnet.current = &p.pts[0];
    robot.navnet.next = &p.pts[1];
    robot.mat.pos = {0.95f, 0, 0};
    robot.spd_move = 1.0f;
    goal.Sentry_Update(&robot, 0.1f);
    EXPECT_FALSE(goal.flg_sentry & NME_SENTRY_PAUSING);
    EXPECT_EQ(goal.told, std::vector<int32_t>{NME_SENTELL_ARRIVED});
    goal.Sentry_Update(&robot, 0.1f);
    EXPECT_NEAR(robot.mat.pos.x, 1.1f, 1e-5f);

    // Accelerating: 3.0 a second, from below 0 up to 0.75 of the top speed 1.0 and no more.
    struct Case {
        float before, dt, after;
    };
    const Case cases[] = {
        {-1.0f, 0.1f, 0.0f}, {0.0f, 0.1f, 0.3f},  {0.5f, 0.05f, 0.65f},
        {0.7f, 0.1f, 0.75f}, {5.0f, 0.1f, 0.75f},
    };
    for (const Case& c : cases) {
        path q({{0, 0, 0}, {100, 0, 0}}, {0.0f, 0.0f});
        testRobot r;
        testSentry g;
        g.Clear();
        g.flg_behave = NME_SENTRY_ACCELERATE;
        r.navnet.current = &q.pts[0];
        r.navnet.next = &q.pts[1];
        r.spd_move = c.before;
        g.Sentry_Update(&r, c.dt);
        EXPECT_NEAR(r.spd_move, c.after, 1e-6f) << c.before;
    }
}

TEST_F(zNMEGoalSentryTest, ClearResetsPauseFlagsAndValue) {
    goal.tmr_pause = 3.0f;
    goal.flg_sentry = 0xFFFF;
    goal.val_kind = 7.0f;
    goal.options = 5;
    goal.Clear();
    EXPECT_FLOAT_EQ(goal.tmr_pause, -1.0f);
    EXPECT_EQ(goal.flg_sentry, 0);
    EXPECT_FLOAT_EQ(goal.val_kind, 0.0f);
    EXPECT_EQ(goal.options, 5); // the base's clearing is not run
}

// A straight spline climbing from (0, 0, 0) to (0, 3, 4), five long, with an arc table.
struct climb {
    xVec3 points[2] = {{0, 0, 0}, {0, 3, 4}};
    xVec3 ctrl[2] = {{0, 1, 4.0f / 3.0f}, {0, 2, 8.0f / 3.0f}};
    float table[16] = {};
    xSpline3 spl{};
    climb() {
        spl.type = XSPLINE3_BEZIER;
        spl.N = 1;
        spl.allocN = 1;
        spl.points = points;
        spl.p12 = ctrl;
        xSpline3_ArcInitTable(&spl, 16, table, 16);
    }
};

TEST_F(zNMEGoalSentryTest, SplinesKeepHeightAndStartAtTheCurrentPoint) {
    for (bool keep : {true, false}) {
        climb c;
        path p({{0, 0, 0}, {0, 3, 4}}, {0.0f, 0.0f});
        testRobot r;
        testSentry g;
        g.Clear();
        r.flg_move = keep ? 0x2u : 0u;
        r.navnet.current = &p.pts[0];
        r.navnet.next = &p.pts[1];
        r.navnet.spline = &c.spl;
        r.navnet.splineEnd = c.table[15];
        ASSERT_NEAR(r.navnet.splineEnd, 5.0f, 1e-3f);
        r.spd_move = 1.0f;
        for (int i = 0; i < 4; i++)
            g.Sentry_Update(&r, 0.5f);
        EXPECT_NEAR(r.navnet.splineDist, 2.0f, 1e-5f);
        EXPECT_NEAR(r.mat.pos.z, 1.6f, 0.02f) << keep;
        EXPECT_NEAR(r.mat.pos.y, keep ? 0.0f : 1.2f, 0.02f) << keep;
        for (int i = 0; i < 7; i++)
            g.Sentry_Update(&r, 0.5f);
        // At the spline's end (the path ends there): on the next point (its height only without
        // keep-height).
        EXPECT_EQ(g.told, std::vector<int32_t>{NME_SENTELL_ARRIVED}) << keep;
        EXPECT_FLOAT_EQ(r.mat.pos.z, 4.0f);
        EXPECT_FLOAT_EQ(r.mat.pos.y, keep ? 0.0f : 3.0f);
        EXPECT_EQ(r.navnet.current, &p.pts[1]);
        EXPECT_EQ(r.navnet.spline, nullptr);
    }

    // Far from the spline's start (the current point): walk there first.
    climb c;
    path p({{0, 0, 0}, {0, 3, 4}}, {0.0f, 0.0f});
    robot.navnet.current = &p.pts[0];
    robot.navnet.next = &p.pts[1];
    robot.navnet.spline = &c.spl;
    robot.navnet.splineEnd = c.table[15];
    robot.mat.pos = {2, 0, 0};
    robot.spd_move = 1.0f;
    goal.Clear();
    goal.Sentry_Update(&robot, 0.5f);
    EXPECT_FLOAT_EQ(robot.navnet.splineDist, 0.0f);
    EXPECT_NEAR(robot.mat.pos.x, 1.5f, 1e-5f);
    EXPECT_FLOAT_EQ(robot.mat.pos.z, 0.0f);
    for (int i = 0; i < 4; i++)
        goal.Sentry_Update(&robot, 0.5f);
    // Within the tolerance (0.1 squared) it starts along the spline.
    EXPECT_GT(robot.navnet.splineDist, 0.0f);
    EXPECT_GT(robot.mat.pos.z, 0.0f);
}

} // namespace
