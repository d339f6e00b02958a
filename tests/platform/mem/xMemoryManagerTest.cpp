#include "platform/mem/xMemoryManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace {

struct alignas(64) region {
    uint8_t bytes[16384];
};

// A pool that counts the failures it is told about.
class countingPool : public xMemoryManagerFixed {
  public:
    int failures = 0;
    uint32_t failedSize = 0;

  protected:
    void HandleOutOfMemory(uint32_t size, uint32_t) override {
        failures++;
        failedSize = size;
    }
};

struct freeRange {
    uint32_t low; // offset from the heap's start
    uint32_t payload;
    bool operator==(const freeRange& o) const { return low == o.low && payload == o.payload; }
};

std::ostream& operator<<(std::ostream& os, const freeRange& r) {
    return os << "{" << r.low << ", " << r.payload << "}";
}

std::vector<freeRange> freeRanges(const xMemoryManagerGeneral& g) {
    xMemFreeRange raw[256];
    int n = g.GetFreeRanges(raw, 256);
    std::vector<freeRange> out;
    for (int i = 0; i < n && i < 256; i++)
        out.push_back({static_cast<uint32_t>(raw[i].low - g.GetStart()), raw[i].payload});
    return out;
}

uint32_t headerOf(const xMemoryManagerGeneral& g, const void* p) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p) - g.GetStart() - 16);
}

void fill(void* p, uint32_t n, uint8_t seed) {
    uint8_t* b = static_cast<uint8_t*>(p);
    for (uint32_t i = 0; i < n; i++)
        b[i] = static_cast<uint8_t>(seed + i * 7);
}

bool holds(const void* p, uint32_t n, uint8_t seed) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    for (uint32_t i = 0; i < n; i++)
        if (b[i] != static_cast<uint8_t>(seed + i * 7))
            return false;
    return true;
}

using Dir = xMemoryManagerGeneral::Dir;
constexpr Dir BU = xMemoryManagerGeneral::DIR_BOTTOM_UP;
constexpr Dir TD = xMemoryManagerGeneral::DIR_TOP_DOWN;

} // namespace

// ---------------------------------------------------------------------------------------
// The base rules, seen through a pool.

TEST(xMemoryManager, ZeroSizeRequestsShareOneMarkerThatIsNeverFreed) {
    region r;
    countingPool pool;
    pool.Init(r.bytes, 4, 8);
    void* a = pool.Allocate(0, 0);
    void* b = pool.Allocate(0, XMEMMGR_FLAG_ZERO);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, xMemoryManager::GetZeroSizeMarker());
    EXPECT_FALSE(pool.Contains(a));

    pool.Free(a);
    pool.Free(nullptr);
    EXPECT_EQ(pool.CountFree(), 4u);
    EXPECT_EQ(pool.GetBlockSize(a), 0u);
    EXPECT_EQ(pool.failures, 0);
}

TEST(xMemoryManager, ReallocateHandlesNullMarkerAndZeroSize) {
    region r;
    countingPool pool;
    pool.Init(r.bytes, 4, 8);
    void* marker = xMemoryManager::GetZeroSizeMarker();

    void* p = pool.Reallocate(nullptr, 8, 0); // behaves as Allocate
    EXPECT_EQ(p, r.bytes);
    EXPECT_EQ(pool.Reallocate(p, 0, 0), marker); // frees p
    EXPECT_EQ(pool.CountFree(), 4u);
    EXPECT_EQ(pool.Reallocate(marker, 0, 0), marker); // nothing to free
    EXPECT_EQ(pool.CountFree(), 4u);
    void* q = pool.Reallocate(marker, 6, 0); // the marker with a size allocates
    EXPECT_TRUE(pool.Contains(q));
    EXPECT_EQ(pool.CountFree(), 3u);
}

