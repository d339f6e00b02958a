#include "platform/mem/xMemoryManager.h"

#include "host/os/hostOS.h"

#include <cstring>

namespace {

// Every zero-byte request gets this address: not null, so callers can tell success
// from failure, and never handed to a manager's DoFree.
uint32_t sZeroSizeMarker;

constexpr uint32_t NODE_BYTES = sizeof(xMemFreeNode);
constexpr uint32_t HEADER_BYTES = sizeof(xMemBlockHeader);

// The largest request that still rounds up to a multiple of 4 or 16 within 32 bits.
constexpr uint32_t MAX_ROUND4 = 0xFFFFFFFCu;
constexpr uint32_t MAX_ROUND16 = 0xFFFFFFE0u;

uint32_t roundUp4(uint32_t n) {
    return (n + 3u) & ~3u;
}
uint32_t roundUp16(uint32_t n) {
    return (n + 15u) & ~15u;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Base rules shared by every manager.

void* xMemoryManager::GetZeroSizeMarker() {
    return &sZeroSizeMarker;
}

void xMemoryManager::DoInit(void* start, uint32_t size, bool) {
    mStart = reinterpret_cast<uintptr_t>(start);
    mSize = size;
    mEnd = mStart + size;
}

void* xMemoryManager::Allocate(uint32_t size, uint32_t flags) {
    if (size == 0)
        return GetZeroSizeMarker();
    void* p = nullptr;
    if (size <= MAX_ROUND4) {
        uint32_t rounded = roundUp4(size);
        p = DoAllocate(rounded, flags);
        if (p && (flags & XMEMMGR_FLAG_ZERO))
            std::memset(p, 0, rounded);
    }
    if (!p) {
        HandleOutOfMemory(size, flags);
        return nullptr;
    }
    return p;
}

void xMemoryManager::Free(void* p) {
    if (p && p != GetZeroSizeMarker())
        DoFree(p);
}

void* xMemoryManager::Reallocate(void* p, uint32_t size, uint32_t flags) {
    if (!p)
        return Allocate(size, flags);
    if (size == 0) {
        if (p != GetZeroSizeMarker())
            DoFree(p);
        return GetZeroSizeMarker();
    }
    if (p == GetZeroSizeMarker())
        return Allocate(size, flags);
    void* q = size <= MAX_ROUND4 ? DoReallocate(p, roundUp4(size), flags) : nullptr;
    if (!q) {
        HandleOutOfMemory(size, flags);
        return nullptr;
    }
    return q;
}

uint32_t xMemoryManager::GetBlockSize(void* p) {
    if (!p || p == GetZeroSizeMarker())
        return 0;
    return DoGetBlockSize(p);
}

void* xMemoryManager::DoReallocate(void* p, uint32_t size, uint32_t flags) {
    void* q = DoAllocate(size, flags);
    if (!q)
        return nullptr;
    uint32_t old = DoGetBlockSize(p);
    uint32_t copy = (size < old ? size : old) & ~3u;
    std::memcpy(q, p, copy);
    DoFree(p);
    return q;
}

void xMemoryManager::HandleOutOfMemory(uint32_t, uint32_t) {}

// ---------------------------------------------------------------------------------------
// Pool of equal blocks.

void xMemoryManagerFixed::Init(void* start, uint32_t count, uint32_t blockSize) {
    if (blockSize < sizeof(uint32_t))
        count = 0; // a block must hold its free-list link
    DoInit(start, count * blockSize, false);
    mCount = count;
    mBlockSize = blockSize;
    mHead = count ? 0 : XMEMMGR_NO_LINK;
    hostUnpoison(start, mSize);
    for (uint32_t i = 0; i < count; i++) {
        uint32_t next = i + 1 < count ? (i + 1) * blockSize : XMEMMGR_NO_LINK;
        std::memcpy(reinterpret_cast<void*>(mStart + i * blockSize), &next, sizeof(next));
    }
    // Free blocks belong to no one: memory checking reports any use of them. The pool
    // opens a block's link word only to follow it.
    hostPoison(start, mSize);
}

uint32_t xMemoryManagerFixed::CountFree() const {
    uint32_t n = 0;
    for (uint32_t ofs = mHead; ofs != XMEMMGR_NO_LINK && n <= mCount; n++) {
        const void* link = reinterpret_cast<const void*>(mStart + ofs);
        hostUnpoison(link, sizeof(ofs));
        std::memcpy(&ofs, link, sizeof(ofs));
        hostPoison(link, sizeof(ofs));
    }
    return n;
}

void* xMemoryManagerFixed::DoAllocate(uint32_t, uint32_t) {
    if (mHead == XMEMMGR_NO_LINK)
        return nullptr;
    void* block = reinterpret_cast<void*>(mStart + mHead);
    hostUnpoison(block, mBlockSize);
    std::memcpy(&mHead, block, sizeof(mHead));
    return block;
}

void xMemoryManagerFixed::DoFree(void* p) {
    std::memcpy(p, &mHead, sizeof(mHead));
    mHead = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p) - mStart);
    hostPoison(p, mBlockSize);
}

