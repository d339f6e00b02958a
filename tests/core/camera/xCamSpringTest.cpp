#include "core/camera/xCamera.h"

#include <gtest/gtest.h>

#include <cmath>

// The exact critically damped step: from distance 2 at rest, k = 2, dt = 0.5 the distance
// becomes (2 + 4 x 0.5) / e and the velocity 4 / e - 2 x that.
TEST(xCamSpring, ScalarStepIsTheExactSolution) {
    float out = 0.0f;
    float vel = 0.0f;
    xCam::spring_interp(out, vel, 3.0f, 1.0f, 0.5f, 2.0f);
    const float x = 4.0f / std::exp(1.0f);
    EXPECT_NEAR(out, 1.0f + x, 1e-5f);
    EXPECT_NEAR(vel, 4.0f / std::exp(1.0f) - 2.0f * x, 1e-5f);
    // The scalar velocity is kept as it comes, positive too.
    vel = 100.0f;
    xCam::spring_interp(out, vel, 1.5f, 1.0f, 0.01f, 1.0f);
    EXPECT_GT(vel, 0.0f);
}

TEST(xCamSpring, VectorStepMovesAlongTheLineToTheGoal) {
    const xVec3 goal{1.0f, 2.0f, 3.0f};
    const xVec3 cur{1.0f, 2.0f, 4.0f};
    xVec3 out{};
    float vel = 0.0f;
    xCam::spring_interp(out, vel, cur, goal, 0.1f, 10.0f);
    const float x = 2.0f / std::exp(1.0f);
    EXPECT_NEAR(out.x, 1.0f, 1e-6f);
    EXPECT_NEAR(out.y, 2.0f, 1e-6f);
    EXPECT_NEAR(out.z, 3.0f + x, 1e-4f);
    EXPECT_NEAR(vel, 10.0f / std::exp(1.0f) - 10.0f * x, 1e-4f);

    // Closer than 0.0001: on the goal, at rest.
    vel = -3.0f;
    xCam::spring_interp(out, vel, xVec3{1.0f, 2.0f, 3.00005f}, goal, 0.1f, 10.0f);
    EXPECT_EQ(out.z, 3.0f);
    EXPECT_EQ(vel, 0.0f);

    // A velocity away from the goal is not kept.
    vel = 100.0f;
    xCam::spring_interp(out, vel, cur, goal, 0.01f, 1.0f);
    EXPECT_EQ(vel, 0.0f);

    // A spring fast enough to pass the goal stops on it.
    vel = -1000.0f;
    xCam::spring_interp(out, vel, cur, goal, 0.1f, 1.0f);
    EXPECT_EQ(out.z, 3.0f);

    // out may be the current value.
    xVec3 same = cur;
    vel = 0.0f;
    xCam::spring_interp(same, vel, same, goal, 0.1f, 10.0f);
    EXPECT_NEAR(same.z, 3.0f + x, 1e-4f);
}

// The orientation spring works on the angle between the two: from a quarter turn apart
// (x0 = pi / 4 in the quaternions' dot), one step leaves (x0 + k x0 dt) e^(-k dt) of it.
TEST(xCamSpring, QuaternionStepTurnsTowardsTheGoal) {
    const xQuat goal = g_IQ;
    const float h = 0.78539816f; // a quarter turn about Y: half angle pi / 4
    const xQuat cur{{0.0f, std::sin(h), 0.0f}, std::cos(h)};
    xQuat out{};
    float vel = 0.0f;
    xCam::spring_interp(out, vel, cur, goal, 0.1f, 5.0f);
    const float x0 = h;
    const float x = (x0 + 5.0f * x0 * 0.1f) * std::exp(-0.5f);
    const float left = std::acos(std::fabs(out.s));
    EXPECT_NEAR(left, x, 1e-4f);
    EXPECT_NEAR(out.v.x, 0.0f, 1e-6f);
    EXPECT_GT(out.v.y, 0.0f);

    // Nearly there: on the goal, at rest.
    vel = -1.0f;
    const xQuat near{{0.0f, 0.00001f, 0.0f}, 1.0f};
    xCam::spring_interp(out, vel, near, goal, 0.1f, 5.0f);
    EXPECT_EQ(out.s, 1.0f);
    EXPECT_EQ(out.v.y, 0.0f);
    EXPECT_EQ(vel, 0.0f);

    // The other sign of the same orientation is the same distance.
    const xQuat flipped{{0.0f, -std::sin(h), 0.0f}, -std::cos(h)};
    vel = 0.0f;
    xCam::spring_interp(out, vel, flipped, goal, 0.1f, 5.0f);
    EXPECT_NEAR(std::acos(std::fabs(out.s)), x, 1e-4f);
}
