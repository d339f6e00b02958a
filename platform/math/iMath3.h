// The platform's part of the math library: start-up, the float trig wrappers and the
// processor's reciprocal estimates.
#pragma once

#include <cmath>

// Nothing to set up on this platform; the math start-up calls it first.
void iMath3Init();

// Single-precision sine and cosine through the double-precision runtime, so every caller
// sees the same rounding.
inline float isin(float x) {
    return static_cast<float>(std::sin(static_cast<double>(x)));
}
inline float icos(float x) {
    return static_cast<float>(std::cos(static_cast<double>(x)));
}

// The console CPU's reciprocal-square-root estimate (its frsqrte instruction). Code that
// needs a precise value refines it (xsqrt does one Newton step); code that only needs a
// roughly unit vector uses it bare, which is why lengths built that way are only as good as
// the estimate. This PC has no such instruction, so the estimate is the exact value, which
// is closer than the console ever got. The special inputs behave as the instruction does:
// 0 gives +infinity, -0 gives -infinity, a negative number gives NaN, +infinity gives 0.
inline float iRSqrtEstimate(float x) {
    return 1.0f / std::sqrt(x);
}

// The console CPU's reciprocal estimate (its fres instruction); exact here, as above.
inline float iRecipEstimate(float x) {
    return 1.0f / x;
}
