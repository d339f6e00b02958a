// The rendering kit's collision plugin: a geometry may carry a tree over its triangles, an
// axis-aligned binary partition whose leaves are runs of triangle slots, so that a query
// along a capsule visits only the triangles near it. A geometry without one (or whose tree
// was refused at read) has a null tree, and its users test every triangle.
//
// The tree is read from the geometry's extension (plugin chunk 0x11D, layout in
// hostRwStream.h). It is refused, and the geometry keeps no tree, when a branch or leaf
// reference or a map entry lies past its array, a leaf runs past the triangle slots, a
// split axis is 3, a branch is referenced twice, a path from the root passes more than 32
// branches, or a tree without branches has more slots than its one leaf can name (255).
#pragma once

#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRtIntersection.h"

// A child reference: a branch when numTriangles is rpCOLLTREEBRANCH, else a leaf of that
// many slots from `index`. Bits 2-3 of `type` give the split axis (0 x, 1 y, 2 z) in the
// left reference of a branch.
struct RpCollTreeRef {
    RwUInt8 type;
    RwUInt8 numTriangles;
    RwUInt16 index;
};
constexpr RwUInt8 rpCOLLTREEBRANCH = 0xFF;

// The left child holds what lies at or below leftValue along the axis, the right child what
// lies at or above rightValue; the two may overlap or leave a gap.
struct RpCollBranchNode {
    RpCollTreeRef leftRef;
    RwReal leftValue;
    RpCollTreeRef rightRef;
    RwReal rightValue;
};
static_assert(sizeof(RpCollBranchNode) == 16, "a branch is 16 bytes");

struct RpCollTree {
    RwBBox bbox; // around every triangle of the geometry
    RwUInt16 numTriangles;
    RwUInt16 numBranches;
    RpCollBranchNode* branches; // the root is branch 0; null without branches
    RwUInt16* map;              // the triangle of each slot; null: slot i is triangle i
};

// No path from the root passes more branches than this.
constexpr int rpCOLLTREEMAXDEPTH = 32;

// Called with a leaf's slot count and first slot; its result is not looked at.
typedef RwInt32 (*RpCollTreeLeafCallBack)(RwInt32 numTriangles, RwInt32 firstSlot, void* data);

// Calls back for every leaf the capsule of `radius` around the segment may touch, nearest
// first. Without branches the one leaf covers every slot. The segment is first clipped to
// the tree's box grown by the radius (nothing is called when nothing of it is left); at a
// branch a child is passed over only when the piece of the segment still to come stays
// more than the radius beyond its bound, and the piece handed to each child ends where the
// capsule leaves that child's reach.
void RpCollTreeForAllCapsuleIntsec(RpCollTree* tree, RwLine* axis, RwReal radius,
                                   RpCollTreeLeafCallBack callBack, void* data);

// The geometry's tree, or null.
RpCollTree* RpCollisionGeometryGetTree(const RpGeometry* geometry);

// Reads a tree payload for the geometry (its triangle count read already); null when the
// payload is refused (see above) or cut short. Raises no error: the geometry is read without
// it.
RpCollTree* hostRpCollTreeRead(hostChunkCursor c, const RpGeometry* geometry);
// Frees a tree (geometry destruction does it).
void hostRpCollTreeDestroy(RpCollTree* tree);
