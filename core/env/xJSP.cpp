/*
 * Builds one xJSPHeader from level-geometry assets that arrive in pieces, one call per piece. A
 * piece that does not start with the collision-tree chunk is read as a RenderWare clump and merged
 * into the header's clump. A piece that does start with it carries the collision tree, the
 * information block, corners and optional extra data. These are all checked against the clump's
 * atomics before anything is kept, so that piece must come after the clump. Older versions get
 * their corner array and node tree built here from the meshes; version 5 supplies both. The file
 * also destroys headers, hashes material ids and draws the atomics with per-node states.
 */
#include "core/env/xJSP.h"

#include "core/env/xEnv.h"
#include "core/model/xModel.h"
#include "core/render/xRenderState.h"
#include "core/str/xString.h"
#include "core/util/xAssetView.h"
#include "host/gfx/hostRwEngine.h"
#include "host/gfx/hostRwMatrix.h"
#include "host/gfx/hostRwRenderState.h"
#include "host/os/hostOS.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Chunk types are read little-endian; only the first marks a piece as own data, and the other two
// are optional chunks after the information block.
constexpr uint32_t CHUNK_COLLTREE = 0xBEEF01;
constexpr uint32_t CHUNK_VERTICES = 0xBEEF03;
constexpr uint32_t CHUNK_EXTRA = 0xBEEF04;
constexpr uint32_t VERSION_TREE = 5; // the node tree and corners come with the block
// Stands for an empty box's extents and for the cost of a split that separates nothing.
constexpr float BIG = 1e38f;

// A chunk header takes 12 bytes, of which only the first two words are read; the body starts right
// after it.
struct chunkHead {
    uint32_t type, size;
    uint64_t body; // offset of the body in the piece
};

// Assembles the value byte by byte, so the result does not depend on host byte order.
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The chunk header at `off`; false when the header is not there.
bool chunkAt(const xAssetView& piece, uint64_t off, chunkHead* h) {
    if (!piece.fits(off, 12))
        return false;
    h->type = le32(piece.data + off);
    h->size = le32(piece.data + off + 4);
    h->body = off + 12;
    return true;
}

// Logs the reason and returns false, so a check can end with `return refuse(...)`.
bool refuse(const char* why) {
    OSReport("JSP piece refused: %s\n", why);
    return false;
}

// Writes each atomic at the cursor and advances it; returning the atomic keeps
// RpClumpForAllAtomics going.
RpAtomic* listAtomic(RpAtomic* atomic, void* data) {
    RpAtomic*** cursor = static_cast<RpAtomic***>(data);
    *(*cursor)++ = atomic;
    return atomic;
}

// The clump's atomics in visiting order (RwFree the result); null without atomics.
RpAtomic** listAtomics(RpClump* clump, int32_t* count) {
    *count = clump ? RpClumpGetNumAtomics(clump) : 0;
    if (*count == 0)
        return nullptr;
    // One slot per atomic, so the callback never writes past the end.
    RpAtomic** list = static_cast<RpAtomic**>(RwMalloc(sizeof(RpAtomic*) * size_t(*count), 0));
    RpAtomic** cursor = list;
    RpClumpForAllAtomics(clump, listAtomic, &cursor);
    return list;
}

// Destroys the whole frame hierarchy from its root before the clump itself.
void destroyClump(RpClump* clump) {
    if (clump == nullptr)
        return;
    if (RwFrame* frame = RpClumpGetFrame(clump))
        RwFrameDestroyHierarchy(RwFrameGetRoot(frame));
    RpClumpDestroy(clump);
}

// Moves the new clump's atomics in front of the header clump's, keeping their order.
void mergeClump(RpClump* into, RpClump* from) {
    // Each moved atomic is hung on the header clump's frame; the emptied clump and its frames are
    // then destroyed.
    int32_t n = 0;
    RpAtomic** list = listAtomics(from, &n);
    RwFrame* frame = RpClumpGetFrame(into);
    for (int32_t i = n - 1; i >= 0; i--) {
        RpClumpRemoveAtomic(from, list[i]);
        RpClumpAddAtomic(into, list[i]);
        RpAtomicSetFrame(list[i], frame);
    }
    RwFree(list);
    destroyClump(from);
}