TEST(xMemoryManager, FailureIsReportedOnceAndZeroFillCoversTheRoundedSize) {
    region r;
    countingPool pool;
    pool.Init(r.bytes, 1, 8);
    std::memset(r.bytes, 0xFF, 8);
    // 5 bytes round up to 8; with the zero flag all 8 are cleared (the link word too).
    uint8_t* p = static_cast<uint8_t*>(pool.Allocate(5, XMEMMGR_FLAG_ZERO));
    ASSERT_EQ(p, r.bytes);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(p[i], 0) << i;
    EXPECT_EQ(pool.Allocate(4, 0), nullptr);
    EXPECT_EQ(pool.failures, 1);
    EXPECT_EQ(pool.failedSize, 4u);
    // A size that cannot be rounded within 32 bits fails rather than wrapping to 0.
    EXPECT_EQ(pool.Allocate(0xFFFFFFFFu, 0), nullptr);
    EXPECT_EQ(pool.failures, 2);
}

// ---------------------------------------------------------------------------------------
// Pools.

TEST(xMemoryManagerFixed, HandsOutBlocksInAddressOrderAndReusesTheLastFreedFirst) {
    region r;
    countingPool pool;
    pool.Init(r.bytes, 4, 8);
    EXPECT_EQ(pool.GetEnd() - pool.GetStart(), 32u);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(pool.Allocate(8, 0), r.bytes + 8 * i);
    EXPECT_EQ(pool.Allocate(8, 0), nullptr);

    pool.Free(r.bytes + 8);
    pool.Free(r.bytes + 24);
    EXPECT_EQ(pool.Allocate(1, 0), r.bytes + 24);
    EXPECT_EQ(pool.Allocate(1, 0), r.bytes + 8);
    EXPECT_EQ(pool.GetBlockSize(r.bytes + 8), 8u);
    EXPECT_EQ(pool.Reallocate(r.bytes + 8, 4, 0), r.bytes + 8);
}

TEST(xMemoryManagerFixed, FourByteBlocksHoldTheirLinks) {
    region r;
    countingPool pool;
    pool.Init(r.bytes, 768, 4);
    std::vector<void*> blocks;
    while (void* p = pool.Allocate(4, 0))
        blocks.push_back(p);
    ASSERT_EQ(blocks.size(), 768u);
    EXPECT_EQ(blocks.back(), r.bytes + 767 * 4);
    for (void* p : blocks)
        pool.Free(p);
    EXPECT_EQ(pool.CountFree(), 768u);
}

// ---------------------------------------------------------------------------------------
// General heap.

TEST(xMemoryManagerGeneral, StartsAsOneFreeNodeOverTheWholeRegion) {
    for (Dir dir : {BU, TD}) {
        region r;
        xMemoryManagerGeneral g;
        g.Init(r.bytes, 1024, dir, 0, false);
        EXPECT_EQ(freeRanges(g), (std::vector<freeRange>{{0, 1008}})) << dir;
        EXPECT_EQ(g.GetCurrentEnd(), g.GetEnd()) << dir;
    }
}

TEST(xMemoryManagerGeneral, TakesBlocksFromTheEndTheFlagsAsk) {
    struct testCase {
        Dir dir;
        uint32_t flags;
        uint32_t header;  // where the 48-byte block's header lands
        uint32_t freeLow; // where the rest starts
        uintptr_t endOfs; // GetCurrentEnd as an offset
    } cases[] = {
        {BU, 0, 0, 64, 1024}, {BU, 4, 0, 64, 1024}, {BU, 2, 960, 0, 960}, {BU, 6, 0, 64, 1024},
        {TD, 0, 960, 0, 960}, {TD, 2, 960, 0, 960}, {TD, 4, 0, 64, 1024}, {TD, 6, 960, 0, 960},
    };
    for (const testCase& c : cases) {
        region r;
        xMemoryManagerGeneral g;
        g.Init(r.bytes, 1024, c.dir, 0, false);
        void* p = g.Allocate(40, c.flags); // 40 rounds to 48
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(headerOf(g, p), c.header) << c.dir << " flags " << c.flags;
        EXPECT_EQ(g.GetBlockSize(p), 48u);
        EXPECT_EQ(freeRanges(g), (std::vector<freeRange>{{c.freeLow, 944}}))
            << c.dir << " flags " << c.flags;
        EXPECT_EQ(g.GetCurrentEnd() - g.GetStart(), c.endOfs) << c.dir << " flags " << c.flags;
    }
}

