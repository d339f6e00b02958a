/*
 * Keeps a pool's free elements on a singly linked list threaded through a pointer stored inside
 * each element at nextOffset. Setup links the caller's buffer, and alloc links a new level-heap
 * block of growCount elements whenever the free list is empty. With the keep-used flag, allocated
 * elements move onto a second list through the same link word, and free searches that list to
 * unlink an element before pushing it back on the free list.
 */
#include "core/mem/xMemPool.h"

#include "core/mem/xMemMgr.h"

#include <cstring>

namespace {

// Pool memory belongs to the active level (zero-filled; released when the level pops).
void* levelAlloc(size_t size) {
    return xMemAlloc(gActiveHeap, static_cast<unsigned int>(size), 0);
}

// The link word may sit at any offset, so it is read and written bytewise.
void* getNext(const xMemPool* pool, void* element) {
    void* next;
    std::memcpy(&next, static_cast<char*>(element) + pool->nextOffset, sizeof(next));
    return next;
}

void setNext(const xMemPool* pool, void* element, void* next) {
    std::memcpy(static_cast<char*>(element) + pool->nextOffset, &next, sizeof(next));
}

void addElements(xMemPool* pool, void* block, unsigned int count) {
    if (!block || count == 0)
        return;
    char* first = static_cast<char*>(block);
    // Chains each element to the next and the last one to the old free list, so a new block goes
    // in front: with count 3 and size 16, offsets 0, 16 and 32 lead to the old head.
    for (unsigned int i = 0; i + 1 < count; i++)
        setNext(pool, first + i * pool->size, first + (i + 1) * pool->size);
    setNext(pool, first + (count - 1) * pool->size, pool->freeList);
    if (pool->initCB) {
        for (unsigned int i = 0; i < count; i++)
            pool->initCB(pool, first + i * pool->size);
    }
    pool->freeList = first;
    pool->total += count;
}

} // namespace

void xMemPoolSetup(xMemPool* pool, void* buffer, unsigned int nextOffset, unsigned int flags,
                   void (*init)(xMemPool*, void*), unsigned int size, unsigned int count,
                   unsigned int growCount) {
    pool->freeList = nullptr;
    pool->nextOffset = static_cast<uint16_t>(nextOffset);
    pool->flags = static_cast<uint16_t>(flags);
    pool->usedList = nullptr;
    pool->initCB = init;
    pool->buffer = buffer;
    pool->size = static_cast<uint16_t>(size);
    pool->growCount = static_cast<uint16_t>(growCount);
    pool->total = 0;
    addElements(pool, buffer, count);
}

void* xMemPoolAlloc(xMemPool* pool) {
    // When the level is full, levelAlloc gives null, addElements adds nothing and alloc returns
    // null.
    if (!pool->freeList && pool->growCount != 0)
        addElements(pool, levelAlloc(static_cast<size_t>(pool->growCount) * pool->size),
                    pool->growCount);
    void* element = pool->freeList;
    if (!element)
        return nullptr;
    pool->freeList = getNext(pool, element);
    // An allocated element's link word is no longer needed for the free list, so the same word
    // chains the used list.
    if (pool->flags & XMEMPOOL_KEEP_USED) {
        setNext(pool, element, pool->usedList);
        pool->usedList = element;
    }
    return element;
}

void xMemPoolFree(xMemPool* pool, void* p) {
    if (!p)
        return;
    if (pool->flags & XMEMPOOL_KEEP_USED) {
        void* prev = nullptr;
        for (void* e = pool->usedList; e; prev = e, e = getNext(pool, e)) {
            if (e != p)
                continue;
            if (prev)
                setNext(pool, prev, getNext(pool, e));
            else
                pool->usedList = getNext(pool, e);
            break;
        }
    }
    setNext(pool, p, pool->freeList);
    pool->freeList = p;
}
