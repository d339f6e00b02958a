#include "core/mem/xMemMgr.h"

#include "host/os/hostOS.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

uintptr_t addr(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

std::vector<int> gNotified;
// A block record lies between blocks, where memory checking forbids reads: the test opens
// it for the copy, as the heap does.
xMemBlock readRecord(uintptr_t at) {
    xMemBlock rec;
    void* p = reinterpret_cast<void*>(at);
    hostUnpoison(p, sizeof(rec));
    std::memcpy(&rec, p, sizeof(rec));
    hostPoison(p, sizeof(rec));
    return rec;
}

void recordLevel() {
    gNotified.push_back(xMemGetBase());
}

struct alignas(64) testBuffer {
    uint8_t bytes[256];
};

// Each test starts from a freshly started console's memory.
class xMemMgrTest : public ::testing::Test {
  protected:
    void SetUp() override {
        OSInit();
        xMemInit();
        xMemRegisterBaseNotifyFunc(nullptr);
        gNotified.clear();
    }
    void TearDown() override { xMemRegisterBaseNotifyFunc(nullptr); }

    const xMemHeap& heap0() { return *xMemGetHeap(0); }
    const xMemHeapLevel& level0() { return heap0().levels[heap0().current]; }
    const xMemoryManagerGeneral& general() { return iMemMgrGetComposite().GetGeneral(); }

    // Brings the general heap down so that only `gap` bytes lie between its low end and
    // the level heap's top, without touching the memory in between.
    void leaveGap(uintptr_t gap) {
        uintptr_t end = general().GetCurrentEnd();
        uint32_t n = static_cast<uint32_t>(end - level0().top - gap - 16);
        ASSERT_NE(iMemMgrGetComposite().Allocate(n, 0), nullptr);
        ASSERT_EQ(general().GetCurrentEnd(), level0().top + gap);
    }
};

} // namespace

TEST_F(xMemMgrTest, HeapZeroLiesOverTheGeneralHeapsRange) {
    void* start = nullptr;
    uint32_t size = 0;
    iMemGetGeneralRange(&start, &size);
    EXPECT_EQ(gActiveHeap, 0);
    EXPECT_EQ(heap0().flags, XMEMHEAP_FLAGS_MAIN);
    EXPECT_EQ(heap0().start, addr(start)); // already 16-byte aligned
    EXPECT_EQ(heap0().size, size);
    EXPECT_EQ(xMemGetBase(), 0);
    EXPECT_EQ(level0().top, heap0().start);
    EXPECT_EQ(level0().used, 0u);
}

TEST_F(xMemMgrTest, AOneByteBlockFollowsItsRecordAtTheNextSixteen) {
    uintptr_t top = level0().top;
    ASSERT_EQ(top % 16, 0u);
    uint8_t* p = static_cast<uint8_t*>(xMemAlloc(0, 1, 0));
    EXPECT_EQ(addr(p), top + 16);
    EXPECT_EQ(level0().top, top + 20);
    EXPECT_EQ(level0().used, 20u);
    EXPECT_EQ(level0().lost, 7u);
    EXPECT_EQ(level0().blockCount, 1u);
    xMemBlock rec = readRecord(top);
    EXPECT_EQ(rec.address, top + 16 - heap0().start);
    EXPECT_EQ(rec.size, 1u);
    EXPECT_EQ(rec.align, 16u);
    EXPECT_EQ(heap0().lastBlock, reinterpret_cast<xMemBlock*>(top));

    // The next block: record at top + 20, block at the next multiple of 16 after it.
    EXPECT_EQ(addr(xMemAlloc(0, 8, 0)), top + 32);
    EXPECT_EQ(addr(xMemAlloc(0, 8, 64)) % 64, 0u);
    EXPECT_EQ(xMemAlloc(0, 0, 0), XMEM_ZERO_SIZE_BLOCK);
    EXPECT_EQ(level0().blockCount, 3u);
}

