#include "core/base/xDynAsset.h"

#include "core/base/xBaseKind.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A dynamic asset: the 16-byte header, `ownBytes` of the kind's record, `linksStored` links.
std::vector<uint8_t> dynamicBytes(uint8_t linkCount, size_t ownBytes, size_t linksStored) {
    std::vector<uint8_t> b(16 + ownBytes + 32 * linksStored, 0);
    const uint8_t head[16] = {0, 0, 0, 0x2A, 60, linkCount, 0, 1, 0xAB, 0xCD, 0xEF, 0x01, 0, 1};
    std::copy(head, head + 16, b.begin());
    // The first link's destination id, right where the kind's record ends.
    if (linksStored > 0)
        b[16 + ownBytes + 7] = 0x77;
    return b;
}

} // namespace

TEST(xDynObject, TakesTheHeaderAndTheLinksWhereTheKindSaysTheySit) {
    struct row {
        uint32_t linksAt;
        size_t ownBytes;
        size_t linksStored;
        uint8_t linksExpected;
    };
    const row rows[] = {
        {24, 8, 2, 2}, // links right after the kind's 24-byte record
        {0, 8, 2, 0},  // a kind that does not know where its links sit takes none
        {24, 8, 1, 0}, // the count claims more links than the asset holds
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.linksAt);
        std::vector<uint8_t> bytes = dynamicBytes(2, r.ownBytes, r.linksStored);
        const xBaseKind kind = {.name = "test:kind", .baseType = 60, .linksAt = r.linksAt};
        xDynObject obj{};
        xDynObjectInit(&obj.base, xAssetView(bytes.data(), uint32_t(bytes.size())), kind);
        EXPECT_EQ(obj.base.id, 0x2Au);
        EXPECT_EQ(obj.base.baseType, 60);
        EXPECT_EQ(obj.asset, reinterpret_cast<const xDynAsset*>(bytes.data()));
        EXPECT_EQ(obj.asset->type, 0xABCDEF01u);
        EXPECT_EQ(obj.base.linkCount, r.linksExpected);
        if (r.linksExpected > 0)
            EXPECT_EQ(obj.base.link[0].dstAssetID, 0x77u);
        else
            EXPECT_EQ(obj.base.link, nullptr);
    }
}