void* xMemoryManagerFixed::DoReallocate(void* p, uint32_t, uint32_t) {
    return p;
}

uint32_t xMemoryManagerFixed::DoGetBlockSize(void*) {
    return mBlockSize;
}

// ---------------------------------------------------------------------------------------
// General heap.
//
// Positions inside the heap are offsets from its start. A free node's region runs from
// NodeLow to NodeHigh and holds the 16-byte header plus the payload; an allocated block
// runs from its header to header + 16 + payload.

// Free space and block headers are poisoned for memory checking (see Init); the heap opens
// a node or header whenever it works on one.
xMemFreeNode* xMemoryManagerGeneral::Node(uint32_t ofs) const {
    xMemFreeNode* node = reinterpret_cast<xMemFreeNode*>(mStart + ofs);
    hostUnpoison(node, sizeof(*node));
    return node;
}

xMemBlockHeader* xMemoryManagerGeneral::Header(uint32_t ofs) const {
    xMemBlockHeader* header = reinterpret_cast<xMemBlockHeader*>(mStart + ofs);
    hostUnpoison(header, sizeof(*header));
    return header;
}

uint32_t xMemoryManagerGeneral::Offset(const void* p) const {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p) - mStart);
}

uint32_t xMemoryManagerGeneral::NodeLow(uint32_t node) const {
    return mDir == DIR_BOTTOM_UP ? node : node - Node(node)->size;
}

uint32_t xMemoryManagerGeneral::NodeHigh(uint32_t node) const {
    return mDir == DIR_BOTTOM_UP ? node + NODE_BYTES + Node(node)->size : node + NODE_BYTES;
}

// Writes the header of a free node covering low .. high; the caller links it.
uint32_t xMemoryManagerGeneral::MakeNode(uint32_t low, uint32_t high) const {
    uint32_t node = mDir == DIR_BOTTOM_UP ? low : high - NODE_BYTES;
    xMemFreeNode* n = Node(node);
    n->size = high - low - NODE_BYTES;
    n->pad = 0;
    return node;
}

bool xMemoryManagerGeneral::Before(uint32_t a, uint32_t b) const {
    return mDir == DIR_BOTTOM_UP ? a < b : a > b;
}

void xMemoryManagerGeneral::LinkBefore(uint32_t node, uint32_t at) {
    xMemFreeNode* n = Node(node);
    uint32_t prev = at == XMEMMGR_NO_LINK ? mTail : Node(at)->prev;
    n->next = at;
    n->prev = prev;
    if (at == XMEMMGR_NO_LINK)
        mTail = node;
    else
        Node(at)->prev = node;
    if (prev == XMEMMGR_NO_LINK)
        mHead = node;
    else
        Node(prev)->next = node;
}

void xMemoryManagerGeneral::Unlink(uint32_t node) {
    xMemFreeNode* n = Node(node);
    if (n->prev == XMEMMGR_NO_LINK)
        mHead = n->next;
    else
        Node(n->prev)->next = n->next;
    if (n->next == XMEMMGR_NO_LINK)
        mTail = n->prev;
    else
        Node(n->next)->prev = n->prev;
}

// Puts newNode in the list place of a node whose links were read before newNode's header
// was written (the two headers may share a place).
void xMemoryManagerGeneral::Replace(uint32_t next, uint32_t prev, uint32_t newNode) {
    xMemFreeNode* n = Node(newNode);
    n->next = next;
    n->prev = prev;
    if (prev == XMEMMGR_NO_LINK)
        mHead = newNode;
    else
        Node(prev)->next = newNode;
    if (next == XMEMMGR_NO_LINK)
        mTail = newNode;
    else
        Node(next)->prev = newNode;
}

