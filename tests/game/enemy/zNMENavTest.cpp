// The path an enemy follows, the arena it picks, and the carrier it rides.
#include "robotFixture.h"

#include "core/math/xMath3.h"
#include "core/math/xSpline.h"
#include "game/enemy/zNMEArena.h"
#include "game/enemy/zNMEDriver.h"

#include <cmath>

namespace robottest {
namespace {

TEST(zNMENavNet, APathGivesItsPointsInOrderThenEndsOpen) {
    path p({{{0, 0, 0}}, {{1, 0, 0}}, {{2, 0, 0}}});
    // The first point to follow is A: a robot whose record names it.
    struct firstA : testRobot {
        zMovePoint* a = nullptr;
        zMovePoint* MvptFirstFollow() override { return a; }
    } robot;
    robot.a = &p.pts[0];
    zNMENavNet& nav = robot.navnet;
    EXPECT_EQ(nav.MvptCycle(), 1);
    EXPECT_EQ(nav.next, &p.pts[0]);
    EXPECT_EQ(nav.MvptCycle(), 1);
    EXPECT_EQ(nav.next, &p.pts[1]);
    EXPECT_EQ(nav.current, &p.pts[0]);
    EXPECT_EQ(nav.afterNext, &p.pts[2]);
    EXPECT_EQ(nav.MvptCycle(), 1);
    EXPECT_EQ(nav.next, &p.pts[2]);
    EXPECT_EQ(nav.MvptCycle(), 0) << "the open end";
    EXPECT_EQ(nav.next, nullptr);
    EXPECT_EQ(nav.current, &p.pts[2]);
}

TEST(zNMENavNet, ControlPointsOfASplineAreSkippedAndALoopOfThemEnds) {
    // A -> B, where B starts a curve whose control points C1, C2 lead to D.
    path p({{{0, 0, 0}}, {{1, 0, 0}}, {{2, 0, 0}}, {{3, 0, 0}}, {{4, 0, 0}}});
    p.assets[2].bezier = 1;
    p.assets[3].bezier = 1;
    // A spline record with an arc table of one sample.
    xSpline3 spl{};
    float arc[1] = {7.5f};
    spl.N = 1;
    spl.arcSamples = 1;
    spl.arcLength = arc;
    spl.arcCapacity = 1;
    p.pts[2].spl = &spl;
    g_mvpt_list = p.pts.data();
    g_mvpt_cnt = int32_t(p.pts.size());
    testRobot r;
    r.navnet.current = &p.pts[0];
    r.navnet.next = &p.pts[1];
    EXPECT_EQ(r.navnet.MvptCycle(), 1);
    EXPECT_EQ(r.navnet.spline, &spl);
    EXPECT_EQ(r.navnet.next, &p.pts[4]) << "both control points jumped over";
    EXPECT_EQ(r.navnet.splineEnd, 7.5f);

    // Control points chained in a loop: the step ends.
    p.links[3] = &p.pts[2];
    r.navnet.current = &p.pts[0];
    r.navnet.next = &p.pts[1];
    r.navnet.MvptCycle();
    EXPECT_TRUE(r.navnet.next == &p.pts[2] || r.navnet.next == &p.pts[3]);
    g_mvpt_list = nullptr;
    g_mvpt_cnt = 0;
}

TEST(zNMEArena, TheBestNeighbourAndTheFallBackToTheCurrentPoint) {
    // From F: neighbours of radii 3, 5, 4, all holding F within their circles.
    path p({{{0, 0, 0}}, {{1, 0, 0}, 0, 0, 3.0f}, {{0, 0, 1}, 0, 0, 5.0f}, {{1, 0, 1}, 0, 0, 4.0f}});
    xMovePoint* ns[3] = {&p.pts[1], &p.pts[2], &p.pts[3]};
    p.pts[0].nodes = ns;
    p.pts[0].numNodes = 3;
    zNMEArena arena;
    EXPECT_EQ(arena.NextBestNav(nullptr, &p.pts[0]), &p.pts[3]) << "radius 4";
    // Too high above, or not holding F: not considered.
    p.pts[3].pos.y = 5.5f;
    EXPECT_EQ(arena.NextBestNav(nullptr, &p.pts[0]), &p.pts[2]);

    // The next point has no arena and no arena neighbour: the current point's is taken.
    path q({{{0, 0, 0}, 0, 0, 6.0f}, {{10, 0, 0}}, {{20, 0, 0}}});
    testRobot r;
    r.navnet.current = &q.pts[0];
    r.navnet.next = &q.pts[1];
    EXPECT_EQ(arena.Cycle(&r, 1), 1);
    EXPECT_EQ(arena.point, &q.pts[0]);
    EXPECT_EQ(arena.radius, 6.0f);
    EXPECT_EQ(arena.flags, uint32_t(NME_ARENA_FROMNEXT));
}

struct carrier {
    xEnt ent{};
    xModelInstance model{};
    xMat4x3 mat{};
    carrier() {
        mat.right = {1, 0, 0};
        mat.up = {0, 1, 0};
        mat.at = {0, 0, 1};
        model.Mat = &mat;
        ent.model = &model;
    }
};

TEST(zNMEDriver, ARiderIsCarriedForPointFourSecondsAfterSteppingOff) {
    carrier c;
    zNMEDriver d;
    d.driver = &c.ent;
    d.mat_last = c.mat;
    d.flags = NME_DRIVE_TOUCHING;
    xMat4x3 rider = c.mat;
    d.VroomVroom(0.1f, &rider);
    d.flags = 0;
    float t = 0.0f;
    while (d.driver != nullptr && t < 2.0f) {
        c.mat.pos.x += 0.5f; // the carrier moves on
        d.VroomVroom(0.125f, &rider);
        t += 0.125f;
    }
    EXPECT_EQ(t, 0.5f) << "dropped once 0.4 s have run out";
    EXPECT_FLOAT_EQ(rider.pos.x, 1.5f) << "carried three frames";
}

TEST(zNMEDriver, AQuarterTurnSwingsTheRiderRoundTheCarrier) {
    for (bool turn : {false, true}) {
        carrier c;
        c.mat.pos = {10, 0, 10};
        zNMEDriver d;
        d.driver = &c.ent;
        d.mat_last = c.mat;
        d.flags = turn ? NME_DRIVE_TURN : 0;
        xMat4x3 rider = c.mat;
        rider.pos = c.mat.pos + c.mat.at * 2.0f; // 2 in front
        xMat3x3Euler(&c.mat, xPI / 2, 0.0f, 0.0f);
        d.WheelTurnsYou_C(&rider);
        const xVec3 expect = c.mat.pos + c.mat.at * 2.0f; // still in front: now at its side
        EXPECT_NEAR(rider.pos.x, expect.x, 1e-4f);
        EXPECT_NEAR(rider.pos.z, expect.z, 1e-4f);
        EXPECT_NEAR(std::fabs(rider.pos.x - 10.0f), 2.0f, 1e-4f);
        if (turn) {
            EXPECT_NEAR(rider.at.x, c.mat.at.x, 1e-4f);
            EXPECT_NEAR(rider.at.z, c.mat.at.z, 1e-4f);
        } else {
            EXPECT_EQ(rider.at.z, 1.0f) << "facing unchanged";
        }
    }
}

} // namespace
} // namespace robottest
