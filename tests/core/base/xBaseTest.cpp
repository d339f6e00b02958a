#include "core/base/xBase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// An object asset as it sits in a pack: the base header, some bytes of the kind's own
// record, then the links.
std::vector<unsigned char> assetBytes(uint8_t linkCount, uint16_t flags, size_t ownBytes,
                                      size_t linksStored) {
    std::vector<unsigned char> b(8 + ownBytes + 32 * linksStored, 0);
    const unsigned char head[8] = {
        0x11, 0x22, 0x33, 0x44, 7, linkCount, uint8_t(flags >> 8), uint8_t(flags)};
    std::memcpy(b.data(), head, 8);
    return b;
}

const xBaseAsset* head(const std::vector<unsigned char>& bytes) {
    return reinterpret_cast<const xBaseAsset*>(bytes.data());
}

} // namespace

TEST(xBase, InitCopiesTheBigEndianHeader) {
    auto bytes = assetBytes(2, 0x0103, 4, 2);
    xBase b;
    std::memset(&b, 0xCC, sizeof b);
    xBaseInit(&b, head(bytes));
    EXPECT_EQ(b.id, 0x11223344u);
    EXPECT_EQ(b.baseType, 7);
    EXPECT_EQ(b.linkCount, 2);
    EXPECT_EQ(b.baseFlags, 0x0103 | XBASE_INITED);
    EXPECT_EQ(b.link, nullptr);
}

TEST(xBase, EntityFlagNeverComesFromData) {
    // Objects flagged as entities are read as entity records; an asset claiming the flag
    // for a smaller object must not make that happen.
    auto bytes = assetBytes(0, 0x0021, 0, 0);
    xBase b{};
    xBaseInit(&b, head(bytes));
    EXPECT_FALSE(xBaseIsEntity(&b));
    xBaseReset(&b, head(bytes));
    EXPECT_FALSE(xBaseIsEntity(&b));

    // And an entity stays one across a reset from an asset without the flag.
    auto plain = assetBytes(0, 0x0001, 0, 0);
    b.baseFlags |= XBASE_IS_ENTITY;
    xBaseReset(&b, head(plain));
    EXPECT_TRUE(xBaseIsEntity(&b));
}

TEST(xBase, ResetKeepsBit0x10AndRestoresTheRest) {
    const struct {
        uint16_t current, asset, want;
    } cases[] = {
        {0x0010, 0x0001, 0x0015}, // kept 0x10, enabled again from the asset
        {0x0000, 0x0011, 0x0005}, // 0x10 in the asset is ignored
        {0x0013, 0x0000, 0x0014}, // disabled again; 0x2 not in the asset goes
        {0x0000, 0x0202, 0x0206},
    };
    for (const auto& c : cases) {
        auto bytes = assetBytes(0, c.asset, 0, 0);
        xBase b{};
        b.baseFlags = c.current;
        xBaseReset(&b, head(bytes));
        EXPECT_EQ(b.baseFlags, c.want) << std::hex << c.current << " " << c.asset;
    }
}

TEST(xBase, LinksMustFitInTheAsset) {
    const struct {
        uint8_t linkCount;
        size_t linksStored;
        uint32_t offset;
        bool ok;
    } cases[] = {
        {2, 2, 12, true},  {3, 2, 12, false},  {0, 0, 12, true},
        {1, 1, 13, false}, {1, 1, 200, false}, {255, 1, 12, false},
    };
    for (const auto& c : cases) {
        auto bytes = assetBytes(c.linkCount, 0, 4, c.linksStored);
        xBase b{};
        xBaseInit(&b, head(bytes));
        bool ok = xBaseSetLinks(&b, xAssetView(bytes.data(), uint32_t(bytes.size())), c.offset);
        EXPECT_EQ(ok, c.ok) << int(c.linkCount) << " at " << c.offset;
        if (ok && c.linkCount) {
            EXPECT_EQ(static_cast<const void*>(b.link), bytes.data() + c.offset);
            EXPECT_EQ(b.linkCount, c.linkCount);
        } else {
            EXPECT_EQ(b.link, nullptr);
            EXPECT_EQ(b.linkCount, ok ? c.linkCount : 0);
        }
    }
}
