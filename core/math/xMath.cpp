/*
 * Implements the out-of-line scalar routines. Angles are wrapped by fmod in double against the
 * float pi constants. The cubic solver reduces to a depressed cubic and picks Cardano's formula,
 * the trigonometric form or the double-root form by the sign of the discriminant. The movers
 * advance position and speed over one step of constant acceleration and cut the step short where
 * it would pass a stop, the speed limit or the target.
 */
#include "core/math/xMath.h"

#include <cstdlib>

// The math library holds no resources; start-up and shut-down exist for the start-up order.
void xMathInit() {}
void xMathExit() {}

float xAngleClamp(float a) {
    float r = static_cast<float>(std::fmod(static_cast<double>(a), static_cast<double>(x2PI)));
    if (r < 0.0f) {
        r += x2PI;
    }
    return r;
}

float xDangleClamp(float a) {
    float r = static_cast<float>(std::fmod(static_cast<double>(a), static_cast<double>(x2PI)));
    if (r >= xPI) {
        r -= x2PI;
    } else if (r < -xPI) {
        r += x2PI;
    }
    return r;
}

namespace {

// Cube root through pow with the float 1/3 widened to double, so roots carry that
// exponent's rounding.
float cubeRoot(float u) {
    const double e = static_cast<double>(0.33333334f);
    if (u >= 0.0f) {
        return static_cast<float>(std::pow(static_cast<double>(u), e));
    }
    // pow with a negative base and a fractional exponent gives NaN, so a negative input takes the
    // root of its magnitude and negates it.
    return static_cast<float>(-std::pow(-static_cast<double>(u), e));
}

} // namespace

int xMathSolveCubic(float a, float b, float c, float d, float* r1, float* r2, float* r3) {
    if (a == 0.0f) {
        return xMathSolveQuadratic(b, c, d, r1, r2);
    }
    if (a != 1.0f) {
        float inv = 1.0f / a;
        b *= inv;
        c *= inv;
        d *= inv;
    }
    const float third = 0.33333334f;
    const float ninth27 = 0.037037037f;
    // Substituting x = t - b/3 gives t^3 + p*t + q = 0 with p = c - b^2/3 and q = 2b^3/27 - bc/3 +
    // d; disc is q^2/4 + p^3/27.
    float p = third * (3.0f * c - b * b);
    float q = ninth27 * ((2.0f * b * b * b - 9.0f * b * c) + 27.0f * d);
    float disc = 0.25f * q * q + ninth27 * p * p * p;
    if (std::fabs(disc) < 0.000001f) {
        disc = 0.0f;
    }
    float shift = third * b;

    if (disc > 0.0f) {
        float m = -q * 0.5f;
        float w = xsqrt(disc);
        *r1 = cubeRoot(m + w) + cubeRoot(m - w) - shift;
        return 1;
    }
    if (disc < 0.0f) {
        float r = xsqrt(-p * third);
        float theta = xatan2(xsqrt(-disc), -q * 0.5f);
        float phi = theta * third;
        float cp = icos(phi);
        float sp = isin(phi);
        const float sqrt3 = 1.7320508f;
        *r1 = 2.0f * r * cp - shift;
        *r2 = -r * (cp + sqrt3 * sp) - shift;
        *r3 = -r * (cp - sqrt3 * sp) - shift;
        return 3;
    }
    // A zero discriminant. For x^3 - 3x + 2, p = -3, q = 2 and disc = 0, so t = -1, giving the
    // single root -2 and the double root 1.
    float t = cubeRoot(-q * 0.5f);
    *r1 = 2.0f * t - shift;
    *r2 = -t - shift;
    return 2;
}

void xAccelStop(float& x, float& v, float accel, float dt) {
    if (v >= -0.00001f && v <= 0.00001f) {
        return;
    }
    float u = v;
    float a = u < 0.0f ? std::fabs(accel) : -std::fabs(accel);
    float w = u + a * dt;
    v = w;
    if ((u < 0.0f) == (w < 0.0f)) {
        x += u * dt + a * (0.5f * dt) * dt;
        return;
    }
    // The stop falls inside the step: end on the stopping point instead of reversing.
    v = 0.0f;
    if (a < -0.00001f || a > 0.00001f) {
        // This is the stopping distance u^2 / (2|a|) in the direction of u. With u = 2, a = -4 and
        // a step long enough to cross zero, x moves by 0.5.
        x -= 0.5f * u * u / a;
    }
}

void xAccelMove(float& x, float& v, float accel, float dt, float maxSpeed) {
    if (std::fabs(v) > std::fabs(maxSpeed)) {
        accel = v < 0.0f ? std::fabs(accel) : -std::fabs(accel);
    }
    float vt = accel < 0.0f ? -std::fabs(maxSpeed) : std::fabs(maxSpeed);
    float dv = accel * dt;
    float gap = vt - v;
    // The speed reaches vt within the step and is set to it. With v = 0, accel 10, dt 0.1 and
    // maxSpeed 0.5, dv = 1 exceeds the gap 0.5, so v becomes 0.5 and x moves by 0.0125.
    if (std::fabs(gap) < std::fabs(dv)) {
        x += v * dt + 0.5f * gap * gap / accel;
        v = vt;
    } else {
        x += v * dt + dt * (0.5f * accel * dt);
        v += dv;
    }
}

void xAccelMove(float& x, float& v, float accel, float dt, float target, float maxSpeed) {
    float d = target - x;
    bool approaching = !(std::fabs(v) < 0.001f) && (v < 0.0f) == (d < 0.0f);
    float arrive = approaching ? d / v : 1e38f;
    float stop = std::fabs(v / accel);
    // With a positive accel, the two flips make it point toward the target. It points away instead
    // when the target would be reached at the current speed sooner than a full stop takes.
    if (arrive < stop) {
        accel = -accel;
    }
    if (d < 0.0f) {
        accel = -accel;
    }

    float dv = accel * dt;
    float w = v + dv;
    float u = v;
    float extra;
    if (std::fabs(w) <= maxSpeed) {
        v = w;
        extra = 0.5f * dv * dt;
    } else if (std::fabs(u) <= maxSpeed) {
        v = w < -maxSpeed ? -maxSpeed : (w > maxSpeed ? maxSpeed : w);
        extra = v != u ? 0.5f * (v - u) * (v - u) / accel : 0.0f;
    } else if ((dv < 0.0f) != (w < 0.0f)) {
        v = w;
        extra = 0.5f * dv * dt;
    } else {
        v = u;
        extra = 0.0f;
    }

    float s = u * dt + extra;
    // When not braking, a step that would pass the target ends on it at rest. When braking, a step
    // that would move away from the target does the same.
    if (arrive > stop) {
        if ((s < 0.0f) == (d < 0.0f) && std::fabs(s) > std::fabs(d)) {
            s = d;
            v = 0.0f;
        }
    } else if ((s < 0.0f) != (d < 0.0f)) {
        s = d;
        v = 0.0f;
    }
    x += s;
}

float xatof(const char* text) {
    return static_cast<float>(std::atof(text));
}
