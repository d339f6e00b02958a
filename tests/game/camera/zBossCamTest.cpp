// The boss camera with the first target at the origin, a camera at c and smoothing fast
// enough (rates of 1e6) that one update lands on the goal; no pad, no screen (75 degrees).
#include "game/camera/zBossCam_Binary.h"

#include "core/camera/xCamera.h"
#include "core/math/xMath.h"
#include "core/scene/xScene.h"
#include "game/zGlobals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class zBossCamTest : public ::testing::Test {
  protected:
    xScene scene = {};
    xVec3 A = {0, 0, 0};
    xVec3 B = {0, 0, 100};
    zBossCam_Binary cam{};
    _tagxPad* oldPad = nullptr;
    xCamScreen* oldScreen = nullptr;

    void SetUp() override {
        oldPad = globals.pad[0];
        globals.pad[0] = nullptr;
        oldScreen = gCameraScreen;
        gCameraScreen = nullptr;
        cam.create();
        cam.rest_distance = cam.low_distance = cam.high_distance = 6.0f;
        cam.rest_height = cam.low_height = cam.high_height = 2.0f;
        cam.rest_lookat_height = cam.low_lookat_height = cam.high_lookat_height = 1.0f;
        cam.pos_rate = cam.orient_rate = 1e6f;
        cam.stick_rate = 1.0f;
        cam.stick_yaw_scale = 1.0f;
        cam.max_yaw_speed = 100.0f;
        cam.view_margin = 0.0f;
        cam.target_a = &A;
        cam.target_b = &B;
        cam.target_b_radius = 0.1f;
        cam.orientation = {{0, 0, 0}, 1};
        cam.mat = g_I3;
    }
    void TearDown() override {
        globals.pad[0] = oldPad;
        gCameraScreen = oldScreen;
    }
    // The heading from the camera at c the update settled on: the goal lies `distance`
    // behind the first target along it.
    float headingFrom(xVec3 c, float dt = 0.1f) {
        cam.mat.pos = c;
        cam.update(scene, dt);
        return xAngleClampFast(std::atan2(A.x - cam.position.x, A.z - cam.position.z));
    }
};

TEST_F(zBossCamTest, AFarSmallSecondTargetLeavesTheHeadingStraightAtTheFirst) {
    const xVec3 c = {3, 2, -5};
    const float hA = xAngleClampFast(std::atan2(A.x - c.x, A.z - c.z));
    EXPECT_NEAR(headingFrom(c), hA, 1e-4f);
    EXPECT_NEAR(cam.position.y, 2.0f, 1e-4f);
    const float dx = cam.position.x - A.x, dz = cam.position.z - A.z;
    EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 6.0f, 1e-4f);
}

TEST_F(zBossCamTest, ACircleWiderThanTheViewOrAroundTheCameraGivesTheLookFromFirstToSecond) {
    B = {10, 0, 10}; // heading pi/4 from the first target
    cam.target_b_radius = 9.0f;
    cam.view_margin = -0.3f; // the view half angle is 0.354; the circle spans 0.63 each side
    EXPECT_NEAR(headingFrom({3, 2, -5}), 0.25f * xPI, 1e-4f);

    cam.view_margin = 0.0f;
    cam.target_b_radius = 30.0f; // the camera stands inside the circle
    EXPECT_NEAR(headingFrom({3, 2, -5}), 0.25f * xPI, 1e-4f);
}

TEST_F(zBossCamTest, ALargeTurnIsSpreadAtMaxYawSpeed) {
    B = {10, 0, 0};              // heading pi/2 from the first target
    cam.target_b_radius = 20.0f; // the camera stands inside its circle
    cam.max_yaw_speed = 1.0f;
    // From (0, 2, -5) the first target lies at heading 0; 0.1 s allows 0.1 of the turn.
    EXPECT_NEAR(headingFrom({0, 2, -5}), 0.1f, 1e-4f);
    EXPECT_NEAR(headingFrom(cam.position), 0.2f, 1e-4f);
}

TEST_F(zBossCamTest, MoveToRestStandsBehindTheFirstTargetAwayFromTheSecond) {
    B = {10, 0, 0};
    cam.move_to_rest();
    EXPECT_NEAR(cam.position.x, -6.0f, 1e-5f);
    EXPECT_NEAR(cam.position.y, 2.0f, 1e-5f);
    EXPECT_NEAR(cam.position.z, 0.0f, 1e-5f);
    EXPECT_NEAR(cam.mat.pos.x, -6.0f, 1e-5f);
    // Looking at the first target's look-at point (0, 1, 0).
    const float l = std::sqrt(36.0f + 1.0f);
    EXPECT_NEAR(cam.mat.at.x, 6.0f / l, 1e-4f);
    EXPECT_NEAR(cam.mat.at.y, -1.0f / l, 1e-4f);
}

} // namespace
