#include "platform/mem/iMemMgr.h"

#include "host/os/hostOS.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

uintptr_t gLevelTop = 0;
void* testLevelTop() {
    return reinterpret_cast<void*>(gLevelTop);
}

uintptr_t addr(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

uintptr_t roundUp(uintptr_t a, uintptr_t align) {
    return (a + align - 1) / align * align;
}

// Each test starts from a freshly started console's memory.
class iMemMgrTest : public ::testing::Test {
  protected:
    void SetUp() override {
        OSInit();
        lo = addr(OSGetArenaLo());
        hi = addr(OSGetArenaHi());
        iMemInit();
    }
    void TearDown() override {
        iMemMgrEnableRenderWareMemoryHack(false);
        iMemSetLevelTopFunc(nullptr);
    }
    MemoryManagerMulti& multi() { return iMemMgrGetComposite(); }
    const xMemoryManagerGeneral& general() { return multi().GetGeneral(); }
    int poolOf(const void* p) {
        for (int i = 0; i < 4; i++)
            if (multi().GetPool(i).Contains(p))
                return i;
        return -1;
    }
    // Lets the level heap's top stand `gap` bytes below the general heap's low end.
    void levelTopBelowGeneral(uintptr_t gap) {
        gLevelTop = general().GetCurrentEnd() - gap;
        iMemSetLevelTopFunc(testLevelTop);
    }

    uintptr_t lo = 0;
    uintptr_t hi = 0;
};

} // namespace

TEST_F(iMemMgrTest, LaysTheMapOverTheArenaAndClaimsIt) {
    uintptr_t region = lo + IMEM_OS_HEAP_SIZE;
    EXPECT_EQ(multi().GetStart(), region);
    EXPECT_EQ(multi().GetEnd(), hi);
    EXPECT_EQ(addr(multi().GetArena()), region);

    uintptr_t a = region + IMEM_KIT_ARENA_SIZE;
    const uint32_t blockSize[4] = {4, 8, 32, 48};
    const uint32_t count[4] = {768, 768, 512, 850};
    for (int i = 0; i < 4; i++) {
        a = i == 3 ? (a + 47) & ~uintptr_t(47) : roundUp(a, blockSize[i]);
        EXPECT_EQ(multi().GetPool(i).GetStart(), a) << i;
        EXPECT_EQ(multi().GetPool(i).GetSize(), count[i] * blockSize[i]) << i;
        EXPECT_EQ(multi().GetPool(i).CountFree(), count[i]) << i;
        a += count[i] * blockSize[i];
    }
    EXPECT_EQ(general().GetStart(), roundUp(a, 32));
    EXPECT_EQ(general().GetEnd(), hi - 16);
    EXPECT_EQ(general().GetCurrentEnd(), hi - 16);

    void* start = nullptr;
    uint32_t size = 0;
    iMemGetGeneralRange(&start, &size);
    EXPECT_EQ(addr(start), general().GetStart());
    EXPECT_EQ(size, general().GetSize());
    // The map owns the whole arena now.
    EXPECT_EQ(OSGetArenaLo(), OSGetArenaHi());
}

TEST_F(iMemMgrTest, InitIsIdempotentWithinABootAndRebuildsAfterARestart) {
    void* a = iMemMgrMalloc(100, 0);
    iMemInit(); // same boot: the map and its blocks stay
    void* b = iMemMgrMalloc(100, 0);
    EXPECT_EQ(addr(a) - addr(b), 128u);

    OSInit(); // the console starts again with cleared memory
    iMemInit();
    EXPECT_EQ(iMemMgrMalloc(100, 0), a);
}

TEST_F(iMemMgrTest, KitRequestsAreRoutedBySize) {
    struct testCase {
        size_t size;
        int pool; // -1: the general heap
        uint32_t blockSize;
    } cases[] = {
        {1, 0, 4},   {4, 0, 4},   {5, 1, 8},    {8, 1, 8},      {9, 2, 32},     {32, 2, 32},
        {33, 3, 48}, {48, 3, 48}, {49, -1, 80}, {100, -1, 112}, {200, -1, 208},
    };
    for (const testCase& c : cases) {
        void* p = iMemMgrMalloc(c.size, 0);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(poolOf(p), c.pool) << c.size;
        EXPECT_EQ(multi().GetBlockSize(p), c.blockSize) << c.size;
        if (c.pool < 0) {
            EXPECT_TRUE(general().Contains(p)) << c.size;
            EXPECT_EQ(addr(p) % 32, 0u) << c.size; // block + header is a multiple of 32
        }
    }
    // 49 bytes: an 80-byte block, 96 bytes with its header.
    void* x = iMemMgrMalloc(49, 0);
    void* y = iMemMgrMalloc(49, 0);
    EXPECT_EQ(addr(x) - addr(y), 96u);
}

