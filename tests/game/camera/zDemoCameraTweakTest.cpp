// The demo's camera tweak over the ramp, wired to the trigger round the ramp: entering runs
// the tweak (the follow camera looks 10 degrees further down from 1.3 times as far once its
// 0.5 s blend is over), leaving stops it and the view goes back to neutral.
#include "game/camera/zCameraTweak.h"
#include "game/event/zEvent.h"
#include "game/scene/zSceneLoadTestUtil.h"

#include <gtest/gtest.h>

using namespace zscenetest;

namespace {

class zDemoCameraTweakTest : public demoSceneTest {};

TEST_F(zDemoCameraTweakTest, TheRampTriggerRunsAndStopsItsTweak) {
    enter("DM01");
    zCameraTweakGlobal_Reset();
    xBase* trigger = find("TRIGGER RAMP");
    ASSERT_NE(trigger, nullptr);

    zEntEvent(trigger, 5); // EnterPlayer
    EXPECT_EQ(zCameraTweakGlobal_Count(), 1);
    zCameraTweakGlobal_Update(0.5f);
    EXPECT_NEAR(sCamTweakPitchCur, 10.0f * 3.14159265f / 180.0f, 1e-4f);
    EXPECT_NEAR(sCamTweakDistMultCur, 1.3f, 1e-4f);

    zEntEvent(trigger, 6); // ExitPlayer
    EXPECT_EQ(zCameraTweakGlobal_Count(), 0);
    zCameraTweakGlobal_Update(0.5f);
    EXPECT_NEAR(sCamTweakPitchCur, 0.0f, 1e-4f);
    EXPECT_NEAR(sCamTweakDistMultCur, 1.0f, 1e-4f);
}

} // namespace
