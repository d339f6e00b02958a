/*
 * Tests the 3D math routines: matrix builders, products, Euler conversions, look-at frames,
 * bounding boxes, triangle and segment distances, and random sphere points. Local helpers wrap the
 * out-parameter functions as value-returning ones, and the rotate, toWorld and transform helpers
 * come from the shared test header. junkMatrix fills every byte and marks the flags and pad words,
 * so a test can tell which functions write those extra words. rightHandedFrame checks that right ×
 * up ≈ at and that each row has unit length. Most products are compared against vectors carried
 * through the factors one at a time, sometimes with zero tolerance to pin exact arithmetic.
 */
#include "core/math/xMath3.h"
#include "core/math/xRand.h"

#include "xMathTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>

using qv27test::rotate;
using qv27test::rotNear;
using qv27test::toWorld;
using qv27test::transform;
using qv27test::vecNear;

namespace {

const float kPi = xPI;
// A marker word, placed in flags or pad fields to detect whether a function writes them.
const uint32_t kJunk = 0xDEADBEEF;

xMat3x3 euler(float yaw, float pitch, float roll) {
    xMat3x3 m;
    xMat3x3Euler(&m, yaw, pitch, roll);
    return m;
}

xMat3x3 mul(const xMat3x3& a, const xMat3x3& b) {
    xMat3x3 o;
    xMat3x3Mul(&o, &a, &b);
    return o;
}

xMat3x3 rotX(float a) {
    xMat3x3 m;
    xMat3x3RotX(&m, a);
    return m;
}
xMat3x3 rotY(float a) {
    xMat3x3 m;
    xMat3x3RotY(&m, a);
    return m;
}
xMat3x3 rotZ(float a) {
    xMat3x3 m;
    xMat3x3RotZ(&m, a);
    return m;
}

xMat3x3 junkMatrix() {
    xMat3x3 m;
    // Filling every byte makes any field the function under test leaves unwritten show up as
    // wrong.
    std::memset(&m, 0xEE, sizeof(m));
    m.flags = kJunk;
    m.pad1 = kJunk;
    m.pad2 = kJunk;
    return m;
}

// right x up = at, and each row unit.
::testing::AssertionResult rightHandedFrame(const xMat3x3& m, float tol = 1e-5f) {
    xVec3 c;
    xVec3Cross(&c, &m.right, &m.up);
    if (!vecNear(c, m.at, tol)) {
        return ::testing::AssertionFailure() << "right x up != at";
    }
    for (const xVec3* r : {&m.right, &m.up, &m.at}) {
        if (std::fabs(xVec3Length(r) - 1.0f) > tol) {
            return ::testing::AssertionFailure() << "row not unit";
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace

// Each row takes 16 bytes: a 12-byte xVec3 followed by one extra word, with flags after right. So
// up sits at 16, at at 32 and pos at 48.
TEST(xMath3Layout, RenderingKitMatrixLayout) {
    xMat4x3 m{};
    const char* base = reinterpret_cast<const char*>(&m);
    EXPECT_EQ(reinterpret_cast<const char*>(&m.right) - base, 0);
    EXPECT_EQ(reinterpret_cast<const char*>(&m.flags) - base, 12);
    EXPECT_EQ(reinterpret_cast<const char*>(&m.up) - base, 16);
    EXPECT_EQ(reinterpret_cast<const char*>(&m.at) - base, 32);
    EXPECT_EQ(reinterpret_cast<const char*>(&m.pos) - base, 48);
    EXPECT_EQ(sizeof(xVec3), 12u);
}

TEST(xMath3Init, FillsTheIdentityTransform) {
    xMat4x3 saved = g_I3;
    // The global is overwritten first so that Init has to rebuild it completely. The
    // zero-initialised expectation requires pos, flags and pad words to be zero, and the second
    // compare confirms the global ends as it started.
    std::memset(&g_I3, 0x55, sizeof(g_I3));
    xMath3Init();
    xMat4x3 expect{};
    expect.right = g_X3;
    expect.up = g_Y3;
    expect.at = g_Z3;
    EXPECT_EQ(std::memcmp(&g_I3, &expect, sizeof(expect)), 0);
    EXPECT_EQ(std::memcmp(&g_I3, &saved, sizeof(saved)), 0);
}

TEST(xMath3Conventions, PositiveAnglesTurnCounterClockwise) {
    const float a = 0.3f;
    // RotY takes Z to (sin a, 0, cos a) and X to (cos a, 0, -sin a).
    EXPECT_TRUE(vecNear(rotate(rotY(a), g_Z3), {std::sin(a), 0, std::cos(a)}));
    EXPECT_TRUE(vecNear(rotate(rotY(a), g_X3), {std::cos(a), 0, -std::sin(a)}));
    // Quarter turns about each axis, seen from its positive end.
    EXPECT_TRUE(vecNear(rotate(rotX(kPi / 2), g_Y3), g_Z3));
    EXPECT_TRUE(vecNear(rotate(rotY(kPi / 2), g_Z3), g_X3));
    EXPECT_TRUE(vecNear(rotate(rotZ(kPi / 2), g_X3), g_Y3));
    for (const xMat3x3& m : {rotX(a), rotY(a), rotZ(a), euler(1, 0.5f, 2)}) {
        EXPECT_TRUE(rightHandedFrame(m));
        EXPECT_EQ(m.flags, 0u);
    }
}

TEST(xMath3Conventions, ProductAppliesTheLeftFactorFirst) {
    xMat3x3 a = rotX(kPi / 2), b = rotY(kPi / 2);
    xVec3 p = {0.3f, -1.2f, 2.0f};
    // rotate(mul(a, b), p) equals rotating by a and then by b, so products read left to right for
    // row vectors; the transform check includes the positions.
    EXPECT_TRUE(vecNear(rotate(mul(a, b), p), rotate(b, rotate(a, p))));

    xMat4x3 ta = transform(a, {1, 2, 3}), tb = transform(euler(0.4f, 0.1f, -0.2f), {-5, 0, 2});
    xMat4x3 tab;
    xMat4x3Mul(&tab, &ta, &tb);
    EXPECT_TRUE(vecNear(toWorld(tab, p), toWorld(tb, toWorld(ta, p))));
}

TEST(xMat3x3Euler, IsRollThenPitchThenYaw) {
    const float yaw = 0.7f, pitch = -0.4f, roll = 1.9f;
    // Because the left factor applies first, the Euler matrix applies roll, then pitch, then yaw.
    // The xVec3 overload must match it exactly.
    EXPECT_TRUE(rotNear(euler(yaw, pitch, roll), mul(mul(rotZ(roll), rotX(pitch)), rotY(yaw))));
    // Yaw turns at toward +X; positive pitch turns it downward.
    EXPECT_TRUE(vecNear(euler(kPi / 2, 0, 0).at, g_X3));
    EXPECT_LT(euler(0, 0.3f, 0).at.y, 0.0f);
    xVec3 angles = {yaw, pitch, roll};
    xMat3x3 v;
    xMat3x3Euler(&v, &angles);
    EXPECT_TRUE(rotNear(v, euler(yaw, pitch, roll), 0));
}

TEST(xMat3x3GetEuler, RoundTripsWithYawAndRollWrapped) {
    const float angles[][3] = {
        {0, 0, 0},          {0.5f, 0.2f, 0.1f},  {-1.0f, 1.2f, 3.0f}, {6.0f, -1.5f, -0.7f},
        {3.5f, 0.0f, 5.9f}, {2.0f, -0.3f, 0.0f}, {0.0f, 1.55f, 4.0f},
    };
    for (const auto& a : angles) {
        xVec3 out;
        xMat3x3 m = euler(a[0], a[1], a[2]);
        xMat3x3GetEuler(&m, &out);
        // Yaw and roll come back wrapped into 0..2pi, e.g. -1.0 → 2pi − 1.0 ≈ 5.283, while 6.0 is
        // under 2pi and stays. Pitch, kept within ±1.55, comes back unchanged.
        EXPECT_NEAR(out.x, xAngleClamp(a[0]), 2e-3f) << a[0] << " " << a[1] << " " << a[2];
        EXPECT_NEAR(out.y, a[1], 1e-4f);
        EXPECT_NEAR(out.z, xAngleClamp(a[2]), 2e-3f);
        EXPECT_GE(out.x, 0.0f);
        EXPECT_GE(out.z, 0.0f);
    }
}

// Straight down or up only yaw - roll or yaw + roll is defined, and the yaw given there is
// the one callers rely on: straight down atan2(-up.x, right.x) = roll - yaw wrapped
// into 0..2pi; straight up the negated wrap of atan2(-up.x, right.x) = yaw + roll, so in
// -2pi..0. Roll is 0 in both.
TEST(xMat3x3GetEuler, StraightUpOrDownGivesTheYawOfTheFormula) {
    for (float pitch : {kPi / 2, -kPi / 2}) {
        for (float yaw : {0.0f, 0.8f, 2.5f}) {
            for (float roll : {0.0f, 0.3f, 4.0f}) {
                SCOPED_TRACE(::testing::Message()
                             << "yaw " << yaw << " pitch " << pitch << " roll " << roll);
                xMat3x3 m = euler(yaw, pitch, roll);
                xVec3 out;
                xMat3x3GetEuler(&m, &out);
                EXPECT_EQ(out.y, pitch);
                EXPECT_EQ(out.z, 0.0f);
                // Worked in double: pitch pi/2, yaw 0.8, roll 0.3 gives roll − yaw = −0.5, and
                // adding 4pi before fmod gives ≈ 5.783. Pitch −pi/2, yaw 2.5, roll 4.0 gives 6.5 →
                // ≈ 0.217, negated to ≈ −0.217.
                double want = pitch > 0 ? double(roll) - yaw : double(yaw) + roll;
                want = std::fmod(want + 4 * 3.14159265358979, 2 * 3.14159265358979);
                if (pitch < 0)
                    want = -want;
                EXPECT_NEAR(out.x, want, 1e-5);
                if (pitch > 0) {
                    EXPECT_GE(out.x, 0.0f);
                } else {
                    EXPECT_LE(out.x, 0.0f);
                }
            }
        }
    }
}

TEST(xMat3x3RotC, MatchesTheSingleAxisRotationsAndZeroIsTheIdentity) {
    const float a = 0.9f;
    xMat3x3 m;
    // With unit coordinate axes the general builders must agree with RotX, RotY and RotZ.
    xMat3x3RotC(&m, 1, 0, 0, a);
    EXPECT_TRUE(rotNear(m, rotX(a)));
    xMat3x3Rot(&m, &g_Y3, a);
    EXPECT_TRUE(rotNear(m, rotY(a)));
    xMat3x3RotC(&m, 0, 0, 1, a);
    EXPECT_TRUE(rotNear(m, rotZ(a)));

    // A general axis stays put and the frame stays a rotation.
    xVec3 axis = {1, 2, -2};
    // The axis is normalised before the call; the test expects the axis to stay fixed under the
    // rotation.
    xVec3Normalize(&axis, &axis);
    xMat3x3Rot(&m, &axis, a);
    EXPECT_TRUE(vecNear(rotate(m, axis), axis));
    EXPECT_TRUE(rightHandedFrame(m));

    // Exactly 0 copies the identity's rotation part, extra words included.
    m = junkMatrix();
    // An angle of exactly 0 must copy all of g_I3's rotation rows, flags and pad words included,
    // over the junk.
    xMat3x3RotC(&m, 0, 1, 0, 0.0f);
    EXPECT_EQ(std::memcmp(&m, &g_I3, sizeof(xMat3x3)), 0);
}

TEST(xMat4x3Rot, RotatingAboutAPointLeavesItFixed) {
    const xVec3 p = {3, -2, 7};
    const float a = 1.1f;
    xMat4x3 m;
    xMat4x3RotY(&m, a, &p);
    // The point p stays fixed. For q = p + (0, 1, 2), the 1 along Y is kept and the 2 along Z
    // turns about the vertical line through p.
    EXPECT_TRUE(vecNear(toWorld(m, p), p, 1e-5f));
    // A point above p stays above it; one beside it turns about the vertical line.
    EXPECT_TRUE(vecNear(toWorld(m, p + xVec3{0, 5, 0}), p + xVec3{0, 5, 0}, 1e-5f));
    xVec3 q = p + xVec3{0, 1, 2};
    EXPECT_TRUE(vecNear(toWorld(m, q), p + xVec3{0, 1, 0} + rotate(rotY(a), {0, 0, 2}), 1e-5f));

    // (0, 0.6, 0.8) is already unit length (0.36 + 0.64 = 1). Points on the axis through p stay
    // put, and every other point keeps its distance from p.
    xVec3 axis = {0, 0.6f, 0.8f};
    xMat4x3Rot(&m, &axis, a, &p);
    EXPECT_TRUE(vecNear(toWorld(m, p), p, 1e-5f));
    EXPECT_TRUE(vecNear(toWorld(m, p + axis * 3), p + axis * 3, 1e-5f));
    xVec3 r = toWorld(m, q);
    EXPECT_NEAR(xVec3Dist(&r, &p), xVec3Dist(&q, &p), 1e-5f);
}

TEST(xMat3x3Tolocal, InvertsAScaledOrthogonalMatrix) {
    xMat3x3 scale;
    xMat3x3ScaleC(&scale, 2, 0.5f, 3);
    // The rows are scaled by 2, 0.5 and 3, so Tolocal must undo scale as well as rotation,
    // including when the output aliases the input.
    xMat4x3 m = transform(mul(scale, euler(0.6f, -0.3f, 1.2f)), {4, -1, 9});
    for (xVec3 v : {xVec3{1, 2, 3}, xVec3{-7, 0.25f, 0}, xVec3{0, 0, 0}}) {
        xVec3 w = toWorld(m, v), back;
        xMat4x3Tolocal(&back, &m, &w);
        EXPECT_TRUE(vecNear(back, v, 1e-4f));
        // In place as well.
        xMat4x3Tolocal(&w, &m, &w);
        EXPECT_TRUE(vecNear(w, v, 1e-4f));
    }
}

TEST(xMat3x3LMulVec, TakesWorldDirectionsIntoTheFrame) {
    xMat3x3 r = euler(2.1f, 0.4f, -0.8f);
    xVec3 v = {0.3f, -2, 1.5f};
    xVec3 w = rotate(r, v);
    // This multiplies by the transpose, which undoes the rotation, so a world vector taken through
    // r comes back to the local v even in place.
    xMat3x3LMulVec(&w, &r, &w);
    EXPECT_TRUE(vecNear(w, v, 1e-5f));
}

TEST(xMath3Products, CorrectWhenTheOutputIsAnInput) {
    const xMat3x3 a = euler(0.3f, 0.2f, 0.1f), b = euler(-1.0f, 0.7f, 2.0f);
    const xMat3x3 ab = mul(a, b);
    xMat3x3 m = a;
    // Tolerance 0: the aliased call must produce bit-identical results to the separate-output
    // call, whichever operand the output shares.
    xMat3x3Mul(&m, &m, &b);
    EXPECT_TRUE(rotNear(m, ab, 0));
    m = b;
    xMat3x3Mul(&m, &a, &m);
    EXPECT_TRUE(rotNear(m, ab, 0));

    const xMat4x3 ta = transform(a, {1, 2, 3}), tb = transform(b, {-4, 5, 0.5f});
    xMat4x3 tab;
    xMat4x3Mul(&tab, &ta, &tb);
    xMat4x3 t = ta;
    xMat4x3Mul(&t, &t, &tb);
    EXPECT_TRUE(rotNear(t, tab, 0));
    EXPECT_TRUE(vecNear(t.pos, tab.pos, 0));
    t = tb;
    xMat4x3Mul(&t, &ta, &t);
    EXPECT_TRUE(rotNear(t, tab, 0));
    EXPECT_TRUE(vecNear(t.pos, tab.pos, 0));

    // The 3x3-times-transform product keeps b's position, also in place.
    xMat4x3 r;
    // The rotation rows become a × tb's rotation, while tb's position is carried over unchanged.
    xMat4x3RMul3x3(&r, &a, &tb);
    EXPECT_TRUE(rotNear(r, ab, 0));
    EXPECT_TRUE(vecNear(r.pos, tb.pos, 0));
    t = tb;
    xMat4x3RMul3x3(&t, &a, &t);
    EXPECT_TRUE(rotNear(t, ab, 0));
    EXPECT_TRUE(vecNear(t.pos, tb.pos, 0));

    // Multiplying by a turn about Y, in place and not.
    m = a;
    m.flags = kJunk;
    // In place, flags is kept. Writing to a separate matrix sets flags to 0 even when the output
    // starts as junk.
    xMat3x3RMulRotY(&m, &m, 0.8f);
    EXPECT_TRUE(rotNear(m, mul(a, rotY(0.8f))));
    EXPECT_EQ(m.flags, kJunk);
    xMat3x3 o = junkMatrix();
    xMat3x3RMulRotY(&o, &a, 0.8f);
    EXPECT_TRUE(rotNear(o, mul(a, rotY(0.8f))));
    EXPECT_EQ(o.flags, 0u);
}

TEST(xMat3x3Transpose, InPlaceKeepsTheFlagsWord) {
    xMat3x3 a = euler(0.5f, 1.0f, -0.2f);
    xMat3x3 t = junkMatrix();
    // A separate output gets flags 0. For a rotation, a × aᵀ ≈ I, and entries swap across the
    // diagonal: t.right.y = a.up.x.
    xMat3x3Transpose(&t, &a);
    EXPECT_EQ(t.flags, 0u);
    EXPECT_TRUE(rotNear(mul(a, t), g_I3, 1e-6f));
    EXPECT_EQ(t.right.y, a.up.x);
    EXPECT_EQ(t.at.y, a.up.z);

    xMat3x3 in = a;
    in.flags = kJunk;
    // In place, the flags word survives while the nine entries match the out-of-place result
    // exactly.
    xMat3x3Transpose(&in, &in);
    EXPECT_EQ(in.flags, kJunk);
    EXPECT_TRUE(rotNear(in, t, 0));
}

TEST(xMat3x3Normalize, EachRowOnItsOwn) {
    xMat3x3 m;
    m.right = {3, 0, 4};
    m.up = {0, 0, 0};
    m.at = {1, 1, 0};
    // Each row is scaled to unit length on its own. (3, 0, 4) becomes (0.6, 0, 0.8), (1, 1, 0)
    // becomes 1/√2 in x and y, and the zero row becomes +Y.
    xMat3x3Normalize(&m, &m);
    EXPECT_TRUE(vecNear(m.right, {0.6f, 0, 0.8f}));
    EXPECT_TRUE(vecNear(m.up, g_Y3));
    EXPECT_TRUE(vecNear(m.at, {0.70710677f, 0.70710677f, 0}));
}

TEST(xMat4x3MoveLocal, MovesAlongTheOwnRows) {
    xMat4x3 m = transform(euler(0.4f, 0.2f, 0.9f), {1, 1, 1});
    xVec3 start = m.pos;
    // Each move adds a multiple of the matrix's own row to pos and leaves the rows alone, which is
    // why the expectations can use m.at after the moves.
    xMat4x3MoveLocalAt(&m, 2);
    EXPECT_TRUE(vecNear(m.pos, start + m.at * 2));
    xMat4x3MoveLocalUp(&m, -1);
    EXPECT_TRUE(vecNear(m.pos, start + m.at * 2 - m.up));
    xMat4x3MoveLocalRight(&m, 3);
    EXPECT_TRUE(vecNear(m.pos, start + m.at * 2 - m.up + m.right * 3));
}

TEST(xMat3x3LookVec, StraightAlongZAndVertical) {
    struct Case {
        xVec3 dir;
        xVec3 right, up, at;
        float len;
    } cases[] = {
        {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}, 1},
        {{0, -5, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}, 5},
        {{0, 0, 0}, {-1, 0, 0}, {0, 0, -1}, {0, 1, 0}, 0},
        {{0, 3, 0}, {-1, 0, 0}, {0, 0, -1}, {0, 1, 0}, 3},
    };
    // The returned length is |dir|, and at faces away from dir. A dir along +Z yields right = −X
    // and at = −Z. Vertical or zero dirs yield fixed frames; a zero dir gets the same frame as an
    // upward one, with length 0. Flags becomes 0 only when dir.z is nonzero.
    for (const Case& c : cases) {
        xMat3x3 m = junkMatrix();
        EXPECT_FLOAT_EQ(xMat3x3LookVec(&m, &c.dir), c.len);
        EXPECT_TRUE(vecNear(m.right, c.right, 0));
        EXPECT_TRUE(vecNear(m.up, c.up, 0));
        EXPECT_TRUE(vecNear(m.at, c.at, 0));
        // The fixed frames leave the flags word alone.
        EXPECT_EQ(m.flags, c.dir.z != 0 ? 0u : kJunk);
    }
}

TEST(xMat3x3LookVec, UprightFrameFacingAwayFromDir) {
    xVec3 dir = {2, -1, -3};
    xMat3x3 m = junkMatrix();
    // |(2, −1, −3)| = √(4 + 1 + 9) = √14. at is −dir / √14, right lies in the horizontal plane,
    // and up points upward.
    float len = xMat3x3LookVec(&m, &dir);
    EXPECT_NEAR(len, std::sqrt(14.0f), 1e-5f);
    EXPECT_TRUE(vecNear(m.at, dir * (-1.0f / len)));
    EXPECT_NEAR(m.right.y, 0.0f, 1e-6f);
    EXPECT_GT(m.up.y, 0.0f);
    EXPECT_TRUE(rightHandedFrame(m));
}

TEST(xMat3x3LookVec4, FollowsTheDirectionKeepingRightNearTheHint) {
    xMat3x3 m = junkMatrix();
    // A direction this short returns 0 and copies g_I3's rotation part, flags included.
    EXPECT_EQ(xMat3x3LookVec4(m, 0.00005f, 0, 0.00005f, g_X3), 0.0f);
    EXPECT_EQ(std::memcmp(&m, &g_I3, sizeof(xMat3x3)), 0);

    m = junkMatrix();
    xVec3 hint = {1, 0.1f, 0};
    // For (0, 0, 4) the result is 4 with at = +Z, and right is kept close to the hint (dot >
    // 0.99). The flags word is not written.
    EXPECT_FLOAT_EQ(xMat3x3LookVec4(m, 0, 0, 4, hint), 4.0f);
    EXPECT_TRUE(vecNear(m.at, g_Z3));
    EXPECT_TRUE(rightHandedFrame(m));
    EXPECT_GT(xVec3Dot(&m.right, &hint), 0.99f);
    EXPECT_EQ(m.flags, kJunk);

    // Along the hint itself: a perpendicular right, and up = right x at.
    xMat3x3LookVec4(m, 3, 0, 0, g_X3);
    EXPECT_TRUE(vecNear(m.at, g_X3));
    xVec3 up;
    xVec3Cross(&up, &m.right, &m.at);
    EXPECT_TRUE(vecNear(m.up, up));
    EXPECT_NEAR(xVec3Dot(&m.right, &m.at), 0.0f, 1e-6f);
    EXPECT_NEAR(xVec3Length(&m.right), 1.0f, 1e-5f);
}

TEST(xMat3x3LookVec3, FrameFromTheDirectionAlone) {
    xMat3x3 m = junkMatrix();
    xMat3x3LookVec3(m, {0.000005f, 0, 0});
    EXPECT_EQ(std::memcmp(&m, &g_I3, sizeof(xMat3x3)), 0);

    // Each dir has a different smallest component, and (0, 0, −1) is added. In every case at is
    // the unit dir, right is unit and perpendicular to it, up equals right × at exactly, and flags
    // is untouched.
    for (xVec3 dir : {xVec3{0.1f, 2, 3}, xVec3{3, 0.1f, 2}, xVec3{2, 3, 0.1f}, xVec3{0, 0, -1}}) {
        m = junkMatrix();
        xMat3x3LookVec3(m, dir);
        xVec3 unit;
        xVec3Normalize(&unit, &dir);
        EXPECT_TRUE(vecNear(m.at, unit));
        EXPECT_NEAR(xVec3Length(&m.right), 1.0f, 1e-5f);
        EXPECT_NEAR(xVec3Dot(&m.right, &m.at), 0.0f, 1e-6f);
        xVec3 up;
        xVec3Cross(&up, &m.right, &m.at);
        EXPECT_TRUE(vecNear(m.up, up, 0));
        EXPECT_EQ(m.flags, kJunk);
    }
}

TEST(xVec3Rotate, TurnsTowardByAtMostTheLimit) {
    xMat3x3 m = junkMatrix();
    // Equal vectors return 1. The only part of m the test checks afterwards is its untouched flags
    // word.
    EXPECT_EQ(xVec3Rotate(&m, &g_X3, &g_X3, 1.0f), 1);
    EXPECT_EQ(m.flags, kJunk);

    // A limit of 10 exceeds the pi/2 between X and Y, so X turns all the way to Y and the result
    // is 0.
    EXPECT_EQ(xVec3Rotate(&m, &g_X3, &g_Y3, 10.0f), 0);
    EXPECT_TRUE(vecNear(rotate(m, g_X3), g_Y3));

    // A limit of 0.25 stops the turn partway, at (cos 0.25, sin 0.25, 0).
    EXPECT_EQ(xVec3Rotate(&m, &g_X3, &g_Y3, 0.25f), 0);
    EXPECT_TRUE(vecNear(rotate(m, g_X3), {std::cos(0.25f), std::sin(0.25f), 0}));

    m = junkMatrix();
    // A zero limit returns 0 and copies g_I3's rotation part over the junk.
    EXPECT_EQ(xVec3Rotate(&m, &g_X3, &g_Y3, 0.0f), 0);
    EXPECT_EQ(std::memcmp(&m, &g_I3, sizeof(xMat3x3)), 0);
}

TEST(xBoxInitBound, CapsuleAndOrientedBox) {
    xCapsule cap = {{1, 0, 0}, {-1, 2, 0}, 0.5f};
    xBox box;
    // The box spans the segment's ends (1, 0, 0) and (−1, 2, 0), grown by the radius 0.5 on every
    // axis.
    xBoxInitBoundCapsule(&box, &cap);
    EXPECT_TRUE(vecNear(box.lower, {-1.5f, -0.5f, -0.5f}, 0));
    EXPECT_TRUE(vecNear(box.upper, {1.5f, 2.5f, 0.5f}, 0));

    // The braces give upper first, then lower, as the scaled case confirms: rows scaled by (2, 3,
    // 4) take (3, 2, 1) to (6, 6, 4) and (1, −2, 0) to (2, −6, 0).
    const xBox local = {{3, 2, 1}, {1, -2, 0}};
    xBoxInitBoundOBB(&box, &local, &g_I3);
    EXPECT_TRUE(vecNear(box.lower, local.lower, 0));
    EXPECT_TRUE(vecNear(box.upper, local.upper, 0));

    // A quarter turn about Y swaps the x and z extents about the moved centre.
    xMat4x3 m = transform(rotY(kPi / 2), {10, 0, 0});
    xBoxInitBoundOBB(&box, &local, &m);
    // The local centre is (2, 0, 0.5) and the half extents are (1, 2, 0.5); a quarter turn about Y
    // swaps them to (0.5, 2, 1) about the moved centre.
    xVec3 c = toWorld(m, {2, 0, 0.5f});
    EXPECT_TRUE(vecNear(box.lower, c - xVec3{0.5f, 2, 1}));
    EXPECT_TRUE(vecNear(box.upper, c + xVec3{0.5f, 2, 1}));

    // Scaled rows are honoured.
    xMat3x3 s;
    xMat3x3ScaleC(&s, 2, 3, 4);
    m = transform(s, {0, 0, 0});
    xBoxInitBoundOBB(&box, &local, &m);
    EXPECT_TRUE(vecNear(box.lower, {2, -6, 0}));
    EXPECT_TRUE(vecNear(box.upper, {6, 6, 4}));
}

TEST(xBoxFromCone, BoundsBothDiscs) {
    xBox box;
    // Along Y with length 10 and radii 2 and 4, the larger disc sets x and z to ±4, and y spans 0
    // to 10.
    xBoxFromCone(box, {0, 0, 0}, g_Y3, 10, 2, 4);
    EXPECT_TRUE(vecNear(box.lower, {-4, 0, -4}, 1e-4f));
    EXPECT_TRUE(vecNear(box.upper, {4, 10, 4}, 1e-4f));

    // Along a diagonal in the xz plane the apex disc sticks out below the far one.
    xVec3 dir = {0.70710677f, 0, 0.70710677f};
    xBoxFromCone(box, {1, 1, 1}, dir, 2, 3, 1);
    // The radius-3 disc at (1, 1, 1) spreads 3√0.5 in x and z and 3 in y, so y spans −2 to 4. The
    // far radius-1 disc, at 1 + 2√0.5, reaches the same upper x and z, which fmax covers.
    float h = 3 * std::sqrt(0.5f);
    EXPECT_TRUE(vecNear(box.lower, {1 - h, -2, 1 - h}, 1e-4f));
    float far = 1 + 2 * 0.70710677f;
    EXPECT_TRUE(vecNear(
        box.upper,
        {std::fmax(1 + h, far + std::sqrt(0.5f)), 4, std::fmax(1 + h, far + std::sqrt(0.5f))},
        1e-4f));
}

TEST(xPointInBox, FacesAndCornersAreInside) {
    const xBox box = {{1, 1, 1}, {0, 0, 0}};
    // The box is closed: points on faces and at corners count as inside, and points just beyond a
    // face do not.
    for (xVec3 p : {xVec3{0.5f, 0.5f, 0.5f}, xVec3{1, 0.5f, 0.5f}, xVec3{0, 0, 0}, xVec3{1, 1, 1},
                    xVec3{0.5f, 0, 1}}) {
        EXPECT_TRUE(xPointInBox(&box, &p)) << p.x << " " << p.y << " " << p.z;
    }
    for (xVec3 p :
         {xVec3{1.0001f, 0.5f, 0.5f}, xVec3{0.5f, -0.0001f, 0.5f}, xVec3{0.5f, 0.5f, 2}}) {
        EXPECT_FALSE(xPointInBox(&box, &p)) << p.x << " " << p.y << " " << p.z;
    }
}

namespace {

xVec3 closestOnSegment(const xVec3& a, const xVec3& b, const xVec3& p) {
    xVec3 e = b - a, w = p - a;
    // Clamping the projection parameter to [0, 1] gives the nearest end point whenever the foot
    // falls outside the segment.
    float t = xVec3Dot(&e, &w) / xVec3Dot(&e, &e);
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return a + e * t;
}

// Independent reference: the projection when it falls inside, else the best edge point.
xVec3 closestOnTriangle(const xVec3& A, const xVec3& B, const xVec3& C, const xVec3& p) {
    xVec3 e0 = B - A, e1 = C - A, n;
    xVec3Cross(&n, &e0, &e1);
    xVec3 w = p - A;
    // This projects p onto the triangle's plane. The projection q is inside when it lies on the
    // same side of all three edges, taken A→B→C, relative to the normal.
    xVec3 q = p - n * (xVec3Dot(&w, &n) / xVec3Dot(&n, &n));
    auto inside = [&](const xVec3& u, const xVec3& v) {
        xVec3 c, d = v - u, r = q - u;
        xVec3Cross(&c, &d, &r);
        return xVec3Dot(&c, &n) >= 0;
    };
    if (inside(A, B) && inside(B, C) && inside(C, A)) {
        return q;
    }
    // Otherwise the nearest point is on an edge, so the closest of the three clamped edge points
    // is kept.
    xVec3 best = closestOnSegment(A, B, p);
    for (xVec3 c : {closestOnSegment(B, C, p), closestOnSegment(C, A, p)}) {
        xVec3 d1 = c - p, d2 = best - p;
        if (xVec3Length2(&d1) < xVec3Length2(&d2)) {
            best = c;
        }
    }
    return best;
}

} // namespace

TEST(xTri3VecMinDist, FindsTheClosestPointInEveryRegion) {
    const xVec3 A = {0, 0, 0}, B = {4, 0, 0}, C = {1, 3, 0};
    // Points off the plane in each of the seven regions of the parameter plane, plus
    // points on the boundaries between them.
    const xVec3 points[] = {
        {1.5f, 1, 2},  {6, -1, -1},   {5, 1, 0.5f}, {3, 3, 1},    {1, 5, -2}, {-1, 2, 0},
        {-1, -1, 1},   {2, -2, 3},    {0, 0, 5},    {4, 0, -1},   {1, 3, 0},  {2.5f, 1.5f, 0},
        {-3, 0.5f, 0}, {0.5f, -3, 0}, {7, 2, 0},    {1.2f, 8, 0}, {2, 0, 1},
    };
    for (const xVec3& p : points) {
        float s = -9, t = -9;
        xTri3VecMinDist(&A, &B, &C, &p, s, t);
        // s and t must stay inside the triangle's parameter domain, s, t ≥ 0 and s + t ≤ 1,
        // whatever region p is in.
        EXPECT_GE(s, 0.0f);
        EXPECT_GE(t, 0.0f);
        EXPECT_LE(s + t, 1.0f + 1e-6f);
        xVec3 got = A + (B - A) * s + (C - A) * t;
        EXPECT_TRUE(vecNear(got, closestOnTriangle(A, B, C, p), 1e-4f))
            << "p = " << p.x << " " << p.y << " " << p.z;
    }

    // Inside the prism: the barycentric parameters. Beyond B: exactly B.
    float s, t;
    // Inside the prism above the triangle, the result equals the barycentric parameters of the
    // foot, here 0.25 and 0.5.
    xVec3 p = A + (B - A) * 0.25f + (C - A) * 0.5f + xVec3{0, 0, 3};
    xTri3VecMinDist(&A, &B, &C, &p, s, t);
    EXPECT_NEAR(s, 0.25f, 1e-6f);
    EXPECT_NEAR(t, 0.5f, 1e-6f);
    p = {9, -1, 0};
    xTri3VecMinDist(&A, &B, &C, &p, s, t);
    // Past vertex B the result is exactly s = 1, t = 0.
    EXPECT_EQ(s, 1.0f);
    EXPECT_EQ(t, 0.0f);
}

TEST(xLine3VecDist2, SquaredDistanceAndVectorOnly) {
    const xVec3 a = {0, 0, 0}, b = {4, 0, 0};
    struct Case {
        xVec3 p;
        float dist2;
        xVec3 vec;
    } cases[] = {
        {{2, 3, 0}, 9, {2, 3, 0}},   // beside the middle: vector stays p - a
        {{6, 0, 2}, 8, {2, 0, 2}},   // beyond b: p - b
        {{-1, 1, 0}, 2, {-1, 1, 0}}, // before a
        {{4, 1, 0}, 1, {0, 1, 0}},   // level with b counts as beyond it
    };
    for (const Case& c : cases) {
        xIsect isect;
        // Filling with 0x7F lets the test confirm that flags and the bytes from penetration up to
        // vector are never written.
        std::memset(&isect, 0x7F, sizeof(isect));
        xIsect before = isect;
        xLine3VecDist2(&a, &b, &c.p, &isect);
        // distance holds the squared distance: for (6, 0, 2), beyond b, vector = p − b = (2, 0, 2)
        // and 4 + 4 = 8.
        EXPECT_FLOAT_EQ(isect.distance, c.dist2);
        EXPECT_TRUE(vecNear(isect.vector, c.vec, 0));
        EXPECT_EQ(isect.flags, before.flags);
        EXPECT_EQ(std::memcmp(&isect.penetration, &before.penetration,
                              offsetof(xIsect, vector) - offsetof(xIsect, penetration)),
                  0);
    }
}

TEST(xSphereRandomPointOnSphere, PointsLieOnTheSurface) {
    xrand_RandomInit();
    xSphere s{{1.0f, -2.0f, 3.0f}, 2.5f};
    xVec3 sum{0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 200; i++) {
        xVec3 p;
        xSphereRandomPointOnSphere(s, p);
        float dx = p.x - 1.0f, dy = p.y + 2.0f, dz = p.z - 3.0f;
        // Every point must lie within 1e-4 of radius 2.5 from the centre (1, −2, 3).
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 2.5f, 1e-4f);
        sum.x += dx;
        sum.y += dy;
        sum.z += dz;
    }
    // Uniform on the surface: the mean offset stays near the centre.
    EXPECT_LT(std::fabs(sum.x / 200.0f), 0.5f);
    EXPECT_LT(std::fabs(sum.y / 200.0f), 0.5f);
    EXPECT_LT(std::fabs(sum.z / 200.0f), 0.5f);
}
