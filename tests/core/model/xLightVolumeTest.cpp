/*
 * Exercises xLightVolume's shared, static table of active volumes. Each volume must be created
 * before it can be activated. The table holds 64 entries, and an activation beyond that fails and
 * leaves the volume inactive. Deactivation fills the freed slot with the last active entry and
 * updates that entry's stored slot. reset_all empties the table and marks every volume inactive.
 */
#include "core/model/xLightVolume.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// render is overridden with an empty body, so volumes can be constructed and activated without
// drawing anything.
struct testVolume : xLightVolume {
    void render() override {}
};

class lightVolume : public ::testing::Test {
  protected:
    // Every test ends with reset_all, so the static table never keeps pointers to volumes that
    // have already been destroyed when the next test runs.
    void SetUp() override { xLightVolume::scene_enter(); }
};

} // namespace

TEST_F(lightVolume, SixtyFourVolumesFitAndTheNextIsRefused) {
    std::vector<testVolume> v(65);
    for (testVolume& t : v)
        t.create();
    for (int i = 0; i < 64; i++)
        EXPECT_TRUE(v[i].activate()) << i;
    EXPECT_FALSE(v[64].activate());
    EXPECT_FALSE(v[64].active());
    EXPECT_EQ(xLightVolume::activities_used, 64u);
    xLightVolume::reset_all();
}

TEST_F(lightVolume, DeactivatingTheFirstOfThreeMovesTheThirdIntoItsSlot) {
    testVolume a, b, c;
    for (testVolume* t : {&a, &b, &c}) {
        t->create();
        ASSERT_TRUE(t->activate());
    }
    a.deactivate();
    EXPECT_FALSE(a.active());
    EXPECT_EQ(xLightVolume::activities_used, 2u);
    // Removal swaps with the last entry: c moves from slot 2 into a's freed slot 0, and b stays in
    // slot 1.
    EXPECT_EQ(xLightVolume::activities[0], &c);
    EXPECT_EQ(xLightVolume::activities[1], &b);
    // The moved volume knows its new slot: deactivating it leaves b alone in slot 0.
    c.deactivate();
    EXPECT_EQ(xLightVolume::activities_used, 1u);
    EXPECT_EQ(xLightVolume::activities[0], &b);
    xLightVolume::reset_all();
}

TEST_F(lightVolume, ResetMakesEveryVolumeInactive) {
    testVolume a, b;
    a.create();
    b.create();
    a.activate();
    b.activate();
    xLightVolume::reset_all();
    EXPECT_EQ(xLightVolume::activities_used, 0u);
    EXPECT_FALSE(a.active());
    EXPECT_FALSE(b.active());
    // After a reset, activation starts again at slot 0.
    EXPECT_TRUE(b.activate());
    EXPECT_EQ(xLightVolume::activities[0], &b);
    xLightVolume::reset_all();
}
