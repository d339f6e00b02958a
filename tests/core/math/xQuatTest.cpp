/*
 * Tests the quaternion routines against the matrix routines and against each other. The helpers
 * build a quaternion from an axis that gets normalized first, turn a quaternion into a matrix, and
 * negate one. kSamples supplies unit quaternions that are used alone and in every ordered pair. A
 * quaternion and its negation give the same rotation, so where a routine may return either sign
 * the tests accept both or compare the matrices. Aliased outputs are checked with exact equality.
 */
#include "core/math/xQuat.h"

#include "xMathTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using qv27test::quatNear;
using qv27test::rotate;
using qv27test::rotNear;
using qv27test::vecNear;

namespace {

const float kPi = xPI;

// The axis is taken by value and normalized here, so callers may pass unnormalized axes such as
// {1, 2, 3} and their own vector is left unchanged.
xQuat axisAngle(xVec3 axis, float a) {
    xVec3Normalize(&axis, &axis);
    xQuat q;
    xQuatFromAxisAngle(&q, &axis, a);
    return q;
}

xMat3x3 toMat(const xQuat& q) {
    xMat3x3 m;
    xQuatToMat(&q, &m);
    return m;
}

// Negating all four parts keeps the rotation, so sign-ambiguous results are compared against both
// q and neg(q).
xQuat neg(const xQuat& q) {
    return {-q.v, -q.s};
}

// A spread of unit quaternions, some with a negative scalar part.
const xQuat kSamples[] = {
    axisAngle({0, 1, 0}, 0.7f),  axisAngle({1, 2, 3}, 2.5f),  axisAngle({-1, 0.5f, 0}, 4.0f),
    axisAngle({0, 0, 1}, -1.2f), axisAngle({1, -1, 1}, 5.9f), axisAngle({1, 0, 0}, 3.0f),
};

} // namespace

// The quaternion for angle a gives the matrix for -a, about Z and about an arbitrary normalized
// axis alike.
TEST(xQuatFromAxisAngle, MatrixTurnsTheOtherWay) {
    const float a = 0.8f;
    xMat3x3 rz;
    xMat3x3RotZ(&rz, -a);
    EXPECT_TRUE(rotNear(toMat(axisAngle(g_Z3, a)), rz));

    xVec3 axis = {2, -1, 0.5f};
    xVec3Normalize(&axis, &axis);
    xMat3x3 rc;
    xMat3x3Rot(&rc, &axis, -a);
    EXPECT_TRUE(rotNear(toMat(axisAngle(axis, a)), rc));

    // Every field starts at 9 so that one left unwritten would fail the exact comparison with the
    // identity.
    xQuat q = {{9, 9, 9}, 9};
    xQuatFromAxisAngle(&q, &g_X3, 0.0f);
    EXPECT_TRUE(quatNear(q, g_IQ, 0));

    // A half turn about Y.
    EXPECT_TRUE(quatNear(axisAngle(g_Y3, kPi), {{0, 1, 0}, 0}, 1e-6f));
}

TEST(xQuatToMat, WritesARotationAndClearsTheFlags) {
    for (const xQuat& q : kSamples) {
        xMat3x3 m;
        // A nonzero pattern, so the check below shows that xQuatToMat writes zero into flags.
        m.flags = 0xDEADBEEF;
        xQuatToMat(&q, &m);
        EXPECT_EQ(m.flags, 0u);
        xVec3 c;
        // at equal to right × up means the three rows form a right-handed basis.
        xVec3Cross(&c, &m.right, &m.up);
        EXPECT_TRUE(vecNear(c, m.at, 1e-5f));
    }
}

TEST(xQuatFromMat, IdentityAndHalfTurns) {
    xQuat q;
    xQuatFromMat(&q, &g_I3);
    EXPECT_TRUE(quatNear(q, g_IQ, 0));

    // Trace -1: built from the largest diagonal element.
    struct Case {
        xMat3x3 m;
        xQuat q;
    } cases[] = {
        {{{-1, 0, 0}, 0, {0, 1, 0}, 0, {0, 0, -1}, 0}, {{0, 1, 0}, 0}},
        {{{1, 0, 0}, 0, {0, -1, 0}, 0, {0, 0, -1}, 0}, {{1, 0, 0}, 0}},
        {{{-1, 0, 0}, 0, {0, -1, 0}, 0, {0, 0, 1}, 0}, {{0, 0, 1}, 0}},
    };
    // Each matrix has two -1 entries on the diagonal: a half turn about the axis whose entry is
    // +1, with that axis as the vector part and a scalar of 0.
    for (const Case& c : cases) {
        xQuatFromMat(&q, &c.m);
        EXPECT_TRUE(quatNear(q, c.q, 1e-6f));
    }
}

