#include "core/cutscene/xCutscene.h"
#include "core/math/xMath.h"
#include "core/pad/xPad.h"
#include "game/camera/zCameraTweak.h"
#include "game/camera/zCamera.h"
#include "game/zCutsceneMgr.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float RAD = 3.14159265f / 180.0f;
constexpr float DT = 1.0f / 60.0f;
constexpr uint32_t CAM_BUTTON = 0x100;

// The game camera behind a target at the origin facing +z (camera on -z, orbit pi), with
// the pad record of the frame.
class zFollowCameraTest : public ::testing::Test {
  protected:
    xMat4x3 target{};
    xMat4x3 prev{};
    _tagxPad pad{};
    xCamera& cam = globals.camera;

    void SetUp() override {
        cam = xCamera{};
        xCameraInit(&cam, 640, 480);
        target = g_I3;
        target.pos = {0, 0, 0};
        prev = target;
        xCameraSetTargetMatrix(&cam, &target);
        xCameraSetTargetOMatrix(&cam, &prev);
        globals.pad[0] = &pad;
        globals.cmgr = nullptr;
        globals.player.ent = nullptr;
        zcam_near = 0;
        zCameraTweakGlobal_Init();
        zCameraReset(&cam);
    }
    void TearDown() override {
        zCameraSceneExit(); // a turn, move and look times as a scene's exit leaves them
        zCameraReset(&cam);
        zcam_near = 0;
        globals.pad[0] = nullptr;
        globals.cmgr = nullptr;
        cam = xCamera{};
    }
    // One frame: the pad's edges and timers as the pad service leaves them.
    void frame(float dt, uint32_t held, float heldTime = 0.0f) {
        pad.pressed = held & ~pad.held;
        pad.released = pad.held & ~held;
        pad.held = held;
        pad.heldTime[8] = heldTime;
        zCameraUpdate(&cam, dt);
        prev = target;
    }
    void stick(int8_t x, int8_t y) {
        pad.analogRaw[2] = x;
        pad.analogRaw[3] = y;
    }
};

TEST_F(zFollowCameraTest, WithoutTweaksTheBaseViewIsTheConfiguredViewExactly) {
    EXPECT_EQ(cam.dist_goal, zcam_far_d);
    EXPECT_EQ(cam.height_goal, zcam_far_h);
    EXPECT_EQ(cam.pitch_goal, zcam_far_pitch);
    EXPECT_EQ(cam.fov, 75.0f);
    zcam_near = 1;
    zCameraReset(&cam);
    EXPECT_EQ(cam.dist_goal, 3.0f);
    EXPECT_EQ(cam.height_goal, 1.8f);
    EXPECT_EQ(cam.pitch_goal, zcam_near_pitch);
    EXPECT_NEAR(zcam_near_pitch, 10.0f * RAD, 1e-6f);
    // A tweak swings the view about the pivot: distance and height change, pitch with it.
    zCameraTweakGlobal_Add(5, 1.0f, 0.001f, 0.0f, 2.0f);
    zCameraReset(&cam);
    zCameraUpdate(&cam, 0.01f);
    const float k = 3.0f * std::tan(10.0f * RAD);
    EXPECT_NEAR(cam.dist_goal, 6.0f, 1e-4f);
    EXPECT_NEAR(cam.height_goal, 1.8f + k, 1e-4f);
}

TEST_F(zFollowCameraTest, HoldingTheButtonTogglesNearAndFarOnce) {
    frame(DT, 0);
    EXPECT_NEAR(cam.move_time, 0.1f - DT, 1e-5f);
    float held = 0.0f;
    int toggles = 0;
    int last = zcam_near;
    for (int i = 0; i < 90; i++) { // 1.5 s held
        frame(DT, CAM_BUTTON, held);
        if (zcam_near != last) {
            toggles++;
            EXPECT_GT(held, 0.5f);
            EXPECT_NEAR(cam.move_time, 0.3f - DT, 1e-5f);
            last = zcam_near;
        }
        held += DT;
    }
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(zcam_near, 1);
    frame(DT, 0, held); // a long hold released does not re-centre
    EXPECT_EQ(zcam_centering, 0);
    EXPECT_EQ(zcam_near, 1);
    // With camera input off the hold toggles nothing.
    zCameraDisableInput();
    held = 0.0f;
    for (int i = 0; i < 60; i++, held += DT)
        frame(DT, CAM_BUTTON, held);
    EXPECT_EQ(zcam_near, 1);
}

