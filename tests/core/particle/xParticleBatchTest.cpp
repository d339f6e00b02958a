// Particle batches: emission into the shared blocks, the callbacks of the pre-render
// shrinking and merging blocks, buckets shared by equal settings, groups that find a
// system again, reset, and what registration refuses.
#include "core/particle/xParticleBatch.h"

#include "core/mem/xMemMgr.h"
#include "host/os/hostOS.h"
#include "testKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace qv27test;

namespace {

// A client particle: 16 bytes, so 80 to a block.
struct spark {
    float life;
    float pad[3];
};

// How many particles the callback keeps of each block (-1: all), and what it saw.
int32_t sKeep = -1;
std::vector<int32_t> sSeen;
std::vector<const ptank_pool*> sClients;

int32_t keep(uint8_t*, int32_t count, ptank_pool& client, void*, float) {
    sSeen.push_back(count);
    sClients.push_back(&client);
    return sKeep < 0 || sKeep > count ? count : sKeep;
}

class xParticleBatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(startKit());
        OSInit();
        xMemInit();
        xMemPushBase();
        xPTankPoolSceneEnter();
        xParticleBatchSceneEnter();
        sKeep = -1;
        sSeen.clear();
        sClients.clear();
    }
    void TearDown() override {
        xParticleBatchSceneExit();
        xPTankPoolSceneExit();
        xMemPopBase(-1);
    }
    static xParticleBatchSystem desc(uint32_t size = sizeof(spark), uint32_t src = 5,
                                     void* user = nullptr) {
        xParticleBatchSystem d{};
        d.format = PGT_POS_COLOR_SIZE;
        d.src_blend = src;
        d.dst_blend = 6;
        d.particle_size = size;
        d.update = keep;
        d.user = user;
        return d;
    }
    static std::vector<int32_t> counts(int32_t sys) {
        int32_t c[32];
        const int32_t n = xParticleBatchBlockCounts(sys, c, 32);
        return {c, c + n};
    }
};

TEST_F(xParticleBatchTest, ARequestPastTheRoomGetsTheRoomThenANewBlock) {
    const int32_t s = xParticleBatchAddSystem(desc());
    ASSERT_EQ(s, 0);
    uint8_t* out = nullptr;
    EXPECT_EQ(xParticleBatchEmit(s, 50, &out), 50);
    uint8_t* second = nullptr;
    EXPECT_EQ(xParticleBatchEmit(s, 50, &second), 30);
    EXPECT_EQ(second, out + 50 * sizeof(spark));
    EXPECT_EQ(xParticleBatchBlockCount(s), 1);
    uint8_t* third = nullptr;
    EXPECT_EQ(xParticleBatchEmit(s, 10, &third), 10);
    EXPECT_EQ(counts(s), (std::vector<int32_t>{10, 80}));
    EXPECT_EQ(xParticleBatchParticleCount(s), 90);
}

TEST_F(xParticleBatchTest, ShrinkingClearsTheCurrentBlockAndTheFullestWithRoomFillsNext) {
    const int32_t s = xParticleBatchAddSystem(desc());
    uint8_t* out = nullptr;
    xParticleBatchEmit(s, 80, &out); // block A full
    xParticleBatchEmit(s, 80, &out); // block B full
    xParticleBatchEmit(s, 20, &out); // block C current, 20
    EXPECT_EQ(counts(s), (std::vector<int32_t>{20, 80, 80}));
    // Unchanged counts keep the current block.
    xParticleBatchPreRender(1.0f / 60);
    uint8_t* more = nullptr;
    EXPECT_EQ(xParticleBatchEmit(s, 1, &more), 1);
    EXPECT_EQ(counts(s), (std::vector<int32_t>{21, 80, 80}));
    // Each block keeps 70 or fewer: the current block is cleared, no block empties, and
    // the two smallest (21 and 70) do not fit one block.
    sKeep = 70;
    xParticleBatchPreRender(1.0f / 60);
    EXPECT_EQ(counts(s), (std::vector<int32_t>{21, 70, 70}));
    EXPECT_EQ(xParticleBatchParticleCount(s), 161);
    // The next emission takes the fullest block with room: the first of the 70s.
    EXPECT_EQ(xParticleBatchEmit(s, 5, &more), 5);
    EXPECT_EQ(counts(s), (std::vector<int32_t>{21, 75, 70}));
}