TEST(xQuatFromMat, InvertsToMatUpToSign) {
    for (const xQuat& q : kSamples) {
        xQuat back;
        xMat3x3 m = toMat(q);
        xQuatFromMat(&back, &m);
        EXPECT_GE(back.s, 0.0f);
        // xQuatFromMat gives a non-negative scalar, so a sample with a negative scalar is compared
        // against its negation. For example, angle 4.0 gives s = cos(2.0) ≈ -0.42.
        EXPECT_TRUE(quatNear(back, q.s < 0 ? neg(q) : q, 1e-5f));
    }
    // Half turns about tilted axes reach every branch of the diagonal choice.
    for (xVec3 axis : {xVec3{3, 1, 1}, xVec3{1, 3, 1}, xVec3{1, 1, 3}}) {
        // A half turn has a scalar near 0, so the sign cannot be chosen from it and either result
        // passes. The matrix check confirms the rotation itself.
        xQuat q = axisAngle(axis, kPi);
        xQuat back;
        xMat3x3 m = toMat(q);
        xQuatFromMat(&back, &m);
        EXPECT_TRUE(quatNear(back, q, 1e-5f) || quatNear(back, neg(q), 1e-5f));
        EXPECT_TRUE(rotNear(toMat(back), m, 1e-5f));
    }
}

TEST(xQuatMul, ComposesLikeTheMatrices) {
    for (const xQuat& a : kSamples) {
        for (const xQuat& b : kSamples) {
            xQuat ab;
            xQuatMul(&ab, &a, &b);
            xMat3x3 mab;
            xMat3x3 ma = toMat(a), mb = toMat(b);
            xMat3x3Mul(&mab, &ma, &mb);
            EXPECT_TRUE(rotNear(toMat(ab), mab, 1e-5f));
            // A product of unit quaternions stays unit within 1e-6.
            EXPECT_NEAR(ab.v.length2() + ab.s * ab.s, 1.0f, 1e-6f);

            // The output aliases the first input and then the second. An exact match needs the
            // product to be formed before any part is written.
            xQuat o = a;
            xQuatMul(&o, &o, &b);
            EXPECT_TRUE(quatNear(o, ab, 0));
            o = b;
            xQuatMul(&o, &a, &o);
            EXPECT_TRUE(quatNear(o, ab, 0));
        }
    }
}

TEST(xQuatMul, ExactUnitAndZeroProductsAreNotScaled) {
    // A unit product is left as it is.
    const xQuat y = {{0, 1, 0}, 0}, x = {{1, 0, 0}, 0};
    xQuat o;
    // The vector part of y*x is y × x = -z, which is already unit, so the product is exact.
    xQuatMul(&o, &y, &x);
    EXPECT_TRUE(quatNear(o, {{0, 0, -1}, 0}, 0));
    const xQuat zero = {{0, 0, 0}, 0};
    xQuatMul(&o, &zero, &kSamples[1]);
    EXPECT_TRUE(quatNear(o, zero, 0));
    // Otherwise the product is renormalised.
    const xQuat big = {{0, 0, 0}, 2};
    // The scalar 2 doubles the length of the product, and renormalising brings it back to the
    // sample.
    xQuatMul(&o, &big, &kSamples[1]);
    EXPECT_TRUE(quatNear(o, kSamples[1], 1e-6f));
}

TEST(xQuatDiff, IsTheRelativeRotation) {
    xQuat d;
    xQuatDiff(&d, &kSamples[1], &kSamples[1]);
    EXPECT_TRUE(quatNear(d, g_IQ, 1e-6f));
    for (const xQuat& a : kSamples) {
        for (const xQuat& b : kSamples) {
            // a * d reaching ±b shows d is the rotation taking a to b, and its scalar is kept
            // non-negative.
            xQuatDiff(&d, &a, &b);
            EXPECT_GE(d.s, 0.0f);
            xQuat ad;
            xQuatMul(&ad, &a, &d);
            EXPECT_TRUE(quatNear(ad, b, 1e-5f) || quatNear(ad, neg(b), 1e-5f));
        }
    }
}

TEST(xQuatSlerp, EndsMidpointsAndShortestArc) {
    const xQuat a = kSamples[1];
    xQuat o;
    for (float t : {0.0f, 0.3f, 1.0f}) {
        xQuatSlerp(&o, &a, &a, t);
        EXPECT_TRUE(quatNear(o, a, 1e-6f));
    }
    // -a is the same orientation: the flip makes the two equal.
    xQuat na = neg(a);
    xQuatSlerp(&o, &a, &na, 0.5f);
    EXPECT_TRUE(quatNear(o, a, 1e-6f));

    const xQuat from = axisAngle(g_Y3, 0.2f), to = axisAngle(g_Y3, 1.4f);
    xQuatSlerp(&o, &from, &to, 0.0f);
    EXPECT_TRUE(quatNear(o, from, 1e-6f));
    xQuatSlerp(&o, &from, &to, 1.0f);
    EXPECT_TRUE(quatNear(o, to, 1e-6f));
    // The angle runs from 0.2 to 1.4, so t = 0.25 gives 0.2 + 0.25 × 1.2 = 0.5, and t = 2 below
    // gives 0.2 + 2 × 1.2 = 2.6.
    xQuatSlerp(&o, &from, &to, 0.25f);
    EXPECT_TRUE(quatNear(o, axisAngle(g_Y3, 0.5f), 1e-6f));
    // Not clamped: t beyond 1 goes on turning.
    xQuatSlerp(&o, &from, &to, 2.0f);
    EXPECT_TRUE(quatNear(o, axisAngle(g_Y3, 2.6f), 1e-5f));
    // The output may be an input.
    o = from;
    xQuatSlerp(&o, &o, &to, 0.25f);
    EXPECT_TRUE(quatNear(o, axisAngle(g_Y3, 0.5f), 1e-6f));

    // From a positive to a negative scalar part across the short way round.
    const xQuat p = axisAngle(g_X3, 0.1f), q = neg(axisAngle(g_X3, 0.5f));
    // q has scalar -cos(0.25). It is flipped to the 0.5 rotation, so the midpoint with 0.1 is 0.3.
    xQuatSlerp(&o, &p, &q, 0.5f);
    EXPECT_TRUE(quatNear(o, axisAngle(g_X3, 0.3f), 1e-6f));
}

