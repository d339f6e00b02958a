// Level heaps: game data comes from a bump allocator whose state can be saved (pushing a
// level) and restored (popping it), which releases everything allocated since in one
// step. Blocks are never freed one by one. Beside them, a 16 KB scratch stack serves small
// short-lived work buffers; temporary blocks above the level heap are the platform's
// (iMemPushTemp), reachable here under the engine's name too.
#pragma once

#include "platform/mem/iMemMgr.h"

#include <cstdint>

constexpr int XMEM_HEAP_COUNT = 3;
constexpr int XMEM_LEVEL_COUNT = 12;
constexpr uint32_t XMEM_SCRATCH_SIZE = 16384;
constexpr int XMEM_SCRATCH_MAX = 128;

// Heap flags.
constexpr uint32_t XMEMHEAP_DOWN = 0x100;        // the heap grows downwards
constexpr uint32_t XMEMHEAP_ALIGN_SHIFT = 9;     // bits 9-13: log2 of the minimum alignment
constexpr uint32_t XMEMHEAP_RECORDS = 0x8000;    // a block record precedes every block
constexpr uint32_t XMEMHEAP_FLAGS_MAIN = 0x8826; // heap 0: upwards, 16-byte blocks, records

// What xMemAlloc returns for 0 bytes: not null, and never to be dereferenced.
inline void* const XMEM_ZERO_SIZE_BLOCK = reinterpret_cast<void*>(uintptr_t(0xDEADBEEF));

// The record kept in the heap's memory with every block (when the heap keeps records).
// The address is an offset from the heap's start.
struct xMemBlock {
    uint32_t address;
    uint32_t size;
    uint32_t align;
};
static_assert(sizeof(xMemBlock) == 12, "a block record is 12 bytes");

// The state of one level: restoring it releases everything allocated after it was saved.
struct xMemHeapLevel {
    uintptr_t top;       // next free address
    uint32_t blockCount; // blocks allocated
    uint32_t used;       // bytes taken: blocks, records and alignment gaps
    uint32_t lost;       // bytes lost to alignment and rounding
};

struct xMemHeap {
    uint32_t flags;
    uintptr_t start; // after alignment to the minimum block alignment
    uint32_t size;
    xMemHeapLevel levels[XMEM_LEVEL_COUNT];
    uint16_t current;     // the level in force
    xMemBlock* lastBlock; // the most recent block's record (for growing it)
};

// The level heap that every allocation of the game names.
extern int gActiveHeap;

// Builds the memory map (iMemInit) and sets the heap records up over the general heap's
// range; heap 0 becomes the active heap at level 0 with nothing allocated.
void xMemInit();
void xMemExit();

// Sets a heap record up over start .. start + size. A downward heap starts at the top.
void xMemInitHeap(unsigned int heap, void* start, unsigned int size, unsigned int flags);
const xMemHeap* xMemGetHeap(unsigned int heap);

// A zero-filled block aligned to max(align, the heap's minimum); null when the level is
// full or when the block would reach the general heap's memory. Size 0 gives
// XMEM_ZERO_SIZE_BLOCK.
void* xMemAlloc(unsigned int heap, unsigned int size, int align);
// Extends the block allocated last on the current level by size rounded up to 4 and
// returns the zero-filled added part; null when it does not fit or when that block is
// no longer the last thing on the level.
void* xMemGrowAlloc(unsigned int heap, unsigned int size);

// Pushes a level of the active heap; returns the level in force before. With all 12
// levels in use nothing is pushed and the current level is returned.
int xMemPushBase();
// Pops back so that `level` is in force; a negative value counts back from the current
// level (-1 pops one). Returns the new current level.
int xMemPopBase(int level);
int xMemGetBase();
// The push that made `level` of the active heap: a number that no other push of any heap
// had, so a level popped and pushed again has a new one. 0 for a level not in use.
uint32_t xMemGetBaseSerial(int level);

// Called after every push and pop, with the new level in force.
typedef void (*xMemBaseNotifyFunc)();
void xMemRegisterBaseNotifyFunc(xMemBaseNotifyFunc func);

// Prints "MEM FREE = %d K" for the soak test; the text is not printed.
void xMemDebug_SoakLog(const char* text);

// Scratch: a block of size bytes aligned to max(align, 4); null when the 16 KB or the
// 128 outstanding blocks would be exceeded. Pop releases the most recent block.
void* xMemScratchPush(unsigned int size, unsigned int align);
void xMemScratchPop(void* p);
// Scratch bytes in use; 0 when no scratch block is out.
uint32_t xMemScratchUsed();

// Temporary blocks under the engine's name.
inline void* xMemPushTemp(unsigned int size) {
    return iMemPushTemp(size);
}
inline void xMemPopTemp(void* p) {
    iMemPopTemp(p);
}
