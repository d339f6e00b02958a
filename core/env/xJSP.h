// Level geometry: one JSP is a clump of the level's scenery (one atomic per node), the
// collision tree over the same triangles, a drawing-flag and material record per node and
// the corner positions the collision tree refers to.
//
// A JSP arrives as several consecutive "JSP " pieces: one or more clump pieces (a chunk
// stream holding one clump), then the own-data piece that completes it. The own-data piece
// is a run of chunks, each a 12-byte little-endian chunk header and its body (bodies
// big-endian):
//     0xBEEF01   the collision tree (xClumpColl.h)
//     any type   the information block: "JSP\0", u32 version, u32 node count N, ...
//     0xBEEF03   optional, versions below 5: u32 corner count, then the corners; the
//                header's size counts the corners only
//     0xBEEF04   optional: 28 bytes kept for the owner
// Versions below 5 keep the N node records in the last 8N bytes of the block; version 5
// keeps them at offset 44, followed by the node tree (u32 branches B, u32 0, u32 leaves L,
// u32 0, the branch and leaf records) and u32 corner count P with the corners. No later
// version exists.
//
// Node i describes the atomic at place i of the merged clump's visiting order. In a tree
// of the older layout a triangle names its atomic by a number counted from the other end
// of that order (atomic number k is at place A - 1 - k) and a corner within the atomic's
// run of corners; each atomic's run holds one corner per index of its meshes
// (hostRpGeometryGetMeshIndices).
#pragma once

#include "core/collision/xClumpColl.h"
#include "core/util/xEndian.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRpWorld.h"

#include <cstdint>

// Node flags.
enum : uint16_t {
    XJSP_NODE_NOZWRITE = 0x0002, // depth writes off; the alpha-discard level counts as 0
    XJSP_NODE_NOCULL = 0x0004,   // both faces drawn
    XJSP_NODE_ALPHA_SHIFT = 14,  // bits 14-15: the alpha-discard level
};

struct xJSPNodeInfo {
    be<uint32_t> material; // its low 16 bits become the material of the node's triangles
    be<uint16_t> flags;
    be<uint16_t> unused;
};
static_assert(sizeof(xJSPNodeInfo) == 8);

// Child kinds of a branch.
enum : uint8_t { XJSP_TREE_LEAF = 1, XJSP_TREE_BRANCH = 2 };

struct xJSPNodeTreeBranch {
    be<uint16_t> leftNode; // a branch index, or the first leaf record of a run
    be<uint16_t> rightNode;
    uint8_t leftType; // XJSP_TREE_LEAF or XJSP_TREE_BRANCH
    uint8_t rightType;
    be<uint16_t> coord;   // split axis as a byte offset into a position: 0 x, 4 y, 8 z
    be<float> leftValue;  // greatest upper coordinate along the axis on the left (low) side
    be<float> rightValue; // least lower coordinate along the axis on the right (high) side
};
static_assert(sizeof(xJSPNodeTreeBranch) == 16);

struct xJSPNodeTreeLeaf {
    be<int32_t> nodeIndex; // the atomic's place in the visiting order
    be<int32_t> leafCount; // in the first record of a run: the records the run covers
    be<float> upper[3];
    be<float> lower[3];
};
static_assert(sizeof(xJSPNodeTreeLeaf) == 32);

// The root is branch 0; with no branches the tree is one run starting at leaf 0.
struct xJSPNodeTree {
    uint32_t nodeCount; // branches
    xJSPNodeTreeBranch* nodes;
    uint32_t leafCount;
    xJSPNodeTreeLeaf* leaves;
};

// What ties a level atomic to a world sector without local lights, so the kit's drawing
// finds it in exactly one sector although the clump is in no world.
struct xJSPSector {
    RpAtomic* atomic;
    RpTie tie;
    RpWorldSector sector;
};

struct xJSPHeader {
    char tag[4]; // "JSP" and a zero byte once complete; all zero before
    uint32_t version;
    uint32_t nodeCount;
    RpClump* clump;
    xClumpCollBSPTree* colltree;
    const xJSPNodeInfo* nodeInfo; // set last: a header with node records is complete
    uint32_t vertexCount;
    const xClumpCollVertex* vertices;
    uint16_t extra16a, extra16b; // a version-5 block's two extra values
    xJSPNodeTree* nodeTree;
    xJSPSector* nodeSectors; // one per node
    uint8_t extraData[28];   // the 0xBEEF04 body; zeros without one
    bool builtVertices;      // the corners were built at load (freed with the header)
};

// Reads one piece into *header, creating the header when *header is null. Returns 1 when
// the piece was taken. A clump piece without a clump is taken and adds nothing. A piece that
// does not hold together (a chunk or record past its bytes, a node count other than the
// clump's atomic count, a triangle naming an atomic, corner or node that is not there, a
// node-tree index out of its records, a version above 5), or an own-data piece with no clump
// piece before it, is refused with a message: nothing of it is used or rewritten, the
// header is destroyed with the clump assembled so far and *header becomes null.
int xJSP_MultiStreamRead(void* data, unsigned int size, xJSPHeader** header, unsigned int unused);
// Frees a JSP: its clump, collision tree record, sectors, node tree and built corners. When
// the current environment lists it, that environment's main world is destroyed too.
void xJSP_Destroy(xJSPHeader* jsp);
// The bounding-box tree over the clump's atomics; null for a clump without atomics.
xJSPNodeTree* xJSPNodeTreeBuild(xJSPHeader* jsp);
// The surface id of a material number: xStrHashCat(jspAssetId, the number in decimal). An id
// of 0 stands for the JSP's slot in the current environment; 0 when it is in none.
uint32_t get_matid(xJSPHeader* jsp, unsigned int material, unsigned int jspAssetId);
// Draws the JSP's atomics with their nodes' culling, depth-write and alpha-discard states.
void Jsp_ClumpRender(xJSPHeader* jsp);
