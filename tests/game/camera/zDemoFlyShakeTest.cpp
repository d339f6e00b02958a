// The demo's fly-through at DM01's goal and the camera shake at the foot of its ramp, run by
// sending their triggers the player's arrival.
#include "core/camera/xCameraFX.h"
#include "core/fx/xScrFx.h"
#include "core/logic/xTimer.h"
#include "game/camera/zCameraFly.h"
#include "game/camera/zCamera.h"
#include "game/event/zEvent.h"
#include "game/scene/zSceneLoadTestUtil.h"
#include "game/zGameState.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zscenetest;

namespace {

class zDemoFlyShakeTest : public demoSceneTest {
  protected:
    // The game plays: a game loop run earlier in the process asks the game's mode whether the
    // camera effects are paused.
    void SetUp() override {
        demoSceneTest::SetUp();
        gGameMode = eGameMode_Game;
        gGameState = eGameState_Play;
    }
    void TearDown() override {
        gGameMode = eGameMode_None;
        gGameState = 0;
        zCameraFlyStop();
        globals.player.controlOwner = 0;
        zCamSceneExit();
        xCameraFXInit();
        demoSceneTest::TearDown();
    }
};

TEST_F(zDemoFlyShakeTest, TheGoalRunsAShortFlyThroughOnceAndHandsControlBack) {
    enter("DM01");
    zCamSceneEnter(scene(), g_I3);
    xBase* trigger = find("TRIGGER GOAL FLY");
    xBase* timer = find("TIMER GOAL FLY");
    ASSERT_NE(trigger, nullptr);
    ASSERT_NE(timer, nullptr);
    zEntEvent(trigger, 5); // EnterPlayer
    // The cut waits for the goal's fade to reach black: 0.3 s.
    int waited = 0;
    while (!zCameraIsFlyCamRunning() && waited < 60) {
        EXPECT_FALSE(xScrFxLetterboxShown());
        xTimerUpdate(timer, nullptr, 1.0f / 60.0f);
        waited++;
    }
    EXPECT_NEAR(waited, 18, 1);
    ASSERT_TRUE(zCameraIsFlyCamRunning());
    EXPECT_TRUE(xScrFxLetterboxShown());
    EXPECT_EQ(globals.player.controlOwner & 0x200u, 0x200u);

    // Four seconds of path at 30 frames a second.
    int frames = 0;
    float highest = -1e9f;
    while (zCameraIsFlyCamRunning() && frames < 300) {
        zCameraUpdate(&globals.camera, 1.0f / 30.0f);
        highest = std::fmax(highest, globals.camera.mat.pos.y);
        frames++;
    }
    EXPECT_NEAR(frames, 120, 2);
    EXPECT_GT(highest, 7.0f); // it rose over the level
    EXPECT_FALSE(xScrFxLetterboxShown());
    EXPECT_EQ(globals.player.controlOwner & 0x200u, 0u);

    // A second arrival plays nothing.
    zEntEvent(trigger, 5);
    for (int i = 0; i < 30; i++)
        xTimerUpdate(timer, nullptr, 1.0f / 60.0f);
    EXPECT_FALSE(zCameraIsFlyCamRunning());
}

TEST_F(zDemoFlyShakeTest, TheFootOfTheRampShakesTheCamera) {
    enter("DM01");
    xCameraFXInit();
    xBase* trigger = find("TRIGGER RAMP SHAKE");
    ASSERT_NE(trigger, nullptr);
    zEntEvent(trigger, 5); // EnterPlayer
    float largest = 0.0f;
    for (int i = 0; i < 30; i++) { // half a second
        xMat4x3 m = g_I3;
        xCameraFXBegin(m);
        xCameraFXUpdate(m, nullptr, 1.0f / 60.0f);
        largest = std::fmax(largest, std::fabs(m.pos.x));
        xCameraFXEnd(m, nullptr);
        EXPECT_EQ(m.pos.x, 0.0f);
    }
    EXPECT_GT(largest, 0.1f);
    EXPECT_LT(largest, 0.3f); // magnitude 0.25
    // After its second the shake is over.
    for (int i = 0; i < 40; i++) {
        xMat4x3 m = g_I3;
        xCameraFXUpdate(m, nullptr, 1.0f / 60.0f);
    }
    EXPECT_FALSE(xCameraFXAnyActive());
}

} // namespace