TEST_F(iMemMgrTest, ZeroBytesGiveTheMarkerAndFreeingItDoesNothing) {
    void* a = iMemMgrMalloc(0, 0);
    void* b = iMemMgrMalloc(0, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(poolOf(a), -1);
    EXPECT_FALSE(general().Contains(a));
    uintptr_t end = general().GetCurrentEnd();
    iMemMgrFree(a);
    iMemMgrFree(nullptr);
    EXPECT_EQ(general().GetCurrentEnd(), end);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(multi().GetPool(i).CountFree(), multi().GetPool(i).GetBlockCount());
}

TEST_F(iMemMgrTest, EmptyPoolsPassRequestsOnAndTheGeneralHeapTakesTheRest) {
    // 20 bytes: pool C, then pool D once C is empty, then a 48-byte general block.
    for (uint32_t i = 0; i < IMEM_POOL_C_COUNT; i++)
        ASSERT_EQ(poolOf(iMemMgrMalloc(20, 0)), 2);
    for (uint32_t i = 0; i < IMEM_POOL_D_COUNT; i++)
        ASSERT_EQ(poolOf(iMemMgrMalloc(20, 0)), 3);
    void* p = iMemMgrMalloc(20, 0);
    EXPECT_TRUE(general().Contains(p));
    EXPECT_EQ(multi().GetBlockSize(p), 48u);

    // 4 bytes: pool A, then pool B.
    for (uint32_t i = 0; i < IMEM_POOL_A_COUNT; i++)
        ASSERT_EQ(poolOf(iMemMgrMalloc(4, 0)), 0);
    EXPECT_EQ(poolOf(iMemMgrMalloc(4, 0)), 1);
}

TEST_F(iMemMgrTest, TheKitArenaIsHandedOutWholeOnce) {
    void* first = multi().Allocate(IMEM_KIT_ARENA_SIZE, 0);
    EXPECT_EQ(first, multi().GetArena());
    EXPECT_EQ(multi().GetBlockSize(first), IMEM_KIT_ARENA_SIZE);
    void* second = multi().Allocate(IMEM_KIT_ARENA_SIZE, 0);
    EXPECT_TRUE(general().Contains(second));
    multi().Free(first);
    EXPECT_EQ(multi().Allocate(IMEM_KIT_ARENA_SIZE, 0), first);
}

TEST_F(iMemMgrTest, KitBlocksComeBackZeroed) {
    for (size_t size : {size_t(3), size_t(40), size_t(300)}) {
        void* p = iMemMgrMalloc(size, 0);
        std::memset(p, 0xEE, size);
        iMemMgrFree(p);
        uint8_t* q = static_cast<uint8_t*>(iMemMgrMalloc(size, 0));
        EXPECT_EQ(q, p) << size;
        for (size_t i = 0; i < size; i++)
            ASSERT_EQ(q[i], 0) << size << " at " << i;
    }
    uint8_t* c = static_cast<uint8_t*>(iMemMgrCalloc(3, 16, 0));
    EXPECT_EQ(poolOf(c), 3);
    EXPECT_EQ(std::count(c, c + 48, 0), 48);
}

TEST_F(iMemMgrTest, ReallocationKeepsPoolBlocksInTheirClassAndMovesTheRest) {
    uint8_t* p = static_cast<uint8_t*>(iMemMgrMalloc(6, 0));
    ASSERT_EQ(poolOf(p), 1);
    std::memcpy(p, "abcdefgh", 8);
    EXPECT_EQ(iMemMgrRealloc(p, 5, 0), p); // still 5 to 8 bytes
    uint8_t* q = static_cast<uint8_t*>(iMemMgrRealloc(p, 20, 0));
    EXPECT_EQ(poolOf(q), 2);
    EXPECT_EQ(std::memcmp(q, "abcdefgh", 8), 0);
    EXPECT_EQ(multi().GetPool(1).CountFree(), IMEM_POOL_B_COUNT); // the old block is back

    uint8_t* g = static_cast<uint8_t*>(iMemMgrRealloc(q, 100, 0));
    EXPECT_TRUE(general().Contains(g));
    EXPECT_EQ(std::memcmp(g, "abcdefgh", 8), 0);
    uint8_t* h = static_cast<uint8_t*>(iMemMgrRealloc(g, 300, 0));
    EXPECT_TRUE(general().Contains(h));
    EXPECT_GE(multi().GetBlockSize(h), 300u);
    EXPECT_EQ(std::memcmp(h, "abcdefgh", 8), 0);

    EXPECT_EQ(iMemMgrRealloc(h, 0, 0), xMemoryManager::GetZeroSizeMarker());
    void* fresh = iMemMgrRealloc(nullptr, 10, 0);
    EXPECT_EQ(poolOf(fresh), 2);
}

TEST_F(iMemMgrTest, TheKitMemorySwitchRefusesExactly200Bytes) {
    iMemMgrEnableRenderWareMemoryHack(true);
    EXPECT_EQ(iMemMgrMalloc(200, 0), nullptr);
    EXPECT_NE(iMemMgrMalloc(199, 0), nullptr);
    EXPECT_NE(iMemMgrMalloc(201, 0), nullptr);
    iMemMgrEnableRenderWareMemoryHack(false);
    EXPECT_NE(iMemMgrMalloc(200, 0), nullptr);
}

TEST_F(iMemMgrTest, TheProgramsMallocUsesTheOSHeap) {
    EXPECT_EQ(iMalloc(0), nullptr);
    void* p = iMalloc(100);
    ASSERT_NE(p, nullptr);
    EXPECT_GE(addr(p), lo);
    EXPECT_LT(addr(p) + 100, lo + IMEM_OS_HEAP_SIZE);
    EXPECT_EQ(addr(p) % 16, 0u);
    iFree(p);
    iFree(nullptr);
    EXPECT_EQ(iMalloc(100), p);
    // A request larger than the OS heap fails quietly; the heap stays usable.
    EXPECT_EQ(iMalloc(IMEM_OS_HEAP_SIZE), nullptr);
    EXPECT_NE(iMalloc(IMEM_OS_HEAP_SIZE / 2), nullptr);
}

TEST_F(iMemMgrTest, CollisionAndFreeSpaceMeasureFromTheGeneralHeapsLowEnd) {
    uintptr_t end = general().GetCurrentEnd();
    EXPECT_TRUE(iMemMgrCheckCollisionWithMallocHeap(reinterpret_cast<void*>(end - 100), 100));
    EXPECT_FALSE(iMemMgrCheckCollisionWithMallocHeap(reinterpret_cast<void*>(end - 100), 99));
    EXPECT_FALSE(iMemMgrCheckCollisionWithMallocHeap(reinterpret_cast<void*>(hi), 16));

    // Without level heaps the free space is the whole general heap.
    EXPECT_EQ(iMemMgrGetMinFreeSpace(), static_cast<int>(general().GetSize()));
    levelTopBelowGeneral(5000);
    EXPECT_EQ(iMemMgrGetMinFreeSpace(), 5000);
    void* p = iMemMgrMalloc(1000, 0); // 1008 + 16 bytes off the general heap
    EXPECT_EQ(addr(p), end - 1008);
    EXPECT_EQ(iMemMgrGetMinFreeSpace(), 5000 - 1024);
}

TEST_F(iMemMgrTest, TemporaryBlocksStackAboveTheLevelTop) {
    levelTopBelowGeneral(4096 + 8); // a top that is not a multiple of 16
    uintptr_t first = roundUp(gLevelTop, 16);
    void* a = iMemPushTemp(1);
    void* b = iMemPushTemp(20);
    EXPECT_EQ(addr(a), first);
    EXPECT_EQ(addr(b), first + 16);

    // Released out of order: a's space comes back only once b is released too.
    iMemPopTemp(a);
    EXPECT_EQ(addr(iMemPushTemp(16)), first + 48);
    iMemPopTemp(reinterpret_cast<void*>(first + 48));
    iMemPopTemp(b);
    EXPECT_EQ(addr(iMemPushTemp(16)), first);
    iMemPopTemp(reinterpret_cast<void*>(first));

    // A block that would pass the general heap's low end is refused and leaves no entry.
    uintptr_t room = general().GetCurrentEnd() - first;
    EXPECT_EQ(iMemPushTemp(static_cast<unsigned int>(room + 1)), nullptr);
    EXPECT_EQ(addr(iMemPushTemp(static_cast<unsigned int>(room))), first);
    iMemPopTemp(reinterpret_cast<void*>(first));

    // 32 blocks at most.
    std::vector<void*> blocks;
    for (int i = 0; i < IMEM_TEMP_MAX; i++) {
        blocks.push_back(iMemPushTemp(16));
        ASSERT_NE(blocks.back(), nullptr) << i;
    }
    EXPECT_EQ(iMemPushTemp(16), nullptr);
    for (int i = IMEM_TEMP_MAX - 1; i >= 0; i--)
        iMemPopTemp(blocks[i]);
    EXPECT_EQ(addr(iMemPushTemp(16)), first);
    iMemPopTemp(reinterpret_cast<void*>(first));
}

// ---------------------------------------------------------------------------------------
// Crash reports stop the console; run them on one.

namespace {

uintptr_t gArenaBase = 0;

struct crashRun {
    hostRunResult result;
    std::string reports;
};

template <typename Fn> crashRun runCrash(Fn fn) {
    reportCapture capture;
    crashRun run;
    run.result = runConsole({}, [&](int, char**) {
        OSInit();
        gArenaBase = reinterpret_cast<uintptr_t>(OSGetArenaLo());
        iMemInit();
        fn();
        hostPowerOff();
    });
    run.reports = reportCapture::text();
    iMemSetLevelTopFunc(nullptr);
    return run;
}

std::string hex8(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof(b), "%08X", v);
    return b;
}

} // namespace

