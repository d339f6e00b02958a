// Scalar math: the engine square root, angle wrapping, equation solvers and the
// acceleration-limited movers.
#pragma once

#include "platform/math/iMath3.h"

#include <cmath>

// Single-precision pi and two pi; fmod widens these unchanged, so angle wrapping matches the
// float constants exactly rather than the true values.
inline constexpr float xPI = 3.1415927f;
inline constexpr float x2PI = 6.2831855f;

void xMathInit();
void xMathExit();

// The engine square root: the processor's estimate refined by one Newton step. Results clamp
// at 100000 (inputs from 1e10 up), which is visible in every length the game computes.
// Zero, negative inputs and +infinity come back unchanged.
inline float xsqrt(float x) {
    if (x <= 0.0f || x == INFINITY) {
        return x;
    }
    float r = iRSqrtEstimate(x);
    // r * (r * x) rather than (r * r) * x: the square of the estimate overflows for inputs
    // below about 3e-39, which would turn the root of a tiny number into the clamp value.
    r = 0.5f * r * (3.0f - r * (r * x));
    return r > 0.00001f ? 1.0f / r : 100000.0f;
}

// Arcsine with the argument clamped into -1..1, so rounding just past 1 cannot give NaN.
inline float xasin(float x) {
    if (x < -1.0f) {
        x = -1.0f;
    } else if (x > 1.0f) {
        x = 1.0f;
    }
    return static_cast<float>(std::asin(static_cast<double>(x)));
}

// One step into 0..2pi: for angles at most one turn outside the range.
inline float xAngleClampFast(float a) {
    if (a < 0.0f) {
        return a + x2PI;
    }
    if (a >= x2PI) {
        return a - x2PI;
    }
    return a;
}

// Arctangent of y/x by quadrant, in 0..2pi (never negative).
inline float xatan2(float y, float x) {
    return xAngleClampFast(
        static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x))));
}

// Any angle wrapped into 0..2pi.
float xAngleClamp(float a);
// An angle difference wrapped into -pi..pi (pi itself becomes -pi).
float xDangleClamp(float a);

// Real roots of a*x^2 + b*x + c = 0, lower root first; returns how many were written. A
// double root writes only r1. Inline, so the platform's bounding primitives can use it
// without linking against the core.
inline int xMathSolveQuadratic(float a, float b, float c, float* r1, float* r2) {
    if (a == 0.0f) {
        if (b == 0.0f) {
            return 0;
        }
        *r1 = -c / b;
        return 1;
    }
    // The console subtracts 4ac from b*b in one fused multiply-subtract; keeping the product
    // unrounded decides whether a nearly double root counts as one root or two.
    float d = std::fmaf(-(4.0f * a), c, b * b);
    if (d < 0.0f) {
        return 0;
    }
    float k = 1.0f / (2.0f * a);
    float mid = -b * k;
    *r1 = mid;
    if (d == 0.0f) {
        return 1;
    }
    float h = k * xsqrt(d);
    // k carries the sign of a, so order the pair explicitly to keep r1 the lower root.
    if (a > 0.0f) {
        *r1 = mid - h;
        *r2 = mid + h;
    } else {
        *r1 = mid + h;
        *r2 = mid - h;
    }
    return 2;
}

// Real roots of a*x^3 + b*x^2 + c*x + d = 0; returns how many were written. With three roots
// r1 is the largest, r2 the smallest and r3 the middle one; a double root gives 2.
int xMathSolveCubic(float a, float b, float c, float d, float* r1, float* r2, float* r3);

// Brakes x, moving at speed v, toward a stop at rate |accel| over the step dt; a step that
// would pass the stopping point ends exactly on it.
void xAccelStop(float& x, float& v, float accel, float dt);
// Accelerates x toward the speed |maxSpeed| in the direction of accel, braking first when
// already faster than that.
void xAccelMove(float& x, float& v, float accel, float dt, float maxSpeed);
// Moves x toward target, accelerating and braking at |accel| with the speed limited to
// maxSpeed, so that it comes to rest on the target.
void xAccelMove(float& x, float& v, float accel, float dt, float target, float maxSpeed);

float xatof(const char* text);
