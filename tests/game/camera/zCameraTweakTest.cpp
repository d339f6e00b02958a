/*
 * Tests the global camera tweak list. Owners add tweaks, each with a priority, a blend time, a
 * pitch in degrees and a distance multiplier, and remove them by owner. Each update blends the
 * current pitch (in radians) and multiplier toward the top tweak, or back to neutral when none is
 * left. The tests check that equal priorities go to the later add, that a repeated owner is
 * ignored and that at most eight tweaks are kept. A tweak entity built from big-endian asset bytes
 * adds itself on run events and removes itself on stop events. SetUp initialises and TearDown
 * resets the globals, so no test sees another's tweaks.
 */
#include "game/camera/zCameraTweak.h"

#include "core/base/xBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr float RAD = 3.14159265f / 180.0f;

class zCameraTweakTest : public ::testing::Test {
  protected:
    void SetUp() override { zCameraTweakGlobal_Init(); }
    void TearDown() override { zCameraTweakGlobal_Reset(); }
    // Takes the pitch in degrees and compares it in radians, because the globals hold radians.
    static void expectInForce(float pitchDeg, float mult) {
        EXPECT_NEAR(sCamTweakPitchCur, pitchDeg * RAD, 1e-5f);
        EXPECT_NEAR(sCamTweakDistMultCur, mult, 1e-5f);
    }
};

TEST_F(zCameraTweakTest, OfTwoEqualPrioritiesTheLaterIsInForce) {
    zCameraTweakGlobal_Add(1, 1.0f, 0.5f, 10.0f, 1.5f);
    zCameraTweakGlobal_Add(2, 1.0f, 0.5f, 20.0f, 2.0f);
    zCameraTweakGlobal_Update(1.0f);
    expectInForce(20.0f, 2.0f);
    // The same owner again changes nothing.
    zCameraTweakGlobal_Add(1, 5.0f, 0.5f, 30.0f, 3.0f);
    zCameraTweakGlobal_Update(1.0f);
    expectInForce(20.0f, 2.0f);
    // Still two entries: the repeated owner 1 was not stored again.
    EXPECT_EQ(zCameraTweakGlobal_Count(), 2);
}

TEST_F(zCameraTweakTest, RemovingOneBelowTheTopChangesNothingInForce) {
    zCameraTweakGlobal_Add(1, 2.0f, 0.5f, 10.0f, 1.5f);
    zCameraTweakGlobal_Add(2, 1.0f, 0.5f, 20.0f, 2.0f);
    zCameraTweakGlobal_Update(1.0f);
    expectInForce(10.0f, 1.5f);
    zCameraTweakGlobal_Remove(2);
    zCameraTweakGlobal_Update(0.25f);
    expectInForce(10.0f, 1.5f);
    // Removing the top now blends to neutral.
    zCameraTweakGlobal_Remove(1);
    zCameraTweakGlobal_Update(1.0f);
    expectInForce(0.0f, 1.0f);
}

TEST_F(zCameraTweakTest, RemovingTheLastBlendsBackOverItsTime) {
    zCameraTweakGlobal_Add(1, 1.0f, 2.0f, 10.0f, 2.0f);
    zCameraTweakGlobal_Update(5.0f);
    expectInForce(10.0f, 2.0f);
    zCameraTweakGlobal_Remove(1);
    zCameraTweakGlobal_Update(1.0f);
    // A blend time of 2 and one second gone means halfway back to neutral: pitch 10 to 5,
    // multiplier 2 to 1.5.
    expectInForce(5.0f, 1.5f);
    zCameraTweakGlobal_Update(1.0f);
    expectInForce(0.0f, 1.0f);
}

TEST_F(zCameraTweakTest, RunHalfwayThroughABlendStartsFromTheHalfBlendedValues) {
    zCameraTweakGlobal_Add(1, 1.0f, 2.0f, 10.0f, 3.0f);
    zCameraTweakGlobal_Update(1.0f);
    // Halfway through a 2 s blend from neutral: pitch 0 to 5, multiplier 1 to 2 on the way to 3.
    expectInForce(5.0f, 2.0f);
    zCameraTweakGlobal_Add(2, 2.0f, 1.0f, 30.0f, 1.0f);
    // A zero step moves nothing, though the higher tweak is now on top.
    zCameraTweakGlobal_Update(0.0f);
    expectInForce(5.0f, 2.0f);
    zCameraTweakGlobal_Update(0.5f);
    // The new blend starts from the held (5, 2), and 0.5 of its 1 s is halfway to (30, 1): 17.5
    // and 1.5.
    expectInForce(17.5f, 1.5f);
}

TEST_F(zCameraTweakTest, ZeroTimeAndMultiplierAreStoredAsOneThousandth) {
    zCameraTweakGlobal_Add(1, 1.0f, 0.0f, 10.0f, 0.0f);
    zCameraTweakGlobal_Update(0.0005f);
    // Time 0 is stored as 0.001, so 0.0005 s is halfway: pitch 5, multiplier 1 to 0.001 gives
    // 0.5005.
    expectInForce(5.0f, 0.5005f);
    zCameraTweakGlobal_Update(0.0005f);
    expectInForce(10.0f, 0.001f);
}

