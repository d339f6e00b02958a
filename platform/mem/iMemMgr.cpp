#include "platform/mem/iMemMgr.h"

#include "host/os/hostOS.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t POOL_BLOCK_SIZE[4] = {4, 8, 32, 48};
constexpr uint32_t POOL_BLOCK_COUNT[4] = {IMEM_POOL_A_COUNT, IMEM_POOL_B_COUNT, IMEM_POOL_C_COUNT,
                                          IMEM_POOL_D_COUNT};
// The smallest request size that each pool serves (its class is this .. its block size).
constexpr uint32_t POOL_CLASS_LOW[4] = {1, 5, 9, 33};

// Written into the 16 bytes above the general heap once the map stands. OSInit zeroes
// the arena, so a missing mark means the console was started again and the map must be
// built anew.
constexpr uint32_t MAP_MARK = 0x514D454Du;
constexpr uint32_t MIN_ARENA = IMEM_OS_HEAP_SIZE + IMEM_KIT_ARENA_SIZE + 0x20000;

struct tempBlock {
    uintptr_t address; // 0 when released
    uint32_t size;
};

struct memState {
    bool ready;
    uintptr_t arenaBase; // the arena's low end as the OS handed it over
    uintptr_t claimed;   // the arena's low end after the map claimed it all
    uintptr_t mark;
    uintptr_t generalStart;
    uint32_t generalSize;
    bool kitHack;
    iMemLevelTopFunc levelTop;
    tempBlock temp[IMEM_TEMP_MAX];
    int tempCount;
};

memState sMem;
xMemoryManagerGeneral sOSHeap;
MemoryManagerMulti sMulti;

uintptr_t roundUp(uintptr_t a, uintptr_t align) {
    return (a + align - 1) / align * align;
}

bool mapStands() {
    if (!sMem.ready || reinterpret_cast<uintptr_t>(OSGetArenaLo()) != sMem.claimed)
        return false;
    uint32_t mark;
    std::memcpy(&mark, reinterpret_cast<const void*>(sMem.mark), sizeof(mark));
    return mark == MAP_MARK;
}

uintptr_t levelHeapTop() {
    if (sMem.levelTop)
        return reinterpret_cast<uintptr_t>(sMem.levelTop());
    return sMulti.GetGeneral().GetStart();
}

// The level heap's top as the general heap must respect it: the end of the last
// temporary block while any is out.
uintptr_t levelTopWithTemps() {
    if (sMem.tempCount > 0) {
        const tempBlock& t = sMem.temp[sMem.tempCount - 1];
        return t.address + t.size;
    }
    return levelHeapTop();
}

// Addresses in crash reports are offsets into the arena, which fit the 32-bit fields.
uint32_t arenaOffset(uintptr_t a) {
    return a ? static_cast<uint32_t>(a - sMem.arenaBase) : 0;
}

// The kit hook's rounding for requests above 48 bytes: every general block plus its
// header becomes a multiple of 32 bytes, so general blocks stay 32-byte aligned.
uint32_t kitSize(size_t size) {
    if (size <= 48)
        return static_cast<uint32_t>(size);
    uint64_t r = ((static_cast<uint64_t>(size) + 47) & ~uint64_t(31)) - 16;
    return r > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(r);
}

