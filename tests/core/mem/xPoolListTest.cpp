/*
 * Tests an intrusive doubly linked list whose nodes come from a fixed pool. The pool is either
 * caller storage or, when null is passed, storage the list allocates itself. push_back takes a
 * free node and links it before the tail sentinel, returning null once capacity is reached. erase
 * unlinks a node and returns its successor or end(), and the freed node is the next one push_back
 * hands out. reset empties the list, and afterwards nodes come out in address order again.
 */
#include "core/mem/xPoolList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The list's links live in node_base; value is the test's payload after them.
struct node : pool_list_base::node_base {
    int value;
};

// Walks from begin() by next until the tail sentinel that end() returns.
std::vector<int> values(pool_list_base& list) {
    std::vector<int> v;
    for (pool_list_base::node_base* n = list.begin(); n != list.end(); n = n->next)
        v.push_back(static_cast<node*>(n)->value);
    return v;
}

// push_back returns the raw node, or null when full, so value is set only on success.
node* push(pool_list_base& list, int value) {
    node* n = static_cast<node*>(list.push_back());
    if (n)
        n->value = value;
    return n;
}

} // namespace

TEST(pool_list_base, PushEraseAndReuse) {
    node storage[3];
    pool_list_base list;
    list.create(sizeof(node), 3, storage);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.capacity, 3);
    EXPECT_EQ(list.begin(), list.end());

    // Nodes come out in address order.
    EXPECT_EQ(push(list, 1), &storage[0]);
    EXPECT_EQ(push(list, 2), &storage[1]);
    EXPECT_EQ(push(list, 3), &storage[2]);
    EXPECT_EQ(values(list), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(list.count, 3);
    // All three nodes are in use, so a fourth push fails and count stays 3.
    EXPECT_EQ(list.push_back(), nullptr);
    EXPECT_EQ(list.count, 3);

    // Erasing the last node returns the end sentinel, and the list still ends properly.
    EXPECT_EQ(list.erase(&storage[2]), list.end());
    EXPECT_EQ(values(list), (std::vector<int>{1, 2}));
    // The tail sentinel's prev now points at the new last node.
    EXPECT_EQ(list.tail.prev, &storage[1]);
    // The freed node is the next one taken, and goes to the end.
    EXPECT_EQ(push(list, 4), &storage[2]);
    EXPECT_EQ(values(list), (std::vector<int>{1, 2, 4}));

    EXPECT_EQ(list.erase(&storage[0]), &storage[1]);
    EXPECT_EQ(list.head.next, &storage[1]);
    // The head sentinel's prev stays null.
    EXPECT_EQ(list.head.prev, nullptr);
    EXPECT_EQ(values(list), (std::vector<int>{2, 4}));
    EXPECT_EQ(list.count, 2);

    list.reset(sizeof(node));
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.begin(), list.end());
    EXPECT_EQ(push(list, 5), &storage[0]);
}

TEST(pool_list_base, AllocatesItsOwnNodes) {
    pool_list_base list;
    // Null storage makes the list allocate its own 64 nodes.
    list.create(sizeof(node), 64, nullptr);
    EXPECT_EQ(list.capacity, 64);
    for (int i = 0; i < 64; i++)
        ASSERT_NE(push(list, i), nullptr);
    EXPECT_EQ(list.push_back(), nullptr);
    std::vector<int> expected(64);
    for (int i = 0; i < 64; i++)
        expected[i] = i;
    EXPECT_EQ(values(list), expected);
    // Erase every other node by walking with erase's result.
    for (pool_list_base::node_base* n = list.begin(); n != list.end();) {
        // erase returns the successor, and stepping once more skips it. Tracing: erase 0 gives 1,
        // step to 2, erase 2 gives 3, and so on. Erasing 62 gives 63, and stepping once more
        // reaches end(). That leaves the 32 odd values.
        n = list.erase(n);
        if (n != list.end())
            n = n->next;
    }
    EXPECT_EQ(list.count, 32);
    EXPECT_EQ(values(list).front(), 1);
    EXPECT_EQ(values(list).back(), 63);
}