TEST_F(xMemMgrTest, PushAllocatePopGivesTheSameZeroedAddressAgain) {
    xMemAlloc(0, 100, 0);
    int base = xMemPushBase();
    EXPECT_EQ(base, 0);
    uintptr_t top = level0().top;
    uint8_t* p = static_cast<uint8_t*>(xMemAlloc(0, 300, 0));
    std::memset(p, 0xAB, 300);
    xMemPushBase();
    xMemAlloc(0, 50, 0);
    EXPECT_EQ(xMemPopBase(base), 0);
    EXPECT_EQ(level0().top, top);
    uint8_t* q = static_cast<uint8_t*>(xMemAlloc(0, 300, 0));
    EXPECT_EQ(q, p);
    EXPECT_EQ(std::count(q, q + 300, 0), 300);
}

// What lived on a popped level is gone even when the next push reaches the same depth:
// the level's serial tells the two apart, while the levels below keep theirs.
TEST_F(xMemMgrTest, ALevelPushedAgainHasANewSerial) {
    const uint32_t base = xMemGetBaseSerial(0);
    EXPECT_NE(base, 0u);
    xMemPushBase();
    const uint32_t first = xMemGetBaseSerial(1);
    xMemPopBase(-1);
    EXPECT_EQ(xMemGetBaseSerial(1), 0u) << "not in use";
    xMemPushBase();
    EXPECT_NE(xMemGetBaseSerial(1), first);
    EXPECT_NE(xMemGetBaseSerial(1), base);
    EXPECT_EQ(xMemGetBaseSerial(0), base);
    EXPECT_EQ(xMemGetBaseSerial(-1), 0u);
}

TEST_F(xMemMgrTest, PopsCountBackFromNegativeLevelsAndNotifyAfterEveryChange) {
    xMemRegisterBaseNotifyFunc(recordLevel);
    EXPECT_EQ(xMemPushBase(), 0);
    EXPECT_EQ(xMemPushBase(), 1);
    EXPECT_EQ(xMemPushBase(), 2);
    struct testCase {
        int arg;
        int result;
    } cases[] = {{-1, 2}, {1, 1}, {5, 1}, {-5, 0}};
    for (const testCase& c : cases)
        EXPECT_EQ(xMemPopBase(c.arg), c.result) << c.arg;
    EXPECT_EQ(gNotified, (std::vector<int>{1, 2, 3, 2, 1, 1, 0}));
}

TEST_F(xMemMgrTest, PushingPastTheLastLevelIsRefused) {
    xMemRegisterBaseNotifyFunc(recordLevel);
    reportCapture capture;
    for (int i = 0; i < XMEM_LEVEL_COUNT - 1; i++)
        EXPECT_EQ(xMemPushBase(), i);
    void* p = xMemAlloc(0, 16, 0);
    xMemHeapLevel before = level0();
    const xMemBlock* last = heap0().lastBlock;
    size_t notified = gNotified.size();

    EXPECT_EQ(xMemPushBase(), XMEM_LEVEL_COUNT - 1);
    EXPECT_EQ(xMemGetBase(), XMEM_LEVEL_COUNT - 1);
    EXPECT_EQ(gNotified.size(), notified);
    EXPECT_EQ(level0().top, before.top);
    EXPECT_EQ(heap0().lastBlock, last);
    EXPECT_NE(reportCapture::text().find("xMemPushBase"), std::string::npos);
    EXPECT_EQ(addr(xMemGrowAlloc(0, 4)), addr(p) + 16);
    EXPECT_EQ(xMemPopBase(0), 0);
    EXPECT_EQ(level0().top, heap0().start);
}

