/*
 * Tests x::NURBS, which is built from a byte buffer through xAssetView. Each test writes a record
 * byte by byte, checks it with NURBS::check and valid(), evaluates points, derivatives and spans,
 * and steps the curve parameter with advance_u. The helpers write every field as a big-endian
 * 32-bit word, passing floats through bit_cast, so each test controls the exact bytes. An invalid
 * record must still construct, must evaluate to the origin and must refuse to advance.
 */
#include "core/math/xNURBS.h"

#include "xMathTestUtil.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

using qv27test::vecNear;

namespace {

// Appends w most significant byte first, so 0x01020304 becomes 01 02 03 04.
void word(std::vector<uint8_t>& v, uint32_t w) {
    for (int i = 0; i < 4; i++)
        v.push_back(static_cast<uint8_t>(w >> (24 - 8 * i)));
}

// A "SPLN" record of the given degree, points and knots.
std::vector<uint8_t> spline(int32_t degree, const std::vector<xVec3>& pts,
                            const std::vector<float>& knots) {
    // Layout as written: the tag word at 0, a zero at 4, the degree at 8, a zero at 12, the point
    // count minus one at 16, two further words at 20 and 24, then 12 bytes per point from 28, then
    // one word per knot.
    std::vector<uint8_t> v;
    word(v, 0x53504C4E);
    word(v, 0);
    word(v, uint32_t(degree));
    word(v, 0);
    // The count is stored minus one, so four points write 3; this is the c that the offsets use.
    word(v, uint32_t(int32_t(pts.size()) - 1));
    word(v, 0xDEADBEEF);
    word(v, 0xDEADBEEF);
    for (const xVec3& p : pts) {
        word(v, std::bit_cast<uint32_t>(p.x));
        word(v, std::bit_cast<uint32_t>(p.y));
        word(v, std::bit_cast<uint32_t>(p.z));
    }
    for (float k : knots)
        word(v, std::bit_cast<uint32_t>(k));
    return v;
}

xAssetView view(std::vector<uint8_t>& v) {
    return xAssetView(v.data(), uint32_t(v.size()));
}

const std::vector<xVec3> kArc = {
    {0.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 0.0f}, {3.0f, 2.0f, 1.0f}, {4.0f, 0.0f, 2.0f}};
// Four 0s then four 1s clamp a cubic, which makes four points a single Bezier segment over [0, 1].
const std::vector<float> kBezierKnots = {0, 0, 0, 0, 1, 1, 1, 1};

} // namespace

TEST(xNURBS, CubicBezierArc) {
    std::vector<uint8_t> bytes = spline(3, kArc, kBezierKnots);
    const x::NURBS c(view(bytes));
    ASSERT_TRUE(c.valid());
    EXPECT_EQ(c.start(), 0.0f);
    EXPECT_EQ(c.end(), 1.0f);
    xVec3 p;
    c.evaluate(0.0f, p);
    EXPECT_TRUE(vecNear(p, kArc[0]));
    c.evaluate(1.0f, p);
    EXPECT_TRUE(vecNear(p, kArc[3]));
    c.evaluate(0.5f, p);
    // (P0 + 3 P1 + 3 P2 + P3) / 8
    EXPECT_TRUE(
        vecNear(p, {(0 + 3 + 9 + 4) / 8.0f, (0 + 6 + 6 + 0) / 8.0f, (0 + 0 + 3 + 2) / 8.0f}));
    // With an order argument, evaluate returns that derivative. Order 0 must match the point
    // written by the two-argument form, here (2, 1.5, 0.625).
    EXPECT_TRUE(vecNear(c.evaluate(0.5f, 0), p));
    // 3 (P1 - P0) at the start, 3 (P3 - P2) at the end.
    EXPECT_TRUE(vecNear(c.evaluate(0.0f, 1), {3.0f, 6.0f, 0.0f}));
    EXPECT_TRUE(vecNear(c.evaluate(1.0f, 1), {3.0f, -6.0f, 3.0f}));
    // Second derivative at 0 is 6 (P0 - 2 P1 + P2), the third 6 (P3 - 3P2 + 3P1 - P0).
    EXPECT_TRUE(vecNear(c.evaluate(0.0f, 2), {6.0f, -12.0f, 6.0f}, 1e-4f));
    // A cubic's third derivative is constant, so any u works: 6 (4 - 9 + 3 - 0, 0 - 6 + 6 - 0, 2 -
    // 3 + 0 - 0) = (-12, 0, -6).
    EXPECT_TRUE(vecNear(c.evaluate(0.3f, 3), {6.0f * -2.0f, 6.0f * 0.0f, 6.0f * -1.0f}, 1e-4f));
    // Orders above the degree give zero.
    EXPECT_TRUE(vecNear(c.evaluate(0.5f, 4), {0.0f, 0.0f, 0.0f}));
}

