// Lip-sync curves found in loaded "JAW " assets and sampled at a line's playing time.
#include "core/anim/xJaw.h"

#include "core/pack/packTest.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "tools/lib/jawWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace packtest;

namespace {

// The type table handed to xSTStartup in load: the lambda sets only typetag to XJAW_TYPE and
// leaves the rest value-initialized, and a default-constructed entry follows it.
const PKRAssetType sTypes[] = {
    [] {
        PKRAssetType t{};
        t.typetag = XJAW_TYPE;
        return t;
    }(),
    PKRAssetType{},
};

// Packs the characters J, W, 0, 1 into one 32-bit id, highest byte first, the same four characters
// as the pack file JW01.VJP that load writes; TearDown unloads by this id.
constexpr uint32_t kScene = uint32_t('J') << 24 | uint32_t('W') << 16 | '0' << 8 | '1';

// A pack of "JAW " assets, loaded; each stays in memory until TearDown.
class xJawTest : public ::testing::Test {
  protected:
    // Unloads only once load has got past xSTStartup; releaseDisc runs in every case, so each
    // test's disc directory is dropped.
    void TearDown() override {
        if (loaded) {
            EXPECT_EQ(unloadScene(kScene), 0);
        }
        releaseDisc();
    }
    // Puts every asset in one layer of one pack, named "JAW i" by index, so pack order follows the
    // vector order. Its ASSERTs return only from this helper, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    void load(const std::vector<std::vector<uint8_t>>& assets) {
        const std::string dir = useDisc(
            std::string("xjaw_") + testing::UnitTest::GetInstance()->current_test_info()->name());
        vjpPack p;
        vjpLayer l;
        for (size_t i = 0; i < assets.size(); i++) {
            // The layer holds the index the asset is about to get, so it is read before the
            // push_back.
            l.assets.push_back(p.assets.size());
            p.assets.push_back(asset("JAW " + std::to_string(i), XJAW_TYPE, assets[i]));
        }
        p.layers.push_back(l);
        put(dir, "JW01.VJP", build(p));
        ASSERT_EQ(xSTStartup(sTypes), 1);
        // Set before loadScene, so TearDown still unloads if that assertion fails.
        loaded = true;
        ASSERT_TRUE(loadScene(kScene));
    }
    bool loaded = false;
};

// A parse error fails the test with its message, but the bytes are still written from whatever d
// holds.
std::vector<uint8_t> jaw(const std::string& text) {
    jawDesc d;
    std::string error;
    EXPECT_TRUE(jawParseDescription(text, &d, &error)) << error;
    return jawWrite(d);
}

} // namespace

// Samples are 1/60 s apart. At 1/120 s the value is halfway from 0 to 255, so 127.5 / 255 = 0.5.
// At 1.5/60 s it is halfway from 255 to 51, so 153 / 255 = 0.6. Times at or past the last sample,
// before 0 and null data all give 0.
TEST_F(xJawTest, SamplesInterpolateAndTheLastIsNeverReturned) {
    ASSERT_NO_FATAL_FAILURE(load({jaw("curve LINE_A 0 255 51\n")}));
    void* c = xJaw_FindData(xStrHash("LINE_A"));
    ASSERT_NE(c, nullptr);
    const struct {
        float time, opening;
    } cases[] = {
        {0.0f, 0.0f},      {1.0f / 120, 0.5f},
        {1.0f / 60, 1.0f}, {1.5f / 60, (255 + 51) / 2.0f / 255},
        {2.0f / 60, 0.0f}, // sample C - 1 is not returned as such
        {10.0f, 0.0f},     {-0.01f, 0.0f},
        {1e30f, 0.0f},
    };
    for (const auto& k : cases)
        EXPECT_NEAR(xJaw_EvalData(c, k.time), k.opening, 1e-6f) << k.time;
    EXPECT_EQ(xJaw_FindData(xStrHash("LINE_B")), nullptr);
    EXPECT_EQ(xJaw_EvalData(nullptr, 0.1f), 0.0f);
}

