/*
 * Tests the 3-vector routines. It covers the degenerate and ordinary cases of both normalize
 * variants, lengths taken through the clamped square root, the handedness and aliasing of the
 * cross product, the arithmetic helpers beside the operators, and the named constants.
 */
#include "core/math/xVec3.h"

#include "xMathTestUtil.h"

#include <gtest/gtest.h>

using qv27test::vecNear;

TEST(xVec3Normalize, DegenerateAndOrdinaryVectors) {
    struct Case {
        xVec3 in;
        xVec3 out;
        float len;
    } cases[] = {
        // Zero gives a usable direction with length 0.
        {{0, 0, 0}, {0, 1, 0}, 0},
        {{0.001f, 0, 0.002f}, {0, 1, 0}, 0},
        // Already unit within the tolerance: copied unchanged.
        {{0, 0, 1.000004f}, {0, 0, 1.000004f}, 1},
        {{3, 4, 0}, {0.6f, 0.8f, 0}, 5},
        {{0, -0.5f, 0}, {0, -1, 0}, 0.5f},
        // The clamp of xsqrt shows through: the result is not unit.
        {{1e6f, 0, 0}, {10, 0, 0}, 100000},
    };
    // Both variants share one signature, so the same table runs through each function pointer.
    for (auto fn : {xVec3Normalize, xVec3NormalizeFast}) {
        for (const Case& c : cases) {
            xVec3 o = {7, 7, 7};
            float len = fn(&o, &c.in);
            // For the fast variant this case checks only the returned length, which is the true
            // 1e6.
            if (c.in.x == 1e6f && fn == xVec3NormalizeFast) {
                // The bare estimates have no clamp.
                EXPECT_FLOAT_EQ(len, 1e6f);
                continue;
            }
            EXPECT_FLOAT_EQ(len, c.len) << c.in.x << " " << c.in.y << " " << c.in.z;
            EXPECT_TRUE(vecNear(o, c.out));
        }
    }
    // Copied bit for bit, not rescaled.
    xVec3 v = {0, 0, 1.000004f}, o;
    xVec3Normalize(&o, &v);
    // Exact equality shows the near-unit vector was not divided by its length.
    EXPECT_EQ(o.z, 1.000004f);
}

TEST(xVec3Normalize, InPlace) {
    xVec3 v = {0, 3, 4};
    EXPECT_FLOAT_EQ(xVec3Normalize(&v, &v), 5.0f);
    EXPECT_TRUE(vecNear(v, {0, 0.6f, 0.8f}));
    v = {0, 0, 0};
    EXPECT_EQ(xVec3Normalize(&v, &v), 0.0f);
    EXPECT_TRUE(vecNear(v, g_Y3, 0));
}

TEST(xVec3, LengthsGoThroughTheClampedRoot) {
    xVec3 far = {1e6f, 0, 0};
    // The free function and the member both return the clamped 100000 rather than 1e6.
    EXPECT_EQ(xVec3Length(&far), 100000.0f);
    EXPECT_EQ(far.length(), 100000.0f);
    xVec3 a = {1, 2, 3}, b = {4, 6, 3};
    // b - a = {3, 4, 0}, so the distance is 5. The dot product is 4 + 12 + 9 = 25, and |a|² = 1 +
    // 4 + 9 = 14.
    EXPECT_FLOAT_EQ(xVec3Dist(&a, &b), 5.0f);
    EXPECT_FLOAT_EQ(xVec3Length2(&a), 14.0f);
    EXPECT_FLOAT_EQ(xVec3Dot(&a, &b), 25.0f);
}

TEST(xVec3, CrossIsRightHandedAndAliasSafe) {
    xVec3 o;
    // The cyclic pairs X×Y=Z, Y×Z=X and Z×X=Y fix the handedness.
    xVec3Cross(&o, &g_X3, &g_Y3);
    EXPECT_TRUE(vecNear(o, g_Z3, 0));
    xVec3Cross(&o, &g_Y3, &g_Z3);
    EXPECT_TRUE(vecNear(o, g_X3, 0));
    xVec3Cross(&o, &g_Z3, &g_X3);
    EXPECT_TRUE(vecNear(o, g_Y3, 0));

    xVec3 a = {1, 2, 3}, b = {-2, 0.5f, 4};
    xVec3 expect;
    xVec3Cross(&expect, &a, &b);
    xVec3 a2 = a, b2 = b;
    // The output aliases the first input and then the second. Both must match the unaliased result
    // exactly.
    xVec3Cross(&a2, &a2, &b);
    xVec3Cross(&b2, &a, &b2);
    EXPECT_TRUE(vecNear(a2, expect, 0));
    EXPECT_TRUE(vecNear(b2, expect, 0));
}

TEST(xVec3, HelpersAndOperators) {
    xVec3 a = {1, 2, 3}, b = {0.5f, -1, 2}, o;
    xVec3Add(&o, &a, &b);
    EXPECT_TRUE(vecNear(o, {1.5f, 1, 5}, 0));
    xVec3Sub(&o, &a, &b);
    EXPECT_TRUE(vecNear(o, {0.5f, 3, 1}, 0));
    o = a;
    xVec3SubFrom(&o, &b);
    EXPECT_TRUE(vecNear(o, {0.5f, 3, 1}, 0));
    o = a;
    xVec3AddScaled(&o, &b, 2);
    // a + 2b = {1 + 1, 2 - 2, 3 + 4} = {2, 0, 7}.
    EXPECT_TRUE(vecNear(o, {2, 0, 7}, 0));
    xVec3SMul(&o, &a, -2);
    EXPECT_TRUE(vecNear(o, {-2, -4, -6}, 0));
    xVec3SMulBy(&o, 0.5f);
    EXPECT_TRUE(vecNear(o, {-1, -2, -3}, 0));
    xVec3Inv(&o, &o);
    EXPECT_TRUE(vecNear(o, a, 0));
    xVec3Init(&o, 4, 5, 6);
    EXPECT_TRUE(vecNear(o, {4, 5, 6}, 0));
    xVec3Copy(&o, &b);
    EXPECT_TRUE(vecNear(o, b, 0));

    EXPECT_TRUE(vecNear(a + b, {1.5f, 1, 5}, 0));
    EXPECT_TRUE(vecNear(a - b, {0.5f, 3, 1}, 0));
    EXPECT_TRUE(vecNear(-a, {-1, -2, -3}, 0));
    EXPECT_TRUE(vecNear(a * 3, {3, 6, 9}, 0));
    o = a;
    o += b;
    o *= 2;
    o /= 4;
    // ((a + b) × 2) / 4 = {1.5, 1, 5} / 2 = {0.75, 0.5, 2.5}.
    EXPECT_TRUE(vecNear(o, {0.75f, 0.5f, 2.5f}, 0));

    xVec3 n = {0, 3, 4};
    n.normalize();
    EXPECT_TRUE(vecNear(n, {0, 0.6f, 0.8f}));
    // The null vector equals the origin, and each negative axis constant equals the negated
    // positive axis.
    EXPECT_TRUE(vecNear(xVec3::m_Null, g_O3, 0));
    EXPECT_TRUE(vecNear(g_NX3, -g_X3, 0));
    EXPECT_TRUE(vecNear(g_NY3, -g_Y3, 0));
    EXPECT_TRUE(vecNear(g_NZ3, -g_Z3, 0));
    EXPECT_TRUE(vecNear(g_Onez, {1, 1, 1}, 0));
}