// Reads the clump from the piece's memory; when the piece has no clump chunk or the read fails, it
// is dropped without a message.
void readClumpPiece(void* data, unsigned int size, xJSPHeader* jsp) {
    RwMemory mem = {static_cast<RwUInt8*>(data), size};
    RwStream* stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
    if (stream == nullptr)
        return;
    RpClump* clump = nullptr;
    if (RwStreamFindChunk(stream, rwID_CLUMP, nullptr, nullptr))
        clump = RpClumpStreamRead(stream);
    RwStreamClose(stream, nullptr);
    if (clump == nullptr)
        return;
    // The first clump becomes the header's. A later clump without atomics is discarded, and any
    // other clump is merged in.
    if (jsp->clump == nullptr)
        jsp->clump = clump;
    else if (RpClumpGetNumAtomics(clump) == 0)
        destroyClump(clump);
    else
        mergeClump(jsp->clump, clump);
}

// Everything an own-data piece gives, gathered and checked before anything is kept or
// rewritten.
struct ownData {
    // Allocated by the collision-tree reader; freed by the caller on refusal, otherwise owned by
    // the header.
    xClumpCollBSPTree* tree = nullptr;
    // Up to 4 characters, stopping at the first zero byte; no terminator when all 4 are used.
    char tag[4] = {};
    uint32_t version = 0, nodeCount = 0;
    const xJSPNodeInfo* nodeInfo = nullptr;
    uint16_t extra16a = 0, extra16b = 0;
    xJSPNodeTreeBranch* branches = nullptr;
    xJSPNodeTreeLeaf* leaves = nullptr;
    uint32_t branchCount = 0, leafCount = 0;
    const xClumpCollVertex* vertices = nullptr;
    uint32_t vertexCount = 0;
    const uint8_t* extraData = nullptr;
    // Older layout: where each atomic's corners start, in visiting order, and how many.
    uint32_t* runStart = nullptr;
    uint32_t* runLength = nullptr;
};

// Checks that every index the stored tree holds is in range, so a walk of it cannot leave its
// arrays. Leaf node indices must be below nodeCount; a negative one becomes huge through the cast
// and is refused. A branch's coord must be 0, 4 or 8, as written by the builder. Each child branch
// must have a higher index than its parent, which rules out loops. A child leaf run must fit: with
// 5 leaves, index 3 with run 3 reaches 6 and is refused.
bool checkNodeTree(const ownData& d) {
    for (uint32_t i = 0; i < d.leafCount; i++)
        if (uint32_t(int32_t(d.leaves[i].nodeIndex)) >= d.nodeCount)
            return false;
    for (uint32_t i = 0; i < d.branchCount; i++) {
        const xJSPNodeTreeBranch& b = d.branches[i];
        uint16_t coord = b.coord;
        if (coord != 0 && coord != 4 && coord != 8)
            return false;
        const uint8_t kinds[2] = {b.leftType, b.rightType};
        const uint16_t index[2] = {b.leftNode, b.rightNode};
        for (int k = 0; k < 2; k++) {
            if (kinds[k] == XJSP_TREE_BRANCH) {
                if (index[k] >= d.branchCount || index[k] <= i) // children follow their parent
                    return false;
            } else if (kinds[k] == XJSP_TREE_LEAF) {
                if (index[k] >= d.leafCount)
                    return false;
                int32_t run = d.leaves[index[k]].leafCount;
                if (run < 1 || uint64_t(index[k]) + uint32_t(run) > d.leafCount)
                    return false;
            } else {
                return false;
            }
        }
    }
    // A tree without branches is a single leaf run starting at 0, and that run must lie in
    // 1..leafCount.
    if (d.branchCount == 0 && d.leafCount != 0) {
        int32_t run = d.leaves[0].leafCount;
        if (run < 1 || uint32_t(run) > d.leafCount)
            return false;
    }
    return true;
}

