/*
 * Pins the behaviour of the scalar helpers from xMath with GoogleTest: the clamped square root,
 * the arcsine and full-circle arctangent, the three angle wrappers, the quadratic and cubic
 * solvers, the two acceleration steppers and xatof. Each test calls a function directly with
 * literal inputs. Many use a small case table looped over with EXPECT, so a failing row reports
 * its input and the remaining rows still run. The solvers and steppers write through pointers or
 * references, so several tests seed those outputs with sentinel values to check which ones are
 * left untouched.
 */
#include "core/math/xMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(xsqrt, SpecialInputsComeBackUnchanged) {
    EXPECT_EQ(xsqrt(0.0f), 0.0f);
    EXPECT_TRUE(std::signbit(xsqrt(-0.0f)));
    // A negative finite input is returned as is rather than turned into NaN, so -3 comes back as
    // -3.
    EXPECT_EQ(xsqrt(-3.0f), -3.0f);
    EXPECT_EQ(xsqrt(INFINITY), INFINITY);
    EXPECT_EQ(xsqrt(-INFINITY), -INFINITY);
}

TEST(xsqrt, AccurateBelowTheClampAndClampedFrom1e10) {
    EXPECT_FLOAT_EQ(xsqrt(4.0f), 2.0f);
    EXPECT_FLOAT_EQ(xsqrt(2.0f), std::sqrt(2.0f));
    EXPECT_FLOAT_EQ(xsqrt(0.0625f), 0.25f);
    EXPECT_NEAR(xsqrt(9.9e9f), 99498.74f, 0.01f);
    // From 1e10 up every input yields exactly 100000, the root of 1e10, while 9.9e9 just below
    // still gets its true root of about 99498.74.
    EXPECT_EQ(xsqrt(1e10f), 100000.0f);
    EXPECT_EQ(xsqrt(1e12f), 100000.0f);
    EXPECT_EQ(xsqrt(std::numeric_limits<float>::max()), 100000.0f);
}

TEST(xsqrt, TinyInputsStayTiny) {
    // The square of the estimate overflows for these; the root must still be tiny, not the
    // clamp value.
    EXPECT_NEAR(xsqrt(1e-40f), 1e-20f, 1e-25f);
    // denorm_min is about 1.4e-45, so its root is about 3.74e-23.
    EXPECT_NEAR(xsqrt(std::numeric_limits<float>::denorm_min()), 3.7433921e-23f, 1e-28f);
}

TEST(xMathTrig, ArcsineClampsAndArctangentNeverNegative) {
    // Inputs outside [-1, 1], even by one ulp as 1.0000001 is, are clamped to plus or minus pi/2
    // instead of producing NaN.
    EXPECT_FLOAT_EQ(xasin(1.0000001f), xPI / 2);
    EXPECT_FLOAT_EQ(xasin(-2.0f), -xPI / 2);
    EXPECT_FLOAT_EQ(xasin(0.5f), static_cast<float>(std::asin(0.5)));
    // The first argument is y, and results lie in [0, 2pi): straight down (-1, 0) gives 3pi/2
    // rather than -pi/2, and (-1, 1) gives 7pi/4.
    EXPECT_FLOAT_EQ(xatan2(-1.0f, 0.0f), 3 * xPI / 2);
    EXPECT_FLOAT_EQ(xatan2(0.0f, -1.0f), xPI);
    EXPECT_FLOAT_EQ(xatan2(1.0f, 1.0f), xPI / 4);
    EXPECT_FLOAT_EQ(xatan2(-1.0f, 1.0f), 7 * xPI / 4);
}

TEST(xAngleClamp, WrapsIntoRange) {
    const float pi = xPI;
    // xAngleClamp wraps any angle into [0, 2pi), so -13pi/2 + 8pi = 3pi/2. xAngleClampFast shifts
    // by a single 2pi, so 5pi comes back as 3pi, still out of range. xDangleClamp maps into [-pi,
    // pi), which sends pi to -pi and keeps -pi.
    struct Case {
        float (*fn)(float);
        float in;
        float out;
    } cases[] = {
        {xAngleClamp, -pi / 2, 3 * pi / 2},  {xAngleClamp, 7 * pi, pi},
        {xAngleClamp, 0.5f, 0.5f},           {xAngleClamp, -13 * pi / 2, 3 * pi / 2},
        {xAngleClampFast, 5 * pi, 3 * pi},   {xAngleClampFast, -pi, pi},
        {xAngleClampFast, x2PI, 0.0f},       {xAngleClampFast, 1.0f, 1.0f},
        {xDangleClamp, 3 * pi / 2, -pi / 2}, {xDangleClamp, pi, -pi},
        {xDangleClamp, -3 * pi / 2, pi / 2}, {xDangleClamp, -pi, -pi},
        {xDangleClamp, 9 * pi / 2, pi / 2},  {xDangleClamp, 0.25f, 0.25f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.fn(c.in), c.out, 2e-6f) << "input " << c.in;
    }
}

