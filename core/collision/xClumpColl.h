// The collision tree of one piece of level geometry: an axis-aligned binary partition over
// the level's triangles, read in place from the piece's collision chunk, and the three
// traversals every level hit test goes through (shape queries, the segment walk and the
// capsule walk).
//
// Chunk body (big-endian, used in place):
//     0   u32  not read
//     4   u32  branch-node count B
//     8   u32  triangle count T
//     12  B branch nodes of 16 bytes, then T triangle records of 8 bytes
// The root is branch 0; with B = 0 the tree is one leaf starting at triangle 0. A leaf is a
// run of consecutive triangle records ended by the first one whose flag bit 0 is clear.
#pragma once

#include "core/util/xEndian.h"
#include "host/gfx/hostRtIntersection.h"

#include <cstdint>

struct RpClump;

// A reference word: bits 0-1 the child's kind (1 leaf, 2 branch), bits 2-3 the node's
// split axis (0 x, 1 y, 2 z; read from the left reference only), bits 12-31 the index of
// the branch node or of the leaf's first triangle record.
enum : uint32_t {
    XCLUMPCOLL_KIND_MASK = 0x3,
    XCLUMPCOLL_KIND_LEAF = 1,
    XCLUMPCOLL_KIND_BRANCH = 2,
    XCLUMPCOLL_AXIS_SHIFT = 2,
    XCLUMPCOLL_INDEX_SHIFT = 12,
    XCLUMPCOLL_INDEX_MAX = 0xFFFFF,
};
// No path from the root passes more branch nodes than this: the traversals defer at most
// this many subtrees.
constexpr int XCLUMPCOLL_MAX_DEPTH = 32;

inline uint32_t xClumpCollRef(uint32_t kind, uint32_t index, uint32_t axis = 0) {
    return kind | (axis << XCLUMPCOLL_AXIS_SHIFT) | (index << XCLUMPCOLL_INDEX_SHIFT);
}

struct xClumpCollBSPBranchNode {
    be<uint32_t> leftRef;
    be<uint32_t> rightRef;
    be<float> leftValue;  // greatest coordinate along the axis of anything on the left (low) side
    be<float> rightValue; // least coordinate along the axis of anything on the right (high) side
};
static_assert(sizeof(xClumpCollBSPBranchNode) == 16);

// Triangle flags.
enum : uint8_t {
    XCLUMPCOLL_TRI_NEXT = 0x01,     // another triangle of the same leaf follows
    XCLUMPCOLL_TRI_FLIP = 0x02,     // corners taken as (first, third, second) by these tests
    XCLUMPCOLL_TRI_SOLID = 0x04,    // passes the default filter
    XCLUMPCOLL_TRI_RECEIVER = 0x08, // shadows and decals land on it
    XCLUMPCOLL_TRI_NOSTAND = 0x10,  // never a floor or a ceiling
    XCLUMPCOLL_TRI_SHADOW = 0x20,   // passes the filter during the shadow pass
};

// The vertex reference is the index of the triangle's first corner in the tree's corner
// array; the other two follow it. (A file of the older layout stores a u16 atomic number
// and a u16 corner number there, which the level reader turns into that index.) The
// material is the file's node index until the level reader puts the node's material
// number in its place.
struct xClumpCollBSPTriangle {
    be<uint32_t> vertexRef;
    uint8_t flags;
    uint8_t unused;
    be<uint16_t> material;
};
static_assert(sizeof(xClumpCollBSPTriangle) == 8);

// A corner position as the level files store it.
struct xClumpCollVertex {
    be<float> x, y, z;
};
static_assert(sizeof(xClumpCollVertex) == 12);

// The native record over a chunk body; the arrays point into the body, which must outlive
// it. Freed with RwFree.
struct xClumpCollBSPTree {
    uint32_t numBranchNodes;
    xClumpCollBSPBranchNode* branchNodes; // null when there are none
    uint32_t numTriangles;
    xClumpCollBSPTriangle* triangles;
    // The corners the triangles refer to (xClumpColl_SetVertices); none at first.
    const xClumpCollVertex* vertices;
    uint32_t numVertices;
};

