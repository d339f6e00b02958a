// DM01's goal fades the screen through black as its fly-through starts: the goal's fade
// trigger starts the scene's screen-fade object, which the screen effects step.
#include "core/base/xBaseKind.h"
#include "core/fx/xScrFx.h"
#include "core/fx/xScreenFade.h"
#include "game/event/zEvent.h"
#include "game/scene/zSceneLoadTestUtil.h"

#include <gtest/gtest.h>

using namespace zscenetest;

namespace {

class zDemoScreenFadeTest : public demoSceneTest {
  protected:
    void TearDown() override {
        if (xBase* fade = find("FADE GOAL"))
            zEntEvent(fade, XEVENT_RESET);
        demoSceneTest::TearDown();
    }
};

TEST_F(zDemoScreenFadeTest, TheGoalFadesToBlackHoldsAndClearsOnce) {
    enter("DM01");
    xBase* trigger = find("TRIGGER GOAL FADE");
    xBase* object = find("FADE GOAL");
    ASSERT_NE(trigger, nullptr);
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->kind, &xScreenFadeKind);
    xScreenFade& fade = *xKindRecord<xScreenFade>(object);
    ASSERT_NE(fade.asset, nullptr);
    EXPECT_EQ(fade.state, XSCREENFADE_IDLE);
    EXPECT_FALSE(xScreenFade_FadeInProgress());

    zEntEvent(trigger, 5); // EnterPlayer
    EXPECT_EQ(fade.state, XSCREENFADE_DOWN);
    EXPECT_TRUE(xScreenFade_FadeInProgress());

    // Frames of a sixtieth of a second through the screen effects' update: black after 0.3 s,
    // for 0.2 s, clear 0.3 s later.
    int black = -1, clearing = -1, done = -1;
    for (int frame = 1; frame <= 120 && done < 0; frame++) {
        xScrFxUpdate(nullptr, 1.0f / 60.0f);
        if (black < 0 && fade.state == XSCREENFADE_HOLD) {
            black = frame;
            EXPECT_EQ(fade.currentColor.a, 255);
            EXPECT_EQ(fade.currentColor.r, 0);
        }
        if (clearing < 0 && fade.state == XSCREENFADE_UP)
            clearing = frame;
        if (fade.state == XSCREENFADE_IDLE)
            done = frame;
    }
    EXPECT_NEAR(black, 18, 1);
    EXPECT_NEAR(clearing, 30, 1);
    EXPECT_NEAR(done, 48, 2);
    EXPECT_EQ(fade.currentColor.a, 0);
    EXPECT_FALSE(xScreenFade_FadeInProgress());

    // The trigger switched itself off: a second arrival fades nothing.
    EXPECT_FALSE(xBaseIsEnabled(trigger));
    zEntEvent(trigger, 5);
    EXPECT_EQ(fade.state, XSCREENFADE_IDLE);
}

} // namespace