TEST(xMathSolveQuadratic, RootsInOrder) {
    // Each row holds a, b, c, the expected count and the roots in ascending order. With a = 0 it
    // falls to the linear case, so 2x - 4 gives the single root 2, and a = b = 0 gives none. -x^2
    // + 3x - 2 still yields 1 then 2, so the order does not depend on the sign of a.
    struct Case {
        float a, b, c;
        int n;
        float r1, r2;
    } cases[] = {
        {0, 0, 5, 0, 0, 0},   {0, 2, -4, 1, 2, 0}, {1, -3, 2, 2, 1, 2},
        {-1, 3, -2, 2, 1, 2}, {1, 0, 1, 0, 0, 0},  {2, 0, -8, 2, -2, 2},
    };
    for (const Case& c : cases) {
        // 99 marks outputs the solver must not write; r2 must still hold it whenever fewer than
        // two roots are found.
        float r1 = 99, r2 = 99;
        int n = xMathSolveQuadratic(c.a, c.b, c.c, &r1, &r2);
        EXPECT_EQ(n, c.n) << c.a << " " << c.b << " " << c.c;
        if (n >= 1) {
            EXPECT_FLOAT_EQ(r1, c.r1);
        }
        if (n == 2) {
            EXPECT_FLOAT_EQ(r2, c.r2);
        } else {
            EXPECT_EQ(r2, 99.0f);
        }
    }
}

TEST(xMathSolveQuadratic, DoubleRootLeavesSecondAlone) {
    float r1 = 0, r2 = 42;
    // x^2 + 2x + 1 has a zero discriminant, which counts as one root, -1, and leaves r2 untouched.
    EXPECT_EQ(xMathSolveQuadratic(1, 2, 1, &r1, &r2), 1);
    EXPECT_EQ(r1, -1.0f);
    EXPECT_EQ(r2, 42.0f);
}

TEST(xMathSolveQuadratic, DiscriminantIsFused) {
    // 12c is 1.00000003, which rounds to 1 as a separate product; with b*b = 1 only the
    // fused form sees the discriminant go negative.
    float r1 = 0, r2 = 0;
    EXPECT_EQ(xMathSolveQuadratic(3.0f, 1.0f, 1.0f / 12.0f, &r1, &r2), 0);
}

TEST(xMathSolveCubic, ThreeOneAndDoubleRootsAndTheQuadraticCase) {
    float r1 = 0, r2 = 0, r3 = 0;
    // The roots 1, 2 and 3 come back as 3, 1, 2; the test pins this order, not a sorted one.
    EXPECT_EQ(xMathSolveCubic(1, -6, 11, -6, &r1, &r2, &r3), 3);
    EXPECT_NEAR(r1, 3.0f, 1e-4f);
    EXPECT_NEAR(r2, 1.0f, 1e-4f);
    EXPECT_NEAR(r3, 2.0f, 1e-4f);

    EXPECT_EQ(xMathSolveCubic(1, 0, 0, -8, &r1, &r2, &r3), 1);
    EXPECT_NEAR(r1, 2.0f, 1e-5f);

    // (x - 1)^3 is reported as two roots, both 1, rather than three.
    EXPECT_EQ(xMathSolveCubic(1, -3, 3, -1, &r1, &r2, &r3), 2);
    EXPECT_NEAR(r1, 1.0f, 1e-5f);
    EXPECT_NEAR(r2, 1.0f, 1e-5f);

    // A zero leading coefficient hands off to the quadratic case, so x^2 - 3x + 2 gives 1 then 2.
    EXPECT_EQ(xMathSolveCubic(0, 1, -3, 2, &r1, &r2, &r3), 2);
    EXPECT_FLOAT_EQ(r1, 1.0f);
    EXPECT_FLOAT_EQ(r2, 2.0f);
}

TEST(xMathSolveCubic, LeadingCoefficientAndNegativeCubeRoots) {
    float r1 = 0, r2 = 0, r3 = 0;
    // Same roots as (1, -6, 11, -6) once divided by the leading coefficient.
    EXPECT_EQ(xMathSolveCubic(-2, 12, -22, 12, &r1, &r2, &r3), 3);
    EXPECT_NEAR(r1, 3.0f, 1e-4f);
    EXPECT_NEAR(r2, 1.0f, 1e-4f);
    EXPECT_NEAR(r3, 2.0f, 1e-4f);

    // x^3 + 8 needs the real cube root of a negative value to give -2.
    EXPECT_EQ(xMathSolveCubic(1, 0, 0, 8, &r1, &r2, &r3), 1);
    EXPECT_NEAR(r1, -2.0f, 1e-5f);

    // x^3 + x - 10 = 0 has the single real root 2 and needs both cube-root signs.
    EXPECT_EQ(xMathSolveCubic(1, 0, 1, -10, &r1, &r2, &r3), 1);
    EXPECT_NEAR(r1, 2.0f, 1e-4f);

    // Double root at 1 and a single one at -2: (x - 1)^2 (x + 2).
    EXPECT_EQ(xMathSolveCubic(1, 0, -3, 2, &r1, &r2, &r3), 2);
    EXPECT_NEAR(r1, -2.0f, 1e-4f);
    EXPECT_NEAR(r2, 1.0f, 1e-4f);
}

