// The console's main memory: the memory map laid over the OS arena, the composite
// allocator that serves the rendering kit's memory hooks, the program's own malloc and
// free, temporary blocks above the level heap, and the out-of-memory crash report.
//
// Map, from the arena's low end (rounded up to 32) to its high end (rounded down to 32):
//   OS heap (0xD7800 bytes)            iMalloc / iFree
//   kit resource arena (0xAE000 bytes) handed out whole, once
//   pools A-D (4, 8, 32, 48-byte blocks)
//   general heap, top-down, up to the last 16 bytes
// The level heaps grow upwards over the general heap's range while the general heap
// grows downwards from its top; a collision of the two is fatal.
#pragma once

#include "platform/mem/xMemoryManager.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t IMEM_OS_HEAP_SIZE = 0xD7800;
constexpr uint32_t IMEM_KIT_ARENA_SIZE = 0xAE000;
constexpr uint32_t IMEM_POOL_A_COUNT = 768; // 4-byte blocks
constexpr uint32_t IMEM_POOL_B_COUNT = 768; // 8-byte blocks
constexpr uint32_t IMEM_POOL_C_COUNT = 512; // 32-byte blocks
constexpr uint32_t IMEM_POOL_D_COUNT = 850; // 48-byte blocks
constexpr int IMEM_TEMP_MAX = 32;

// The composite allocator: the kit arena, four pools for small requests and the general
// heap for the rest.
class MemoryManagerMulti : public xMemoryManager {
  public:
    MemoryManagerMulti() = default;
    ~MemoryManagerMulti() = default;

    void Init(void* start, uint32_t size);

    // Pools 0-3 are A-D.
    const xMemoryManagerFixed& GetPool(int i) const { return mPools[i]; }
    const xMemoryManagerGeneral& GetGeneral() const { return mGeneral; }
    void* GetArena() const { return reinterpret_cast<void*>(mArena); }

  protected:
    void* DoAllocate(uint32_t size, uint32_t flags) override;
    void DoFree(void* p) override;
    void* DoReallocate(void* p, uint32_t size, uint32_t flags) override;
    uint32_t DoGetBlockSize(void* p) override;
    // Every failure of the composite allocator is fatal.
    void HandleOutOfMemory(uint32_t size, uint32_t flags) override;

  private:
    int PoolOf(const void* p) const; // 0-3, or -1 when p is in no pool

    uintptr_t mArena = 0;
    uint32_t mArenaSize = 0;
    bool mArenaInUse = false;
    xMemoryManagerFixed mPools[4];
    xMemoryManagerGeneral mGeneral;
};

// Builds the memory map on the OS arena and claims the arena. A second call does nothing
// until the console is started again (OSInit hands out a fresh arena).
void iMemInit();
void iMemExit();
// Where the level heaps lie: the general heap's range.
void iMemGetGeneralRange(void** start, uint32_t* size);
// The composite allocator itself.
MemoryManagerMulti& iMemMgrGetComposite();

// The level heaps above this layer report the active level's current top through this
// function; a fresh memory map forgets it, so they register it again after iMemInit.
// Without one the level heap counts as empty.
typedef void* (*iMemLevelTopFunc)();
void iMemSetLevelTopFunc(iMemLevelTopFunc fn);

// The program's own malloc and free, on the OS heap. Null for size 0 and when the heap
// is full. The process's allocator is never replaced.
void* iMalloc(size_t size);
void iFree(void* p);

// The rendering kit's memory hooks.
void* iMemMgrMalloc(size_t size, uint32_t hint);
void iMemMgrFree(void* p);
void* iMemMgrRealloc(void* p, size_t size, uint32_t hint);
void* iMemMgrCalloc(size_t count, size_t size, uint32_t hint);
// While on, the kit's 200-byte requests are refused (the camera layer's workaround
// around the kit's frame synchronisation when a camera is destroyed).
void iMemMgrEnableRenderWareMemoryHack(bool on);

// True when p .. p + size reaches the general heap's current low end and p lies below
// the composite region's end.
bool iMemMgrCheckCollisionWithMallocHeap(void* p, unsigned int size);
// Bytes between the active level heap's top and the general heap's low end.
int iMemMgrGetMinFreeSpace();

// Reports "Out of memory crash" with where, size and text and halts the console.
[[noreturn]] void iExceptionMemCrash(const char* where, unsigned int size, const char* text);

// Temporary blocks: a stack of up to 32 blocks above the active level's top, 16-byte
// aligned. Null when a block would reach into the general heap or 32 are out. While any
// is out, nothing may be allocated from the level heap. Blocks may be released in any
// order; their space comes back once the blocks above them are released too.
void* iMemPushTemp(unsigned int size);
void iMemPopTemp(void* p);
