/*
 * Checks RtQuatSetupSlerpCache: the angle omega between two orientations, the end points scaled by
 * 1 / sin omega, the far end negated onto the near side, and the flag for orientations too close
 * to divide by. Each test builds its rotations about y with aboutY.
 */
#include "host/gfx/hostRtQuat.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
constexpr float kPi = 3.14159265f;

RtQuat aboutY(float degrees) {
    // degrees * π / 360 is half the angle in radians, so aboutY(90) gives (0, sin 45°, 0) and cos
    // 45°.
    const float h = degrees * kPi / 360.0f;
    return RtQuat{{0, std::sin(h), 0}, std::cos(h)};
}
} // namespace

TEST(hostRtQuat, TheCacheHoldsTheAngleAndEndPointsOverItsSine) {
    const RtQuat from = aboutY(0), to = aboutY(90);
    RtQuatSlerpCache c;
    RtQuatSetupSlerpCache(&from, &to, &c);
    // A 90-degree turn is 45 degrees apart on the sphere of quaternions.
    EXPECT_NEAR(c.omega, kPi / 4, 1e-6f);
    EXPECT_FALSE(c.nearlyZeroOm);
    // k = 1 / sin(π/4) ≈ 1.414. raFrom.real is 1 · k because from is the identity.
    const float k = 1.0f / std::sin(kPi / 4);
    EXPECT_NEAR(c.raFrom.real, k, 1e-5f);
    EXPECT_NEAR(c.raTo.imag.y, std::sin(kPi / 4) * k, 1e-5f);
    // The slerp the cache is for: halfway lands on 45 degrees.
    const float s = std::sin(kPi / 8);
    EXPECT_NEAR(c.raFrom.real * s + c.raTo.real * s, std::cos(kPi / 8), 1e-5f);
    EXPECT_NEAR(c.raFrom.imag.y * s + c.raTo.imag.y * s, std::sin(kPi / 8), 1e-5f);
}

TEST(hostRtQuat, TheFarEndTurnsToTheNearHemisphere) {
    const RtQuat from = aboutY(0);
    RtQuat to = aboutY(90);
    // Negating every part gives the same rotation from the far side of the sphere; the cache must
    // turn it back to positive.
    to = RtQuat{{-to.imag.x, -to.imag.y, -to.imag.z}, -to.real};
    RtQuatSlerpCache c;
    RtQuatSetupSlerpCache(&from, &to, &c);
    EXPECT_NEAR(c.omega, kPi / 4, 1e-6f);
    EXPECT_GT(c.raTo.real, 0.0f);
    EXPECT_GT(c.raTo.imag.y, 0.0f);
    // The inputs are left alone.
    EXPECT_LT(to.real, 0.0f);
}

TEST(hostRtQuat, EqualOrientationsAreMarkedForALinearBlend) {
    const RtQuat q = aboutY(30);
    RtQuatSlerpCache c;
    RtQuatSetupSlerpCache(&q, &q, &c);
    // With no angle, the end points are stored unscaled.
    EXPECT_TRUE(c.nearlyZeroOm);
    EXPECT_FLOAT_EQ(c.raFrom.imag.y, q.imag.y);
    EXPECT_FLOAT_EQ(c.raTo.real, q.real);
}