// Reads the piece in order: collision tree, information block, then for older versions an optional
// corner chunk, then an optional extra chunk. It writes only into `d`. A refusal can leave the
// tree and the run arrays allocated, and the caller frees them.
bool readOwnData(const xAssetView& piece, const chunkHead& first, RpAtomic** atomics,
                 int32_t atomicCount, ownData* d) {
    if (!piece.fits(first.body, first.size))
        return refuse("the collision tree runs past the piece");
    d->tree = xClumpColl_StaticBufferInit(piece.data + first.body, first.size);
    if (d->tree == nullptr)
        return refuse("the collision tree does not hold together");

    chunkHead info;
    if (!chunkAt(piece, first.body + first.size, &info) || !piece.fits(info.body, info.size))
        return refuse("the information block runs past the piece");
    const xAssetView block = piece.sub(info.body, info.size);
    if (!block.fits(0, 12))
        return refuse("the information block is too short");
    // The tag is copied up to the first zero byte.
    for (int i = 0; i < 4 && block.data[i] != 0; i++)
        d->tag[i] = char(block.data[i]);
    d->version = block.u32(4);
    d->nodeCount = block.u32(8);
    if (d->version > VERSION_TREE)
        return refuse("unknown version");
    // This pairs node record i, and later node sector i, with atomic i in visiting order.
    if (d->nodeCount != uint32_t(atomicCount))
        return refuse("the node count is not the clump's atomic count");
    if (d->nodeCount > 0xFFFF)
        return refuse("more nodes than the node tree can name");
    const uint32_t n = d->nodeCount;
    // Older versions may have a corner chunk here; either layout may then have an extra chunk.
    uint64_t next = info.body + info.size; // where a chunk after the block would start

    if (d->version < VERSION_TREE) {
        // The check is made from offset 12, but the records are taken from the block's tail: the
        // last n records.
        if (!block.fits(12, sizeof(xJSPNodeInfo), n))
            return refuse("the node records run past the information block");
        d->nodeInfo = reinterpret_cast<const xJSPNodeInfo*>(block.data + block.size -
                                                            sizeof(xJSPNodeInfo) * n);
        // Each atomic's run of corners, in visiting order.
        d->runStart = static_cast<uint32_t*>(RwCalloc(n + 1, sizeof(uint32_t), 0));
        d->runLength = static_cast<uint32_t*>(RwCalloc(n + 1, sizeof(uint32_t), 0));
        uint64_t total = 0;
        for (uint32_t i = 0; i < n; i++) {
            const RpGeometry* g = RpAtomicGetGeometry(atomics[i]);
            const RpMorphTarget* mt = g ? RpGeometryGetMorphTarget(g, 0) : nullptr;
            if (mt == nullptr || mt->verts == nullptr)
                return refuse("a node's geometry keeps no positions");
            d->runStart[i] = uint32_t(total);
            d->runLength[i] = uint32_t(hostRpGeometryGetMeshIndices(g, nullptr));
            total += d->runLength[i];
        }
        // Keeps total times the corner size within 32 bits, as well as the uint32 runs.
        if (total > UINT32_MAX / sizeof(xClumpCollVertex))
            return refuse("too many corners");
        chunkHead corners;
        // Optional chunk: a corner count, then the array, whose byte length is the chunk size; the
        // next chunk follows the array.
        if (chunkAt(piece, next, &corners) && corners.type == CHUNK_VERTICES) {
            const uint32_t count = piece.u32(corners.body);
            const uint64_t array = corners.body + 4;
            if (!piece.fits(corners.body, 4) || !piece.fits(array, corners.size) ||
                uint64_t(count) * sizeof(xClumpCollVertex) > corners.size)
                return refuse("the corner chunk runs past the piece");
            // A count of 0 means the corners are built from the meshes; a non-zero count must
            // cover every mesh corner.
            if (count != 0 && count < total)
                return refuse("the corner chunk holds fewer corners than the meshes");
            d->vertexCount = count;
            d->vertices =
                count ? reinterpret_cast<const xClumpCollVertex*>(piece.data + array) : nullptr;
            next = array + corners.size;
        }
        if (d->vertexCount == 0)
            d->vertexCount = uint32_t(total); // built below, once everything is checked
        // Every triangle's atomic and corner.
        for (uint32_t t = 0; t < d->tree->numTriangles; t++) {
            const uint32_t ref = d->tree->triangles[t].vertexRef;
            const uint32_t atomic = ref >> 16, corner = ref & 0xFFFF;
            if (atomic >= n)
                return refuse("a triangle names an atomic that is not there");
            const uint32_t place = n - 1 - atomic;
            if (uint64_t(corner) + 3 > d->runLength[place])
                return refuse("a triangle's corners lie past its atomic's meshes");
        }
    } else {
        // Version 5 block: node records at offset 44, then a 16-byte head (branch count at +0,
        // leaf count at +8), then branches, leaves, a corner count and the corners. extra16a and
        // extra16b sit at 32 and 34.
        const uint64_t nodes = 44, head = nodes + sizeof(xJSPNodeInfo) * uint64_t(n);
        if (!block.fits(nodes, sizeof(xJSPNodeInfo), n) || !block.fits(head, 16))
            return refuse("the node records run past the information block");
        d->extra16a = block.u16(32);
        d->extra16b = block.u16(34);
        d->nodeInfo = n ? reinterpret_cast<const xJSPNodeInfo*>(block.data + nodes) : nullptr;
        d->branchCount = block.u32(head);
        d->leafCount = block.u32(head + 8);
        const uint64_t branches = head + 16;
        const uint64_t leaves = branches + sizeof(xJSPNodeTreeBranch) * uint64_t(d->branchCount);
        const uint64_t corners = leaves + sizeof(xJSPNodeTreeLeaf) * uint64_t(d->leafCount);
        if (!block.fits(branches, sizeof(xJSPNodeTreeBranch), d->branchCount) ||
            !block.fits(leaves, sizeof(xJSPNodeTreeLeaf), d->leafCount) || !block.fits(corners, 4))
            return refuse("the node tree runs past the information block");
        d->branches = d->branchCount ? block.at<xJSPNodeTreeBranch>(branches) : nullptr;
        d->leaves = d->leafCount ? block.at<xJSPNodeTreeLeaf>(leaves) : nullptr;
        if (!checkNodeTree(*d))
            return refuse("the node tree names a record or node that is not there");
        d->vertexCount = block.u32(corners);
        if (!block.fits(corners + 4, sizeof(xClumpCollVertex), d->vertexCount))
            return refuse("the corners run past the information block");
        d->vertices = d->vertexCount ? block.at<xClumpCollVertex>(corners + 4) : nullptr;
        // Version 5 references index the corner array directly, and a triangle's three corners
        // must fit in it.
        for (uint32_t t = 0; t < d->tree->numTriangles; t++)
            if (uint64_t(d->tree->triangles[t].vertexRef) + 3 > d->vertexCount)
                return refuse("a triangle's corners lie past the corner array");
    }

    chunkHead extra;
    // The extra chunk is optional, but when present it must hold at least 28 bytes.
    if (chunkAt(piece, next, &extra) && extra.type == CHUNK_EXTRA) {
        if (!piece.fits(extra.body, 28) || extra.size < 28)
            return refuse("the extra data runs past the piece");
        d->extraData = piece.data + extra.body;
    }
    // At this stage a triangle's material field holds a node index; it is checked here and
    // rewritten only after every check has passed.
    for (uint32_t t = 0; t < d->tree->numTriangles; t++)
        if (d->tree->triangles[t].material >= n)
            return refuse("a triangle names a node that is not there");
    return true;
}