TEST_F(zFollowCameraTest, ATapRecentresBehindThePlayerAndStopsExactlyThere) {
    // A quarter turn off: the target now faces -x, so behind it is +x (orbit pi/2), the
    // camera sits at orbit pi.
    xMat3x3Euler(&target, -0.5f * xPI, 0.0f, 0.0f);
    prev = target;
    const float behind =
        xAngleClampFast(xPI + xAngleClampFast(std::atan2(target.at.x, target.at.z)));
    ASSERT_NEAR(behind, 0.5f * xPI, 1e-5f);
    frame(DT, CAM_BUTTON, 0.0f);
    const float before = cam.orbit_cur;
    frame(DT, 0, 0.2f);
    EXPECT_EQ(zcam_centering, 1);
    // 12 + 20 x one quarter turn radians a second, toward the shorter side.
    EXPECT_NEAR(before - cam.orbit_goal, 32.0f * DT, 1e-4f);
    int frames = 0;
    while (zcam_centering && frames < 300) {
        frame(DT, 0);
        frames++;
    }
    EXPECT_EQ(zcam_centering, 0);
    EXPECT_EQ(cam.orbit_goal, behind);
}

TEST_F(zFollowCameraTest, RightStickTurnsTheOrbitPerFrameWhateverTheFrameTime) {
    struct Case {
        int8_t x;
        float turn;
    } cases[] = {
        {40, 8.0f / 60.0f * 0.181246f},
        {-40, -8.0f / 60.0f * 0.181246f},
        {32, 0.0f},
        {-32, 0.0f},
        {127, 78.0f / 60.0f * 0.181246f},
        {-128, -78.0f / 60.0f * 0.181246f},
        {110, 78.0f / 60.0f * 0.181246f},
    };
    for (float dt : {DT, 2.0f * DT}) {
        for (const Case& c : cases) {
            zCameraReset(&cam);
            stick(c.x, 0);
            const float before = cam.orbit_cur;
            frame(dt, 0);
            EXPECT_NEAR(xDangleClamp(cam.orbit_goal - before), c.turn, 1e-5f)
                << int(c.x) << " dt " << dt;
            EXPECT_EQ(zcam_overrot_tmr, c.turn != 0.0f ? -1.5f + dt : 0.0f) << int(c.x);
        }
    }
    // The lasso view turns a fifth as far.
    zCameraReset(&cam);
    zCameraEnableLassoCam();
    stick(40, 0);
    const float before = cam.orbit_cur;
    frame(DT, 0);
    EXPECT_NEAR(xDangleClamp(cam.orbit_goal - before), 0.2f * 8.0f / 60.0f * 0.181246f, 1e-5f);
}

TEST_F(zFollowCameraTest, AutoRotationTurnsBehindATargetRunningAcrossTheView) {
    struct Case {
        const char* what;
        float speed;    // units a second along +x
        float camDist;  // horizontal distance camera-target
        float pitchDeg; // the view's pitch
        float turn;
    } cases[] = {
        {"full strength", 5.0f, 5.0f, 15.0f, 0.1f},
        {"too slow", 2.9f, 5.0f, 15.0f, 0.0f},
        {"too close", 5.0f, 1.1f, 15.0f, 0.0f},
        {"rigid", 5.0f, 5.0f, 85.0f, 0.0f},
    };
    for (const Case& c : cases) {
        zCameraReset(&cam);
        stick(0, 0);
        cam.mat.pos = {0.0f, 3.0f, -c.camDist};
        cam.prev_mat.pos = cam.mat.pos;
        cam.pitch_cur = c.pitchDeg * RAD;
        // Running for 2.5 s: the timer has reached the end of its ramp.
        zcam_overrot_tmr = 2.5f;
        prev.pos = {-c.speed * DT, 0.0f, 0.0f};
        target.pos = {0.0f, 0.0f, 0.0f};
        const float before = cam.orbit_cur;
        zCameraUpdate(&cam, DT);
        EXPECT_NEAR(xDangleClamp(cam.orbit_goal - before), c.turn, 1e-4f) << c.what;
        target.pos = prev.pos = {0.0f, 0.0f, 0.0f};
    }
    // Standing still the timer runs down from its end value.
    zCameraReset(&cam);
    zcam_overrot_tmr = 4.0f;
    zCameraUpdate(&cam, 0.5f);
    EXPECT_NEAR(zcam_overrot_tmr, 2.0f, 1e-5f);
}

