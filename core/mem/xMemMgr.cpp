#include "core/mem/xMemMgr.h"

#include "host/os/hostOS.h"

#include <cstring>

int gActiveHeap = 0;

namespace {

constexpr uint32_t RECORD_BYTES = sizeof(xMemBlock);

xMemHeap sHeaps[XMEM_HEAP_COUNT];
xMemBaseNotifyFunc sNotify = nullptr;
// The push that made each level, numbered from one count for all heaps, so that no two
// pushes ever share a number.
uint32_t sLevelSerial[XMEM_HEAP_COUNT][XMEM_LEVEL_COUNT];
uint32_t sLastSerial = 0;

alignas(64) uint8_t sScratch[XMEM_SCRATCH_SIZE];
uint32_t sScratchUsed = 0;
uint16_t sScratchSizes[XMEM_SCRATCH_MAX];
int sScratchCount = 0;

uint64_t roundUp(uint64_t a, uint64_t align) {
    return (a + align - 1) / align * align;
}

uint64_t minAlign(const xMemHeap& h) {
    return uint64_t(1) << ((h.flags >> XMEMHEAP_ALIGN_SHIFT) & 31);
}

bool growsDown(const xMemHeap& h) {
    return (h.flags & XMEMHEAP_DOWN) != 0;
}

// Block records sit at whatever alignment the heap gives them, so they are copied in
// and out rather than accessed in place. They lie between the blocks and stay poisoned
// for memory checking (a block's overrun reaches its neighbour's record first); only the
// heap itself opens them, for the copy.
xMemBlock loadRecord(const xMemBlock* r) {
    xMemBlock b;
    hostUnpoison(r, sizeof(b));
    std::memcpy(&b, r, sizeof(b));
    hostPoison(r, sizeof(b));
    return b;
}
void storeRecord(xMemBlock* r, const xMemBlock& b) {
    hostUnpoison(r, sizeof(b));
    std::memcpy(r, &b, sizeof(b));
    hostPoison(r, sizeof(b));
}

xMemHeap& activeHeap() {
    return sHeaps[gActiveHeap >= 0 && gActiveHeap < XMEM_HEAP_COUNT ? gActiveHeap : 0];
}

void* activeLevelTop() {
    const xMemHeap& h = activeHeap();
    return reinterpret_cast<void*>(h.levels[h.current].top);
}

void notify() {
    if (sNotify)
        sNotify();
}

// A level-heap block that would reach the general heap's memory is refused before the
// heap changes: handing it out would zero-fill blocks that are still in use.
bool overlapsGeneralHeap(const char* where, uintptr_t block, unsigned int size) {
    if (!iMemMgrCheckCollisionWithMallocHeap(reinterpret_cast<void*>(block), size))
        return false;
    OSReport("Out of memory crash, Loc=%s Size=%d, heap overlaps malloc pool\n", where,
             static_cast<int>(size));
    return true;
}

} // namespace

void xMemInit() {
    iMemInit();
    void* start = nullptr;
    uint32_t size = 0;
    iMemGetGeneralRange(&start, &size);
    for (unsigned int i = 0; i < XMEM_HEAP_COUNT; i++)
        xMemInitHeap(i, start, size, XMEMHEAP_FLAGS_MAIN);
    gActiveHeap = 0;
    sScratchUsed = 0;
    sScratchCount = 0;
    iMemSetLevelTopFunc(activeLevelTop);
}

void xMemExit() {
    iMemExit();
}

void xMemInitHeap(unsigned int heap, void* start, unsigned int size, unsigned int flags) {
    if (heap >= XMEM_HEAP_COUNT)
        return;
    xMemHeap& h = sHeaps[heap];
    std::memset(&h, 0, sizeof(h));
    std::memset(sLevelSerial[heap], 0, sizeof(sLevelSerial[heap]));
    sLevelSerial[heap][0] = ++sLastSerial;
    h.flags = flags;
    uint64_t a = minAlign(h);
    uint64_t low = reinterpret_cast<uintptr_t>(start);
    uint64_t bytes = size;
    if (growsDown(h)) {
        // A downward heap starts at its top, so that end is the one aligned (down).
        uint64_t high = low + bytes;
        uint64_t cut = high - high / a * a;
        bytes = bytes > cut ? bytes - cut : 0;
    } else {
        uint64_t aligned = roundUp(low, a);
        bytes = bytes > aligned - low ? bytes - (aligned - low) : 0;
        low = aligned;
    }
    h.start = static_cast<uintptr_t>(low);
    h.size = static_cast<uint32_t>(bytes);
    h.levels[0].top = growsDown(h) ? h.start + h.size : h.start;
}

const xMemHeap* xMemGetHeap(unsigned int heap) {
    return heap < XMEM_HEAP_COUNT ? &sHeaps[heap] : nullptr;
}