TEST_F(xParticleBatchTest, OneMergeAFrameOfTheTwoSmallestWhenTheyFit) {
    const int32_t s = xParticleBatchAddSystem(desc());
    uint8_t* out = nullptr;
    for (int i = 0; i < 4; i++)
        xParticleBatchEmit(s, 80, &out);
    sKeep = 10;
    xParticleBatchPreRender(1.0f / 60);
    // Four blocks of 10: one merge makes three (20, 10, 10).
    EXPECT_EQ(xParticleBatchBlockCount(s), 3);
    EXPECT_EQ(xParticleBatchParticleCount(s), 40);
    int32_t free[32];
    EXPECT_EQ(xParticleBatchFreeBlocks(free, 32), 29);
    // Blocks emptied by the callback go back at once.
    sKeep = 0;
    xParticleBatchPreRender(1.0f / 60);
    EXPECT_EQ(xParticleBatchBlockCount(s), 0);
    EXPECT_EQ(xParticleBatchFreeBlocks(free, 32), 32);
}

TEST_F(xParticleBatchTest, EqualSettingsShareABucketAndItsClient) {
    const int32_t a = xParticleBatchAddSystem(desc());
    const int32_t b = xParticleBatchAddSystem(desc());
    const int32_t c = xParticleBatchAddSystem(desc(sizeof(spark), 2));
    EXPECT_EQ(xParticleBatchBucketOf(a), xParticleBatchBucketOf(b));
    EXPECT_NE(xParticleBatchBucketOf(a), xParticleBatchBucketOf(c));
    uint8_t* out = nullptr;
    xParticleBatchEmit(a, 3, &out);
    xParticleBatchEmit(b, 4, &out);
    xParticleBatchEmit(c, 5, &out);
    xParticleBatchPreRender(1.0f / 60);
    // The later system first (head of the bucket's list), through the same client.
    ASSERT_EQ(sSeen.size(), 3u);
    EXPECT_EQ(xParticleBatchClientOf(a), xParticleBatchClientOf(b));
    EXPECT_NE(xParticleBatchClientOf(a), xParticleBatchClientOf(c));
    int aFirst = -1;
    for (size_t i = 0; i < sSeen.size(); i++)
        if (sClients[i] == xParticleBatchClientOf(a) && aFirst < 0)
            aFirst = static_cast<int>(i);
    ASSERT_GE(aFirst, 0);
    EXPECT_EQ(sSeen[static_cast<size_t>(aFirst)], 4);
    EXPECT_EQ(sSeen[static_cast<size_t>(aFirst) + 1], 3);
    EXPECT_EQ(sClients[static_cast<size_t>(aFirst)], sClients[static_cast<size_t>(aFirst) + 1]);
}

TEST_F(xParticleBatchTest, AGroupFindsAnEqualDescriptionAgain) {
    xParticleBatchGroup g;
    g.create();
    int user = 0;
    const int32_t a = g.create_system(desc());
    const int32_t b = g.create_system(desc(32));
    const int32_t c = g.create_system(desc(sizeof(spark), 5, &user));
    EXPECT_EQ(g.size, 3);
    EXPECT_EQ(g.create_system(desc(32)), b);
    EXPECT_EQ(g.create_system(desc()), a);
    EXPECT_EQ(g.create_system(desc(sizeof(spark), 5, &user)), c);
    // Sort keys count only with flag 0x4.
    xParticleBatchSystem keyed = desc();
    keyed.sort_key1 = 9;
    EXPECT_EQ(g.create_system(keyed), a);
    EXPECT_EQ(g.size, 3);
    // The seventeenth member is refused.
    for (uint32_t i = 0; i < 13; i++)
        EXPECT_GE(g.create_system(desc(40 + i)), 0);
    EXPECT_EQ(g.size, 16);
    EXPECT_EQ(g.create_system(desc(100)), -1);
    EXPECT_EQ(g.size, 16);
}

TEST_F(xParticleBatchTest, DescriptionsAndBucketsCompareInFull) {
    // User data 2^32 apart: a difference cut to 32 bits would call them equal.
    xParticleBatchGroup g;
    g.create();
    const uintptr_t low = 0x10;
    void* const near = reinterpret_cast<void*>(low);
    void* const far = reinterpret_cast<void*>(low + (uintptr_t{1} << 32));
    const int32_t a = g.create_system(desc(sizeof(spark), 5, near));
    const int32_t b = g.create_system(desc(sizeof(spark), 5, far));
    EXPECT_NE(a, b);
    EXPECT_EQ(g.size, 2);
    EXPECT_EQ(g.create_system(desc(sizeof(spark), 5, far)), b);

    // Sort keys over the whole 32-bit range: each is found again by bisection, so a twin
    // lands in its bucket and no bucket is added for it.
    const uint32_t keys[] = {0u,          1u,          0x7FFFFFFFu, 0x80000000u,
                             0x80000001u, 0xFFFFFFFFu, 0x40000000u, 0xC0000000u};
    auto keyed = [](uint32_t key) {
        xParticleBatchSystem d = desc();
        d.flags = PTANK_POOL_SORT_KEYS;
        d.sort_key1 = key;
        d.sort_key2 = ~key;
        return d;
    };
    std::vector<int32_t> first, twin;
    for (uint32_t k : keys)
        first.push_back(xParticleBatchAddSystem(keyed(k)));
    for (uint32_t k : keys)
        twin.push_back(xParticleBatchAddSystem(keyed(k)));
    std::vector<int32_t> buckets;
    for (size_t i = 0; i < first.size(); i++) {
        ASSERT_GE(first[i], 0);
        ASSERT_GE(twin[i], 0);
        EXPECT_EQ(xParticleBatchBucketOf(first[i]), xParticleBatchBucketOf(twin[i])) << keys[i];
        buckets.push_back(xParticleBatchBucketOf(first[i]));
    }
    std::sort(buckets.begin(), buckets.end());
    EXPECT_EQ(std::unique(buckets.begin(), buckets.end()) - buckets.begin(), 8);
}