TEST_F(zFollowCameraTest, SteepViewsAndTheTargetsAxisMoveTheCameraRigidly) {
    struct Case {
        float pitchDeg;
        float camDist;
        float share;
    } cases[] = {
        {85.0f, 5.0f, 1.0f}, {-85.0f, 5.0f, 1.0f}, {75.0f, 5.0f, 0.5f},
        {60.0f, 5.0f, 0.0f}, {15.0f, 0.5f, 1.0f},  {15.0f, 0.9f, 0.5f},
    };
    for (const Case& c : cases) {
        zCameraReset(&cam);
        // The target moved by (1, 0.5, 2) since the last frame.
        prev.pos = {0.0f, 0.0f, 0.0f};
        target.pos = {1.0f, 0.5f, 2.0f};
        cam.mat.pos = {1.0f, 3.0f, 2.0f - c.camDist};
        cam.prev_mat.pos = cam.mat.pos;
        cam.pitch_cur = c.pitchDeg * RAD;
        // dt 0: no engine-camera motion, only the rigid part.
        zCameraUpdate(&cam, 0.0f);
        EXPECT_NEAR(cam.mat.pos.x, 1.0f + c.share * 1.0f, 1e-4f) << c.pitchDeg << " " << c.camDist;
        EXPECT_NEAR(cam.mat.pos.y, 3.0f + c.share * 0.5f, 1e-4f);
        EXPECT_NEAR(cam.mat.pos.z, 2.0f - c.camDist + c.share * 2.0f, 1e-4f);
        // No velocity is built up.
        EXPECT_EQ(cam.prev_mat.pos.x, cam.mat.pos.x);
        EXPECT_EQ(cam.prev_mat.pos.z, cam.mat.pos.z);
        target.pos = prev.pos = {0.0f, 0.0f, 0.0f};
    }
}

TEST_F(zFollowCameraTest, TheRewardCameraSwitchesOnlyBeyondTheViewsDistance) {
    struct Case {
        int nearView;
        float dist;
        bool on;
    } cases[] = {{1, 3.48f, false}, {1, 3.49f, true}, {0, 5.82f, false}, {0, 5.83f, true}};
    for (const Case& c : cases) {
        zcam_near = c.nearView;
        zCameraReset(&cam);
        zCameraSetReward(1);
        cam.dist_cur = c.dist;
        cam.height_cur = 0.0f;
        zCameraUpdate(&cam, DT);
        EXPECT_EQ((zCameraIsTrackingDisabled() & 0x80) != 0, c.on) << c.dist;
    }
    // Once on, each frame zooms at the view's speed while the player is farther than the
    // view's move distance, and tilts by the view's row.
    struct View {
        int nearView;
        float fovAfter1s, tilt;
    } views[] = {{1, 75.0f + 7.1f, -0.22f}, {0, 75.0f + 5.9f, -0.2f}};
    for (const View& v : views) {
        zcam_near = v.nearView;
        zCameraReset(&cam);
        zCameraSetReward(1);
        zCameraDisableTracking(0x80);
        for (int i = 0; i < 60; i++)
            zCameraUpdate(&cam, DT);
        EXPECT_NEAR(cam.fov, v.fovAfter1s, 0.01f) << v.nearView;
        EXPECT_NEAR(cam.pitch_goal, v.tilt, 1e-6f);
    }
    // Held until the zoom goal, never past it.
    zcam_near = 1;
    zCameraReset(&cam);
    zCameraSetReward(1);
    zCameraDisableTracking(0x80);
    cam.mat.pos = {0.0f, 0.0f, -100.0f};
    cam.prev_mat.pos = cam.mat.pos;
    for (int i = 0; i < 600; i++)
        zCameraUpdate(&cam, DT);
    EXPECT_FLOAT_EQ(cam.fov, 108.0f);
    zcam_near = 0;
}