TEST_F(xMemMgrTest, AFullLevelReturnsNullAndChangesNothing) {
    testBuffer buf;
    xMemInitHeap(1, buf.bytes, sizeof(buf.bytes), XMEMHEAP_FLAGS_MAIN);
    const xMemHeap& h = *xMemGetHeap(1);
    ASSERT_NE(xMemAlloc(1, 200, 0), nullptr); // 12 + 4 + 200 = 216 bytes
    struct testCase {
        unsigned int size;
        bool fits;
    } cases[] = {{40, false}, {20, false}, {17, false}, {16, true}};
    for (const testCase& c : cases) {
        xMemHeapLevel before = h.levels[0];
        void* p = xMemAlloc(1, c.size, 0);
        EXPECT_EQ(p != nullptr, c.fits) << c.size;
        if (!c.fits) {
            EXPECT_EQ(h.levels[0].top, before.top) << c.size;
            EXPECT_EQ(h.levels[0].used, before.used) << c.size;
            EXPECT_EQ(h.levels[0].blockCount, before.blockCount) << c.size;
        }
    }
    EXPECT_EQ(h.levels[0].used, 256u);
    EXPECT_EQ(xMemGrowAlloc(1, 1), nullptr);
}

TEST_F(xMemMgrTest, ADownwardHeapPlacesBlocksBelowTheirRecords) {
    testBuffer buf;
    xMemInitHeap(2, buf.bytes, sizeof(buf.bytes), XMEMHEAP_FLAGS_MAIN | XMEMHEAP_DOWN);
    const xMemHeap& h = *xMemGetHeap(2);
    uintptr_t base = addr(buf.bytes);
    EXPECT_EQ(h.levels[0].top, base + 256);

    EXPECT_EQ(addr(xMemAlloc(2, 1, 0)), base + 240); // record at 244
    EXPECT_EQ(h.levels[0].top, base + 240);
    EXPECT_EQ(h.levels[0].lost, 3u);
    EXPECT_EQ(addr(xMemAlloc(2, 20, 32)), base + 192); // record at 228, block below it
    EXPECT_EQ(h.levels[0].top, base + 192);

    // Growing a downward block adds the bytes at its start.
    std::memset(buf.bytes + 192, 0x5A, 20);
    uint8_t* grown = static_cast<uint8_t*>(xMemGrowAlloc(2, 6));
    EXPECT_EQ(addr(grown), base + 184);
    EXPECT_EQ(std::count(grown, grown + 8, 0), 8);
    EXPECT_EQ(buf.bytes[192], 0x5A);
    EXPECT_EQ(h.levels[0].top, base + 184);
    xMemBlock rec;
    std::memcpy(&rec, buf.bytes + 228, sizeof(rec));
    EXPECT_EQ(rec.address, 184u);
    EXPECT_EQ(rec.size, 28u);
}

TEST_F(xMemMgrTest, GrowingExtendsOnlyTheBlockThatEndsTheLevel) {
    uint8_t* p = static_cast<uint8_t*>(xMemAlloc(0, 10, 0));
    uintptr_t top = level0().top;
    EXPECT_EQ(top, addr(p) + 12);
    // Garbage past the block (left there by earlier use of the memory) that the grown part
    // must not keep.
    hostUnpoison(p + 12, 1);
    p[12] = 0x77;
    hostPoison(p + 12, 1);
    uint8_t* grown = static_cast<uint8_t*>(xMemGrowAlloc(0, 5));
    EXPECT_EQ(grown, p + 10);
    EXPECT_EQ(std::count(grown, grown + 8, 0), 8);
    EXPECT_EQ(level0().top, top + 8);
    EXPECT_EQ(readRecord(addr(heap0().lastBlock)).size, 18u);
    EXPECT_GE(addr(xMemAlloc(0, 4, 0)), addr(grown) + 8);

    // A block released by a pop cannot grow: its bytes would be handed out twice.
    int base = xMemPushBase();
    xMemAlloc(0, 32, 0);
    xMemPopBase(base);
    EXPECT_EQ(xMemGrowAlloc(0, 4), nullptr);
}

