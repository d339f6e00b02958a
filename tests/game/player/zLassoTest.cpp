// The lasso rope: its phases (start from rest, timed moves landing on their end values, the
// after-phase rules), the honda on the loop, the slack, the tongue's timing, and the rope's
// drawing (pieces, the join vertex, the loop, the vertex limit).
#include "game/player/zLasso.h"

#include "game/zGlobals.h"
#include "host/gfx/hostRwIm3D.h"
#include "lassoModel.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qv27test;

namespace {

void expectVec(const xVec3& v, float x, float y, float z, float tol = 1e-5f) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

class zLassoTest : public ::testing::Test {
  protected:
    lassoModel body{{{0.5f, 1.0f, 0.0f}, {0, 0, 0}, {0, 2, 0}}};
    xEnt player{};
    zLasso rope{};
    zLasso savedGlobal = globals.lasso;

    void SetUp() override {
        body.mat.pos = {1.0f, 2.0f, 3.0f};
        player.model = &body.inst;
        zLasso_Init(&rope, &body.inst, 0.5f, 1.0f, 0.0f);
    }
    void TearDown() override { globals.lasso = savedGlobal; }
    void update(float dt, int frames = 1) {
        for (int i = 0; i < frames; i++)
            zLasso_Update(&rope, &player, dt);
    }
};

TEST_F(zLassoTest, AStartFromRestKeepsTheCentreOnAStillAnchorAndTurnsTheHistory) {
    rope.flags = 0x1043;
    zLasso_InitTimer(&rope, 0.133f);
    expectVec(rope.center, 0.5f, 1.0f, 0.0f); // the anchor, relative to the player
    expectVec(rope.honda, 0.5f, 1.0f, 0.0f);
    update(1.0f / 60.0f);
    const uint8_t order[5] = {4, 0, 1, 2, 3};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(rope.historyIndex[i], order[i]);
    expectVec(rope.anchorHistory[4], 0.5f, 1.0f, 0.0f);
    expectVec(rope.center, 0.5f, 1.0f, 0.0f);
    expectVec(rope.playerPos, 1.0f, 2.0f, 3.0f);
    // Slots fill in falling order.
    update(1.0f / 60.0f);
    EXPECT_EQ(rope.historyIndex[0], 3);
    EXPECT_EQ(rope.historyIndex[4], 2);
}

TEST_F(zLassoTest, ThePhaseLandsOnItsEndValuesThenRadiusAndAxisHold) {
    rope.flags = 0x0001;
    zLasso_InitTimer(&rope, 0.1f);
    zLasso_ResetTimer(&rope, 0.1f);
    rope.radiusEnd = 2.0f;
    rope.slackEnd = 0.5f;
    rope.axisEnd = {1.0f, 0.0f, 0.0f};
    rope.centerEnd = {4.0f, 5.0f, 6.0f};
    update(0.05f);
    EXPECT_EQ(rope.flags & 0x0800, 0u);
    EXPECT_NEAR(rope.radius, 1.0f, 1e-5f);
    // The frame the time runs out still runs the timed rules, with t = 1.
    update(0.06f);
    EXPECT_EQ(rope.flags, 0x0801u);
    EXPECT_EQ(rope.secsLeft, 0.0f);
    EXPECT_FLOAT_EQ(rope.radius, 2.0f);
    EXPECT_FLOAT_EQ(rope.slack, 0.5f);
    expectVec(rope.axis, 1.0f, 0.0f, 0.0f);
    expectVec(rope.center, 3.0f, 3.0f, 3.0f); // (4, 5, 6) less the player's position

    // After the phase: the anchor moves by 1 along z; without 0x0040 the centre stays.
    body.inst.Mat->pos = {1.0f, 2.0f, 3.0f};
    rope.anchorTag.v.z += 1.0f;
    rope.radiusEnd = 9.0f;
    rope.axisEnd = {0.0f, 0.0f, 1.0f};
    update(1.0f / 60.0f);
    expectVec(rope.center, 3.0f, 3.0f, 3.0f);
    EXPECT_FLOAT_EQ(rope.radius, 2.0f);
    expectVec(rope.axis, 1.0f, 0.0f, 0.0f);
    // With it the centre takes a fifth of the step between the newest and the oldest sample.
    rope.flags |= 0x0040;
    update(1.0f / 60.0f);
    expectVec(rope.center, 3.0f, 3.0f, 3.2f);
}

TEST_F(zLassoTest, TheHondaIsTheLoopPointNearestTheAnchor) {
    struct Case {
        xVec3 axis, anchor, honda; // anchor and honda relative to a centre at (1, 1, 1)
    };
    const Case cases[] = {
        {{0, 1, 0}, {0, 3, 5}, {0, 0, 2}}, // off the axis: in the plane, radius 2
        {{0.6f, 0.8f, 0}, {1.8f, 2.4f, 0}, {1.6f, -1.2f, 0}}, // on the axis: (axis.y, -axis.x, 0)
        {{0, 1, 0}, {0, -4, 0}, {2, 0, 0}},                   // on a vertical axis
    };
    for (const Case& c : cases) {
        rope.center = {1, 1, 1};
        rope.radius = 2.0f;
        rope.axis = c.axis;
        xVec3 a = rope.center + c.anchor;
        nonfizzicalHonda(&rope, 1.0f / 60.0f, &a);
        expectVec(rope.honda - rope.center, c.honda.x, c.honda.y, c.honda.z);
    }
    // An axis along z used to give no honda at all: it still lies on the loop, in its plane.
    rope.axis = {0, 0, 1};
    xVec3 a = rope.center + xVec3{0, 0, 3};
    nonfizzicalHonda(&rope, 1.0f / 60.0f, &a);
    const xVec3 r = rope.honda - rope.center;
    EXPECT_NEAR(r.length(), 2.0f, 1e-5f);
    EXPECT_NEAR(r.z, 0.0f, 1e-6f);
}

TEST_F(zLassoTest, SlackStaysInRangeAndFallsFromOneToZeroInOneOverPointSixSeconds) {
    rope.flags = 0x0C21; // attached: phase over, slack integrates
    zLasso_InitTimer(&rope, 0.0f);
    rope.slack = 1.0f;
    update(1.0f / 60.0f, 50);
    EXPECT_NEAR(rope.slack, 0.5f, 1e-4f);
    update(1.0f / 60.0f, 49);
    EXPECT_GT(rope.slack, 0.0f);
    update(1.0f / 60.0f, 2);
    EXPECT_EQ(rope.slack, 0.0f);
    // A rope shortened by 1 since the last drawing pulls the slack up to 1 at most.
    rope.ropeLengthPrev = 2.0f;
    rope.ropeLength = 1.0f;
    update(1.0f / 60.0f);
    EXPECT_EQ(rope.slack, 1.0f);
    // In the timed phase the same rule runs with 0x0020.
    rope.ropeLengthPrev = rope.ropeLength = 0.0f;
    rope.flags = 0x0021;
    zLasso_ResetTimer(&rope, 1.0f);
    update(0.5f);
    EXPECT_NEAR(rope.slack, 0.7f, 1e-5f);
}

TEST_F(zLassoTest, TheTongueBlendStartsAQuarterSecondInAndReachesOneASixthLater) {
    rope.flags = 0x0001;
    rope.tongueMode = 1;
    zLasso_InitTimer(&rope, 10.0f);
    const float dt = 1.0f / 64.0f; // exact steps: 16 make a quarter second
    update(dt, 16);
    EXPECT_EQ(rope.tongueBlend, 0.0f);
    EXPECT_FLOAT_EQ(rope.tongueHoldTime, 0.25f);
    update(dt);
    EXPECT_FLOAT_EQ(rope.tongueBlend, 6.0f * dt);
    // A sixth of a second is 10.67 steps: the eleventh reaches 1.
    update(dt, 9);
    EXPECT_LT(rope.tongueBlend, 1.0f);
    update(dt);
    EXPECT_EQ(rope.tongueBlend, 1.0f);
    // Without the tongue the timers stay.
    zLasso other = rope;
    other.tongueMode = 0;
    other.tongueHoldTime = other.tongueBlend = 0.0f;
    zLasso_Update(&other, &player, dt);
    EXPECT_EQ(other.tongueHoldTime, 0.0f);
}

// The rope's drawing: straight rope pieces of at least 0.2, a join vertex, fifteen loop pieces.
class zLassoRenderTest : public zLassoTest {
  protected:
    void SetUp() override {
        zLassoTest::SetUp();
        rope.tongueMode = 0;
        rope.playerPos = {0, 0, 0};
        for (int i = 0; i < 5; i++)
            rope.historyIndex[i] = static_cast<uint8_t>(i);
        rope.honda = {0, 0, 0};
        rope.center = {-0.5f, 0, 0};
        rope.axis = {0, 1, 0};
        rope.radius = 0.5f;
        rope.slack = 0.0f;
        hostIm3DLogStart();
    }
    void TearDown() override {
        hostIm3DLogStop();
        zLassoTest::TearDown();
    }
    // Renders a rope from the honda at the origin up to an anchor `len` above it.
    int draw(float len) {
        rope.anchorHistory[0] = {0, len, 0};
        zLasso_Render(&rope);
        return zLasso_LastVertCount();
    }
};

TEST_F(zLassoRenderTest, PiecesAreAtLeastPointTwoLongAndAtMostAFortyThirdOfTheRope) {
    struct Case {
        float len;
        int pieces;
    };
    for (const Case c : {Case{1.0f, 5}, Case{43.0f, 43}, Case{0.3f, 2}, Case{0.0f, 0}}) {
        EXPECT_EQ(draw(c.len), 8 * c.pieces + 2 + 120) << c.len;
        EXPECT_FLOAT_EQ(rope.ropeLength, c.len);
    }
    EXPECT_FLOAT_EQ(rope.ropeLengthPrev, 0.3f);
    // A rope of length 0 has no piece: its join vertex takes v = 0.
    EXPECT_EQ(lnverts[0].v, 0.0f);
    // A long rope never overruns the array.
    EXPECT_LE(draw(500.0f), 480);
    EXPECT_GE(draw(500.0f), 8 * 43 + 2 + 120);
}

TEST_F(zLassoRenderTest, WithoutSlackTheRopeIsAStraightTubeEndingOnTheAnchor) {
    ASSERT_EQ(draw(1.0f), 8 * 5 + 2 + 120);
    for (int i = 0; i < 40; i++) {
        const RwV3d& p = lnverts[i].objVertex;
        EXPECT_NEAR(std::sqrt(p.x * p.x + p.z * p.z), 0.025f, 1e-5f) << i;
    }
    EXPECT_NEAR(lnverts[39].objVertex.y, 1.0f, 1e-5f); // the last ring sits on the anchor
    EXPECT_NEAR(lnverts[1].objVertex.y, 0.2f, 1e-5f);  // the first piece is 0.2 long
    // With slack the middle of the rope leaves the line.
    rope.slack = 1.0f;
    draw(1.0f);
    float far = 0.0f;
    for (int i = 0; i < 40; i++) {
        const RwV3d& p = lnverts[i].objVertex;
        far = std::fmax(far, std::sqrt(p.x * p.x + p.z * p.z));
    }
    EXPECT_GT(far, 0.1f);
    EXPECT_LT(far, 0.025f + 0.25f);
    // The loop's rings lie around the circle of radius 0.5 about the centre.
    for (int i = 42; i < 162; i++) {
        const RwV3d& p = lnverts[i].objVertex;
        const float r = std::sqrt((p.x + 0.5f) * (p.x + 0.5f) + p.z * p.z);
        EXPECT_NEAR(r, 0.5f, 0.026f) << i;
    }
}

TEST_F(zLassoRenderTest, OneStripIsDrawnUnlessTheRopeIsInTongueMode) {
    draw(1.0f);
    size_t n = 0;
    const hostIm3DCall* calls = hostIm3DLogCalls(&n);
    ASSERT_GE(n, 1u);
    EXPECT_EQ(calls[0].kind, HOST_IM3D_TRANSFORM);
    EXPECT_EQ(calls[0].vertices, 162u);
    EXPECT_EQ(calls[0].transformFlags, 0x1Bu);
    hostIm3DLogStart();
    rope.tongueMode = 1; // no tip model and no target: the tongue draws nothing
    EXPECT_EQ(draw(1.0f), 0);
    hostIm3DLogCalls(&n);
    EXPECT_EQ(n, 0u);
}

TEST(vec2vecMat, TurnsOneUnitVectorOntoAnotherWithinARightAngle) {
    xMat4x3 m = {};
    const xVec3 x = {1, 0, 0}, y = {0, 1, 0};
    vec2vecMat(&m, &x, &y);
    // The vector as a row times the matrix.
    const xVec3 r = m.right * x.x + m.up * x.y + m.at * x.z;
    EXPECT_NEAR(r.x, 0.0f, 1e-6f);
    EXPECT_NEAR(r.y, 1.0f, 1e-6f);
    expectVec(m.pos, 0, 0, 0);
}

} // namespace