TEST(xNURBS, TwoSpanQuadraticMeetsItsMiddlePoint) {
    // Degree 2 with a knot in the middle: at u = 0.5 the curve sits halfway between the two
    // inner control points.
    const std::vector<xVec3> pts = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    std::vector<uint8_t> bytes = spline(2, pts, {0, 0, 0, 0.5f, 1, 1, 1});
    const x::NURBS c(view(bytes));
    ASSERT_TRUE(c.valid());
    // find_span returns the index of the knot that opens the interval holding u. 0.25 lies in
    // [knot 2, knot 3), and 0.5 opens span 3. u = 1 at the end stays in the last span, 3, rather
    // than moving past it.
    EXPECT_EQ(c.find_span(0.25f), 2);
    EXPECT_EQ(c.find_span(0.5f), 3);
    EXPECT_EQ(c.find_span(1.0f), 3);
    xVec3 p;
    c.evaluate(0.5f, p);
    EXPECT_TRUE(vecNear(p, {2.0f, 1.0f, 0.0f}));
    c.evaluate(1.0f, p);
    EXPECT_TRUE(vecNear(p, {0.0f, 2.0f, 0.0f}));
}

TEST(xNURBS, AdvanceStepsByDistanceOverSpeed) {
    // A straight cubic from 0 to 3 along x with evenly spaced points: speed 3 everywhere.
    const std::vector<xVec3> line = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    std::vector<uint8_t> bytes = spline(3, line, kBezierKnots);
    const x::NURBS c(view(bytes));
    float u = -1.0f;
    // The step is distance over speed: 1.5 / 3 = 0.5, so 0.25 moves to 0.75; a false direction
    // flag steps backward.
    EXPECT_TRUE(c.advance_u(0.25f, 1.5f, true, u));
    EXPECT_NEAR(u, 0.75f, 1e-6f);
    EXPECT_TRUE(c.advance_u(0.75f, 1.5f, false, u));
    EXPECT_NEAR(u, 0.25f, 1e-6f);
    // At the end, or running past it.
    EXPECT_FALSE(c.advance_u(1.0f, 0.3f, true, u));
    EXPECT_EQ(u, 1.0f);
    // 0.1 - 3/3 = -0.9 is clamped to the start, 0, and the call reports false.
    EXPECT_FALSE(c.advance_u(0.1f, 3.0f, false, u));
    EXPECT_EQ(u, 0.0f);
    // Below the start it is clamped first.
    EXPECT_TRUE(c.advance_u(-5.0f, 0.3f, true, u));
    EXPECT_NEAR(u, 0.1f, 1e-6f);

    // All points in one place: no tangent, no step.
    const std::vector<xVec3> still(4, xVec3{1, 1, 1});
    std::vector<uint8_t> stillBytes = spline(3, still, kBezierKnots);
    const x::NURBS s(view(stillBytes));
    ASSERT_TRUE(s.valid());
    // 1.5 is first clamped to the end, 1; with a zero tangent the step fails, but u keeps the
    // clamped value.
    EXPECT_FALSE(s.advance_u(1.5f, 0.5f, true, u));
    EXPECT_EQ(u, 1.0f);
    // Degree 0 has no tangent either.
    std::vector<uint8_t> flat = spline(0, {{1, 2, 3}, {4, 5, 6}}, {0, 0.5f, 1});
    const x::NURBS f(view(flat));
    ASSERT_TRUE(f.valid());
    EXPECT_FALSE(f.advance_u(0.2f, 0.5f, true, u));
    EXPECT_EQ(u, 0.2f);
    xVec3 p;
    f.evaluate(0.75f, p);
    EXPECT_TRUE(vecNear(p, {4, 5, 6}));
}