TEST_F(zFollowCameraTest, MinimumTargetHeightLiftsOnlyTheCalculation) {
    zCameraMinTargetHeightSet(4.0f);
    target.pos = {0.0f, 1.0f, 0.0f};
    prev.pos = {0.0f, 1.0f, 0.0f};
    for (int i = 0; i < 120; i++) {
        zCameraUpdate(&cam, DT);
        ASSERT_EQ(target.pos.y, 1.0f);
        ASSERT_EQ(prev.pos.y, 1.0f);
    }
    // The camera keeps its height above the lifted target.
    EXPECT_NEAR(cam.mat.pos.y, 4.0f + zcam_far_h, 0.05f);
    zCameraMinTargetHeightClear();
}

TEST_F(zFollowCameraTest, BounceViews) {
    struct Case {
        int nearView, bbounce, high, lng;
        float d, h, pitchDeg;
    } cases[] = {
        {1, 1, 0, 0, 3.5f, 2.4f, 40.0f}, {0, 1, 0, 0, 5.0f, 3.0f, 30.0f},
        {0, 1, 0, 1, 5.0f, 3.0f, 30.0f}, {1, 1, 0, 1, 3.5f, 2.4f, 20.0f}, // no velocity
        {1, 1, 1, 0, 0.2f, 5.0f, 89.0f}, {0, 0, 1, 0, 0.2f, 5.0f, 89.0f},
    };
    for (const Case& c : cases) {
        zcam_near = c.nearView;
        zCameraReset(&cam);
        zCameraUpdate(&cam, 0.0f); // the base view of the mode
        zCameraSetBbounce(c.bbounce);
        if (c.high)
            zCameraSetHighbounce(1);
        if (c.lng)
            zCameraSetLongbounce(1);
        float d, h, p, look = 0.3f;
        zCameraFreeLookSetGoals(&cam, 0.0f, d, h, p, look, DT);
        EXPECT_NEAR(d, c.d, 1e-5f) << c.nearView << c.bbounce << c.high << c.lng;
        EXPECT_NEAR(h, c.h, 1e-5f);
        EXPECT_NEAR(p, c.pitchDeg * RAD, 1e-5f);
        zCameraSetHighbounce(0);
        zCameraSetLongbounce(0);
        zCameraSetBbounce(0);
    }
    // A long bounce straight against the view pitches to 40 degrees.
    zcam_near = 1;
    zCameraReset(&cam);
    xVec3 vel = {-cam.mat.at.x, -cam.mat.at.y, -cam.mat.at.z};
    zCameraSetPlayerVel(&vel);
    zCameraSetBbounce(1);
    zCameraSetLongbounce(1);
    float d, h, p, look = 0.3f;
    zCameraFreeLookSetGoals(&cam, 0.0f, d, h, p, look, DT);
    EXPECT_NEAR(p, 40.0f * RAD, 1e-4f);
    zCameraSetPlayerVel(nullptr);
    zcam_near = 0;
}