uint32_t clampSize(uint64_t size) {
    return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Composite allocator.

void MemoryManagerMulti::Init(void* start, uint32_t size) {
    DoInit(start, size, false);
    uintptr_t a = mStart;
    mArena = a;
    mArenaSize = IMEM_KIT_ARENA_SIZE;
    mArenaInUse = false;
    a += IMEM_KIT_ARENA_SIZE;
    for (int i = 0; i < 4; i++) {
        // Pools A-C start on a multiple of their block size; pool D's start clears the
        // bits of 47, which leaves it 16-byte aligned.
        if (i == 3)
            a = (a + 47) & ~uintptr_t(47);
        else
            a = roundUp(a, POOL_BLOCK_SIZE[i]);
        mPools[i].Init(reinterpret_cast<void*>(a), POOL_BLOCK_COUNT[i], POOL_BLOCK_SIZE[i]);
        a += POOL_BLOCK_COUNT[i] * POOL_BLOCK_SIZE[i];
    }
    a = roundUp(a, 32);
    mGeneral.Init(reinterpret_cast<void*>(a), static_cast<uint32_t>(mEnd - 16 - a),
                  xMemoryManagerGeneral::DIR_TOP_DOWN, xMemoryManagerGeneral::STRATEGY_FIRST_FIT,
                  false);
}

int MemoryManagerMulti::PoolOf(const void* p) const {
    for (int i = 0; i < 4; i++)
        if (mPools[i].Contains(p))
            return i;
    return -1;
}

void* MemoryManagerMulti::DoAllocate(uint32_t size, uint32_t flags) {
    if (size == mArenaSize && !mArenaInUse) {
        mArenaInUse = true;
        return reinterpret_cast<void*>(mArena);
    }
    // An empty pool passes the request on to the next one.
    for (int i = 0; i < 4; i++) {
        if (size > POOL_BLOCK_SIZE[i])
            continue;
        if (void* p = mPools[i].Allocate(size, flags))
            return p;
    }
    uint32_t generalSize = size < 49 ? ((size + 47) & ~31u) - 16 : size;
    void* p = mGeneral.Allocate(generalSize, flags);
    // The block and its header must stay clear of the level heap.
    uintptr_t top = levelTopWithTemps();
    uintptr_t block = reinterpret_cast<uintptr_t>(p);
    if (!p || block - sizeof(xMemBlockHeader) < top) {
        char text[128];
        std::snprintf(text, sizeof(text),
                      "Heap overlaps malloc pool\nTop: %08X; Ptr: %08X\nOptions: %08X",
                      arenaOffset(top), arenaOffset(block), flags);
        iExceptionMemCrash("MemoryManagerMulti", size, text);
    }
    return p;
}

void MemoryManagerMulti::DoFree(void* p) {
    if (reinterpret_cast<uintptr_t>(p) < mPools[0].GetStart()) {
        mArenaInUse = false;
        return;
    }
    int pool = PoolOf(p);
    if (pool >= 0)
        mPools[pool].Free(p);
    else
        mGeneral.Free(p);
}

void* MemoryManagerMulti::DoReallocate(void* p, uint32_t size, uint32_t flags) {
    int pool = PoolOf(p);
    if (pool >= 0 && size >= POOL_CLASS_LOW[pool] && size <= POOL_BLOCK_SIZE[pool])
        return p;
    if (pool < 0 && mGeneral.Contains(p))
        return mGeneral.Reallocate(p, size, flags);
    return xMemoryManager::DoReallocate(p, size, flags);
}

uint32_t MemoryManagerMulti::DoGetBlockSize(void* p) {
    if (reinterpret_cast<uintptr_t>(p) < mPools[0].GetStart())
        return mArenaSize;
    int pool = PoolOf(p);
    if (pool >= 0)
        return mPools[pool].GetPoolBlockSize();
    return mGeneral.GetBlockSize(p);
}

void MemoryManagerMulti::HandleOutOfMemory(uint32_t size, uint32_t flags) {
    char text[32];
    std::snprintf(text, sizeof(text), "options=%08X", flags);
    iExceptionMemCrash("xMemoryManager::Allocate", size, text);
}

// ---------------------------------------------------------------------------------------
// The memory map.

void iMemInit() {
    if (mapStands())
        return;
    if (!OSGetArenaLo())
        OSInit(); // no console started yet: memory as after power-on
    uintptr_t base = reinterpret_cast<uintptr_t>(OSGetArenaLo());
    uintptr_t rawHi = reinterpret_cast<uintptr_t>(OSGetArenaHi());
    uintptr_t lo = roundUp(base, 32);
    uintptr_t hi = rawHi & ~uintptr_t(31);
    if (hi < lo || hi - lo < MIN_ARENA) {
        OSReport("iMemInit: the arena is too small for the memory map\n");
        OSHalt("arena too small");
    }

    std::memset(&sMem, 0, sizeof(sMem));
    sOSHeap.Init(reinterpret_cast<void*>(lo), IMEM_OS_HEAP_SIZE,
                 xMemoryManagerGeneral::DIR_BOTTOM_UP, xMemoryManagerGeneral::STRATEGY_FIRST_FIT,
                 false);
    uintptr_t region = lo + IMEM_OS_HEAP_SIZE;
    sMulti.Init(reinterpret_cast<void*>(region), static_cast<uint32_t>(hi - region));

    sMem.arenaBase = base;
    sMem.generalStart = sMulti.GetGeneral().GetStart();
    sMem.generalSize = sMulti.GetGeneral().GetSize();
    sMem.mark = hi - 16;
    std::memcpy(reinterpret_cast<void*>(sMem.mark), &MAP_MARK, sizeof(MAP_MARK));
    // The map takes the whole arena.
    OSSetArenaLo(reinterpret_cast<void*>(rawHi));
    sMem.claimed = rawHi;
    sMem.ready = true;
}

void iMemExit() {}

void iMemGetGeneralRange(void** start, uint32_t* size) {
    if (start)
        *start = reinterpret_cast<void*>(sMem.generalStart);
    if (size)
        *size = sMem.generalSize;
}

MemoryManagerMulti& iMemMgrGetComposite() {
    return sMulti;
}

void iMemSetLevelTopFunc(iMemLevelTopFunc fn) {
    sMem.levelTop = fn;
}

// ---------------------------------------------------------------------------------------
// The program's own malloc and free.

void* iMalloc(size_t size) {
    if (size < 1)
        return nullptr;
    iMemInit();
    if (size > 0xFFFFFFFFu)
        return nullptr;
    return sOSHeap.Allocate(static_cast<uint32_t>(size), 0);
}

void iFree(void* p) {
    if (p)
        sOSHeap.Free(p);
}

// ---------------------------------------------------------------------------------------
// The kit's hooks.

// The kit's hooks may be reached before start-up laid the memory out (a console started
// without its memory step); lay it out then rather than walk an empty allocator.
static void ensureMap() {
    if (!mapStands())
        iMemInit();
}

void* iMemMgrMalloc(size_t size, uint32_t) {
    ensureMap();
    if (sMem.kitHack && size == 200)
        return nullptr;
    return sMulti.Allocate(kitSize(size), XMEMMGR_FLAG_ZERO);
}

void iMemMgrFree(void* p) {
    sMulti.Free(p);
}

void* iMemMgrRealloc(void* p, size_t size, uint32_t) {
    ensureMap();
    return sMulti.Reallocate(p, kitSize(size), 0);
}

void* iMemMgrCalloc(size_t count, size_t size, uint32_t) {
    ensureMap();
    uint64_t total = 0;
    if (__builtin_mul_overflow(static_cast<uint64_t>(count), static_cast<uint64_t>(size), &total))
        total = UINT64_MAX;
    return sMulti.Allocate(clampSize(total), XMEMMGR_FLAG_ZERO);
}

void iMemMgrEnableRenderWareMemoryHack(bool on) {
    sMem.kitHack = on;
}

bool iMemMgrCheckCollisionWithMallocHeap(void* p, unsigned int size) {
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    return a + size >= sMulti.GetGeneral().GetCurrentEnd() && a < sMulti.GetEnd();
}

int iMemMgrGetMinFreeSpace() {
    return static_cast<int>(static_cast<intptr_t>(sMulti.GetGeneral().GetCurrentEnd()) -
                            static_cast<intptr_t>(levelHeapTop()));
}

void iExceptionMemCrash(const char* where, unsigned int size, const char* text) {
    OSReport("Out of memory crash, Loc=%s   Size=%d\n", where, static_cast<int>(size));
    OSReport("%s\n", text);
    OSPanic("iException", __LINE__, "Out of memory crash, Loc=%s", where);
}

// ---------------------------------------------------------------------------------------
// Temporary blocks.

void* iMemPushTemp(unsigned int size) {
    if (sMem.tempCount >= IMEM_TEMP_MAX)
        return nullptr;
    uintptr_t start = sMem.tempCount > 0 ? levelTopWithTemps() : roundUp(levelHeapTop(), 16);
    uint64_t rounded = (static_cast<uint64_t>(size) + 15) & ~uint64_t(15);
    if (start + rounded > sMulti.GetGeneral().GetCurrentEnd())
        return nullptr;
    sMem.temp[sMem.tempCount++] = {start, static_cast<uint32_t>(rounded)};
    hostUnpoison(reinterpret_cast<void*>(start), static_cast<size_t>(rounded));
    return reinterpret_cast<void*>(start);
}

void iMemPopTemp(void* p) {
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    if (!a)
        return;
    for (int i = sMem.tempCount - 1; i >= 0; i--) {
        if (sMem.temp[i].address != a)
            continue;
        hostPoison(p, sMem.temp[i].size);
        sMem.temp[i] = {0, 0};
        while (sMem.tempCount > 0 && sMem.temp[sMem.tempCount - 1].address == 0)
            sMem.tempCount--;
        return;
    }
}
