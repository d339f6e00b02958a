/*
 * Keeps a doubly linked list whose nodes are carved from one fixed block. create picks or
 * allocates the block, and reset threads every node onto a free list. push_back and erase then
 * move single nodes between that free list and the chain between the head and tail sentinels.
 */
#include "core/mem/xPoolList.h"

#include "core/mem/xMemMgr.h"

#include <cstddef>
#include <cstring>

namespace {

// Pool memory belongs to the active level (zero-filled; released when the level pops).
void* levelAlloc(size_t size) {
    return xMemAlloc(gActiveHeap, static_cast<unsigned int>(size), 0);
}

} // namespace

void pool_list_base::create(int nodeSize, int nodeCount, void* nodeMemory) {
    // A node too small to hold its two links, or a negative count, leaves the pool with no nodes
    // rather than letting nodes overlap.
    if (nodeSize < static_cast<int>(sizeof(node_base)) || nodeCount < 0)
        nodeCount = 0;
    if (!nodeMemory && nodeCount > 0)
        nodeMemory = levelAlloc(static_cast<size_t>(nodeSize) * static_cast<size_t>(nodeCount));
    memory = nodeMemory;
    // Capacity stays 0 when no memory was given or could be allocated, so reset builds no free
    // list.
    capacity = nodeMemory ? nodeCount : 0;
    reset(nodeSize);
}

void pool_list_base::reset(int nodeSize) {
    count = 0;
    head.prev = nullptr;
    head.next = &tail;
    tail.prev = &head;
    tail.next = nullptr;
    free_nodes = nullptr;
    if (!memory || capacity <= 0 || nodeSize < static_cast<int>(sizeof(node_base)))
        return;
    char* first = static_cast<char*>(memory);
    // Walking from the last node back and pushing each one on the front leaves the free list in
    // address order: with capacity 3 it runs node 0, 1, 2.
    for (int i = capacity - 1; i >= 0; i--) {
        node_base* node = reinterpret_cast<node_base*>(first + static_cast<size_t>(i) * nodeSize);
        node->prev = nullptr;
        node->next = free_nodes;
        free_nodes = node;
    }
}

pool_list_base::node_base* pool_list_base::push_back() {
    node_base* node = free_nodes;
    if (!node)
        return nullptr;
    free_nodes = node->next;
    node->prev = tail.prev;
    node->next = &tail;
    tail.prev->next = node;
    tail.prev = node;
    count++;
    return node;
}

// The node must be linked in this list, not a sentinel or a free node: its prev and next are
// dereferenced without a check.
pool_list_base::node_base* pool_list_base::erase(node_base* node) {
    node_base* next = node->next;
    node->prev->next = next;
    next->prev = node->prev;
    node->prev = nullptr;
    node->next = free_nodes;
    free_nodes = node;
    count--;
    return next;
}