// Both the empty curve and the single-sample curve read 0 at every time tried.
TEST_F(xJawTest, EmptyAndSingleSampleCurvesStayClosed) {
    // The bytes after the empty curve are the next curve's count, written little-endian
    // (01 00 00 00): an empty curve read as if it had samples would not give 0.
    ASSERT_NO_FATAL_FAILURE(load({jaw("curve EMPTY\ncurve ONE 200\nswapped\n")}));
    void* empty = xJaw_FindData(xStrHash("EMPTY"));
    ASSERT_NE(empty, nullptr);
    for (float t : {0.0f, 0.01f, 1.0f})
        EXPECT_EQ(xJaw_EvalData(empty, t), 0.0f) << t;
    void* one = xJaw_FindData(xStrHash("ONE"));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(xJaw_EvalData(one, 0.0f), 0.0f);
}

// The count 0x05000000 is too large for the asset, so it is read in the other byte order. It is
// then rewritten in place as 00 00 00 05, and a second find must not swap it back.
TEST_F(xJawTest, ACountInTheOtherByteOrderIsSwappedOnceInPlace) {
    // Five samples whose count was written little-endian: it reads 0x05000000.
    ASSERT_NO_FATAL_FAILURE(load({jaw("curve SWAPPED 0 255 0 255 0\nswapped\n")}));
    void* c = xJaw_FindData(xStrHash("SWAPPED"));
    ASSERT_NE(c, nullptr);
    const uint8_t* count = static_cast<const uint8_t*>(c);
    EXPECT_EQ((std::vector<uint8_t>(count, count + 4)), (std::vector<uint8_t>{0, 0, 0, 5}));
    EXPECT_NEAR(xJaw_EvalData(c, 1.0f / 120), 0.5f, 1e-6f);
    EXPECT_NEAR(xJaw_EvalData(c, 3.0f / 60), 1.0f, 1e-6f);
    EXPECT_EQ(xJaw_EvalData(c, 4.0f / 60), 0.0f) << "count 5: sample 4 is the last";
    // Found again, it stays as it is.
    EXPECT_EQ(xJaw_FindData(xStrHash("SWAPPED")), c);
    EXPECT_EQ(count[3], 5);
    EXPECT_NEAR(xJaw_EvalData(c, 3.0f / 60), 1.0f, 1e-6f);
}

TEST_F(xJawTest, TheFirstAssetInPackOrderWins) {
    ASSERT_NO_FATAL_FAILURE(
        load({jaw("curve OTHER 9 9\n"), jaw("curve SHARED 0 255\n"), jaw("curve SHARED 255 0\n")}));
    void* c = xJaw_FindData(xStrHash("SHARED"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(xJaw_EvalData(c, 0.0f), 0.0f);
    // Only asset 1's rising curve gives 0.75 here; asset 2's falling curve would give 0.25.
    EXPECT_NEAR(xJaw_EvalData(c, 0.75f / 60), 0.75f, 1e-6f);
}

TEST_F(xJawTest, CurvesThatDoNotFitTheirAssetAreNotFound) {
    jawDesc pastEnd;
    pastEnd.curves.push_back({xStrHash("FAR"), {1, 2, 3}, false, std::nullopt, 1000u});
    jawDesc longCount;
    longCount.curves.push_back({xStrHash("LONG"), {1, 2, 3}, false, 4u, std::nullopt});
    jawDesc hugeCount; // neither byte order gives a count that fits
    // Swapped, this count is 0x00010001 = 65537, which is still far more than three samples.
    hugeCount.curves.push_back({xStrHash("HUGE"), {1, 2, 3}, false, 0x01000100u, std::nullopt});
    jawDesc tooManyEntries;
    tooManyEntries.curves.push_back(
        {xStrHash("TABLE"), {1, 2, 3}, false, std::nullopt, std::nullopt});
    tooManyEntries.entryCount = 0x40000000u;
    // The good asset after the bad ones is still searched.
    ASSERT_NO_FATAL_FAILURE(load({jawWrite(pastEnd), jawWrite(longCount), jawWrite(hugeCount),
                                  jawWrite(tooManyEntries), jaw("curve TABLE 0 255\n")}));
    EXPECT_EQ(xJaw_FindData(xStrHash("FAR")), nullptr);
    EXPECT_EQ(xJaw_FindData(xStrHash("LONG")), nullptr);
    EXPECT_EQ(xJaw_FindData(xStrHash("HUGE")), nullptr);
    // Asset 3 also names TABLE, with samples 1 2 3. The 0.5 result can only come from asset 4's 0
    // 255 curve, which proves the search went on past the bad asset.
    void* c = xJaw_FindData(xStrHash("TABLE"));
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(xJaw_EvalData(c, 1.0f / 120), 0.5f, 1e-6f);
}