// Returns low .. high to the free list in address order and merges it with the free
// ranges that touch it; the node nearer the growing end survives a merge.
void xMemoryManagerGeneral::InsertAndMerge(uint32_t low, uint32_t high) {
    uint32_t node = MakeNode(low, high);
    uint32_t at = mHead;
    while (at != XMEMMGR_NO_LINK && !Before(node, at))
        at = Node(at)->next;
    LinkBefore(node, at);

    auto touches = [this](uint32_t first, uint32_t second) {
        return mDir == DIR_BOTTOM_UP ? NodeHigh(first) == NodeLow(second)
                                     : NodeLow(first) == NodeHigh(second);
    };
    uint32_t prev = Node(node)->prev;
    if (prev != XMEMMGR_NO_LINK && touches(prev, node)) {
        Node(prev)->size += Node(node)->size + NODE_BYTES;
        Unlink(node);
        node = prev;
    }
    uint32_t next = Node(node)->next;
    if (next != XMEMMGR_NO_LINK && touches(node, next)) {
        Node(node)->size += Node(next)->size + NODE_BYTES;
        Unlink(next);
    }
}

void xMemoryManagerGeneral::Init(void* start, uint32_t size, Dir dir, int strategy, bool) {
    DoInit(start, size, false);
    mDir = dir;
    mStrategy = strategy;
    mHead = mTail = XMEMMGR_NO_LINK;
    // Until a block is handed out, none of the heap's bytes is anyone's to use.
    hostPoison(start, size);
    if (size < 2 * NODE_BYTES)
        return;
    uint32_t node = MakeNode(0, size);
    Node(node)->next = Node(node)->prev = XMEMMGR_NO_LINK;
    mHead = mTail = node;
}

uintptr_t xMemoryManagerGeneral::GetCurrentEnd() const {
    if (mDir == DIR_TOP_DOWN)
        return mTail == XMEMMGR_NO_LINK ? mStart : mStart + mTail + NODE_BYTES;
    return mTail == XMEMMGR_NO_LINK ? mEnd : mStart + NodeHigh(mTail);
}

int xMemoryManagerGeneral::GetFreeRanges(xMemFreeRange* out, int max) const {
    int n = 0;
    for (uint32_t node = mHead; node != XMEMMGR_NO_LINK; node = Node(node)->next, n++)
        if (n < max)
            out[n] = {mStart + NodeLow(node), Node(node)->size};
    return n;
}

void* xMemoryManagerGeneral::DoAllocate(uint32_t size, uint32_t flags) {
    if (size > MAX_ROUND16)
        return nullptr;
    uint32_t n = roundUp16(size);
    uint32_t opposite = mDir == DIR_BOTTOM_UP ? XMEMMGR_FLAG_TOP : XMEMMGR_FLAG_BOTTOM;
    bool fromTail = (flags & (XMEMMGR_FLAG_TOP | XMEMMGR_FLAG_BOTTOM)) == opposite;

    uint32_t found = XMEMMGR_NO_LINK;
    for (uint32_t node = fromTail ? mTail : mHead; node != XMEMMGR_NO_LINK;
         node = fromTail ? Node(node)->prev : Node(node)->next) {
        uint32_t payload = Node(node)->size;
        if (payload < n)
            continue;
        if (mStrategy != STRATEGY_BEST_FIT) {
            found = node;
            break;
        }
        if (found == XMEMMGR_NO_LINK || payload < Node(found)->size)
            found = node;
    }
    if (found == XMEMMGR_NO_LINK)
        return nullptr;

    uint32_t payload = Node(found)->size;
    uint32_t low = NodeLow(found);
    uint32_t high = NodeHigh(found);
    uint32_t blockLow = low;
    uint32_t blockSize = payload;
    if (payload > n + NODE_BYTES) {
        // From the head the block comes off the node's growing-end side, from the tail
        // off the far side; the rest stays free in the node's place.
        bool takeLow = (mDir == DIR_BOTTOM_UP) != fromTail;
        uint32_t next = Node(found)->next;
        uint32_t prev = Node(found)->prev;
        uint32_t rest;
        if (takeLow) {
            rest = MakeNode(low + HEADER_BYTES + n, high);
        } else {
            blockLow = high - HEADER_BYTES - n;
            rest = MakeNode(low, blockLow);
        }
        Replace(next, prev, rest);
        blockSize = n;
    } else {
        Unlink(found);
    }
    xMemBlockHeader* h = Header(blockLow);
    std::memset(h, 0, sizeof(*h));
    h->size = blockSize;
    void* p = reinterpret_cast<void*>(mStart + blockLow + HEADER_BYTES);
    hostUnpoison(p, blockSize);
    return p;
}

