/*
 * Tests a camera that follows a target matrix. Each case first calls create, points the camera at
 * the fixture's matrix and runs one update so the anchor is set, then calls start before moving
 * the target and stepping. One case shows the camera holding still while the look-at point stays
 * near the anchor. The other checks one spring step along the line from the look-at point, and
 * checks that the view keeps facing the anchor and stays upright.
 */
#include "game/camera/zSlideCam.h"

#include "core/scene/xScene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

xVec3 unit(const xVec3& v) {
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return v * (1.0f / l);
}

class zSlideCamTest : public ::testing::Test {
  protected:
    xMat4x3 target = g_I3;
    xScene scene = {};
    zSlideCam cam{};

    void SetUp() override {
        cam.create();
        cam.target = &target;
        cam.update(scene, 1.0f / 60.0f); // the look-at point: 2 above the target
        cam.start();
    }
};

TEST_F(zSlideCamTest, ItDoesNotMoveWhileTheLookAtPointStaysByTheAnchor) {
    EXPECT_EQ(cam.anchor.y, 2.0f);
    cam.position = {0, 2, -5}; // not at its rest distance of 2.5
    target.pos = {0.0005f, 0, 0};
    for (int i = 0; i < 10; i++)
        cam.update(scene, 1.0f / 60.0f);
    EXPECT_EQ(cam.position.x, 0.0f);
    EXPECT_EQ(cam.position.z, -5.0f);
    EXPECT_EQ(cam.coord[2], -5.0f);
}

TEST_F(zSlideCamTest, ItSpringsTowardItsRestDistanceAndKeepsLookingAtTheAnchor) {
    cam.position = {0, 2, -5};
    target.pos = {3, 0, 0};
    cam.update(scene, 0.1f);
    // Along the line from the look-at point (3, 2, 0): v = (-3, 0, -5), |v| = 5.831, the
    // anchor's pull w = (-3, 0, 0) x 0.1.
    const float l = std::sqrt(34.0f);
    // Worked: l ≈ 5.831, so 3.5 × (2.5 − l) ≈ −11.66. The pull's share along v, 0.9 / l, adds ≈
    // 0.49 after × 3.2. A move of ≈ −1.12 along the unit v brings the camera back toward the
    // look-at point.
    const float move = 0.1f * (3.5f * (2.5f - l) + 3.2f * (0.9f / l));
    EXPECT_NEAR(cam.position.x, 0.0f + move * (-3.0f / l), 1e-3f);
    EXPECT_NEAR(cam.position.z, -5.0f + move * (-5.0f / l), 1e-3f);
    const xVec3 at = unit(cam.anchor - cam.position);
    EXPECT_NEAR(cam.mat.at.x, at.x, 1e-4f);
    EXPECT_NEAR(cam.mat.at.z, at.z, 1e-4f);
    EXPECT_NEAR(cam.mat.right.y, 0.0f, 1e-5f); // upright
    for (int i = 0; i < 50; i++)
        cam.update(scene, 0.1f);
    const xVec3 at2 = unit(cam.anchor - cam.position);
    EXPECT_NEAR(cam.mat.at.x, at2.x, 1e-4f);
    EXPECT_NEAR(cam.mat.at.z, at2.z, 1e-4f);
}

} // namespace