TEST(xMemoryManagerGeneral, UsesAWholeNodeWhenTheRestWouldHoldNoPayload) {
    struct testCase {
        uint32_t request;
        uint32_t blockSize;
        size_t freeNodes;
    } cases[] = {{64, 80, 0}, {48, 48, 1}, {80, 80, 0}};
    for (Dir dir : {BU, TD}) {
        for (const testCase& c : cases) {
            region r;
            xMemoryManagerGeneral g;
            g.Init(r.bytes, 96, dir, 0, false); // one node with 80 bytes of payload
            void* p = g.Allocate(c.request, 0);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(g.GetBlockSize(p), c.blockSize) << c.request;
            EXPECT_EQ(freeRanges(g).size(), c.freeNodes) << c.request;
        }
        region r;
        xMemoryManagerGeneral g;
        g.Init(r.bytes, 96, dir, 0, false);
        EXPECT_EQ(g.Allocate(96, 0), nullptr);
    }
}

TEST(xMemoryManagerGeneral, FreeingNeighboursLeavesOneNodeCoveringBothAndTheirHeaders) {
    for (Dir dir : {BU, TD}) {
        for (bool firstA : {true, false}) {
            region r;
            xMemoryManagerGeneral g;
            g.Init(r.bytes, 1024, dir, 0, false);
            void* a = g.Allocate(48, 0);
            void* b = g.Allocate(48, 0);
            void* c = g.Allocate(48, 0); // keeps a and b apart from the big free node
            ASSERT_NE(c, nullptr);
            uint32_t ha = headerOf(g, a);
            uint32_t hb = headerOf(g, b);
            g.Free(firstA ? a : b);
            EXPECT_EQ(freeRanges(g).size(), 2u);
            g.Free(firstA ? b : a);
            // One node over both blocks and both headers: 48 + 48 + 16 of payload.
            freeRange merged{std::min(ha, hb), 112};
            freeRange rest{dir == BU ? 192u : 0u, 816};
            EXPECT_EQ(freeRanges(g), (std::vector<freeRange>{merged, rest})) << dir << firstA;
            g.Free(c);
            EXPECT_EQ(freeRanges(g), (std::vector<freeRange>{{0, 1008}})) << dir;
        }
    }
}

TEST(xMemoryManagerGeneral, FirstFitTakesTheFirstHoleBestFitTheSmallest) {
    for (int strategy :
         {xMemoryManagerGeneral::STRATEGY_FIRST_FIT, xMemoryManagerGeneral::STRATEGY_BEST_FIT}) {
        region r;
        xMemoryManagerGeneral g;
        g.Init(r.bytes, 1024, BU, strategy, false);
        void* a = g.Allocate(64, 0);
        g.Allocate(16, 0);
        void* c = g.Allocate(32, 0);
        g.Allocate(16, 0);
        g.Free(a);
        g.Free(c);
        void* p = g.Allocate(32, 0);
        if (strategy == xMemoryManagerGeneral::STRATEGY_BEST_FIT) {
            EXPECT_EQ(p, c);
            EXPECT_EQ(g.GetBlockSize(p), 32u);
        } else {
            EXPECT_EQ(p, a); // split off the low side of the 64-byte hole
            EXPECT_EQ(g.GetBlockSize(p), 32u);
            EXPECT_EQ(freeRanges(g)[0], (freeRange{48, 16}));
        }
    }
}