TEST(xNURBS, RecordsThatDoNotFitAreRefused) {
    std::vector<uint8_t> good = spline(3, kArc, kBezierKnots);
    EXPECT_TRUE(x::NURBS::check(view(good)));
    // With c = 4 (five points) the arrays lie at 28 and 88.
    const std::vector<xVec3> five = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
    std::vector<uint8_t> bytes = spline(3, five, {0, 0, 0, 0, 0.5f, 1, 1, 1, 1});
    ASSERT_TRUE(x::NURBS::check(view(bytes)));
    // 28 + 5 * 12 = 88, so the knots start right after the points.
    EXPECT_EQ(x::NURBS::pointsOffset(), 28u);
    EXPECT_EQ(x::NURBS::knotsOffset(4), 88u);
    const x::NURBS c(view(bytes));
    EXPECT_EQ(c.pointCount(), 5);
    EXPECT_TRUE(vecNear(c.point(4), {4, 0, 0}));
    EXPECT_EQ(c.knot(4), 0.5f);
    // Indices past either array return zero.
    EXPECT_EQ(c.knot(9), 0.0f) << "past the knots";
    EXPECT_TRUE(vecNear(c.point(5), {0, 0, 0})) << "past the points";

    // Each record breaks one rule. Degree 5 is refused although its 6 points and 12 knots fit.
    // Seven knots for 4 cubic points is one short of the 8 needed, ending at byte 104 of 108. 60
    // bytes cut off the points, which run to 76. 20 bytes end before the points start at 28. A
    // knot smaller than the one before it is rejected.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } bad[] = {
        {"degree 5", spline(5, std::vector<xVec3>(6), std::vector<float>(12, 0.0f))},
        {"degree -1", spline(-1, kArc, kBezierKnots)},
        {"fewer points than degree + 1",
         spline(3, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 0, 0, 0, 1, 1, 1})},
        {"knots past the bytes", spline(3, kArc, {0, 0, 0, 0, 1, 1, 1})},
        {"points past the bytes", std::vector<uint8_t>(good.begin(), good.begin() + 60)},
        {"head only", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
        {"decreasing knots", spline(3, kArc, {0, 0, 0, 1, 0, 1, 1, 1})},
    };
    for (const auto& b : bad) {
        std::vector<uint8_t> v = b.bytes;
        EXPECT_FALSE(x::NURBS::check(view(v))) << b.what;
        // Constructing from a bad record must not fail: valid() reports it, evaluate writes the
        // origin over the 9s, and advance_u returns false.
        const x::NURBS c(view(v));
        EXPECT_FALSE(c.valid()) << b.what;
        xVec3 p = {9, 9, 9};
        c.evaluate(0.5f, p);
        EXPECT_TRUE(vecNear(p, {0, 0, 0})) << b.what;
        float u = 7.0f;
        EXPECT_FALSE(c.advance_u(0.5f, 1.0f, true, u)) << b.what;
    }
    // A huge point count cannot wrap the offsets around.
    std::vector<uint8_t> huge = good;
    // Byte 16 is the high byte of the big-endian count word, so c becomes 0x7F000003. Twelve bytes
    // per point then exceeds 32 bits, and the record must still be refused.
    huge[16] = 0x7F;
    EXPECT_FALSE(x::NURBS::check(view(huge)));
}
