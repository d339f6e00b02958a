#include "core/snd/xSndMgr.h"

#include <gtest/gtest.h>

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

TEST_F(xSndMgrVolumeTest, VolumesClampAndOtherCategoriesAreIgnored) {
    xSndMgrSetUserVolume(1, 1.7f);
    EXPECT_FLOAT_EQ(xSndMgrGetUserVolume(1), 1.0f);
    xSndMgrSetUserVolume(1, -0.3f);
    EXPECT_FLOAT_EQ(xSndMgrGetUserVolume(1), 0.0f);
    xSndMgrSetUserVolume(6, 0.3f);
    xSndMgrSetUserVolume(-1, 0.3f);
    for (int16_t c = 0; c < XSND_CAT_COUNT; c++)
        EXPECT_NE(xSndMgrGetUserVolume(c), 0.3f) << c;
    EXPECT_FLOAT_EQ(xSndMgrGetUserVolume(6), 0.0f);
    EXPECT_FLOAT_EQ(xSndMgrGetUserVolume(-2), 0.0f);
}