// Slopes of a segment's delta d: dy/dx, dz/dx, dx/dy, dz/dy, dx/dz, dy/dz, each formed with
// the reciprocal of the denominator, or 0 where that component is 0.
struct xClumpCollV3dGradient {
    float dydx, dzdx, dxdy, dzdy, dxdz, dydz;
};
void xClumpColl_SetGradient(xClumpCollV3dGradient* grad, const RwV3d* delta);

// Which triangles take part in every traversal: those with (flags & FilterFlags) != 0 or
// (flags & FilterFlagsAllMask) == FilterFlagsAllEqual. Start values 0x04, 0x00, 0xFF.
extern uint8_t xClumpColl_FilterFlags;
extern uint8_t xClumpColl_FilterFlagsAllMask;
extern uint8_t xClumpColl_FilterFlagsAllEqual;

// The tree over a chunk body of `size` bytes, or null when the body is refused: it does not
// hold its B branch nodes and T triangle records, T is 0, a reference is of another kind
// than leaf or branch, names a branch or triangle past its array or a branch already
// referenced, a split axis is 3, the last triangle record continues its leaf past the
// array's end, or a path from the root passes more than 32 branch nodes.
xClumpCollBSPTree* xClumpColl_StaticBufferInit(void* data, unsigned int size);
// Gives the tree its corner array. Returns 1 when every triangle's three corners lie in it;
// 0 otherwise, and the tree keeps no corners (queries then test no triangle).
int xClumpColl_SetVertices(xClumpCollBSPTree* tree, const xClumpCollVertex* vertices,
                           uint32_t count);
// The three corners of a triangle record in stored order; false when the tree has no corner
// array or the reference lies past it.
bool xClumpColl_GetCorners(const xClumpCollBSPTree* tree, const xClumpCollBSPTriangle* tri,
                           RwV3d corners[3]);
// Kept for the level set-up, which calls it once the clump is ready; it does nothing.
void xClumpColl_InstancePointers(xClumpCollBSPTree* tree, RpClump* clump);

typedef RpCollisionTriangle* (*xClumpCollIntersectionCallback)(RpIntersection* query,
                                                               RpWorldSector* sector,
                                                               RpCollisionTriangle* tri,
                                                               RwReal distance, void* data);
typedef int (*xClumpCollLeafCallback)(xClumpCollBSPTriangle* first, void* data);

// Calls back once per triangle that passes the filter and meets a line (type 1), sphere
// (3) or box (4) query; returns the tree, also when a callback stopped the query by
// returning null. Other query types return null without calling back. The sector is always
// null; the triangle's index is its record number in the tree. Sphere queries first raise
// the query's radius to at least 1e-5 (written back) and report the contact distance
// divided by it; box queries report 0; line queries the hit's place along the segment (0 at
// the start, 1 at the end).
xClumpCollBSPTree* xClumpColl_ForAllIntersections(xClumpCollBSPTree* tree, RpIntersection* query,
                                                  xClumpCollIntersectionCallback callback,
                                                  void* data);
// Calls back with the first record of every leaf the box may touch, descending as the
// shape queries do; returns the tree, or null when the callback returned 0.
xClumpCollBSPTree* xClumpColl_ForAllBoxLeafNodeIntersections(xClumpCollBSPTree* tree,
                                                             const RwBBox* box,
                                                             xClumpCollLeafCallback callback,
                                                             void* data);
// Whether a triangle record takes part in the traversals (the filter above).
bool xClumpColl_PassesFilter(const xClumpCollBSPTriangle* tri);
// Calls back with the first record of every leaf the segment may touch; returns the tree,
// or null when the callback returned 0. `grad` is the segment's gradient.
xClumpCollBSPTree* xClumpColl_ForAllLineLeafNodeIntersections(xClumpCollBSPTree* tree, RwLine* line,
                                                              xClumpCollV3dGradient* grad,
                                                              xClumpCollLeafCallback callback,
                                                              void* data);
// The same walk for the capsule of `radius` around the segment.
xClumpCollBSPTree* xClumpColl_ForAllCapsuleLeafNodeIntersections(xClumpCollBSPTree* tree,
                                                                 RwLine* line, RwReal radius,
                                                                 xClumpCollV3dGradient* grad,
                                                                 xClumpCollLeafCallback callback,
                                                                 void* data);
