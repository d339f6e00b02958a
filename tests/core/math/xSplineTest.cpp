#include "core/math/xSpline.h"

#include "core/mem/xMemMgr.h"
#include "host/os/hostOS.h"
#include "xMathTestUtil.h"

#include <gtest/gtest.h>

#include <vector>

using qv27test::vecNear;

namespace {

// Splines live on a level of the active heap, popped after each test.
class xSplineTest : public ::testing::Test {
  protected:
    int level = 0;
    void SetUp() override {
        OSInit();
        xMemInit();
        level = xMemPushBase();
    }
    void TearDown() override { xMemPopBase(level); }

    // The straight spline from (0,0,0) to (3,0,0) with its controls at 1 and 2.
    xSpline3* straight() {
        const xVec3 pts[2] = {{0, 0, 0}, {3, 0, 0}};
        const xVec3 c1[1] = {{1, 0, 0}};
        const xVec3 c2[1] = {{2, 0, 0}};
        return xSpline3_Bezier(pts, nullptr, 2, 0, c1, c2);
    }
};

} // namespace

TEST_F(xSplineTest, StraightSplineByParameter) {
    xSpline3* s = straight();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->type, XSPLINE3_BEZIER);
    EXPECT_EQ(s->N, 1u);
    EXPECT_EQ(s->arcLength, nullptr);
    xVec3 p;
    xSpline3_EvalSeg(s, 0.5f, 0, &p);
    EXPECT_TRUE(vecNear(p, {1.5f, 0, 0}));
    for (float t : {0.0f, 0.3f, 1.0f}) {
        xSpline3_EvalSeg(s, t, 1, &p);
        EXPECT_TRUE(vecNear(p, {3, 0, 0})) << t;
        xSpline3_EvalSeg(s, t, 2, &p);
        EXPECT_TRUE(vecNear(p, {0, 0, 0})) << t;
    }
    // Before the start and past the end.
    xSpline3_EvalSeg(s, -2.0f, 0, &p);
    EXPECT_TRUE(vecNear(p, {0, 0, 0}));
    xSpline3_EvalSeg(s, 1.0f, 0, &p);
    EXPECT_TRUE(vecNear(p, {3, 0, 0}));
    xSpline3_EvalSeg(s, 1e20f, 0, &p);
    EXPECT_TRUE(vecNear(p, {3, 0, 0}));
    // Order 4 and beyond write zero.
    p = {9, 9, 9};
    xSpline3_EvalSeg(s, 0.5f, 4, &p);
    EXPECT_TRUE(vecNear(p, {0, 0, 0}));
}

TEST_F(xSplineTest, ArcTableTurnsDistanceIntoParameter) {
    xSpline3* s = straight();
    ASSERT_NE(s, nullptr);
    xSpline3_ArcInit(s, 20);
    ASSERT_NE(s->arcLength, nullptr);
    EXPECT_EQ(s->arcSamples, 20u);
    for (int k = 0; k < 20; k++)
        EXPECT_NEAR(s->arcLength[k], 0.15f * (k + 1), 1e-5f) << k;

    xVec3 p;
    EXPECT_NEAR(xSpline3_EvalArcApprox(s, 1.0f, 0, &p), 0.3333f, 1e-4f);
    EXPECT_TRUE(vecNear(p, {1, 0, 0}, 1e-4f));
    EXPECT_EQ(xSpline3_EvalArcApprox(s, 0.0f, 0, &p), 0.0f);
    EXPECT_TRUE(vecNear(p, {0, 0, 0}));
    EXPECT_EQ(xSpline3_EvalArcApprox(s, -4.0f, 0, &p), 0.0f);
    EXPECT_EQ(xSpline3_EvalArcApprox(s, 3.0f, 0, &p), 1.0f);
    EXPECT_TRUE(vecNear(p, {3, 0, 0}));
    EXPECT_EQ(xSpline3_EvalArcApprox(s, 50.0f, 0, &p), 1.0f);
    EXPECT_TRUE(vecNear(p, {3, 0, 0}));
    // The derivative stays with respect to u.
    xSpline3_EvalArcApprox(s, 1.0f, 1, &p);
    EXPECT_TRUE(vecNear(p, {3, 0, 0}));
    p = {9, 9, 9};
    xSpline3_EvalArcApprox(s, 1.0f, 4, &p);
    EXPECT_TRUE(vecNear(p, {0, 0, 0}));
}

