// Element pool: fixed-size records handed out from a free list, growing by blocks of the
// level heap when it runs empty. Elements are never given back to the heap; they go away
// with the level.
#pragma once

#include <cstdint>

struct xMemPool {
    void* freeList;
    // Byte offset, inside an element, of the pointer that links free (and used) elements.
    uint16_t nextOffset;
    // Bit 0: keep a list of the elements in use.
    uint16_t flags;
    void* usedList;
    // Called once for every element when it joins the pool; may be null.
    void (*initCB)(xMemPool* pool, void* element);
    void* buffer;
    uint16_t size;
    uint16_t growCount;
    uint32_t total;
};

constexpr uint16_t XMEMPOOL_KEEP_USED = 0x1;

// Sets the pool up over `count` elements of `size` bytes at `buffer`; `growCount` more
// are taken from the level heap each time it runs empty.
void xMemPoolSetup(xMemPool* pool, void* buffer, unsigned int nextOffset, unsigned int flags,
                   void (*init)(xMemPool*, void*), unsigned int size, unsigned int count,
                   unsigned int growCount);
// The first free element; null only when the pool is empty and cannot grow.
void* xMemPoolAlloc(xMemPool* pool);
// Returns an element to the pool; null is ignored.
void xMemPoolFree(xMemPool* pool, void* p);