TEST(xMemoryManagerGeneral, ShrinkingBy16ChangesNothingAndBy32FreesA16BytePayload) {
    for (Dir dir : {BU, TD}) {
        region r;
        xMemoryManagerGeneral g;
        g.Init(r.bytes, 1024, dir, 0, false);
        void* a = g.Allocate(96, 0);
        g.Allocate(16, 0); // keeps the freed part from merging with the big node
        fill(a, 96, 3);
        auto before = freeRanges(g);

        EXPECT_EQ(g.Reallocate(a, 80, 0), a);
        EXPECT_EQ(g.GetBlockSize(a), 96u);
        EXPECT_EQ(freeRanges(g), before);

        void* b = g.Reallocate(a, 64, 0);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(g.GetBlockSize(b), 64u);
        EXPECT_TRUE(holds(b, 64, 3)) << dir;
        auto after = freeRanges(g);
        ASSERT_EQ(after.size(), 2u);
        if (dir == BU) {
            EXPECT_EQ(b, a);
            EXPECT_EQ(after[0], (freeRange{16 + 64, 16}));
        } else {
            // Top-down: the kept bytes move up to the old block's top, so blocks stay
            // packed towards the top and the freed part is at the bottom.
            EXPECT_EQ(b, static_cast<uint8_t*>(a) + 32);
            EXPECT_EQ(after[0], (freeRange{headerOf(g, a), 16}));
        }
    }
}

TEST(xMemoryManagerGeneral, GrowingTakesFreeSpaceNextToTheBlockFirst) {
    struct testCase {
        Dir dir;
        std::vector<int> freed; // which of the blocks 0..3 (allocated in order) are freed
        int growIndex;          // which one grows
        uint32_t newSize;       // its new size
        int moveBy;             // how far the block moves (negative: down)
    } cases[] = {
        // Bottom-up: the free block above is used in place.
        {BU, {2}, 1, 96, 0},
        // ... in part when it is larger than needed (block 3 merged into the big node).
        {BU, {3}, 2, 96, 0},
        // Free space only below: the block moves down into it.
        {BU, {0}, 1, 96, -64},
        // Free space on both sides, either enough: the one after it in list order (above).
        {BU, {0, 2}, 1, 96, 0},
        // Top-down: the free block below comes first; the block moves down.
        {TD, {2}, 1, 96, -64},
        // ... in part: the block moves down only as far as it needs.
        {TD, {3}, 2, 96, -48},
        // Free space only above: grown in place.
        {TD, {0}, 1, 96, 0},
        // Free space on both sides: the one after it in list order (below).
        {TD, {0, 2}, 1, 96, -64},
    };
    for (const testCase& c : cases) {
        region r;
        xMemoryManagerGeneral g;
        g.Init(r.bytes, 1024, c.dir, 0, false);
        void* blocks[4];
        for (void*& b : blocks)
            b = g.Allocate(48, 0);
        for (int i : c.freed)
            g.Free(blocks[i]);
        fill(blocks[c.growIndex], 48, 9);
        void* p = g.Reallocate(blocks[c.growIndex], c.newSize, 0);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(static_cast<uint8_t*>(p) - static_cast<uint8_t*>(blocks[c.growIndex]), c.moveBy)
            << c.dir << " " << c.freed[0] << " " << c.newSize;
        EXPECT_GE(g.GetBlockSize(p), c.newSize);
        EXPECT_TRUE(holds(p, 48, 9));
    }
}

TEST(xMemoryManagerGeneral, GrowingUsesBothNeighboursOrMovesTheBlock) {
    for (Dir dir : {BU, TD}) {
        region r;
        xMemoryManagerGeneral g;
        g.Init(r.bytes, 1024, dir, 0, false);
        void* blocks[5];
        for (void*& b : blocks)
            b = g.Allocate(48, 0);
        g.Free(blocks[1]);
        g.Free(blocks[3]);
        fill(blocks[2], 48, 5);
        // 48 + 64 + 64 = 176 bytes lie between blocks 0 and 4: neither neighbour alone
        // gives 160.
        void* p = g.Reallocate(blocks[2], 160, 0);
        ASSERT_NE(p, nullptr);
        uint8_t* lowest = static_cast<uint8_t*>(dir == BU ? blocks[1] : blocks[3]);
        EXPECT_EQ(p, lowest) << dir;
        EXPECT_GE(g.GetBlockSize(p), 160u);
        EXPECT_TRUE(holds(p, 48, 5));

        // Too big for the space around it: a new block, the old one freed.
        fill(blocks[0], 48, 6);
        void* q = g.Reallocate(blocks[0], 400, 0);
        ASSERT_NE(q, nullptr);
        EXPECT_NE(q, blocks[0]);
        EXPECT_TRUE(holds(q, 48, 6));
        EXPECT_EQ(g.Reallocate(q, 2000, 0), nullptr);
        EXPECT_TRUE(holds(q, 48, 6)); // a failed reallocation leaves the block alone
    }
}