TEST_F(zCameraTweakTest, ANinthTweakIsRefusedAndNothingInForceChanges) {
    for (uint32_t i = 0; i < 8; i++)
        EXPECT_TRUE(zCameraTweakGlobal_Add(10 + i, float(i), 0.1f, float(i), 1.0f));
    zCameraTweakGlobal_Update(1.0f);
    // Priorities 0 to 7 carry pitch equal to their index, so priority 7 (owner 17) is on top.
    expectInForce(7.0f, 1.0f);
    EXPECT_FALSE(zCameraTweakGlobal_Add(99, 100.0f, 0.1f, 45.0f, 4.0f));
    EXPECT_EQ(zCameraTweakGlobal_Count(), 8);
    zCameraTweakGlobal_Update(1.0f);
    expectInForce(7.0f, 1.0f);
    // The list still works in order: removing the top brings the next one in.
    zCameraTweakGlobal_Remove(17);
    zCameraTweakGlobal_Update(1.0f);
    // Owner 16 has priority 6 and pitch 6.
    expectInForce(6.0f, 1.0f);
}

// Big-endian "game_object:Camera_Tweak" bytes: header, priority, time, pitch, multiplier,
// then the links.
std::vector<uint8_t> tweakAsset(uint32_t id, int32_t prio, float time, float pitch, float mult,
                                int links) {
    std::vector<uint8_t> b;
    auto u32 = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8)
            b.push_back(uint8_t(v >> s));
    };
    auto f32 = [&](float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        u32(v);
    };
    // The 16-byte header ends with the link count byte, a zero and the enabled flag. The 32-byte
    // record then follows.
    u32(id);
    b.push_back(69);
    b.push_back(uint8_t(links));
    b.push_back(0);
    b.push_back(1); // enabled
    u32(0);
    u32(0);
    u32(uint32_t(prio));
    f32(time);
    f32(pitch);
    f32(mult);
    for (int i = 0; i < links; i++) {
        // Each link is 32 bytes: the packed event pair, a target word, then six zero words.
        u32((18u << 16) | 19u);
        u32(0x1234);
        for (int k = 0; k < 6; k++)
            u32(0);
    }
    return b;
}

void send(zCameraTweak& t, uint32_t event) {
    // Events are sent only when Init installed a handler.
    if (t.base.eventFunc != nullptr)
        t.base.eventFunc(nullptr, &t.base, event, nullptr, xParamWidget::none(), 0);
}

TEST_F(zCameraTweakTest, RunAndStopEventsPutTheTweakOnAndOffUnlessDisabled) {
    std::vector<uint8_t> a = tweakAsset(0x77, 3, 0.5f, 12.0f, 1.25f, 1);
    zCameraTweak t{};
    zCameraTweak_Init(t.base, xAssetView(a.data(), uint32_t(a.size())));
    ASSERT_EQ(t.base.linkCount, 1);
    ASSERT_NE(t.base.link, nullptr);

    send(t, 18);
    zCameraTweakGlobal_Update(1.0f);
    expectInForce(12.0f, 1.25f);

    send(t, 2); // disabled: Stop is ignored
    send(t, 19);
    EXPECT_EQ(zCameraTweakGlobal_Count(), 1);
    send(t, 1);
    send(t, 19);
    EXPECT_EQ(zCameraTweakGlobal_Count(), 0);
    send(t, 2); // disabled: Run is ignored
    send(t, 18);
    EXPECT_EQ(zCameraTweakGlobal_Count(), 0);
}

TEST_F(zCameraTweakTest, AnAssetShorterThanItsRecordOrLinksKeepsNoLinksAndIgnoresEvents) {
    std::vector<uint8_t> full = tweakAsset(0x78, 3, 0.5f, 12.0f, 1.25f, 2);
    // Both lengths fall short of the 32-byte record.
    for (size_t len : {size_t(20), size_t(31)}) {
        zCameraTweak t{};
        std::vector<uint8_t> a(full.begin(), full.begin() + long(len));
        zCameraTweak_Init(t.base, xAssetView(a.data(), uint32_t(a.size())));
        EXPECT_EQ(t.base.linkCount, 0) << len;
        EXPECT_EQ(t.base.link, nullptr) << len;
        send(t, 18);
        EXPECT_EQ(zCameraTweakGlobal_Count(), 0) << len;
    }
    // Whole record, links cut short: the tweak works, without links.
    std::vector<uint8_t> a(full.begin(), full.begin() + 32 + 40);
    zCameraTweak t{};
    zCameraTweak_Init(t.base, xAssetView(a.data(), uint32_t(a.size())));
    EXPECT_EQ(t.base.linkCount, 0);
    EXPECT_EQ(t.base.link, nullptr);
    send(t, 18);
    EXPECT_EQ(zCameraTweakGlobal_Count(), 1);
}

} // namespace
