// The drive and car cameras following a frame of their own, with the pad and the sweep
// under the test's control.
#include "game/camera/zCamCar.h"
#include "game/camera/zCamDrive.h"

#include "core/entity/xEnt.h"
#include "core/math/xQuat.h"
#include "core/scene/xScene.h"
#include "game/player/zEntPlayerCar.h"
#include "game/zGlobals.h"
#include "platform/pad/iPad.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float DT = 1.0f / 60.0f;

float angleBetween(const float a[4], const float b[4]) {
    const float d = std::fabs(a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]);
    return 2.0f * std::acos(std::fmin(d, 1.0f));
}

float dist(const xVec3& a, const xVec3& b) {
    const xVec3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

class zCamDriveTest : public ::testing::Test {
  protected:
    xEntFrame frame = {};
    xScene scene = {};
    _tagxPad pad = {};
    _tagxPad* oldPad = nullptr;
    int16_t oldDead = 0;

    void SetUp() override {
        frame.transform = g_I3;
        oldPad = globals.pad[0];
        globals.pad[0] = &pad;
        oldDead = globals.player.g.AnalogMin;
        globals.player.g.AnalogMin = 20;
        zCamDriveSetSweep([](const xVec3&, const xVec3&, float, float&) { return false; });
    }
    void TearDown() override {
        globals.pad[0] = oldPad;
        globals.player.g.AnalogMin = oldDead;
        zCamDriveSetSweep(nullptr);
        *zEntPlayerCarGetCar() = zCar{};
    }
    void started(zCamDrive& cam) {
        cam.create();
        cam.set_frame(&frame);
        cam.start();
    }
    // The frame moves `step` along its at row each update.
    void drive(zCamDrive& cam, int frames, float step = 0.0f) {
        for (int i = 0; i < frames; i++) {
            frame.transform.pos = frame.transform.pos + frame.transform.at * step;
            cam.update(scene, DT);
        }
    }
};

TEST_F(zCamDriveTest, ANewCameraStartsInTheHardTurnAndItsLookAtSwingsRight) {
    zCamDrive cam{};
    started(cam);
    EXPECT_TRUE(cam.hard_turn);
    float last = 0.0f;
    for (int i = 0; i < 6; i++) { // the first tenth of a second, no steering
        drive(cam, 1);
        EXPECT_TRUE(cam.hard_turn);
        EXPECT_GT(cam.side_offset, last);
        last = cam.side_offset;
    }
    EXPECT_GT(cam.lookat.x, 0.0f); // toward +side_offset_max along the frame's right
    drive(cam, 1);
    EXPECT_FALSE(cam.hard_turn); // out after 0.1 s
}

TEST_F(zCamDriveTest, TheFollowFadesInQuadraticallyOverTwoSeconds) {
    zCamDrive a{};
    started(a);
    a.hard_turn = false;
    a.responsiveness = a.follow_stiffness = 1.0f; // the follow at full stiffness
    // The frame turns a quarter right: the follow has somewhere to go.
    xMat3x3Euler(&frame.transform, 1.5707963f, 0.0f, 0.0f);
    zCamDrive half = a, quarter = a, full = a;
    half.follow_ramp_timer = 1.0f - DT;    // ends the update at 1 s: strength 1/4
    quarter.follow_ramp_timer = 0.5f - DT; // at 0.5 s: 1/16
    full.follow_ramp_timer = 2.0f;
    float before[4];
    std::copy(a.orient, a.orient + 4, before);
    a.update(scene, DT);
    half.update(scene, DT);
    quarter.update(scene, DT);
    full.update(scene, DT);
    const float turnFull = angleBetween(before, full.orient);
    ASSERT_GT(turnFull, 1e-4f);
    EXPECT_NEAR(angleBetween(before, half.orient) / turnFull, 0.25f, 0.01f);
    EXPECT_NEAR(angleBetween(before, quarter.orient) / turnFull, 1.0f / 16.0f, 0.01f);
    // Right after start ((1/60 / 2)^2 of it) the start orientation holds.
    EXPECT_LT(angleBetween(before, a.orient), 1e-3f * turnFull);
}

TEST_F(zCamDriveTest, ASlowCarNeverEntersTheHardTurnAndItsMinimumFollowRisesToOne) {
    pad.analogRaw[0] = -127; // hard right
    zCamDrive slow{};
    started(slow);
    drive(slow, 60, 0.2f); // 0.04 squared a frame: below 0.05
    EXPECT_FALSE(slow.hard_turn);
    EXPECT_GT(slow.responsiveness, 0.95f);

    zCamDrive fast{};
    started(fast);
    drive(fast, 60, 0.3f); // 0.09 squared a frame
    EXPECT_TRUE(fast.hard_turn);
    EXPECT_GT(fast.side_offset, 0.0f);

    // Inside the dead zone the stick counts as no steering.
    pad.analogRaw[0] = -19;
    zCamDrive still{};
    started(still);
    drive(still, 60, 0.3f);
    EXPECT_FALSE(still.hard_turn);
    EXPECT_NEAR(still.responsiveness, 0.2f, 0.01f);
}

TEST_F(zCamDriveTest, AWallPullsTheShownCameraInWithoutMovingTheOrbit) {
    zCamDrive open{};
    started(open);
    drive(open, 30);
    open.stop();
    open.start(); // a second activation starts from the distance in use: 7
    ASSERT_FLOAT_EQ(open.collide_distance, 7.0f);
    zCamDrive walled = open;

    open.update(scene, 0.1f);
    zCamDriveSetSweep([](const xVec3&, const xVec3&, float, float& d) {
        d = 2.0f;
        return true;
    });
    walled.update(scene, 0.1f);
    // Critically damped from 7 toward 2 with constant 25 over 0.1 s.
    const float expected = 2.0f + (5.0f + 25.0f * 5.0f * 0.1f) * std::exp(-2.5f);
    EXPECT_NEAR(walled.collide_distance, expected, 1e-4f);
    EXPECT_NEAR(dist(walled.mat.pos, walled.lookat), expected, 1e-4f);
    EXPECT_GT(dist(open.mat.pos, open.lookat), 6.9f);
    for (int i = 0; i < 3; i++)
        EXPECT_FLOAT_EQ(walled.coord[i], open.coord[i]);
    for (int i = 0; i < 4; i++)
        EXPECT_FLOAT_EQ(walled.orient[i], open.orient[i]);
}

TEST_F(zCamDriveTest, TheCarCameraWidensItsViewDuringABoost) {
    zCamCar cam{};
    started(cam);
    EXPECT_FLOAT_EQ(cam.base_height, 4.5f);
    EXPECT_FLOAT_EQ(cam.lookat_height, 3.5f);
    zCar& car = *zEntPlayerCarGetCar();
    struct row {
        float boostLeft;
        float fovDeg;
    } rows[] = {{0.0f, 80.0f}, {2.5f, 105.0f}, {2.01f, 105.0f}, {1.99f, 100.0f}, {0.1f, 100.0f}};
    for (const row& r : rows) {
        car.boostTime = r.boostLeft;
        cam.update(scene, DT);
        EXPECT_NEAR(cam.fov_goal, r.fovDeg * 3.14159265f / 180.0f, 1e-4f) << r.boostLeft;
    }
    EXPECT_FLOAT_EQ(cam.side_offset_max, 2.0f);
    car.reversing = 1;
    cam.update(scene, DT);
    EXPECT_FLOAT_EQ(cam.side_offset_max, -2.0f);
    // The view eases toward the goal.
    car.boostTime = 0.0f;
    const float fov0 = cam.fov;
    cam.update(scene, DT);
    EXPECT_LT(std::fabs(cam.fov - 80.0f * 3.14159265f / 180.0f),
              std::fabs(fov0 - 80.0f * 3.14159265f / 180.0f));
}

} // namespace