void* xMemAlloc(unsigned int heap, unsigned int size, int align) {
    if (heap >= XMEM_HEAP_COUNT)
        return nullptr;
    if (size == 0)
        return XMEM_ZERO_SIZE_BLOCK;
    xMemHeap& h = sHeaps[heap];
    xMemHeapLevel& level = h.levels[h.current];
    uint64_t a = minAlign(h);
    if (align > 0 && static_cast<uint64_t>(align) > a)
        a = static_cast<uint64_t>(align);
    uint64_t record = (h.flags & XMEMHEAP_RECORDS) ? RECORD_BYTES : 0;

    uint64_t top = level.top;
    uint64_t recordAt;
    uint64_t block;
    uint64_t space;
    if (!growsDown(h)) {
        // Record at the top, the block at the next multiple of the alignment after it.
        recordAt = top;
        block = roundUp(top + record, a);
        space = roundUp(block + size, 4) - top;
    } else {
        // Record just below the top, the block below the record.
        if (record + size > top - h.start)
            return nullptr;
        recordAt = top - record;
        block = (top - record - size) / a * a;
        if (block < h.start)
            return nullptr;
        space = roundUp(top - block, 4);
    }
    if (level.used + space > h.size)
        return nullptr;
    if (overlapsGeneralHeap("xMemAlloc", static_cast<uintptr_t>(block), size))
        return nullptr;

    level.top = static_cast<uintptr_t>(growsDown(h) ? top - space : top + space);
    // Everything the block takes but the block itself (record, alignment gap, rounding)
    // is no one's to read or write.
    hostPoison(reinterpret_cast<void*>(static_cast<uintptr_t>(growsDown(h) ? top - space : top)),
               static_cast<size_t>(space));
    hostUnpoison(reinterpret_cast<void*>(static_cast<uintptr_t>(block)), size);
    level.blockCount++;
    level.used += static_cast<uint32_t>(space);
    level.lost += static_cast<uint32_t>(space - record - size);
    if (record) {
        xMemBlock* r = reinterpret_cast<xMemBlock*>(static_cast<uintptr_t>(recordAt));
        storeRecord(r, {static_cast<uint32_t>(block - h.start), size, static_cast<uint32_t>(a)});
        h.lastBlock = r;
    } else {
        h.lastBlock = nullptr;
    }
    void* p = reinterpret_cast<void*>(static_cast<uintptr_t>(block));
    std::memset(p, 0, size);
    return p;
}

void* xMemGrowAlloc(unsigned int heap, unsigned int size) {
    if (heap >= XMEM_HEAP_COUNT)
        return nullptr;
    xMemHeap& h = sHeaps[heap];
    xMemHeapLevel& level = h.levels[h.current];
    if (!h.lastBlock || size > 0xFFFFFFFCu)
        return nullptr;
    uint32_t n = (size + 3u) & ~3u;
    xMemBlock rec = loadRecord(h.lastBlock);
    uint64_t block = h.start + rec.address;
    // Only the block that ends the current level can grow; any other (one released by a
    // pop, or one with later blocks after it) would share its new bytes with others.
    bool last =
        growsDown(h) ? block / 4 * 4 == level.top : roundUp(block + rec.size, 4) == level.top;
    if (!last || level.used + uint64_t(n) > h.size)
        return nullptr;
    uint64_t added = growsDown(h) ? block - n : block + rec.size;
    if (overlapsGeneralHeap("xMemGrowAlloc", static_cast<uintptr_t>(added), n))
        return nullptr;

    if (growsDown(h)) {
        level.top -= n;
        rec.address -= n;
    } else {
        level.top += n;
    }
    level.used += n;
    rec.size += n;
    storeRecord(h.lastBlock, rec);
    void* p = reinterpret_cast<void*>(static_cast<uintptr_t>(added));
    hostUnpoison(p, n);
    std::memset(p, 0, n);
    return p;
}

int xMemPushBase() {
    xMemHeap& h = activeHeap();
    int prev = h.current;
    if (prev + 1 >= XMEM_LEVEL_COUNT) {
        // Writing past the level table would corrupt the heap record.
        OSReport("xMemPushBase: all %d levels are in use\n", XMEM_LEVEL_COUNT);
        return prev;
    }
    h.levels[prev + 1] = h.levels[prev];
    h.current = static_cast<uint16_t>(prev + 1);
    sLevelSerial[&h - sHeaps][prev + 1] = ++sLastSerial;
    notify();
    return prev;
}

int xMemPopBase(int level) {
    xMemHeap& h = activeHeap();
    int target = level < 0 ? h.current + level : level;
    // Only levels at or below the current one hold a saved state.
    if (target < 0)
        target = 0;
    if (target > h.current)
        target = h.current;
    // What the popped levels held is no one's now: poisoned until the heap (or the
    // general heap growing down into it) hands it out again.
    uintptr_t was = h.levels[h.current].top;
    uintptr_t now = h.levels[target].top;
    if (was != now)
        hostPoison(reinterpret_cast<void*>(was < now ? was : now),
                   was < now ? now - was : was - now);
    h.current = static_cast<uint16_t>(target);
    notify();
    return target;
}

int xMemGetBase() {
    return activeHeap().current;
}

uint32_t xMemGetBaseSerial(int level) {
    const xMemHeap& h = activeHeap();
    return level >= 0 && level <= h.current ? sLevelSerial[&h - sHeaps][level] : 0;
}

void xMemRegisterBaseNotifyFunc(xMemBaseNotifyFunc func) {
    sNotify = func;
}

void xMemDebug_SoakLog(const char*) {
    OSReport("MEM FREE = %d K\n", iMemMgrGetMinFreeSpace() / 1024 - 24576);
}

void* xMemScratchPush(unsigned int size, unsigned int align) {
    if (sScratchCount >= XMEM_SCRATCH_MAX)
        return nullptr;
    uint64_t a = align > 4 ? align : 4;
    uint64_t base = reinterpret_cast<uintptr_t>(sScratch);
    uint64_t start = roundUp(base + sScratchUsed, a);
    uint64_t used = start - base + size;
    if (used > XMEM_SCRATCH_SIZE)
        return nullptr;
    sScratchSizes[sScratchCount++] = static_cast<uint16_t>(used - sScratchUsed);
    sScratchUsed = static_cast<uint32_t>(used);
    return reinterpret_cast<void*>(static_cast<uintptr_t>(start));
}

void xMemScratchPop(void*) {
    if (sScratchCount > 0)
        sScratchUsed -= sScratchSizes[--sScratchCount];
}

uint32_t xMemScratchUsed() {
    return sScratchUsed;
}