// The corners of every atomic, in visiting order, mesh by mesh.
xClumpCollVertex* buildCorners(RpAtomic** atomics, uint32_t n, uint32_t total) {
    xClumpCollVertex* out =
        static_cast<xClumpCollVertex*>(RwMalloc(sizeof(xClumpCollVertex) * (total ? total : 1), 0));
    uint32_t at = 0;
    for (uint32_t i = 0; i < n; i++) {
        const RpGeometry* g = RpAtomicGetGeometry(atomics[i]);
        const RwV3d* verts = RpGeometryGetMorphTarget(g, 0)->verts;
        RwInt32 count = hostRpGeometryGetMeshIndices(g, nullptr);
        RwUInt16* index =
            static_cast<RwUInt16*>(RwMalloc(sizeof(RwUInt16) * (count ? count : 1), 0));
        hostRpGeometryGetMeshIndices(g, index);
        for (RwInt32 k = 0; k < count; k++) {
            // Indices past the vertices were refused by the clump reader.
            const RwV3d& v = verts[index[k]];
            out[at].x = v.x;
            out[at].y = v.y;
            out[at].z = v.z;
            at++;
        }
        RwFree(index);
    }
    return out;
}

// Frees only the run arrays; the tree, node records, branches, leaves and corners then belong to
// the header or stay in the piece's bytes.
void freeOwnData(ownData& d) {
    RwFree(d.runStart);
    RwFree(d.runLength);
    d.runStart = d.runLength = nullptr;
}