TEST(xAccelStop, BrakesAndStopsOnTheStoppingPoint) {
    struct Case {
        // Each row holds the starting speed, acceleration, time step, expected displacement and
        // final speed, with x starting at 100. Whatever the sign of accel, it brakes: from 10 at 2
        // the stop takes 5 s and covers 10^2 / (2*2) = 25, so a 10 s step ends at rest, while a 1
        // s step leaves 8 and covers the mean speed, 9. A speed of 0.000005 is left as is, and x
        // does not move.
        float v, accel, dt, dx, vOut;
    } cases[] = {
        {10, 2, 10, 25, 0},  {10, -2, 10, 25, 0},   {10, 2, 1, 9, 8},
        {-10, 2, 1, -9, -8}, {-10, -2, 10, -25, 0}, {0.000005f, 2, 1, 0, 0.000005f},
    };
    for (const Case& c : cases) {
        float x = 100, v = c.v;
        xAccelStop(x, v, c.accel, c.dt);
        EXPECT_FLOAT_EQ(x - 100, c.dx) << "v " << c.v << " accel " << c.accel;
        EXPECT_FLOAT_EQ(v, c.vOut) << "v " << c.v << " accel " << c.accel;
    }
}

TEST(xAccelMove, TowardMaximumSpeed) {
    // Reaches the target speed within the step.
    float x = 0, v = 0;
    // From rest at 5, the target speed 3 is reached after 0.6 s. x gains 0.9 = 3^2 / (2*5), the
    // distance spent speeding up, with nothing added for the remaining 0.4 s.
    xAccelMove(x, v, 5, 1, 3);
    EXPECT_FLOAT_EQ(v, 3.0f);
    EXPECT_FLOAT_EQ(x, 0.9f);

    // Still accelerating.
    x = 0, v = 0;
    xAccelMove(x, v, 1, 1, 3);
    EXPECT_FLOAT_EQ(v, 1.0f);
    EXPECT_FLOAT_EQ(x, 0.5f);

    // Faster than allowed: brakes whatever the sign of accel.
    x = 0, v = 5;
    // Above maxSpeed it slows by accel*dt to 4 and covers the mean speed, 4.5.
    xAccelMove(x, v, 1, 1, 3);
    EXPECT_FLOAT_EQ(v, 4.0f);
    EXPECT_FLOAT_EQ(x, 4.5f);

    // Negative acceleration heads for -maxSpeed.
    x = 0, v = 0;
    xAccelMove(x, v, -5, 1, 3);
    EXPECT_FLOAT_EQ(v, -3.0f);
    EXPECT_FLOAT_EQ(x, -0.9f);
}

TEST(xAccelMove, OnTargetAtRestStaysPut) {
    float x = 7, v = 0;
    // The six-argument form takes a target position before maxSpeed.
    xAccelMove(x, v, 2, 0.1f, 7, 5);
    EXPECT_EQ(x, 7.0f);
    EXPECT_EQ(v, 0.0f);
}

TEST(xAccelMove, ComesToRestOnTheTargetWithinTheSpeedLimit) {
    for (float target : {10.0f, -10.0f, 0.3f}) {
        float x = 0, v = 0;
        int steps = 0;
        // Steps at 30 per second until x lands exactly on the target with v exactly 0; the
        // 1000-step cap stops a loop that would never finish.
        while (steps < 1000 && !(x == target && v == 0.0f)) {
            float before = x;
            xAccelMove(x, v, 2, 1.0f / 30, target, 5);
            EXPECT_LE(std::fabs(v), 5.0f + 1e-5f);
            // Never passes the target.
            EXPECT_LE(std::fabs(x - before), std::fabs(target - before) + 1e-5f);
            steps++;
        }
        EXPECT_EQ(x, target);
        EXPECT_EQ(v, 0.0f);
        EXPECT_LT(steps, 1000);
    }
}

TEST(xatof, ReadsAFloat) {
    EXPECT_EQ(xatof("1.5"), 1.5f);
    // Parsing stops at the first character that cannot continue a number, and text with no number
    // gives 0.
    EXPECT_EQ(xatof("-0.25x"), -0.25f);
    EXPECT_EQ(xatof("junk"), 0.0f);
}
