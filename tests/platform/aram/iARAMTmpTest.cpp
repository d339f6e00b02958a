#include "host/fmv/hostARQ.h"
#include "platform/aram/iARAMTmp.h"
#include "platform/system/iSystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t ANIM = 0x414E494D;

// Fake asset table: assets at offsets of one 32-aligned buffer.
struct fakeAsset {
    size_t offset;
    uint32_t size;
};
alignas(32) uint8_t sMemory[64 * 1024];
std::vector<fakeAsset> sAssets;

int count(uint32_t type) {
    return type == ANIM ? int(sAssets.size()) : 0;
}

bool asset(uint32_t type, int index, void** data, uint32_t* size) {
    if (type != ANIM || index < 0 || size_t(index) >= sAssets.size())
        return false;
    *data = sMemory + sAssets[size_t(index)].offset;
    *size = sAssets[size_t(index)].size;
    return true;
}

class iARAMTmpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sAssets.clear();
        iARAMTmpSetAssets({count, asset});
        // The movie area: 32 blocks of 64 KiB from 13 MiB on.
        for (int i = 0; i < ARAM_SLOT_COUNT; i++)
            AramMgr[i] = iARAMSlot{0xD00000u + uint32_t(i) * 0x10000u, 0x10000u, 0};
    }
    void TearDown() override {
        iARAMTmpEnd(false);
        iARAMTmpSetAssets({});
    }
};

} // namespace

TEST_F(iARAMTmpTest, AssetsEightBytesApartShareABlockThirtyTwoApartDoNot) {
    // 32 + 8 gap + 32: the second range starts where the first ends.
    sAssets = {{0, 32}, {40, 24}};
    EXPECT_EQ(iARAMTmpBegin(ANIM, 0x280000), 64u);
    EXPECT_EQ(numBlocks, 1);
    iARAMTmpEnd(false);
    sAssets = {{0, 32}, {64, 32}};
    EXPECT_EQ(iARAMTmpBegin(ANIM, 0x280000), 64u);
    EXPECT_EQ(numBlocks, 2);
}

TEST_F(iARAMTmpTest, ALimitBelowTheFirstAssetParksNothing) {
    sAssets = {{0, 100}, {256, 32}};
    EXPECT_EQ(iARAMTmpBegin(ANIM, 64), 0u);
    EXPECT_EQ(numBlocks, 0);
    for (uint32_t size : {1u, 32u, 0x1000u})
        EXPECT_EQ(iARAMTmpMalloc(size), IARAMTMP_NO_ROOM);
}

TEST_F(iARAMTmpTest, LoansComeInThirtyTwosFromTheRangeStart) {
    sAssets = {{64, 100}}; // 128 bytes parked from sMemory + 64
    ASSERT_EQ(iARAMTmpBegin(ANIM, 0x280000), 128u);
    uint8_t* a = static_cast<uint8_t*>(iARAMTmpMalloc(1));
    uint8_t* b = static_cast<uint8_t*>(iARAMTmpMalloc(1));
    EXPECT_EQ(a, sMemory + 64);
    EXPECT_EQ(b, sMemory + 96); // a 1-byte loan took 32
    EXPECT_EQ(iARAMTmpMalloc(64), sMemory + 128);
    EXPECT_EQ(iARAMTmpMalloc(1), IARAMTMP_NO_ROOM); // all 128 lent
}

TEST_F(iARAMTmpTest, ABlocksEndIsNotInsideIt) {
    sAssets = {{64, 64}};
    ASSERT_EQ(iARAMTmpBegin(ANIM, 0x280000), 64u);
    EXPECT_TRUE(iARAMTmpInARAMTemp(sMemory + 64));
    EXPECT_TRUE(iARAMTmpInARAMTemp(sMemory + 127));
    EXPECT_FALSE(iARAMTmpInARAMTemp(sMemory + 128));
    EXPECT_FALSE(iARAMTmpInARAMTemp(sMemory + 63));
}