TEST_F(zFollowCameraTest, WallJumpViewRunsItsStatesAlongTheWall) {
    // The camera looks along +z.
    ASSERT_GT(cam.mat.at.z, 0.5f);
    struct Case {
        xVec3 normal;
        xVec3 view;
    } cases[] = {{{1, 0, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {-1, 0, 0}}};
    for (const Case& c : cases) {
        zCameraReset(&cam);
        zCameraEnableWallJump(&cam, c.normal);
        const xVec3& v = zCameraWallJumpView();
        const float along = v.x * cam.mat.at.x + v.z * cam.mat.at.z;
        EXPECT_GE(along, 0.0f);
        if (c.view.z != 0.0f) {
            EXPECT_NEAR(v.z, c.view.z, 1e-6f);
            EXPECT_NEAR(v.x, 0.0f, 1e-6f);
        } else {
            EXPECT_NEAR(std::fabs(v.x), 1.0f, 1e-6f);
        }
    }
    zCameraReset(&cam);
    zCameraEnableWallJump(&cam, {1, 0, 0});
    EXPECT_EQ(zCameraWallJumpState(), 3);
    zCameraUpdate(&cam, DT);
    EXPECT_EQ(zCameraWallJumpState(), 2);
    zCameraEnableWallJump(&cam, {1, 0, 0});
    EXPECT_EQ(zCameraWallJumpState(), 2);
    zCameraDisableWallJump(&cam);
    EXPECT_EQ(zCameraWallJumpState(), 1);
    zCameraUpdate(&cam, DT);
    EXPECT_EQ(zCameraWallJumpState(), 0);
    zCameraDisableWallJump(&cam);
    EXPECT_EQ(zCameraWallJumpState(), 0);
}

TEST_F(zFollowCameraTest, ACutsceneSavesTheCameraOnceAndRestoresItWithFov75) {
    xCutscene csn{};
    zCutsceneMgr mgr{};
    mgr.csn = &csn;
    globals.cmgr = &mgr;
    // Not started yet: the follow camera runs on.
    zCameraUpdate(&cam, DT);
    EXPECT_EQ(zcam_cutscene, 0);
    csn.ready = 1;
    const xVec3 saved = cam.mat.pos;
    zCameraUpdate(&cam, DT);
    EXPECT_EQ(zcam_cutscene, 1);
    // The cutscene moves the camera; the saved copy stays the first one.
    cam.mat.pos = {50.0f, 60.0f, 70.0f};
    cam.fov = 40.0f;
    zCameraUpdate(&cam, DT);
    EXPECT_EQ(zcam_backupcam.mat.pos.x, saved.x);
    EXPECT_EQ(cam.mat.pos.x, 50.0f);
    globals.cmgr = nullptr;
    zCameraUpdate(&cam, 0.0f);
    EXPECT_EQ(zcam_cutscene, 0);
    EXPECT_EQ(cam.fov, 75.0f);
    EXPECT_EQ(cam.mat.pos.x, saved.x);
    EXPECT_EQ(cam.mat.pos.z, saved.z);
}

TEST_F(zFollowCameraTest, TurnFollowHoldsInputOffUntilTheTurnIsDone) {
    zCameraTurnFollow(0.5f * xPI, 0.5f);
    EXPECT_NEAR(cam.orbit_goal, 0.5f * xPI, 1e-6f);
    stick(100, 0);
    const float goal = cam.orbit_goal;
    zCameraUpdate(&cam, 0.25f);
    EXPECT_EQ(cam.orbit_goal, goal); // the stick is ignored during the turn
    zCameraUpdate(&cam, 0.25f);
    stick(40, 0);
    const float before = cam.orbit_cur;
    zCameraUpdate(&cam, DT);
    EXPECT_NEAR(xDangleClamp(cam.orbit_goal - before), 8.0f / 60.0f * 0.181246f, 1e-5f);
}

// A turn still running when its scene is left ends with it: the next scene's camera moves in
// its first frame, with the first move time.
TEST_F(zFollowCameraTest, ATurnRunningAtTheScenesExitEndsWithIt) {
    frame(DT, CAM_BUTTON, 0.6f); // the near toggle lengthens the move time to 0.3
    ASSERT_EQ(zcam_near, 1);
    zCameraTurnFollow(0.5f * xPI, 2.0f);
    zCameraSceneExit();
    zCameraReset(&cam);
    frame(DT, 0, 0.6f); // a long hold let go: no re-centring
    EXPECT_NEAR(cam.move_time, 0.1f - DT, 1e-5f);
}

// A run switched off during a turn never exits its scene: the next run's first follow moves
// with the first move time all the same.
TEST_F(zFollowCameraTest, APowerOnForgetsTheLastRunsTurnAndMoveTimes) {
    frame(DT, CAM_BUTTON, 0.6f);
    ASSERT_EQ(zcam_near, 1);
    zCameraTurnFollow(0.5f * xPI, 2.0f);
    OSInit();
    zCameraReset(&cam);
    frame(DT, 0, 0.6f);
    EXPECT_NEAR(cam.move_time, 0.1f - DT, 1e-5f);
}

} // namespace