TEST(iMemMgrCrash, ReportPrintsWhereSizeAndTextThenHalts) {
    crashRun run = runCrash([] { iExceptionMemCrash("here", 1234, "some text"); });
    EXPECT_EQ(run.result.kind, HOST_STOP_HALT);
    EXPECT_EQ(run.reports.rfind("Out of memory crash, Loc=here   Size=1234\nsome text\n", 0), 0u)
        << run.reports;
}

TEST(iMemMgrCrash, AGeneralBlockReachingTheTemporaryBlocksStopsTheConsole) {
    // Temporary blocks end `gap` bytes below the general heap; the next general block
    // takes 80 + 16 bytes. The block's header counts: a header over the last temporary
    // bytes is as fatal as the block itself.
    for (uintptr_t gap : {32u, 80u, 96u}) {
        uintptr_t top = 0, end = 0;
        crashRun run = runCrash([&] {
            end = iMemMgrGetComposite().GetGeneral().GetCurrentEnd();
            gLevelTop = iMemMgrGetComposite().GetGeneral().GetStart();
            iMemSetLevelTopFunc(testLevelTop);
            top = end - gap;
            ASSERT_NE(iMemPushTemp(static_cast<unsigned int>(top - gLevelTop)), nullptr);
            void* p = iMemMgrMalloc(64, 0);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p), end - 80);
        });
        if (gap >= 96) {
            EXPECT_EQ(run.result.kind, HOST_STOP_POWER_OFF) << gap;
            EXPECT_EQ(run.reports, "") << gap;
            continue;
        }
        EXPECT_EQ(run.result.kind, HOST_STOP_HALT) << gap;
        std::string want = "Out of memory crash, Loc=MemoryManagerMulti   Size=80\n"
                           "Heap overlaps malloc pool\nTop: " +
                           hex8(static_cast<uint32_t>(top - gArenaBase)) +
                           "; Ptr: " + hex8(static_cast<uint32_t>(end - 80 - gArenaBase)) +
                           "\nOptions: 00000001\n";
        EXPECT_EQ(run.reports.rfind(want, 0), 0u) << run.reports;
    }
}