// Takes the own-data piece into the header. On refusal it frees what the read allocated and leaves
// the header untouched, and the caller then destroys the header.
bool readOwnDataPiece(void* data, unsigned int size, const chunkHead& first, xJSPHeader* jsp) {
    if (jsp->clump == nullptr)
        return refuse("no clump piece came before the own-data piece");
    const xAssetView piece(data, size);
    int32_t atomicCount = 0;
    RpAtomic** atomics = listAtomics(jsp->clump, &atomicCount);
    ownData d;
    if (!readOwnData(piece, first, atomics, atomicCount, &d)) {
        RwFree(d.tree);
        freeOwnData(d);
        RwFree(atomics);
        return false;
    }
    const uint32_t n = d.nodeCount;

    // From here nothing can fail; the checked data is written into the header.
    std::memcpy(jsp->tag, d.tag, 4);
    jsp->version = d.version;
    jsp->nodeCount = n;
    jsp->colltree = d.tree;
    jsp->extra16a = d.extra16a;
    jsp->extra16b = d.extra16b;
    if (d.version < VERSION_TREE) {
        // Corners built here belong to the header, and builtVertices tells xJSP_Destroy to free
        // them.
        if (d.vertices == nullptr) {
            d.vertices = buildCorners(atomics, n, d.vertexCount);
            jsp->builtVertices = true;
        }
        for (uint32_t t = 0; t < d.tree->numTriangles; t++) {
            xClumpCollBSPTriangle& tri = d.tree->triangles[t];
            const uint32_t ref = tri.vertexRef;
            // Turns an older reference into an index into the joined corner array: with n 3, ref
            // 0x00010004 and runStart[1] 6, it becomes 10.
            tri.vertexRef = d.runStart[n - 1 - (ref >> 16)] + (ref & 0xFFFF);
        }
    } else {
        // Only the tree record is allocated; its branches and leaves still point into the piece's
        // bytes, as do the node records and, for version 5, the corners.
        xJSPNodeTree* tree = static_cast<xJSPNodeTree*>(RwMalloc(sizeof(xJSPNodeTree), 0));
        *tree = {d.branchCount, d.branches, d.leafCount, d.leaves};
        jsp->nodeTree = tree;
    }
    jsp->vertexCount = d.vertexCount;
    jsp->vertices = d.vertices;
    xClumpColl_SetVertices(d.tree, d.vertices, d.vertexCount);
    if (d.extraData != nullptr)
        std::memcpy(jsp->extraData, d.extraData, sizeof(jsp->extraData));
    // Replaces each node index with the low 16 bits of that node's material; the index was checked
    // against n above.
    for (uint32_t t = 0; t < d.tree->numTriangles; t++) {
        xClumpCollBSPTriangle& tri = d.tree->triangles[t];
        tri.material = uint16_t(d.nodeInfo[uint16_t(tri.material)].material & 0xFFFF);
    }
    // One sector per atomic, each tied to its atomic through its own sector; at least one is
    // allocated.
    jsp->nodeSectors = static_cast<xJSPSector*>(RwCalloc(n ? n : 1, sizeof(xJSPSector), 0));
    for (uint32_t i = 0; i < n; i++) {
        xJSPSector& s = jsp->nodeSectors[i];
        s.atomic = atomics[i];
        s.tie.worldSector = &s.sector;
        hostRpAtomicAddTie(atomics[i], &s.tie);
    }
    // The older tree is built from the header's clump, after the sectors are in place.
    if (d.version < VERSION_TREE)
        jsp->nodeTree = xJSPNodeTreeBuild(jsp);
    freeOwnData(d);
    RwFree(atomics);
    // Jsp_ClumpRender draws nothing while this is null, so a header is drawn only after its
    // own-data piece has been fully taken.
    jsp->nodeInfo = d.nodeInfo; // complete
    return true;
}

// ---- The node tree ----

struct buildLeaf {
    // node is the atomic's index; run is the length of the leaf run starting here, and 0 for a
    // leaf inside a run.
    int32_t node;
    int32_t run;
    float upper[3];
    float lower[3];
};

// axis holds the axis times 4. leftValue is the highest upper bound on the left, and rightValue
// the lowest lower bound on the right.
struct buildBranch {
    uint16_t left, right;
    uint8_t leftType, rightType;
    uint16_t axis;
    float leftValue, rightValue;
};

struct builder {
    buildLeaf* leaves;
    buildBranch* branches;
    uint32_t branchCount;
};

float boxVolume(const float upper[3], const float lower[3]) {
    return (upper[0] - lower[0]) * (upper[1] - lower[1]) * (upper[2] - lower[2]);
}

// Sends leaves whose lower bound is below the value to the first side, and those reaching above it
// or starting exactly at it to the second; one leaf may go to both. With x extents [0,2] and [3,5]
// and value 3, each side gets one leaf. The cost is the sum of both sides' box volumes, or BIG
// when a side holds every leaf.
float GetSplitVolumeSum(const buildLeaf* leaves, uint32_t count, int axis, float value) {
    float lo1[3] = {BIG, BIG, BIG}, hi1[3] = {-BIG, -BIG, -BIG};
    float lo2[3] = {BIG, BIG, BIG}, hi2[3] = {-BIG, -BIG, -BIG};
    uint32_t n1 = 0, n2 = 0;
    for (uint32_t i = 0; i < count; i++) {
        const buildLeaf& l = leaves[i];
        const bool first = l.lower[axis] < value;
        const bool second = l.upper[axis] > value || l.lower[axis] == value;
        for (int a = 0; a < 3; a++) {
            if (first) {
                lo1[a] = l.lower[a] < lo1[a] ? l.lower[a] : lo1[a];
                hi1[a] = l.upper[a] > hi1[a] ? l.upper[a] : hi1[a];
            }
            if (second) {
                lo2[a] = l.lower[a] < lo2[a] ? l.lower[a] : lo2[a];
                hi2[a] = l.upper[a] > hi2[a] ? l.upper[a] : hi2[a];
            }
        }
        n1 += first;
        n2 += second;
    }
    if (n1 == count || n2 == count)
        return BIG;
    return boxVolume(hi1, lo1) + boxVolume(hi2, lo2);
}