TEST(xQuatSlerp, NearlyEqualOrientationsBlendLinearly) {
    // c = cos(theta) = 0.9995 lies above the 0.999 threshold.
    const float theta = std::acos(0.9995f);
    const xQuat a = g_IQ, b = {{0, std::sin(theta), 0}, 0.9995f};
    xQuat o;
    xQuatSlerp(&o, &a, &b, 0.5f);
    // The expected result is the plain average of a and b divided by its length, held to 1e-7.
    xQuat lerp = {(a.v + b.v) * 0.5f, (a.s + b.s) * 0.5f};
    float len = std::sqrt(lerp.v.length2() + lerp.s * lerp.s);
    EXPECT_TRUE(quatNear(o, {lerp.v * (1 / len), lerp.s / len}, 1e-7f));
    EXPECT_NEAR(o.v.length2() + o.s * o.s, 1.0f, 1e-6f);
}

TEST(xQuatNormalize, ZeroAndUnitCases) {
    const xQuat zero = {{0, 0, 0}, 0};
    xQuat o = {{5, 5, 5}, 5};
    // A zero input returns 0 and writes the identity into a separate output.
    EXPECT_EQ(xQuatNormalize(&o, &zero), 0.0f);
    EXPECT_TRUE(quatNear(o, g_IQ, 0));
    o = zero;
    // With the output aliasing the zero input, the result stays zero rather than becoming the
    // identity.
    EXPECT_EQ(xQuatNormalize(&o, &o), 0.0f);
    EXPECT_TRUE(quatNear(o, zero, 0));

    const xQuat unit = {{0, 0, 1}, 0};
    EXPECT_EQ(xQuatNormalize(&o, &unit), 1.0f);
    EXPECT_TRUE(quatNear(o, unit, 0));

    const xQuat two = {{0, 0, 0}, 2};
    EXPECT_FLOAT_EQ(xQuatNormalize(&o, &two), 2.0f);
    EXPECT_TRUE(quatNear(o, g_IQ, 0));
    xQuat q = {{1, 1, 1}, 1};
    // The length of {1, 1, 1, 1} is sqrt(4) = 2, so each part is halved to 0.5.
    EXPECT_FLOAT_EQ(xQuatNormalize(&q, &q), 2.0f);
    EXPECT_TRUE(quatNear(q, {{0.5f, 0.5f, 0.5f}, 0.5f}, 1e-7f));
}

TEST(xQuatToAxisAngle, RoundTripsAndIdentityGivesY) {
    xVec3 axis;
    // The angle starts at -1 so the check shows the routine wrote 0.
    float a = -1;
    xQuatToAxisAngle(&g_IQ, &axis, &a);
    EXPECT_EQ(a, 0.0f);
    EXPECT_TRUE(vecNear(axis, g_Y3, 0));

    xVec3 want = {1, 2, -2};
    xVec3Normalize(&want, &want);
    xQuat q = axisAngle(want, 1.2f);
    xQuatToAxisAngle(&q, &axis, &a);
    EXPECT_NEAR(a, 1.2f, 1e-5f);
    EXPECT_TRUE(vecNear(axis, want, 1e-5f));

    // Rounding just past 1 in the scalar part is clamped rather than giving NaN.
    q = {{0, 0, 0}, 1.0000001f};
    xQuatToAxisAngle(&q, &axis, &a);
    EXPECT_EQ(a, 0.0f);
}

TEST(xQuat, IdentityHelpers) {
    xQuat q = kSamples[0];
    xQuatIdent(&q);
    EXPECT_TRUE(quatNear(q, {{0, 0, 0}, 1}, 0));
    EXPECT_TRUE(rotNear(toMat(g_IQ), g_I3, 0));
    // The matrix of a quaternion turns a row vector the opposite way to the quaternion.
    xVec3 r = rotate(toMat(axisAngle(g_Y3, kPi / 2)), g_X3);
    EXPECT_TRUE(vecNear(r, g_Z3, 1e-6f));
}
