// The demo scene's wiring for the player's events and rumbles: the landing rumble object the
// player code finds by name, and the goal trigger that gives the player points.
#include "core/base/xBaseKind.h"
#include "core/pad/xRumble.h"
#include "zSceneLoadTestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace zscenetest;

namespace {

class zDemoPlayerEventsTest : public sceneLoadTest {
  protected:
    void SetUp() override {
        sceneLoadTest::SetUp();
        std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", QV27_DEMO_DIR);
        DVDInit();
    }
};

} // namespace

TEST_F(zDemoPlayerEventsTest, TheLandingRumbleAndTheGoalsPoints) {
    zSceneInit(code("DM01"), 0);

    xBase* rumble = find("RUMBLE_PLAYER_LANDING");
    ASSERT_NE(rumble, nullptr);
    ASSERT_EQ(rumble->kind, &xRumbleEffectKind);
    const xRumble::effect* e = reinterpret_cast<const xRumble::effect*>(rumble);
    ASSERT_NE(e->record, nullptr);
    EXPECT_GT(float(e->record->duration), 0.0f);
    EXPECT_GT(float(e->record->intensity), 0.0f);

    // The first arrival at the goal (5 "EnterPlayer") gives the player 5 points (53
    // "GiveShinyObjects"), and the goal then switches itself off (2 "Disable"), so it gives
    // them once.
    const xBase* goal = find("TRIGGER GOAL");
    ASSERT_NE(goal, nullptr);
    ASSERT_EQ(goal->linkCount, 3);
    const xLinkAsset& give = goal->link[1];
    EXPECT_EQ(uint32_t(give.srcEvent), 5u);
    EXPECT_EQ(uint32_t(give.dstEvent), 53u);
    EXPECT_EQ(uint32_t(give.dstAssetID), xStrHash("PLAYER"));
    EXPECT_FLOAT_EQ(float(give.param[0]), 5.0f);
    const xLinkAsset& off = goal->link[2];
    EXPECT_EQ(uint32_t(off.srcEvent), 5u);
    EXPECT_EQ(uint32_t(off.dstEvent), 2u);
    EXPECT_EQ(uint32_t(off.dstAssetID), xStrHash("TRIGGER GOAL"));
}