// The best of three candidates per axis around the mean centre; false when none splits.
bool ChooseSplit_MeanMinSum(const buildLeaf* leaves, uint32_t count, int* axisOut,
                            float* valueOut) {
    float best = BIG;
    for (int a = 0; a < 3; a++) {
        float sum = 0.0f;
        for (uint32_t i = 0; i < count; i++)
            sum += leaves[i].lower[a] + leaves[i].upper[a];
        const float mean = sum / float(2 * count);
        float below = -BIG, above = BIG;
        for (uint32_t i = 0; i < count; i++) {
            const float lo = leaves[i].lower[a];
            if (lo <= mean && lo > below)
                below = lo;
            if (lo >= mean && lo < above)
                above = lo;
        }
        const float candidates[3] = {below, mean, above};
        for (float value : candidates) {
            const float cost = GetSplitVolumeSum(leaves, count, a, value);
            if (cost < best) {
                best = cost;
                *axisOut = a;
                *valueOut = value;
            }
        }
    }
    // False when every candidate on every axis leaves one side holding everything.
    return best != BIG;
}

// Partitions the range in place: leaves whose centre is at or past the value move to the end. The
// partition uses centres, while the cost uses bounds, so either side can still come out empty, and
// the range then becomes a single leaf run. Each branch is numbered before its children, which
// gives the child-after-parent order the checker demands. Every branch splits into two non-empty
// parts, so at most count − 1 branches are used.
void RecurseSplitJSPNode(builder& b, uint32_t begin, uint32_t count, uint8_t* kind,
                         uint16_t* index) {
    int axis = 0;
    float value = 0.0f;
    uint32_t end = begin + count;
    if (count >= 2 && ChooseSplit_MeanMinSum(b.leaves + begin, count, &axis, &value)) {
        for (uint32_t i = begin; i < end;) {
            const buildLeaf& l = b.leaves[i];
            if (0.5f * (l.lower[axis] + l.upper[axis]) >= value) {
                buildLeaf t = b.leaves[i];
                b.leaves[i] = b.leaves[end - 1];
                b.leaves[end - 1] = t;
                end--;
            } else {
                i++;
            }
        }
    }
    const uint32_t left = end - begin;
    if (count < 2 || left == 0 || left == count) {
        *kind = XJSP_TREE_LEAF;
        *index = uint16_t(begin);
        b.leaves[begin].run = int32_t(count);
        return;
    }
    const uint32_t me = b.branchCount++;
    *kind = XJSP_TREE_BRANCH;
    *index = uint16_t(me);
    buildBranch& br = b.branches[me];
    // Stored as 0, 4 or 8, the values checkNodeTree accepts.
    br.axis = uint16_t(axis * 4);
    br.leftValue = -BIG;
    br.rightValue = BIG;
    // Each side's extent along the split axis: the left's highest upper bound and the right's
    // lowest lower bound.
    for (uint32_t i = begin; i < end; i++)
        if (b.leaves[i].upper[axis] > br.leftValue)
            br.leftValue = b.leaves[i].upper[axis];
    for (uint32_t i = end; i < begin + count; i++)
        if (b.leaves[i].lower[axis] < br.rightValue)
            br.rightValue = b.leaves[i].lower[axis];
    uint8_t k;
    uint16_t x;
    RecurseSplitJSPNode(b, begin, left, &k, &x);
    b.branches[me].leftType = k;
    b.branches[me].left = x;
    RecurseSplitJSPNode(b, end, count - left, &k, &x);
    b.branches[me].rightType = k;
    b.branches[me].right = x;
}

} // namespace

// Called once per piece, with the header passed back through *header. The first call allocates it
// zeroed. Returning 1 keeps the header; a refused own-data piece destroys it, nulls *header and
// returns 0. The last argument is not used.
int xJSP_MultiStreamRead(void* data, unsigned int size, xJSPHeader** header, unsigned int) {
    if (*header == nullptr) {
        *header = static_cast<xJSPHeader*>(RwCalloc(1, sizeof(xJSPHeader), 0));
        if (*header == nullptr)
            return 0;
    }
    xJSPHeader* jsp = *header;
    const xAssetView piece(data, size);
    chunkHead first{};
    // Anything not starting with the collision-tree chunk is taken as a clump piece, and 1 is
    // returned even when no clump could be read.
    if (!chunkAt(piece, 0, &first) || first.type != CHUNK_COLLTREE) {
        readClumpPiece(data, size, jsp);
        return 1;
    }
    if (readOwnDataPiece(data, size, first, jsp))
        return 1;
    xJSP_Destroy(jsp);
    *header = nullptr;
    return 0;
}