TEST_F(xParticleBatchTest, ResetFreesTheBlocksInArrayOrder) {
    const int32_t s = xParticleBatchAddSystem(desc());
    uint8_t* out = nullptr;
    for (int i = 0; i < 5; i++)
        xParticleBatchEmit(s, 80, &out);
    xParticleBatchReset();
    EXPECT_EQ(xParticleBatchBlockCount(s), 0);
    EXPECT_EQ(xParticleBatchParticleCount(s), 0);
    int32_t free[32];
    ASSERT_EQ(xParticleBatchFreeBlocks(free, 32), 32);
    for (int i = 0; i < 32; i++)
        EXPECT_EQ(free[i], i * 1280);
    // The registration stays.
    EXPECT_EQ(xParticleBatchEmit(s, 1, &out), 1);
}

TEST_F(xParticleBatchTest, SceneExitForgetsTheSystemsAndTheArena) {
    const int32_t s = xParticleBatchAddSystem(desc());
    uint8_t* out = nullptr;
    ASSERT_EQ(xParticleBatchEmit(s, 10, &out), 10);
    xParticleBatchSceneExit();
    // The arena went with the level: no room for the old system, no free block.
    out = nullptr;
    EXPECT_EQ(xParticleBatchEmit(s, 1, &out), 0);
    EXPECT_EQ(out, nullptr);
    int32_t free[32];
    EXPECT_EQ(xParticleBatchFreeBlocks(free, 32), 0);
    EXPECT_EQ(xParticleBatchParticleCount(s), 0);
    // The next scene starts from the first system and a whole free list.
    xParticleBatchSceneEnter();
    EXPECT_EQ(xParticleBatchAddSystem(desc()), 0);
    EXPECT_EQ(xParticleBatchFreeBlocks(free, 32), 32);
}

TEST_F(xParticleBatchTest, RegistrationRefusesWhatDoesNotFit) {
    struct bad {
        const char* what;
        xParticleBatchSystem d;
    };
    xParticleBatchSystem noSize = desc(0), tooBig = desc(1281), format = desc();
    format.format = static_cast<ptank_group_type>(6);
    for (const bad& b : {bad{"size 0", noSize}, bad{"size 1281", tooBig}, bad{"format 6", format}})
        EXPECT_EQ(xParticleBatchAddSystem(b.d), -1) << b.what;
    EXPECT_EQ(xParticleBatchAddSystem(desc(1280)), 0);
    // 128 systems in all; the 129th is refused.
    for (int i = 1; i < 128; i++)
        ASSERT_EQ(xParticleBatchAddSystem(desc(16, static_cast<uint32_t>(1 + i % 11))), i);
    EXPECT_EQ(xParticleBatchAddSystem(desc()), -1);
    // 128 buckets of one format: the 129th distinct setting is refused.
    xParticleBatchSceneEnter();
    for (uint32_t i = 0; i < 128; i++) {
        xParticleBatchSystem d = desc();
        d.flags = PTANK_POOL_SORT_KEYS;
        d.sort_key1 = i;
        ASSERT_GE(xParticleBatchAddSystem(d), 0) << i;
    }
    xParticleBatchSystem d = desc();
    d.flags = PTANK_POOL_SORT_KEYS;
    d.sort_key1 = 500;
    EXPECT_EQ(xParticleBatchAddSystem(d), -1);
}

TEST_F(xParticleBatchTest, AllBlocksInUseEmitNothing) {
    const int32_t s = xParticleBatchAddSystem(desc());
    uint8_t* out = nullptr;
    for (int i = 0; i < 32; i++)
        ASSERT_EQ(xParticleBatchEmit(s, 80, &out), 80);
    EXPECT_EQ(xParticleBatchEmit(s, 1, &out), 0);
}

} // namespace