// Random work on a heap, checking after every step that the blocks and free nodes tile
// the region exactly, that no two free nodes touch (every free merged), that the free
// list runs in address order from the growing end, and that block contents survive.
TEST(xMemoryManagerGeneral, RandomWorkKeepsTheRegionTiledAndContentsIntact) {
    for (Dir dir : {BU, TD}) {
        for (int strategy : {0, 1}) {
            region r;
            xMemoryManagerGeneral g;
            const uint32_t size = sizeof(r.bytes);
            g.Init(r.bytes, size, dir, strategy, false);
            std::mt19937 rng(1234 + dir * 2 + strategy);
            struct live {
                uint32_t size;
                uint8_t seed;
            };
            std::map<void*, live> blocks;
            const uint32_t flagsChoice[] = {0, XMEMMGR_FLAG_TOP, XMEMMGR_FLAG_BOTTOM};
            for (int step = 0; step < 1500; step++) {
                int op = static_cast<int>(rng() % 3);
                uint8_t seed = static_cast<uint8_t>(rng());
                if (op == 0 || blocks.empty()) {
                    uint32_t n = 1 + rng() % 400;
                    void* p = g.Allocate(n, flagsChoice[rng() % 3]);
                    if (p) {
                        fill(p, n, seed);
                        blocks[p] = {n, seed};
                    }
                } else {
                    auto it = blocks.begin();
                    std::advance(it, rng() % blocks.size());
                    void* p = it->first;
                    live l = it->second;
                    ASSERT_TRUE(holds(p, l.size, l.seed)) << step;
                    blocks.erase(it);
                    if (op == 1) {
                        g.Free(p);
                    } else {
                        uint32_t n = 1 + rng() % 500;
                        void* q = g.Reallocate(p, n, 0);
                        if (!q) {
                            blocks[p] = l;
                        } else {
                            ASSERT_TRUE(holds(q, std::min(n, l.size), l.seed)) << step;
                            fill(q, n, seed);
                            blocks[q] = {n, seed};
                        }
                    }
                }
                // Tiling.
                std::vector<std::pair<uintptr_t, uintptr_t>> spans;
                for (auto& [p, l] : blocks) {
                    uintptr_t a = reinterpret_cast<uintptr_t>(p) - 16;
                    ASSERT_GE(g.GetBlockSize(p), l.size);
                    spans.push_back({a, a + 16 + g.GetBlockSize(p)});
                }
                auto fr = freeRanges(g);
                for (size_t i = 0; i < fr.size(); i++) {
                    uintptr_t a = g.GetStart() + fr[i].low;
                    spans.push_back({a, a + 16 + fr[i].payload});
                    if (i > 0) {
                        bool ordered =
                            dir == BU ? fr[i].low > fr[i - 1].low : fr[i].low < fr[i - 1].low;
                        ASSERT_TRUE(ordered) << step;
                    }
                }
                std::sort(spans.begin(), spans.end());
                uintptr_t at = g.GetStart();
                for (auto& s : spans) {
                    ASSERT_EQ(s.first, at) << "step " << step;
                    at = s.second;
                }
                ASSERT_EQ(at, g.GetStart() + size) << step;
                for (size_t i = 0; i < fr.size(); i++)
                    for (size_t j = 0; j < fr.size(); j++)
                        ASSERT_NE(fr[i].low + 16 + fr[i].payload, fr[j].low) << step;
            }
        }
    }
}