TEST_F(xMemMgrTest, ALevelBlockMustNotReachTheGeneralHeap) {
    leaveGap(4096);
    uintptr_t top = level0().top;
    reportCapture capture;
    // Record at top, block at top + 16: the block may end just short of the general heap.
    unsigned int reaching = 4096 - 16;
    EXPECT_EQ(xMemAlloc(0, reaching, 0), nullptr);
    EXPECT_EQ(level0().top, top);
    EXPECT_EQ(level0().used, 0u);
    EXPECT_EQ(reportCapture::text(),
              "Out of memory crash, Loc=xMemAlloc Size=" + std::to_string(reaching) +
                  ", heap overlaps malloc pool\n");
    void* p = xMemAlloc(0, reaching - 4, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(xMemGrowAlloc(0, 4), nullptr); // growing would reach it too
    EXPECT_EQ(xMemGrowAlloc(0, 1), nullptr);
}

TEST_F(xMemMgrTest, FreeSpaceIsTheGapBetweenLevelHeapAndGeneralHeap) {
    leaveGap(3 * 1024 * 1024 + 96);
    EXPECT_EQ(iMemMgrGetMinFreeSpace(), 3 * 1024 * 1024 + 96);
    reportCapture capture;
    xMemDebug_SoakLog("not printed");
    EXPECT_EQ(reportCapture::text(), "MEM FREE = " + std::to_string(3 * 1024 - 24576) + " K\n");
}

TEST_F(xMemMgrTest, TemporaryBlocksStartAboveTheLevelTop) {
    xMemAlloc(0, 1, 0);
    uintptr_t top = level0().top;
    void* t = xMemPushTemp(10);
    EXPECT_EQ(addr(t), (top + 15) / 16 * 16);
    xMemPopTemp(t);
    EXPECT_EQ(xMemPushTemp(10), t);
    xMemPopTemp(t);
}

TEST(xMemMgrCrash, AGeneralBlockBelowTheLevelTopStopsTheConsole) {
    reportCapture capture;
    hostRunResult r = runConsole({}, [](int, char**) {
        OSInit();
        xMemInit();
        const xMemoryManagerGeneral& g = iMemMgrGetComposite().GetGeneral();
        const xMemHeap& h = *xMemGetHeap(0);
        uint32_t gap = 4096;
        iMemMgrGetComposite().Allocate(
            static_cast<uint32_t>(g.GetCurrentEnd() - h.levels[0].top - gap - 16), 0);
        ASSERT_NE(xMemAlloc(0, gap - 64, 0), nullptr);
        iMemMgrMalloc(200, 0);
        ADD_FAILURE() << "the allocation returned";
    });
    EXPECT_EQ(r.kind, HOST_STOP_HALT);
    EXPECT_NE(reportCapture::text().find("Loc=MemoryManagerMulti   Size=208\n"
                                         "Heap overlaps malloc pool\nTop: "),
              std::string::npos)
        << reportCapture::text();
}

TEST_F(xMemMgrTest, BootingAgainStartsFromAnEmptyMap) {
    void* p = xMemAlloc(0, 64, 0);
    void* g = iMemMgrMalloc(500, 0);
    xMemPushBase();
    xMemInit(); // the same boot: the general heap keeps its blocks
    EXPECT_EQ(xMemGetBase(), 0);
    EXPECT_NE(iMemMgrMalloc(500, 0), g);
    OSInit();
    xMemInit();
    EXPECT_EQ(xMemAlloc(0, 64, 0), p);
    EXPECT_EQ(iMemMgrMalloc(500, 0), g);
}

TEST_F(xMemMgrTest, ScratchFollowsItsAlignmentArithmetic) {
    uint8_t* buffer = static_cast<uint8_t*>(xMemScratchPush(4, 4));
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(addr(buffer) % 16, 0u);
    // At 4 bytes in use, 10 bytes aligned to 16 start at 16 and record 22 bytes.
    EXPECT_EQ(xMemScratchPush(10, 16), buffer + 16);
    EXPECT_EQ(xMemScratchPush(1, 0), buffer + 28); // 26 in use, alignment at least 4
    xMemScratchPop(nullptr);
    xMemScratchPop(nullptr);
    EXPECT_EQ(xMemScratchPush(1, 1), buffer + 4);
    xMemScratchPop(nullptr);
    xMemScratchPop(nullptr);

    EXPECT_EQ(xMemScratchPush(XMEM_SCRATCH_SIZE + 1, 4), nullptr);
    EXPECT_EQ(xMemScratchPush(XMEM_SCRATCH_SIZE, 4), buffer);
    EXPECT_EQ(xMemScratchPush(1, 4), nullptr);
    xMemScratchPop(nullptr);
    xMemScratchPop(nullptr); // nothing left: ignored

    for (int i = 0; i < XMEM_SCRATCH_MAX; i++)
        ASSERT_EQ(xMemScratchPush(1, 4), buffer + 4 * i) << i;
    EXPECT_EQ(xMemScratchPush(1, 4), nullptr);
}

// ---- Memory checking ------------------------------------------------------------------

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kChecked = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kChecked = true;
#else
constexpr bool kChecked = false;
#endif
#else
constexpr bool kChecked = false;
#endif

TEST_F(xMemMgrTest, OnlyLiveBlocksOfTheArenaMayBeTouched) {
    if (!kChecked)
        GTEST_SKIP() << "memory checking needs AddressSanitizer";
    // A level block is open; the bytes after it (the next block's record) and the level's
    // free space are not.
    uint8_t* a = static_cast<uint8_t*>(xMemAlloc(0, 40, 0));
    uint8_t* b = static_cast<uint8_t*>(xMemAlloc(0, 40, 0));
    EXPECT_FALSE(hostIsPoisoned(a));
    EXPECT_FALSE(hostIsPoisoned(a + 39));
    EXPECT_TRUE(hostIsPoisoned(a + 40));
    EXPECT_TRUE(hostIsPoisoned(b - 16)); // b's record
    EXPECT_TRUE(hostIsPoisoned(b + 40));
    EXPECT_TRUE(hostIsPoisoned(b + 4096));

    // A popped level's blocks are closed again.
    int base = xMemPushBase();
    uint8_t* c = static_cast<uint8_t*>(xMemAlloc(0, 64, 0));
    EXPECT_FALSE(hostIsPoisoned(c + 63));
    xMemPopBase(base);
    EXPECT_TRUE(hostIsPoisoned(c));
    EXPECT_TRUE(hostIsPoisoned(c + 63));
    EXPECT_FALSE(hostIsPoisoned(b + 39));

    // The general heap and the small-block pools close what is freed.
    MemoryManagerMulti& multi = iMemMgrGetComposite();
    uint8_t* g = static_cast<uint8_t*>(multi.Allocate(200, 0));
    uint8_t* s = static_cast<uint8_t*>(multi.Allocate(8, 0));
    EXPECT_FALSE(hostIsPoisoned(g + 199));
    EXPECT_FALSE(hostIsPoisoned(s + 7));
    multi.Free(g);
    multi.Free(s);
    EXPECT_TRUE(hostIsPoisoned(g + 64));
    EXPECT_TRUE(hostIsPoisoned(s));

    // Temporary blocks are open while they are out.
    uint8_t* t = static_cast<uint8_t*>(iMemPushTemp(64));
    EXPECT_FALSE(hostIsPoisoned(t + 63));
    iMemPopTemp(t);
    EXPECT_TRUE(hostIsPoisoned(t));
}

TEST_F(xMemMgrTest, AWritePastALevelBlockStopsTheProgram) {
    if (!kChecked)
        GTEST_SKIP() << "memory checking needs AddressSanitizer";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    uint8_t* counter = static_cast<uint8_t*>(xMemAlloc(0, 40, 0));
    xMemAlloc(0, 40, 0);
    volatile uint8_t* p = counter;
    EXPECT_DEATH(p[44] = 1, "use-after-poison");
}
