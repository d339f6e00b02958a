// The demo scene's timeline: a script drives the goal counter through a reference and a
// square wave blinks the crates, over the first ten seconds of play.
#include "core/entity/xEnt.h"
#include "core/event/xEvent.h"
#include "core/logic/xCounter.h"
#include "core/logic/xFunctionGenerator.h"
#include "core/logic/xTimer.h"
#include "game/event/zEvent.h"
#include "game/zGameState.h"
#include "game/zReference.h"
#include "game/zScript.h"
#include "zSceneLoadTestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace zscenetest;

namespace {

class zDemoLogicTest : public sceneLoadTest {
  protected:
    void SetUp() override {
        sceneLoadTest::SetUp();
        std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", QV27_DEMO_DIR);
        DVDInit();
    }
    void TearDown() override {
        gGameMode = eGameMode_None;
        gGameState = 0;
        sceneLoadTest::TearDown();
    }
    bool visible(const char* name) {
        xBase* b = find(name);
        EXPECT_TRUE(b != nullptr && xBaseIsEntity(b)) << name;
        return b != nullptr && (xEntFromBase(b)->flags & XENT_VISIBLE) != 0;
    }
};

} // namespace

TEST_F(zDemoLogicTest, TheTimelineCountsAndBlinksTheCrates) {
    zSceneInit(code("DM01"), 0);
    auto* counter = reinterpret_cast<_xCounter*>(find("COUNTER GOALS"));
    auto* script = reinterpret_cast<_zScript*>(find("SCRIPT DEMO"));
    auto* pulse = reinterpret_cast<xFunctionGenerator*>(find("PULSE"));
    auto* ref = reinterpret_cast<zReference*>(find("REF GOALS"));
    auto* timer = reinterpret_cast<xTimer*>(find("TIMER INTRO"));
    ASSERT_TRUE(counter && script && pulse && ref && timer);
    EXPECT_EQ(script->eventCount, 3u);
    EXPECT_EQ(ref->target, &counter->base);
    zSceneSetup();

    zEntEventAll(nullptr, 0, XEVENT_SCENE_PREPARE, nullptr);
    EXPECT_EQ(script->state, ZSCRIPT_RUNNING);
    EXPECT_EQ(timer->state, XTIMER_RUNNING);

    // Frames of 1/60 s after the scene is prepared, and what holds then.
    const struct {
        int frame;
        int16_t count;
        bool crates;
        bool pulsing;
    } checks[] = {
        {30, 0, true, false},  // 0.5 s
        {90, 1, false, false}, // 1.5 s: counted once, Count1 hid the crates
        {200, 1, true, false}, // 3.3 s: the intro timer showed them again
        {285, 2, false, true}, // 4.75 s: first rising edge
        {315, 2, true, true},  // 5.25 s: first falling edge
        {345, 3, false, true}, // 5.75 s
        {465, 5, false, true}, // 7.75 s: fourth rising edge
        {540, 5, true, false}, // 9.0 s: stopped after the fourth falling edge
        {600, 5, true, false}, // 10 s
    };
    gGameMode = eGameMode_Game;
    gGameState = eGameState_Play;
    int frame = 0;
    for (const auto& c : checks) {
        while (frame < c.frame) {
            zSceneUpdate(1.0f / 60.0f);
            frame++;
        }
        EXPECT_EQ(counter->count, c.count) << "frame " << c.frame;
        EXPECT_EQ(visible("CRATE 01"), c.crates) << "frame " << c.frame;
        EXPECT_EQ(visible("CRATE 02"), c.crates) << "frame " << c.frame;
        EXPECT_EQ(pulse->running != 0, c.pulsing) << "frame " << c.frame;
    }
    // The script ran to its end: Expired reset it.
    EXPECT_EQ(script->state, ZSCRIPT_STOPPED);
    EXPECT_EQ(timer->state, XTIMER_STOPPED);
}