TEST_F(xSplineTest, ArcTablesOverSeveralSegments) {
    // Two straight legs: 0..3 along x, then 3..7 along y at uneven control spacing.
    const xVec3 pts[3] = {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}};
    const xVec3 c1[2] = {{1, 0, 0}, {3, 1, 0}};
    const xVec3 c2[2] = {{2, 0, 0}, {3, 2, 0}};
    xSpline3* s = xSpline3_Bezier(pts, nullptr, 3, 0, c1, c2);
    ASSERT_NE(s, nullptr);
    // Zero samples build one entry per segment: each segment's cumulative end.
    xSpline3_ArcInit(s, 0);
    EXPECT_EQ(s->arcSamples, 1u);
    EXPECT_NEAR(s->arcLength[0], 3.0f, 1e-4f);
    EXPECT_NEAR(s->arcLength[1], 7.0f, 1e-4f);

    // A later call asking for more than the table holds never writes past it.
    xSpline3_ArcInit(s, 20);
    EXPECT_EQ(s->arcSamples, 1u);
    EXPECT_NEAR(s->arcLength[1], 7.0f, 1e-4f);

    // In the caller's memory, with a guard behind it.
    std::vector<float> table(2 * 10 + 1, -1.0f);
    xSpline3_ArcInitTable(s, 10, table.data(), 20);
    EXPECT_EQ(s->arcSamples, 10u);
    EXPECT_NEAR(table[9], 3.0f, 1e-4f);
    EXPECT_NEAR(table[19], 7.0f, 1e-4f);
    EXPECT_EQ(table[20], -1.0f);
    xVec3 p;
    const float t = xSpline3_EvalArcApprox(s, 5.0f, 0, &p);
    EXPECT_GT(t, 1.0f);
    EXPECT_LT(t, 2.0f);
    EXPECT_TRUE(vecNear(p, {3, 2, 0}, 2e-2f));
    EXPECT_EQ(xSpline3_EvalArcApprox(s, 7.0f, 0, &p), 2.0f);
    EXPECT_TRUE(vecNear(p, {3, 4, 0}));
    // A table smaller than asked for holds as many samples as fit.
    std::vector<float> small(7, -1.0f);
    xSpline3_ArcInitTable(s, 10, small.data(), 6);
    EXPECT_EQ(s->arcSamples, 3u);
    EXPECT_NEAR(small[5], 7.0f, 1e-4f);
    EXPECT_EQ(small[6], -1.0f);
}

TEST_F(xSplineTest, CreationCopiesAndKeepsRoom) {
    const xVec3 pts[2] = {{0, 0, 0}, {4, 0, 0}};
    const float times[2] = {0.0f, 2.0f};
    const xVec3 c1[1] = {{1, 1, 0}};
    // One control array alone: every control point stays at the origin, so the segment
    // pulls toward it.
    xSpline3* s = xSpline3_Bezier(pts, times, 2, 5, c1, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->allocN, 4u);
    EXPECT_EQ(s->N, 1u);
    ASSERT_NE(s->time, nullptr);
    EXPECT_EQ(s->time[1], 2.0f);
    EXPECT_TRUE(vecNear(s->p12[0], {0, 0, 0}));
    EXPECT_TRUE(vecNear(s->p12[1], {0, 0, 0}));
    xVec3 p;
    xSpline3_EvalSeg(s, 0.5f, 0, &p);
    EXPECT_TRUE(vecNear(p, {0.5f, 0, 0})); // u^3 * 4
    // A spline needs two points.
    EXPECT_EQ(xSpline3_Bezier(pts, nullptr, 1, 0, nullptr, nullptr), nullptr);
}
