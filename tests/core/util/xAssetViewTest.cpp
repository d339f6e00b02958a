/*
 * Tests a bounded view of a byte buffer. at<T> gives a pointer only when sizeof(T) bytes fit at
 * the offset, the scalar readers return a fallback past the end, and array, sub and from carve out
 * ranges that are checked the same way. rec is an 8-byte record of big-endian fields read in
 * place.
 */
#include "core/util/xAssetView.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct rec {
    be<uint32_t> id;
    be<uint16_t> count;
    uint8_t kind;
    uint8_t flags;
};
static_assert(sizeof(rec) == 8);

} // namespace

TEST(xAssetViewTest, RecordsFitOrAreRefused) {
    uint8_t bytes[12] = {0x12, 0x34, 0x56, 0x78, 0x00, 0x02, 7, 9, 0x3F, 0x80, 0x00, 0x00};
    xAssetView v(bytes, sizeof bytes);
    ASSERT_NE(v.at<rec>(0), nullptr);
    EXPECT_EQ(v.at<rec>(0)->id.get(), 0x12345678u);
    EXPECT_EQ(v.at<rec>(0)->count.get(), 2u);
    EXPECT_EQ(v.at<rec>(0)->kind, 7u);
    EXPECT_NE(v.at<rec>(4), nullptr); // bytes 4..11: the last one that fits
    EXPECT_EQ(v.at<rec>(5), nullptr);
    // An offset near the top of the range would wrap around when 8 is added, and it is refused
    // instead of wrapping.
    EXPECT_EQ(v.at<rec>(UINT64_MAX - 2), nullptr);
    EXPECT_EQ(v.f32(8), 1.0f);
    EXPECT_EQ(v.u16(4), 2u);
    // A u32 at offset 9 needs bytes 9 to 12, one past the end, so the fallback is returned.
    EXPECT_EQ(v.u32(9, 0xDEAD), 0xDEADu);
    EXPECT_EQ(v.u8(12, 5), 5u);
    EXPECT_EQ(xAssetView(nullptr, 100).size, 0u);
    EXPECT_EQ(xAssetView().at<rec>(0), nullptr);
}

TEST(xAssetViewTest, ArraysWithCountsFromTheFile) {
    uint8_t bytes[20] = {};
    xAssetView v(bytes, sizeof bytes);
    struct c {
        uint64_t offset, count;
        bool fits;
    } cases[] = {
        {0, 2, true},  {4, 2, true},          {5, 2, false},           {0, 3, false},
        {0, 0, false}, {20, 1, false},        {0, 0x2000000000000001ull, false},
        {0, UINT64_MAX, false},
    };
    // The count's byte size is checked for overflow: 0x2000000000000001 × 8 wraps to 8, which
    // would fit, yet it is refused. A count of zero is refused too.
    for (const c& k : cases)
        EXPECT_EQ(v.array<rec>(k.offset, k.count) != nullptr, k.fits) << k.offset << " " << k.count;
    EXPECT_EQ(v.sub(4, 16).size, 16u);
    EXPECT_TRUE(v.sub(4, 17).empty());
    EXPECT_EQ(v.from(15).size, 5u);
    EXPECT_TRUE(v.from(20).empty());
}
