// DM01's goal fades the screen through black as its fly-through starts: the goal's fade
// trigger starts the scene's screen-fade object, which the screen effects step.
#include "core/base/xBaseKind.h"
#include "core/event/xEvent.h"
#include "core/fx/xScrFx.h"
#include "core/fx/xScreenFade.h"
#include "game/event/zEvent.h"
#include "core/logic/xCounter.h"
#include "game/scene/zSceneLoadTestUtil.h"
#include "game/zGameState.h"

#include <gtest/gtest.h>

using namespace zscenetest;

namespace {

// Fades run in play, not in the paused modes.
class zDemoScreenFadeTest : public demoSceneTest {
  protected:
    eGameMode mode = eGameMode_None;
    void SetUp() override {
        demoSceneTest::SetUp();
        mode = gGameMode;
        gGameMode = eGameMode_Game;
    }
    void TearDown() override {
        for (const char* name : {"FADE GOAL", "FADE A"})
            if (xBase* fade = find(name))
                zEntEvent(fade, XEVENT_RESET);
        gGameMode = mode;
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

// A scene of fades and a counter on a scratch disc, in play.
class zSceneScreenFadeTest : public sceneLoadTest {
  protected:
    eGameMode mode = eGameMode_None;
    void SetUp() override {
        sceneLoadTest::SetUp();
        mode = gGameMode;
        gGameMode = eGameMode_Game;
    }
    void TearDown() override {
        if (xBase* fade = find("FADE A"))
            zEntEvent(fade, XEVENT_RESET);
        gGameMode = mode;
        sceneLoadTest::TearDown();
    }
};

// A scene's fade objects are stepped by the screen effects in the scene's order, and what
// they send themselves passes along their links.
TEST_F(zSceneScreenFadeTest, FadeDownDoneAndFadeUpDoneTravelAlongTheObjectsLinks) {
    rec a;
    a.base("FADE A", 110, 2).u32(xStrHash("effect:ScreenFade")).u16(1).u16(0);
    a.u8(255).u8(255).u8(255).u8(255).f32(0.25f).f32(0.0f).f32(0.25f);
    a.link(XEVENT_FADE_DOWN_DONE, 11, "COUNTER").link(XEVENT_FADE_UP_DONE, 11, "COUNTER");
    rec b;
    b.base("FADE B", 110).u32(xStrHash("effect:ScreenFade")).u16(1).u16(0);
    b.u8(0).u8(0).u8(0).u8(255).f32(1.0f).f32(1.0f).f32(1.0f);
    rec counter;
    counter.base("COUNTER", 22).u16(0).u16(0);
    scenePack("SF01", {asset("FADE A", DYNA, a), asset("COUNTER", code("CNTR"), counter),
                       asset("FADE B", DYNA, b)});
    zSceneInit(code("SF01"), 0);
    ASSERT_EQ(scene().baseCount[110], 2);
    xBase* fa = find("FADE A");
    xBase* fb = find("FADE B");
    xBase* c = find("COUNTER");
    ASSERT_NE(fa, nullptr);
    ASSERT_NE(fb, nullptr);
    ASSERT_TRUE(c != nullptr && c->kind == &xCounterKind);
    zEntEvent(fa, XEVENT_START_FADE);
    zEntEvent(fb, XEVENT_START_FADE);
    for (int frame = 0; frame < 14; frame++)
        xScrFxUpdate(nullptr, 1.0f / 60.0f);
    EXPECT_EQ(xKindRecord<_xCounter>(c)->count, 0);
    EXPECT_NEAR(xKindRecord<xScreenFade>(fb)->currentColor.a, 59, 1); // 14/60 of its second
    for (int frame = 0; frame < 2; frame++)
        xScrFxUpdate(nullptr, 1.0f / 60.0f);
    EXPECT_EQ(xKindRecord<_xCounter>(c)->count, 1); // Fade Down Done at 0.25 s
    for (int frame = 0; frame < 17; frame++)
        xScrFxUpdate(nullptr, 1.0f / 60.0f);
    EXPECT_EQ(xKindRecord<_xCounter>(c)->count, 2); // Fade Up Done at 0.5 s
    EXPECT_EQ(xKindRecord<xScreenFade>(fa)->state, XSCREENFADE_IDLE);
    EXPECT_TRUE(xScreenFade_FadeInProgress()); // B still runs
    zEntEvent(fb, XEVENT_RESET);
}

} // namespace
