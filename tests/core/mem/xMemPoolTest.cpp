/*
 * Tests a pool allocator that chains elements through a link field found at a given offset. Setup
 * hands out the caller's buffer in address order and calls the init callback once per element.
 * When the pool is empty and a growth count is set, a contiguous block of that many elements is
 * added; with a growth of zero, the pool returns null instead. Freed elements are reused last-in
 * first-out. With XMEMPOOL_KEEP_USED, allocated elements also sit on usedList, chained by the same
 * link field.
 */
#include "core/mem/xMemPool.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <vector>

namespace {

// The pool chains elements through link, whose offset setup receives. initCount lets a test check
// that the callback ran once per element.
struct element {
    int id;
    int initCount;
    element* link;
    float payload;
};

// Kept as a function-local static because the init callback is a plain function with no context.
// It outlives each test, so tests that inspect it clear it first.
std::vector<void*>& initOrder() {
    static std::vector<void*> order;
    return order;
}

// The pool argument is ignored; the callback only counts and records the element it was given.
void initElement(xMemPool*, void* p) {
    static_cast<element*>(p)->initCount++;
    initOrder().push_back(p);
}

// Follows link from usedList until null. A set compares membership only, since the tests do not
// fix the used list's order.
std::set<void*> usedList(const xMemPool& pool) {
    std::set<void*> used;
    for (element* e = static_cast<element*>(pool.usedList); e; e = e->link)
        used.insert(e);
    return used;
}

} // namespace

TEST(xMemPool, HandsOutTheBufferInOrderThenGrows) {
    element buffer[4] = {};
    xMemPool pool;
    initOrder().clear();
    // Arguments: buffer, link offset, no flags, init callback, element size, 4 starting elements,
    // grow by 3.
    xMemPoolSetup(&pool, buffer, offsetof(element, link), 0, initElement, sizeof(element), 4, 3);
    EXPECT_EQ(pool.total, 4u);
    EXPECT_EQ(initOrder(), (std::vector<void*>{&buffer[0], &buffer[1], &buffer[2], &buffer[3]}));

    for (int i = 0; i < 4; i++)
        EXPECT_EQ(xMemPoolAlloc(&pool), &buffer[i]);
    for (const element& e : buffer)
        EXPECT_EQ(e.initCount, 1);

    // Empty: three more elements join, each initialised once, and the first is handed out.
    initOrder().clear();
    // Growth adds 3 contiguous elements, so total goes from 4 to 7. The first new element is
    // returned and the other two follow it at grown + 1 and grown + 2.
    element* grown = static_cast<element*>(xMemPoolAlloc(&pool));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(pool.total, 7u);
    ASSERT_EQ(initOrder().size(), 3u);
    EXPECT_EQ(initOrder()[0], grown);
    EXPECT_EQ(grown->initCount, 1);
    EXPECT_EQ(xMemPoolAlloc(&pool), grown + 1);
    EXPECT_EQ(xMemPoolAlloc(&pool), grown + 2);
    // Using up the grown elements does not trigger another growth.
    EXPECT_EQ(pool.total, 7u);

    // Freed elements come back first, newest first.
    xMemPoolFree(&pool, &buffer[1]);
    xMemPoolFree(&pool, &buffer[3]);
    // Freeing null changes nothing: the next two allocations still return buffer[3] and then
    // buffer[1].
    xMemPoolFree(&pool, nullptr);
    EXPECT_EQ(xMemPoolAlloc(&pool), &buffer[3]);
    EXPECT_EQ(xMemPoolAlloc(&pool), &buffer[1]);
}

TEST(xMemPool, WithoutGrowthAnEmptyPoolGivesNull) {
    element buffer[2] = {};
    xMemPool pool;
    // Growth 0 and a null init callback: the pool never adds elements and calls no initialiser.
    xMemPoolSetup(&pool, buffer, offsetof(element, link), 0, nullptr, sizeof(element), 2, 0);
    EXPECT_NE(xMemPoolAlloc(&pool), nullptr);
    EXPECT_NE(xMemPoolAlloc(&pool), nullptr);
    EXPECT_EQ(xMemPoolAlloc(&pool), nullptr);
    EXPECT_EQ(pool.total, 2u);
}

TEST(xMemPool, KeepsTheUsedList) {
    element buffer[4] = {};
    xMemPool pool;
    xMemPoolSetup(&pool, buffer, offsetof(element, link), XMEMPOOL_KEEP_USED, nullptr,
                  sizeof(element), 4, 0);
    void* a = xMemPoolAlloc(&pool);
    void* b = xMemPoolAlloc(&pool);
    void* c = xMemPoolAlloc(&pool);
    EXPECT_EQ(usedList(pool), (std::set<void*>{a, b, c}));

    xMemPoolFree(&pool, b);
    EXPECT_EQ(usedList(pool), (std::set<void*>{a, c}));
    xMemPoolFree(&pool, c); // the head of the used list
    EXPECT_EQ(usedList(pool), (std::set<void*>{a}));

    // An element that is not on the used list still goes onto the free list.
    element stranger = {};
    // stranger was never allocated from this pool.
    xMemPoolFree(&pool, &stranger);
    EXPECT_EQ(usedList(pool), (std::set<void*>{a}));
    // The free list is last-in first-out: stranger, then c, then b. After those comes the
    // untouched buffer[3], and then null, because growth is 0.
    EXPECT_EQ(xMemPoolAlloc(&pool), &stranger);
    EXPECT_EQ(xMemPoolAlloc(&pool), c);
    EXPECT_EQ(xMemPoolAlloc(&pool), b);
    EXPECT_EQ(xMemPoolAlloc(&pool), &buffer[3]);
    EXPECT_EQ(usedList(pool), (std::set<void*>{a, b, c, &buffer[3], &stranger}));
    EXPECT_EQ(xMemPoolAlloc(&pool), nullptr);
}