void xMemoryManagerGeneral::DoFree(void* p) {
    uint32_t block = Offset(p) - HEADER_BYTES;
    uint32_t size = Header(block)->size;
    InsertAndMerge(block, block + HEADER_BYTES + size);
    hostPoison(p, size);
}

uint32_t xMemoryManagerGeneral::DoGetBlockSize(void* p) {
    return Header(Offset(p) - HEADER_BYTES)->size;
}

// Takes `amount` bytes from the side of a free neighbour that touches the block (its low
// side when it lies above the block, its high side when below). A neighbour with too little
// left over for a node of its own is taken whole. Returns the bytes taken.
uint32_t xMemoryManagerGeneral::TakeFromNeighbour(uint32_t node, uint32_t amount, bool above) {
    uint32_t avail = Node(node)->size + NODE_BYTES;
    if (avail - amount < 2 * NODE_BYTES) {
        Unlink(node);
        return avail;
    }
    uint32_t next = Node(node)->next;
    uint32_t prev = Node(node)->prev;
    uint32_t low = NodeLow(node);
    uint32_t high = NodeHigh(node);
    uint32_t rest = above ? MakeNode(low + amount, high) : MakeNode(low, high - amount);
    Replace(next, prev, rest);
    return amount;
}

void* xMemoryManagerGeneral::DoReallocate(void* p, uint32_t size, uint32_t flags) {
    if (size > MAX_ROUND16)
        return nullptr;
    uint32_t n = roundUp16(size);
    uint32_t block = Offset(p) - HEADER_BYTES;
    uint32_t old = Header(block)->size;

    if (n < old && old - n >= 2 * NODE_BYTES) {
        if (mDir == DIR_BOTTOM_UP) {
            Header(block)->size = n;
            InsertAndMerge(block + HEADER_BYTES + n, block + HEADER_BYTES + old);
            return p;
        }
        // Top-down: the kept bytes move up to the old block's top so that blocks stay
        // packed towards the growing end; the freed part is at the bottom.
        uint32_t moved = block + (old - n);
        std::memmove(Header(moved), Header(block), HEADER_BYTES + n);
        Header(moved)->size = n;
        InsertAndMerge(block, moved);
        return reinterpret_cast<void*>(mStart + moved + HEADER_BYTES);
    }
    if (n <= old)
        return p;

    // Growing: look for free space directly above and below the block.
    uint32_t blockLow = block;
    uint32_t blockHigh = block + HEADER_BYTES + old;
    uint32_t above = XMEMMGR_NO_LINK;
    uint32_t below = XMEMMGR_NO_LINK;
    for (uint32_t node = mHead; node != XMEMMGR_NO_LINK; node = Node(node)->next) {
        if (NodeLow(node) == blockHigh)
            above = node;
        else if (NodeHigh(node) == blockLow)
            below = node;
    }
    uint32_t need = n - old;
    auto avail = [this](uint32_t node) {
        return node == XMEMMGR_NO_LINK ? 0u : Node(node)->size + NODE_BYTES;
    };
    // The neighbour after the block in list order is tried first.
    bool firstAbove = mDir == DIR_BOTTOM_UP;
    uint32_t first = firstAbove ? above : below;
    uint32_t second = firstAbove ? below : above;
    uint32_t fromFirst = 0;
    uint32_t fromSecond = 0;
    if (avail(first) >= need) {
        fromFirst = need;
    } else if (avail(second) >= need) {
        fromSecond = need;
    } else if (first != XMEMMGR_NO_LINK && second != XMEMMGR_NO_LINK &&
               uint64_t(avail(first)) + avail(second) >= need) {
        fromFirst = avail(first);
        fromSecond = need - fromFirst;
    } else {
        void* q = DoAllocate(size, flags);
        if (!q)
            return nullptr;
        std::memcpy(q, p, old);
        DoFree(p);
        return q;
    }
    uint32_t gainAbove = 0;
    uint32_t gainBelow = 0;
    if (fromFirst)
        (firstAbove ? gainAbove : gainBelow) = TakeFromNeighbour(first, fromFirst, firstAbove);
    if (fromSecond)
        (firstAbove ? gainBelow : gainAbove) = TakeFromNeighbour(second, fromSecond, !firstAbove);

    uint32_t newLow = blockLow - gainBelow;
    hostUnpoison(Header(newLow), HEADER_BYTES + old + gainAbove + gainBelow);
    if (newLow != blockLow)
        std::memmove(Header(newLow), Header(blockLow), HEADER_BYTES + old);
    Header(newLow)->size = old + gainAbove + gainBelow;
    return reinterpret_cast<void*>(mStart + newLow + HEADER_BYTES);
}