TEST_F(iARAMTmpTest, RestoreGivesBackTheParkedBytesOverTheLoans) {
    sAssets = {{0, 200}, {1024, 300}};
    for (size_t i = 0; i < 2048; i++)
        sMemory[i] = uint8_t(i * 7 + 3);
    std::vector<uint8_t> before(sMemory, sMemory + 2048);
    ASSERT_GT(iARAMTmpBegin(ANIM, 0x280000), 0u);
    // The movie scribbles over everything it is lent.
    for (;;) {
        void* p = iARAMTmpMalloc(64);
        if (p == IARAMTMP_NO_ROOM)
            break;
        std::memset(p, 0xEE, 64);
    }
    EXPECT_EQ(sMemory[0], 0xEE);
    iARAMTmpEnd(true);
    EXPECT_EQ(std::vector<uint8_t>(sMemory, sMemory + 2048), before);
    EXPECT_EQ(numBlocks, 0);
    // The auxiliary RAM is free again: every slot out of use.
    for (int i = 0; i < ARAM_SLOT_COUNT; i++)
        EXPECT_EQ(AramMgr[i].flags & 1u, 0u) << i;
}

TEST_F(iARAMTmpTest, RangesPastThirtyTwoBlocksStayUnparked) {
    for (size_t i = 0; i < 40; i++)
        sAssets.push_back({i * 128, 32});
    // The list takes 32 ranges; the auxiliary-RAM allocator hands out 31 blocks (its last
    // slot only ever takes remainders), so the 32nd range stays unparked too.
    EXPECT_EQ(iARAMTmpBegin(ANIM, 0x280000), 31u * 32u);
    EXPECT_EQ(numBlocks, 31);
    EXPECT_TRUE(iARAMTmpInARAMTemp(sMemory + 30 * 128));
    EXPECT_FALSE(iARAMTmpInARAMTemp(sMemory + 31 * 128));
    EXPECT_FALSE(iARAMTmpInARAMTemp(sMemory + 32 * 128)); // the 33rd was never taken
    // Nothing unparked is lent: the loans stop at the 31 parked blocks.
    for (int i = 0; i < 31; i++)
        EXPECT_NE(iARAMTmpMalloc(32), IARAMTMP_NO_ROOM);
    EXPECT_EQ(iARAMTmpMalloc(32), IARAMTMP_NO_ROOM);
}

TEST_F(iARAMTmpTest, TheCallbackTogglesTheCursor) {
    sAssets = {{0, 32}};
    ASSERT_EQ(iARAMTmpBegin(ANIM, 0x280000), 32u);
    ARQRequest r{};
    r.userData = 0;
    EXPECT_EQ(blockList[0].cursor.load(), sMemory);
    transferDoneCB(&r);
    EXPECT_EQ(blockList[0].cursor.load(), nullptr);
    transferDoneCB(&r);
    EXPECT_EQ(blockList[0].cursor.load(), sMemory);
}

// Assets parked out of address order: a range that reaches from one block into another
// joins them, so the parked blocks stay disjoint and every byte is lent at most once.
TEST_F(iARAMTmpTest, AssetsOutOfOrderLeaveDisjointBlocksAndNoByteIsLentTwice) {
    struct {
        std::vector<fakeAsset> assets;
        uint32_t parked; // one block from 0 to here
    } const rows[] = {
        {{{256, 128}, {0, 128}, {64, 236}}, 384},            // 256..384, 0..128, 64..300
        {{{512, 128}, {0, 128}, {128, 472}}, 640},           // 512..640, 0..128, 128..600
        {{{512, 128}, {0, 128}, {256, 64}, {96, 480}}, 640}, // the last one spans all three
    };
    for (const auto& r : rows) {
        const int n = int(&r - rows);
        sAssets = r.assets;
        EXPECT_EQ(iARAMTmpBegin(ANIM, 0x280000), r.parked) << "row " << n;
        ASSERT_EQ(numBlocks, 1) << "row " << n;
        EXPECT_EQ(blockList[0].mainAddress, sMemory) << "row " << n;
        EXPECT_EQ(blockList[0].size, r.parked) << "row " << n;
        // Every loan is a different 32 bytes inside what was parked.
        std::vector<bool> lent(r.parked / 32, false);
        for (;;) {
            uint8_t* p = static_cast<uint8_t*>(iARAMTmpMalloc(32));
            if (p == IARAMTMP_NO_ROOM)
                break;
            const size_t at = size_t(p - sMemory);
            ASSERT_LT(at, r.parked) << "row " << n;
            ASSERT_FALSE(lent[at / 32]) << "row " << n << ": bytes " << at << " lent twice";
            lent[at / 32] = true;
        }
        for (size_t i = 0; i < lent.size(); i++)
            EXPECT_TRUE(lent[i]) << "row " << n << " piece " << i;
        iARAMTmpEnd(false);
    }
}