// A header still listed in the current environment first takes that environment's world with it.
// Ties are cleared from the atomics before the clump is destroyed and the sectors that held them
// are freed. The corners are freed only when they were built here, since otherwise they lie in the
// piece's bytes.
void xJSP_Destroy(xJSPHeader* jsp) {
    if (jsp == nullptr)
        return;
    if (gCurXEnv != nullptr && gCurXEnv->geom != nullptr) {
        iEnv* env = gCurXEnv->geom;
        for (int32_t i = 0; i < env->jsp_count && env->jsp_list != nullptr; i++) {
            if (env->jsp_list[i] == jsp && env->world != nullptr) {
                RpWorldDestroy(env->world);
                env->world = nullptr;
                break;
            }
        }
    }
    if (jsp->clump != nullptr) {
        int32_t n = 0;
        RpAtomic** atomics = listAtomics(jsp->clump, &n);
        for (int32_t i = 0; i < n; i++)
            hostRpAtomicClearTies(atomics[i]);
        RwFree(atomics);
        destroyClump(jsp->clump);
    }
    RwFree(jsp->colltree);
    RwFree(jsp->nodeSectors);
    RwFree(jsp->nodeTree);
    if (jsp->builtVertices)
        RwFree(const_cast<xClumpCollVertex*>(jsp->vertices));
    RwFree(jsp);
}

// Bounds each atomic by the positions of its morph target 0, splits the leaves recursively, then
// copies the result into one block holding the tree record, its branches and its leaves. A single
// RwFree of the tree releases all of it.
xJSPNodeTree* xJSPNodeTreeBuild(xJSPHeader* jsp) {
    int32_t n = 0;
    RpAtomic** atomics = listAtomics(jsp->clump, &n);
    if (n == 0)
        return nullptr;
    builder b;
    b.leaves = static_cast<buildLeaf*>(RwMalloc(sizeof(buildLeaf) * size_t(n), 0));
    b.branches = static_cast<buildBranch*>(RwMalloc(sizeof(buildBranch) * size_t(n), 0));
    b.branchCount = 0;
    for (int32_t i = 0; i < n; i++) {
        buildLeaf& l = b.leaves[i];
        // Starts from an inverted box, so an atomic without positions keeps upper -BIG and lower
        // BIG.
        l = {i, 0, {-BIG, -BIG, -BIG}, {BIG, BIG, BIG}};
        const RpGeometry* g = RpAtomicGetGeometry(atomics[i]);
        const RpMorphTarget* mt = g ? RpGeometryGetMorphTarget(g, 0) : nullptr;
        for (RwInt32 v = 0; mt && mt->verts && v < g->numVertices; v++) {
            const float p[3] = {mt->verts[v].x, mt->verts[v].y, mt->verts[v].z};
            for (int a = 0; a < 3; a++) {
                l.upper[a] = p[a] > l.upper[a] ? p[a] : l.upper[a];
                l.lower[a] = p[a] < l.lower[a] ? p[a] : l.lower[a];
            }
        }
    }
    RwFree(atomics);
    uint8_t kind;
    uint16_t index;
    // The root is not stored. It is branch 0 when any branch was made, otherwise the leaf run at
    // 0, which is the case checkNodeTree checks on its own.
    RecurseSplitJSPNode(b, 0, uint32_t(n), &kind, &index);

    const size_t bytes = sizeof(xJSPNodeTree) + sizeof(xJSPNodeTreeBranch) * b.branchCount +
                         sizeof(xJSPNodeTreeLeaf) * size_t(n);
    uint8_t* block = static_cast<uint8_t*>(RwMalloc(bytes, 0));
    xJSPNodeTree* tree = reinterpret_cast<xJSPNodeTree*>(block);
    tree->nodeCount = b.branchCount;
    tree->nodes = reinterpret_cast<xJSPNodeTreeBranch*>(block + sizeof(xJSPNodeTree));
    tree->leafCount = uint32_t(n);
    tree->leaves = reinterpret_cast<xJSPNodeTreeLeaf*>(block + sizeof(xJSPNodeTree) +
                                                       sizeof(xJSPNodeTreeBranch) * b.branchCount);
    for (uint32_t i = 0; i < b.branchCount; i++) {
        const buildBranch& s = b.branches[i];
        xJSPNodeTreeBranch& d = tree->nodes[i];
        d.leftNode = s.left;
        d.rightNode = s.right;
        d.leftType = s.leftType;
        d.rightType = s.rightType;
        d.coord = s.axis;
        d.leftValue = s.leftValue;
        d.rightValue = s.rightValue;
    }
    for (int32_t i = 0; i < n; i++) {
        const buildLeaf& s = b.leaves[i];
        xJSPNodeTreeLeaf& d = tree->leaves[i];
        d.nodeIndex = s.node;
        d.leafCount = s.run;
        for (int a = 0; a < 3; a++) {
            d.upper[a] = s.upper[a];
            d.lower[a] = s.lower[a];
        }
    }
    RwFree(b.leaves);
    RwFree(b.branches);
    return tree;
}