TEST(iMemMgrCrash, AnExhaustedGeneralHeapStopsTheConsole) {
    crashRun run = runCrash([] {
        iMemMgrGetComposite().Allocate(0xFFFFFF00u, 0);
        ADD_FAILURE() << "the allocation returned";
    });
    EXPECT_EQ(run.result.kind, HOST_STOP_HALT);
    EXPECT_NE(run.reports.find("Loc=MemoryManagerMulti"), std::string::npos) << run.reports;
    EXPECT_NE(run.reports.find("; Ptr: 00000000\n"), std::string::npos) << run.reports;
}

TEST(iMemMgrCrash, AFailedGeneralReallocationStopsTheConsole) {
    crashRun run = runCrash([] {
        void* p = iMemMgrMalloc(100, 0);
        iMemMgrRealloc(p, 0x7FFFFF00u, 0);
        ADD_FAILURE() << "the reallocation returned";
    });
    EXPECT_EQ(run.result.kind, HOST_STOP_HALT);
    EXPECT_EQ(run.reports.rfind("Out of memory crash, Loc=xMemoryManager::Allocate   Size=", 0), 0u)
        << run.reports;
    EXPECT_NE(run.reports.find("\noptions=00000000\n"), std::string::npos) << run.reports;
}

TEST(iMemMgrHooks, KitRequestBeforeTheMapIsLaidOutLaysItOut) {
    // Power-on without the memory step of start-up: the hooks must not walk an empty
    // allocator.
    OSInit();
    void* p = iMemMgrMalloc(64, 0);
    ASSERT_NE(p, nullptr);
    iMemMgrFree(p);
}
