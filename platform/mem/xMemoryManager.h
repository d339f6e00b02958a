// Allocator classes: an abstract manager with a zero-size marker and the shared
// allocate/free/reallocate rules, a pool of equal blocks, and a first-fit (or best-fit)
// free-list heap that can grow from either end.
//
// The managers keep their bookkeeping inside the memory they manage (free-list links,
// block headers). Those links are 32-bit offsets from the start of the manager's own
// region, so a free node is 16 bytes, a block header 16 bytes and a pool block can be as
// small as 4 bytes, exactly as the memory map was sized for, on a 64-bit host too.
//
// These classes sit in the platform layer because the platform's composite allocator is
// built from them; the engine core uses them from here.
#pragma once

#include <cstdint>

// Allocation flags.
constexpr uint32_t XMEMMGR_FLAG_ZERO = 0x1;   // fill the block with zeros
constexpr uint32_t XMEMMGR_FLAG_TOP = 0x2;    // take it from the upper end of a general heap
constexpr uint32_t XMEMMGR_FLAG_BOTTOM = 0x4; // take it from the lower end of a general heap

// "No link" inside a managed region. Offset 0 is a real place (the region's first byte).
constexpr uint32_t XMEMMGR_NO_LINK = 0xFFFFFFFFu;

// A free node of a general heap: at the low end of its free region in a bottom-up heap,
// at the high end (payload below it) in a top-down heap.
struct xMemFreeNode {
    uint32_t next; // towards the heap's far end
    uint32_t prev; // towards the heap's growing end
    uint32_t size; // payload bytes, header excluded
    uint32_t pad;
};
static_assert(sizeof(xMemFreeNode) == 16, "a free node is 16 bytes");

// The header in front of every allocated block of a general heap.
struct xMemBlockHeader {
    uint32_t size; // payload bytes
    uint32_t pad[3];
};
static_assert(sizeof(xMemBlockHeader) == 16, "a block header is 16 bytes");

class xMemoryManager {
  public:
    // Size 0 gives the zero-size marker; other sizes are rounded up to 4 bytes. On
    // failure HandleOutOfMemory runs and null is returned.
    void* Allocate(uint32_t size, uint32_t flags);
    // Null and the zero-size marker are ignored.
    void Free(void* p);
    void* Reallocate(void* p, uint32_t size, uint32_t flags);
    // The usable size of a block; 0 for the zero-size marker.
    uint32_t GetBlockSize(void* p);

    void DoInit(void* start, uint32_t size, bool);

    uintptr_t GetStart() const { return mStart; }
    uintptr_t GetEnd() const { return mEnd; }
    uint32_t GetSize() const { return mSize; }
    bool Contains(const void* p) const {
        uintptr_t a = reinterpret_cast<uintptr_t>(p);
        return a >= mStart && a < mEnd;
    }

    // The one address every zero-byte request gets back.
    static void* GetZeroSizeMarker();

  protected:
    ~xMemoryManager() = default;

    virtual void* DoAllocate(uint32_t size, uint32_t flags) = 0;
    virtual void DoFree(void* p) = 0;
    // Allocate a new block, copy the old contents in whole words, free the old block.
    virtual void* DoReallocate(void* p, uint32_t size, uint32_t flags);
    virtual uint32_t DoGetBlockSize(void* p) = 0;
    virtual void HandleOutOfMemory(uint32_t size, uint32_t flags);

    uintptr_t mStart = 0;
    uintptr_t mEnd = 0;
    uint32_t mSize = 0;
};

// A pool of equal blocks; free blocks are chained through their first word.
class xMemoryManagerFixed : public xMemoryManager {
  public:
    void Init(void* start, uint32_t count, uint32_t blockSize);

    uint32_t GetBlockCount() const { return mCount; }
    uint32_t GetPoolBlockSize() const { return mBlockSize; }
    uint32_t CountFree() const;

  protected:
    // The request's size is not compared: callers send only sizes that fit.
    void* DoAllocate(uint32_t size, uint32_t flags) override;
    void DoFree(void* p) override;
    void* DoReallocate(void* p, uint32_t size, uint32_t flags) override;
    uint32_t DoGetBlockSize(void* p) override;

  private:
    uint32_t mHead = XMEMMGR_NO_LINK;
    uint32_t mCount = 0;
    uint32_t mBlockSize = 0;
};

// One free range of a general heap, for inspection.
struct xMemFreeRange {
    uintptr_t low;    // first byte of the range, header included
    uint32_t payload; // payload bytes of its node
};

// A free-list heap. The free list is kept in address order starting at the heap's
// growing end; blocks carry a 16-byte header and sizes are multiples of 16.
class xMemoryManagerGeneral : public xMemoryManager {
  public:
    enum Dir { DIR_BOTTOM_UP = 0, DIR_TOP_DOWN = 1 };
    enum Strategy { STRATEGY_FIRST_FIT = 0, STRATEGY_BEST_FIT = 1 };

    // `start` 16-byte aligned and `size` a multiple of 16. Any strategy other than best
    // fit is first fit.
    void Init(void* start, uint32_t size, Dir dir, int strategy, bool);

    // Top-down: the top of the lowest free node (nothing of the heap lies below it), or
    // the region start when nothing is free. Bottom-up: the end of the highest free node,
    // or the region end.
    uintptr_t GetCurrentEnd() const;

    Dir GetDir() const { return mDir; }
    // Copies up to `max` free ranges in free-list order; returns how many there are.
    int GetFreeRanges(xMemFreeRange* out, int max) const;

  protected:
    void* DoAllocate(uint32_t size, uint32_t flags) override;
    void DoFree(void* p) override;
    void* DoReallocate(void* p, uint32_t size, uint32_t flags) override;
    uint32_t DoGetBlockSize(void* p) override;

  private:
    xMemFreeNode* Node(uint32_t ofs) const;
    xMemBlockHeader* Header(uint32_t ofs) const;
    uint32_t Offset(const void* p) const;
    uint32_t NodeLow(uint32_t node) const;
    uint32_t NodeHigh(uint32_t node) const;
    uint32_t MakeNode(uint32_t low, uint32_t high) const;
    bool Before(uint32_t a, uint32_t b) const; // a comes before b in list order
    void LinkBefore(uint32_t node, uint32_t at);
    void Unlink(uint32_t node);
    void Replace(uint32_t next, uint32_t prev, uint32_t newNode);
    void InsertAndMerge(uint32_t low, uint32_t high);
    uint32_t TakeFromNeighbour(uint32_t node, uint32_t amount, bool above);

    uint32_t mHead = XMEMMGR_NO_LINK; // growing end
    uint32_t mTail = XMEMMGR_NO_LINK;
    Dir mDir = DIR_BOTTOM_UP;
    int mStrategy = STRATEGY_FIRST_FIT;
};
