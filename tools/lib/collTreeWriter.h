// Builds the collision tree of a piece of level geometry and writes its chunk body (the
// body of chunk 0xBEEF01; big-endian): u32 0, u32 branch count, u32 triangle count, the
// branch nodes, then the triangle records in leaf order.
//
// The build is a top-down median split. A set of triangles becomes a leaf when it holds
// at most `leafSize` triangles, when a branch there would be the 33rd on its path from the
// root, or when all its triangle centres coincide along every axis. Otherwise it splits
// on the axis along which its triangle centres spread farthest (x before y before z on a
// tie): the triangles ordered by their centre along that axis (ties keep input order),
// the first half (rounded down) goes left, the rest right. The node's left bound is the
// greatest corner coordinate along the axis on the left, its right bound the least on the
// right, so the bounds always cover what lies beneath them. Branch nodes are numbered in
// preorder (root 0, left subtree before right), and a leaf's triangles are written in the
// order the split left them, flag bit 0 set on all but the leaf's last.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct collTreeTriangle {
    float corner[3][3]; // first, second, third corner: x, y, z
    uint8_t flags;      // bit 0 is the writer's own and ignored here
    uint16_t node;      // node index, written as the record's material
    // Older layout only: the atomic and the place of the first corner in its corner run.
    uint16_t atomic = 0;
    uint16_t vertex = 0;
};

struct collTreeOptions {
    // 5: each vertex reference is the index of the triangle's first corner in the written
    // corner array (triangle i of the input has corners 3i, 3i + 1, 3i + 2).
    // 3: the reference holds the triangle's atomic (high 16 bits) and vertex (low 16 bits).
    int version = 5;
    int leafSize = 4;
    int maxDepth = 32; // branch nodes on any path; at most 32
};

struct collTreeOutput {
    std::vector<uint8_t> body;     // the chunk body
    std::vector<uint8_t> vertices; // version 5: the corner array, 12 big-endian bytes each
    std::vector<uint32_t> order;   // input triangle of each written record
    uint32_t branchCount = 0;
    int depth = 0; // most branch nodes on a path from the root
};

// The partition alone, which model collision trees share: branches in preorder, each child a
// branch (its index) or a leaf (its first place in `order` and its triangle count).
struct collTreeChild {
    bool leaf = true;
    uint32_t index = 0;
    uint32_t count = 0; // leaves only
};
struct collTreeBranch {
    int axis = 0;
    float leftValue = 0, rightValue = 0;
    collTreeChild left, right;
};
struct collTreePartition {
    std::vector<collTreeBranch> branches; // empty: one leaf over every triangle
    std::vector<uint32_t> order;          // input triangle of each leaf place
    int depth = 0;                        // most branch nodes on a path from the root
};
// The split described above over triangles given by their corners (x, y, z each);
// `leafSize` at least 1, `maxDepth` 0..32.
collTreePartition collTreeSplit(const std::vector<std::array<std::array<float, 3>, 3>>& corners,
                                int leafSize, int maxDepth);

// False, with a message, when there are no triangles, more than the format can index
// (2^20), or options out of range.
bool collTreeBuild(const std::vector<collTreeTriangle>& tris, const collTreeOptions& options,
                   collTreeOutput* out, std::string* error);

// Triangles from text, one per line ("#" starts a comment, blank lines are skipped):
//     x0 y0 z0  x1 y1 z1  x2 y2 z2  FLAGS NODE [ATOMIC VERTEX]
// FLAGS and NODE (and ATOMIC, VERTEX) are integers, decimal or 0x hex. False, with the line
// number in the message, on a line that does not read so or a number out of its range.
bool collTreeParseText(const std::string& text, std::vector<collTreeTriangle>* tris,
                       std::string* error);
