#include "core/snd/xSndMgr.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
struct xSndMgrVolumeTest : ::testing::Test {
    void TearDown() override { xSndMgrSetUserVolume(-3, 1.0f); }
};
} // namespace

TEST_F(xSndMgrVolumeTest, CategoriesAreSetAloneAllButMusicOrAll) {
    xSndMgrSetUserVolume(-3, 0.5f);
    for (int16_t c = 0; c < XSND_CAT_COUNT; c++)
        EXPECT_FLOAT_EQ(xSndMgrGetUserVolume(c), 0.5f) << c;
    xSndMgrSetUserVolume(-2, 0.2f);
    EXPECT_FLOAT_EQ(xSndMgrGetUserVolume(XSND_CAT_MUSIC), 0.5f);
    EXPECT_FLOAT_EQ(xSndMgrGetUserVolume(0), 0.2f);
    EXPECT_FLOAT_EQ(xSndMgrGetUserVolume(5), 0.2f);
    xSndMgrSetUserVolume(4, 0.9f);
    EXPECT_FLOAT_EQ(xSndMgrGetUserVolume(4), 0.9f);
    EXPECT_FLOAT_EQ(xSndMgrGetUserVolume(5), 0.2f);
}

// A user volume is kept as given and reads back no lower than 0; the damped volume, what is
// heard, is clamped to 0..1.
TEST_F(xSndMgrVolumeTest, VolumesAreKeptAsGivenReadNoLowerThanZeroAndOtherCategoriesAreIgnored) {
    xSndMgrSetUserVolume(1, 1.5f);
    EXPECT_FLOAT_EQ(xSndMgrGetUserVolume(1), 1.5f);
    EXPECT_FLOAT_EQ(xSndMgrGetDampedVolume(1), 1.0f);
    xSndMgrSetUserVolume(1, -0.3f);
    EXPECT_FLOAT_EQ(xSndMgrGetUserVolume(1), 0.0f);
    EXPECT_FLOAT_EQ(xSndMgrGetDampedVolume(1), 0.0f);
    // A save file may hold anything: what is heard stays within 0..1.
    xSndMgrSetUserVolume(2, std::nanf(""));
    EXPECT_EQ(xSndMgrGetUserVolume(2), 0.0f);
    EXPECT_EQ(xSndMgrGetDampedVolume(2), 0.0f);
    xSndMgrSetUserVolume(6, 0.3f);
    xSndMgrSetUserVolume(-1, 0.3f);
    for (int16_t c = 0; c < XSND_CAT_COUNT; c++)
        EXPECT_NE(xSndMgrGetUserVolume(c), 0.3f) << c;
    EXPECT_FLOAT_EQ(xSndMgrGetUserVolume(6), 0.0f);
    EXPECT_FLOAT_EQ(xSndMgrGetUserVolume(-2), 0.0f);
}