// An asset id of 0 is looked up from the header's slot in the current environment; a header not
// listed there gives 0. The id is then hashed with the material's decimal text, so material 12
// joins "12".
uint32_t get_matid(xJSPHeader* jsp, unsigned int material, unsigned int jspAssetId) {
    if (jspAssetId == 0) {
        const iEnv* env = gCurXEnv ? gCurXEnv->geom : nullptr;
        for (int32_t i = 0; env && env->jsp_list && i < env->jsp_count; i++) {
            if (env->jsp_list[i] == jsp) {
                jspAssetId = env->jsp_aid[i];
                break;
            }
        }
        if (jspAssetId == 0)
            return 0;
    }
    char text[16];
    std::snprintf(text, sizeof(text), "%d", int(material));
    return xStrHashCat(jspAssetId, text);
}

// Atomics are drawn in visiting order, each with its node record i, stopping at nodeCount.
void Jsp_ClumpRender(xJSPHeader* jsp) {
    if (jsp == nullptr || jsp->clump == nullptr || jsp->nodeInfo == nullptr)
        return;
    int32_t n = 0;
    RpAtomic** atomics = listAtomics(jsp->clump, &n);
    // The walk starts from back-face culling with depth writes and changes each only where
    // a node differs from the one drawn before it.
    bool noCull = false, noZWrite = false;
    for (int32_t i = 0; i < n && uint32_t(i) < jsp->nodeCount; i++) {
        RpAtomic* atomic = atomics[i];
        if (!(atomic->flags & rpATOMICRENDER))
            continue;
        RwFrame* frame = RpAtomicGetFrame(atomic);
        if (frame == nullptr)
            continue;
        const RwSphere* s = RpAtomicGetBoundingSphere(atomic);
        const RwMatrix* m = RwFrameGetLTM(frame);
        RwSphere& world = atomic->worldBoundingSphere;
        // The world sphere's centre is the transformed centre; the radius is scaled by the longest
        // axis. Axis lengths 1, 2 and 1 give squared lengths 1, 4 and 1, so the radius is doubled.
        RwV3dTransformPoints(&world.center, &s->center, 1, m);
        float scale = RwV3dDotProduct(&m->right, &m->right);
        scale = std::max(scale, RwV3dDotProduct(&m->up, &m->up));
        scale = std::max(scale, RwV3dDotProduct(&m->at, &m->at));
        world.radius = s->radius * std::sqrt(scale);
        const xSphere sphere{{world.center.x, world.center.y, world.center.z}, world.radius};
        // Culled atomics are skipped before any state change, so they never switch the tracked
        // states.
        if (xModelSphereCull(&sphere))
            continue;

        const uint16_t flags = jsp->nodeInfo[i].flags;
        const bool wantNoCull = (flags & XJSP_NODE_NOCULL) != 0;
        const bool wantNoZWrite = (flags & XJSP_NODE_NOZWRITE) != 0;
        if (wantNoCull != noCull) {
            RwRenderStateSet(rwRENDERSTATECULLMODE,
                             rwIntState(wantNoCull ? rwCULLMODECULLNONE : rwCULLMODECULLBACK));
            noCull = wantNoCull;
        }
        if (wantNoZWrite != noZWrite) {
            RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwIntState(wantNoZWrite ? 0 : 1));
            noZWrite = wantNoZWrite;
        }
        // The flag bits above the shift pick the discard setting; nodes without depth writes
        // always take the first entry.
        static const int kDiscard[4] = {1, 100, 150, 200};
        const int level = wantNoZWrite ? 0 : flags >> XJSP_NODE_ALPHA_SHIFT;
        xRenderStateSetAlphaDiscard(kDiscard[level]);
        RpAtomicRender(atomic);
        xRenderStateResetAlphaDiscard();
    }
    // Restores back-face culling and depth writes only if a node changed them, so later drawing
    // starts from the same states.
    if (noCull)
        RwRenderStateSet(rwRENDERSTATECULLMODE, rwIntState(rwCULLMODECULLBACK));
    if (noZWrite)
        RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwIntState(1));
    RwFree(atomics);
}
