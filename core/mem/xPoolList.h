// A doubly linked list whose nodes come from a fixed node array: nodes are taken from and
// returned to a free list, so the list never allocates after creation. The node size
// (node_base plus payload) is the user's.
#pragma once

struct pool_list_base {
    struct node_base {
        node_base* prev;
        node_base* next;
        // The payload follows.
    };

    int count = 0;
    int capacity = 0;
    // Sentinels: the list runs from head.next to tail; an empty list links them together.
    node_base head = {nullptr, nullptr};
    node_base tail = {nullptr, nullptr};
    // Free nodes are chained through next.
    node_base* free_nodes = nullptr;
    void* memory = nullptr;

    pool_list_base() = default;
    // The sentinels point at each other, so a copy would link into the original.
    pool_list_base(const pool_list_base&) = delete;
    pool_list_base& operator=(const pool_list_base&) = delete;

    // Uses `nodeMemory`, or nodeSize * nodeCount bytes of the level heap when it is null,
    // and empties the list.
    void create(int nodeSize, int nodeCount, void* nodeMemory);
    // Empties the list and chains every node, in address order, into the free list.
    void reset(int nodeSize);
    // Takes the first free node and links it at the end; null when every node is in use.
    node_base* push_back();
    // Unlinks the node and frees it; returns the node that followed it.
    node_base* erase(node_base* node);

    node_base* begin() { return head.next; }
    node_base* end() { return &tail; }
};
