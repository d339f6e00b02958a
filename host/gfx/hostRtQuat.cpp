#include "host/gfx/hostRtQuat.h"

#include <cmath>

namespace {
// Below this angle sin(omega) is too small to divide by: the two orientations are blended
// linearly instead.
constexpr float kNearlyZeroAngle = 0.001f;
} // namespace

void RtQuatSetupSlerpCache(const RtQuat* from, const RtQuat* to, RtQuatSlerpCache* cache) {
    RtQuat a = *from;
    RtQuat b = *to;
    float cosom = a.imag.x * b.imag.x + a.imag.y * b.imag.y + a.imag.z * b.imag.z + a.real * b.real;
    // q and -q are the same orientation: take the one on the near side.
    if (cosom < 0.0f) {
        cosom = -cosom;
        b.imag.x = -b.imag.x;
        b.imag.y = -b.imag.y;
        b.imag.z = -b.imag.z;
        b.real = -b.real;
    }
    if (cosom > 1.0f)
        cosom = 1.0f;
    const float omega = std::acos(cosom);
    cache->omega = omega;
    cache->nearlyZeroOm = omega < kNearlyZeroAngle;
    if (!cache->nearlyZeroOm) {
        const float k = 1.0f / std::sin(omega);
        a.imag.x *= k;
        a.imag.y *= k;
        a.imag.z *= k;
        a.real *= k;
        b.imag.x *= k;
        b.imag.y *= k;
        b.imag.z *= k;
        b.real *= k;
    }
    cache->raFrom = a;
    cache->raTo = b;
}
