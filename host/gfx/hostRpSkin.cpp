/*
 * Builds and frees skins, skin-split runs, bone hierarchies and named per-geometry user-data
 * arrays, and parses their chunk payloads. Each reader checks its counts against the bytes left in
 * the cursor before it allocates. It then reads into arrays that have one spare element, so a zero
 * count still allocates. Validation results are gathered while reading, and the partial object is
 * freed if the payload turns out bad. Hierarchies and frames point at each other, and
 * RpHAnimFrameSetHierarchy and RpHAnimHierarchyDestroy keep both links consistent.
 */
#include "host/gfx/hostRpSkin.h"

#include "host/gfx/hostRwEngine.h"
#include "host/gfx/hostRwMatrix.h"

#include <cstring>

namespace {

// Upper bound on hierarchy nodes, checked by RpHAnimHierarchyCreate and hostRpHAnimRead.
constexpr RwInt32 kMaxNodes = 256;
// Upper bound on user-data arrays per geometry, for both adding and reading.
constexpr RwInt32 kMaxUserData = 64;

// The arrays' element blocks are kept on a 16-byte boundary: callers lay records out in
// them that are read with paired loads.
void* allocAligned16(size_t bytes) {
    void* p = RwCalloc(1, bytes + 16, 0);
    if (!p)
        return nullptr;
    // Rounds p+16 down to a multiple of 16, which leaves room for the saved start just before the
    // result. For example, p = 0x1008 gives a = 0x1010, and p is stored at 0x1008.
    uintptr_t a = (reinterpret_cast<uintptr_t>(p) + 16) & ~uintptr_t(15);
    reinterpret_cast<void**>(a)[-1] = p; // the block's start, kept in the gap before
    return reinterpret_cast<void*>(a);
}

// Frees through the saved start pointer, so it takes only pointers returned by allocAligned16.
// Null does nothing.
void freeAligned16(void* p) {
    if (p)
        RwFree(reinterpret_cast<void**>(p)[-1]);
}

} // namespace

// ---- Skin ----

RpSkin* RpSkinGeometryGetSkin(const RpGeometry* geometry) {
    return geometry ? geometry->skin : nullptr;
}

const RwUInt32* RpSkinGetVertexBoneIndices(const RpSkin* skin) {
    return skin->vertexBoneIndices;
}

const RwMatrixWeights* RpSkinGetVertexBoneWeights(const RpSkin* skin) {
    return skin->vertexWeights;
}

const RwMatrix* RpSkinGetSkinToBoneMatrices(const RpSkin* skin) {
    return skin->skinToBoneMatrices;
}

RwUInt32 RpSkinGetNumBones(const RpSkin* skin) {
    return skin->numBones;
}

RpAtomic* RpSkinAtomicSetHAnimHierarchy(RpAtomic* atomic, RpHAnimHierarchy* hierarchy) {
    atomic->skinHierarchy = hierarchy;
    return atomic;
}

RpHAnimHierarchy* RpSkinAtomicGetHAnimHierarchy(const RpAtomic* atomic) {
    return atomic->skinHierarchy;
}

RpAtomic* RpSkinAtomicSetType(RpAtomic* atomic, RpSkinType type) {
    if (atomic != nullptr)
        atomic->skinType = type;
    return atomic;
}

RpSkinType RpSkinAtomicGetType(const RpAtomic* atomic) {
    return atomic != nullptr ? static_cast<RpSkinType>(atomic->skinType) : rpNASKINTYPE;
}

// Returns null before touching the old runs when the limit is zero or there is no skin. Otherwise
// any previous runs are dropped first.
RpAtomic* RtSkinSplitAtomicSplitGeometry(RpAtomic* atomic, RwUInt32 boneLimit) {
    RpGeometry* g = RpAtomicGetGeometry(atomic);
    RpSkin* skin = RpSkinGeometryGetSkin(g);
    if (!skin || boneLimit == 0)
        return nullptr;
    RwFree(g->splitMeshes);
    g->splitMeshes = nullptr;
    g->numSplitMeshes = 0;
    if (g->numTriangles == 0)
        return atomic;
    // At worst one run per triangle.
    g->splitMeshes = static_cast<RpSkinSplitMesh*>(
        RwCalloc(static_cast<size_t>(g->numTriangles), sizeof(RpSkinSplitMesh), 0));
    if (!g->splitMeshes)
        return nullptr;
    // Bit mask of the bones the current run uses so far.
    uint64_t used = 0;
    RpSkinSplitMesh* mesh = &g->splitMeshes[0];
    *mesh = {0, 0, 0};
    g->numSplitMeshes = 1;
    for (RwInt32 t = 0; t < g->numTriangles; t++) {
        uint64_t bones = 0;
        for (RwUInt16 v : g->triangles[t].vertIndex) {
            const RwUInt32 packed = skin->vertexBoneIndices[v];
            const RwReal* w = &skin->vertexWeights[v].w0;
            // Influences stop at the first zero weight. Each index is masked to six bits so it
            // fits the 64-bit mask.
            for (int k = 0; k < 4 && w[k] != 0.0f; k++)
                bones |= uint64_t(1) << ((packed >> (8 * k)) & 0x3F);
        }
        const uint64_t joined = used | bones;
        // A new run starts only when the current one is non-empty, so a triangle whose own bones
        // exceed the limit still gets a run to itself. For example, with a limit of 4: triangle 0
        // uses {0,1} and triangle 1 uses {2,3}, giving 4 bones, which is fine. Triangle 2 uses
        // {4}, which would make 5, so a run opens at triangle 2 with used = {4}.
        if (mesh->numTriangles != 0 &&
            static_cast<RwUInt32>(__builtin_popcountll(joined)) > boneLimit) {
            mesh = &g->splitMeshes[g->numSplitMeshes++];
            *mesh = {t, 0, 0};
            used = bones;
        } else {
            used = joined;
        }
        mesh->numTriangles++;
        // Refreshed after every triangle, so the last run's bone count is right when the loop
        // ends.
        mesh->numBones = __builtin_popcountll(used);
    }
    return atomic;
}

RpSkin* RpSkinCreate(RwUInt32 numVertices, RwUInt32 numBones, const RwMatrixWeights* weights,
                     const RwUInt32* indices, const RwMatrix* skinToBone) {
    // The 64-bone cap keeps every shift below into a 64-bit mask in range.
    if (numBones == 0 || numBones > rpSKINMAXBONES || numVertices > 0xFFFFFF ||
        (numVertices > 0 && (weights == nullptr || indices == nullptr)) || skinToBone == nullptr)
        return nullptr;
    uint64_t used = 0;
    RwUInt32 maxWeights = 0;
    for (RwUInt32 v = 0; v < numVertices; v++) {
        const RwReal* w = &weights[v].w0;
        for (RwUInt32 k = 0; k < 4; k++) {
            // All four index bytes must name a bone, even where the weight is zero.
            const RwUInt32 b = (indices[v] >> (8 * k)) & 0xFF;
            if (b >= numBones)
                return nullptr;
            if (w[k] != 0.0f) {
                used |= uint64_t(1) << b;
                // Counts up to the highest weighted slot. Weights {0.5, 0, 0.5, 0} give 3 even
                // though only two are nonzero.
                maxWeights = k + 1 > maxWeights ? k + 1 : maxWeights;
            }
        }
    }
    RpSkin* skin = static_cast<RpSkin*>(RwCalloc(1, sizeof(RpSkin), 0));
    if (!skin)
        return nullptr;
    skin->numBones = numBones;
    skin->maxWeightsPerVertex = maxWeights;
    // The one extra element keeps the allocation non-zero when a count is 0.
    skin->usedBones = static_cast<RwUInt8*>(RwCalloc(numBones + 1, 1, 0));
    skin->skinToBoneMatrices = static_cast<RwMatrix*>(RwCalloc(numBones, sizeof(RwMatrix), 0));
    const size_t nv = static_cast<size_t>(numVertices) + 1;
    skin->vertexBoneIndices = static_cast<RwUInt32*>(RwCalloc(nv, sizeof(RwUInt32), 0));
    skin->vertexWeights = static_cast<RwMatrixWeights*>(RwCalloc(nv, sizeof(RwMatrixWeights), 0));
    if (!skin->usedBones || !skin->skinToBoneMatrices || !skin->vertexBoneIndices ||
        !skin->vertexWeights) {
        // Frees whichever of the arrays were allocated, along with the record.
        hostRpSkinDestroy(skin);
        return nullptr;
    }
    // Lists the bones with any weight, in ascending order.
    for (RwUInt32 b = 0; b < numBones; b++)
        if (used & (uint64_t(1) << b))
            skin->usedBones[skin->numUsedBones++] = static_cast<RwUInt8>(b);
    std::memcpy(skin->skinToBoneMatrices, skinToBone, numBones * sizeof(RwMatrix));
    if (numVertices > 0) {
        std::memcpy(skin->vertexBoneIndices, indices, numVertices * sizeof(RwUInt32));
        std::memcpy(skin->vertexWeights, weights, numVertices * sizeof(RwMatrixWeights));
    }
    return skin;
}

RpGeometry* RpSkinGeometrySetSkin(RpGeometry* geometry, RpSkin* skin) {
    if (geometry == nullptr)
        return nullptr;
    // Setting the same skin again keeps it. A null skin frees the old one and leaves the geometry
    // unskinned.
    if (geometry->skin != skin)
        hostRpSkinDestroy(geometry->skin);
    geometry->skin = skin;
    return geometry;
}

void hostRpSkinDestroy(RpSkin* skin) {
    if (!skin)
        return;
    RwFree(skin->usedBones);
    RwFree(skin->skinToBoneMatrices);
    RwFree(skin->vertexBoneIndices);
    RwFree(skin->vertexWeights);
    RwFree(skin);
}

// Payload layout: a four-byte header, then the used-bone bytes, four index bytes per vertex, four
// float weights per vertex, and twelve floats per bone matrix.
RpSkin* hostRpSkinRead(hostChunkCursor c, RwInt32 numVertices) {
    const RwUInt32 numBones = c.u8();
    const RwUInt32 numUsed = c.u8();
    const RwUInt32 maxWeights = c.u8();
    // Skips the fourth header byte.
    c.u8();
    if (!c.ok)
        return nullptr;
    // Bytes the rest of the payload needs: 1 per used bone, 4 + 16 per vertex and 48 per bone. For
    // example, 10 vertices, 3 bones and 2 used need 2 + 200 + 144 = 346 bytes.
    const uint64_t need = numUsed + uint64_t(numVertices) * 20 + uint64_t(numBones) * 48;
    if (numBones == 0 || numBones > rpSKINMAXBONES || numUsed > numBones || maxWeights > 4 ||
        need > c.left()) {
        // A short payload reports a read error, and bad counts report bad data.
        hostRwErrorRaise(need > c.left() ? E_RW_READ : E_RW_BADDATA);
        return nullptr;
    }
    RpSkin* skin = static_cast<RpSkin*>(RwCalloc(1, sizeof(RpSkin), 0));
    if (!skin)
        return nullptr;
    skin->numBones = numBones;
    skin->numUsedBones = numUsed;
    skin->maxWeightsPerVertex = maxWeights;
    skin->usedBones = static_cast<RwUInt8*>(RwCalloc(numUsed + 1, 1, 0));
    skin->skinToBoneMatrices = static_cast<RwMatrix*>(RwCalloc(numBones, sizeof(RwMatrix), 0));
    const size_t nv = static_cast<size_t>(numVertices) + 1;
    skin->vertexBoneIndices = static_cast<RwUInt32*>(RwCalloc(nv, sizeof(RwUInt32), 0));
    skin->vertexWeights = static_cast<RwMatrixWeights*>(RwCalloc(nv, sizeof(RwMatrixWeights), 0));
    if (!skin->usedBones || !skin->skinToBoneMatrices || !skin->vertexBoneIndices ||
        !skin->vertexWeights) {
        hostRpSkinDestroy(skin);
        hostRwErrorRaise(E_RW_NOMEM);
        return nullptr;
    }
    // Invalid bone numbers are noted but reading goes on, so one check after all reads covers both
    // bad data and cursor failure.
    bool ok = true;
    for (RwUInt32 i = 0; i < numUsed; i++) {
        skin->usedBones[i] = c.u8();
        ok = ok && skin->usedBones[i] < numBones;
    }
    for (RwInt32 v = 0; v < numVertices; v++) {
        RwUInt32 packed = 0;
        for (int k = 0; k < 4; k++) {
            const RwUInt32 b = c.u8();
            // Every index is used by the skinning code, weighted or not: all must name a bone.
            ok = ok && b < numBones;
            packed |= b << (8 * k);
        }
        skin->vertexBoneIndices[v] = packed;
    }
    for (RwInt32 v = 0; v < numVertices; v++)
        skin->vertexWeights[v] = {c.f32(), c.f32(), c.f32(), c.f32()};
    for (RwUInt32 b = 0; b < numBones; b++) {
        RwMatrix& m = skin->skinToBoneMatrices[b];
        m.right = {c.f32(), c.f32(), c.f32()};
        m.up = {c.f32(), c.f32(), c.f32()};
        m.at = {c.f32(), c.f32(), c.f32()};
        m.pos = {c.f32(), c.f32(), c.f32()};
    }
    // A cursor failure alone raises no error here.
    if (!ok || !c.ok) {
        if (!ok)
            hostRwErrorRaise(E_RW_BADDATA);
        hostRpSkinDestroy(skin);
        return nullptr;
    }
    return skin;
}

// ---- Hierarchy ----

RpHAnimHierarchy* RpHAnimHierarchyCreate(RwInt32 numNodes, const RwUInt32* nodeFlags,
                                         const RwInt32* nodeIDs, RwInt32 flags,
                                         RwInt32 keyFrameSize) {
    // Zero nodes is allowed and still allocates the spare element.
    if (numNodes < 0 || numNodes > kMaxNodes)
        return nullptr;
    RpHAnimHierarchy* h = static_cast<RpHAnimHierarchy*>(RwCalloc(1, sizeof(RpHAnimHierarchy), 0));
    if (!h)
        return nullptr;
    const size_t n = static_cast<size_t>(numNodes) + 1;
    h->pNodeInfo = static_cast<RpHAnimNodeInfo*>(RwCalloc(n, sizeof(RpHAnimNodeInfo), 0));
    h->pMatrixArray = static_cast<RwMatrix*>(RwCalloc(n, sizeof(RwMatrix), 0));
    if (!h->pNodeInfo || !h->pMatrixArray) {
        RpHAnimHierarchyDestroy(h);
        return nullptr;
    }
    h->numNodes = numNodes;
    h->flags = flags;
    h->keyFrameSize = keyFrameSize;
    for (RwInt32 i = 0; i < numNodes; i++) {
        h->pNodeInfo[i].nodeID = nodeIDs ? nodeIDs[i] : 0;
        h->pNodeInfo[i].nodeIndex = i;
        h->pNodeInfo[i].flags = nodeFlags ? static_cast<RwInt32>(nodeFlags[i]) : 0;
        RwMatrixSetIdentity(&h->pMatrixArray[i]);
    }
    return h;
}

RpHAnimHierarchy* RpHAnimHierarchyDestroy(RpHAnimHierarchy* h) {
    if (!h)
        return nullptr;
    // Clears the frame's link only if the frame still points to this hierarchy.
    if (h->parentFrame && h->parentFrame->hanimHierarchy == h)
        h->parentFrame->hanimHierarchy = nullptr;
    RwFree(h->pNodeInfo);
    RwFree(h->pMatrixArray);
    RwFree(h);
    // Always null, so callers can overwrite their pointer with the result.
    return nullptr;
}

RpHAnimHierarchy* RpHAnimHierarchySetFlags(RpHAnimHierarchy* h, RwInt32 flags) {
    h->flags = flags;
    return h;
}

RwInt32 RpHAnimHierarchyGetFlags(const RpHAnimHierarchy* h) {
    return h->flags;
}

RwFrame* RpHAnimFrameSetHierarchy(RwFrame* frame, RpHAnimHierarchy* hierarchy) {
    // The previous hierarchy is unlinked but not freed.
    if (frame->hanimHierarchy && frame->hanimHierarchy != hierarchy)
        frame->hanimHierarchy->parentFrame = nullptr;
    frame->hanimHierarchy = hierarchy;
    if (hierarchy)
        hierarchy->parentFrame = frame;
    return frame;
}

RpHAnimHierarchy* RpHAnimFrameGetHierarchy(RwFrame* frame) {
    return frame ? frame->hanimHierarchy : nullptr;
}

RwInt32 RpHAnimFrameGetID(const RwFrame* frame) {
    return frame->hanimNodeID;
}

RpHAnimHierarchy* hostRpHAnimRead(hostChunkCursor c, RwFrame* frame, bool* bad) {
    *bad = false;
    const RwUInt32 version = c.u32();
    const RwInt32 id = c.i32();
    const RwUInt32 numNodes = c.u32();
    // A failed header read raises nothing here. A wrong version value raises bad data.
    if (!c.ok || version != 0x100) {
        *bad = true;
        if (c.ok)
            hostRwErrorRaise(E_RW_BADDATA);
        return nullptr;
    }
    // The node id is stored even when there are no nodes. In that case the result is null with
    // `*bad` false, so callers must test `*bad` rather than the pointer.
    frame->hanimNodeID = id;
    if (numNodes == 0)
        return nullptr;
    const RwUInt32 flags = c.u32();
    const RwUInt32 keyFrameSize = c.u32();
    // Each node takes 12 bytes (three 32-bit fields), so more nodes than left/12 cannot fit.
    if (!c.ok || numNodes > static_cast<RwUInt32>(kMaxNodes) || numNodes > c.left() / 12) {
        *bad = true;
        hostRwErrorRaise(c.ok ? E_RW_BADDATA : E_RW_READ);
        return nullptr;
    }
    RpHAnimHierarchy* h =
        RpHAnimHierarchyCreate(static_cast<RwInt32>(numNodes), nullptr, nullptr,
                               static_cast<RwInt32>(flags), static_cast<RwInt32>(keyFrameSize));
    if (!h) {
        *bad = true;
        return nullptr;
    }
    for (RwUInt32 i = 0; i < numNodes; i++) {
        h->pNodeInfo[i].nodeID = c.i32();
        const RwInt32 index = c.i32();
        h->pNodeInfo[i].flags = c.i32();
        // Nodes must appear with index equal to their position.
        if (index != static_cast<RwInt32>(i))
            *bad = true;
    }
    // An index mismatch raises bad data, while a plain read failure raises nothing. Both set
    // `*bad` and free the hierarchy.
    if (*bad || !c.ok) {
        if (*bad)
            hostRwErrorRaise(E_RW_BADDATA);
        *bad = true;
        RpHAnimHierarchyDestroy(h);
        return nullptr;
    }
    return h;
}

// ---- User data ----

RwInt32 RpGeometryAddUserDataArray(RpGeometry* g, const char* name, RpUserDataFormat format,
                                   RwInt32 numElements) {
    // Each add grows the table by one element through RwRealloc.
    if (!g || !name || numElements < 0 || g->numUserData >= kMaxUserData)
        return -1;
    const size_t n = static_cast<size_t>(g->numUserData) + 1;
    RpUserDataArray* arrays =
        static_cast<RpUserDataArray*>(RwRealloc(g->userData, n * sizeof(RpUserDataArray), 0));
    if (!arrays)
        return -1;
    // The grown table is kept even if a later allocation fails. The count is only raised on
    // success, so the new slot is then ignored.
    g->userData = arrays;
    RpUserDataArray& a = arrays[n - 1];
    const size_t len = std::strlen(name);
    a.name = static_cast<char*>(RwMalloc(len + 1, 0));
    // String arrays hold one pointer per element. The zero-filled block leaves string slots null
    // until they are set.
    const size_t elem = format == rpSTRINGUSERDATA ? sizeof(char*) : 4;
    a.data = allocAligned16(static_cast<size_t>(numElements) * elem);
    a.format = format;
    a.numElements = numElements;
    if (!a.name || !a.data) {
        RwFree(a.name);
        freeAligned16(a.data);
        return -1;
    }
    std::memcpy(a.name, name, len + 1);
    g->numUserData = static_cast<RwInt32>(n);
    return static_cast<RwInt32>(n - 1);
}

RwInt32 RpGeometryGetUserDataArrayCount(const RpGeometry* g) {
    return g ? g->numUserData : 0;
}

RpUserDataArray* RpGeometryGetUserDataArray(const RpGeometry* g, RwInt32 index) {
    if (!g || index < 0 || index >= g->numUserData)
        return nullptr;
    return &g->userData[index];
}

const char* RpUserDataArrayGetName(const RpUserDataArray* array) {
    return array->name;
}

void hostRpUserDataDestroyAll(RpGeometry* g) {
    for (RwInt32 i = 0; i < g->numUserData; i++) {
        RpUserDataArray& a = g->userData[i];
        // Frees each string element before the block that holds the pointers.
        if (a.format == rpSTRINGUSERDATA)
            for (RwInt32 k = 0; k < a.numElements; k++)
                RwFree(static_cast<char**>(a.data)[k]);
        RwFree(a.name);
        freeAligned16(a.data);
    }
    RwFree(g->userData);
    g->userData = nullptr;
    // The count is reset so the geometry can take new arrays afterwards.
    g->numUserData = 0;
}

bool hostRpUserDataRead(hostChunkCursor c, RpGeometry* g) {
    const RwUInt32 count = c.u32();
    if (!c.ok || count > static_cast<RwUInt32>(kMaxUserData)) {
        if (c.ok)
            hostRwErrorRaise(E_RW_BADDATA);
        return false;
    }
    for (RwUInt32 i = 0; i < count; i++) {
        const RwUInt32 nameLen = c.u32();
        const RwUInt8* name = c.view(nameLen);
        const RwUInt32 format = c.u32();
        const RwUInt32 n = c.u32();
        // The `c.ok` test comes first, so `name` is only read after a successful view. The name
        // must end in a zero byte. Every element takes at least 4 bytes, which bounds n.
        if (!c.ok || nameLen == 0 || name[nameLen - 1] != 0 || format < 1 || format > 3 ||
            n > c.left() / 4) {
            if (c.ok)
                hostRwErrorRaise(E_RW_BADDATA);
            return false;
        }
        const RwInt32 index = RpGeometryAddUserDataArray(g, reinterpret_cast<const char*>(name),
                                                         static_cast<RpUserDataFormat>(format),
                                                         static_cast<RwInt32>(n));
        // Arrays added earlier stay on the geometry when a later one fails.
        if (index < 0)
            return false;
        RpUserDataArray& a = g->userData[index];
        for (RwUInt32 k = 0; k < n; k++) {
            if (format == rpSTRINGUSERDATA) {
                const RwUInt32 len = c.u32();
                const RwUInt8* s = c.view(len);
                // Each string's length includes its terminator, which is copied too. This failure
                // raises no error.
                if (!c.ok || len == 0 || s[len - 1] != 0)
                    return false;
                char* copy = static_cast<char*>(RwMalloc(len, 0));
                if (!copy)
                    return false;
                std::memcpy(copy, s, len);
                static_cast<char**>(a.data)[k] = copy;
            } else {
                const RwUInt32 v = c.u32();
                // Copied bit for bit, so real values keep their raw float bits.
                std::memcpy(static_cast<RwUInt8*>(a.data) + 4 * k, &v, 4);
            }
        }
        if (!c.ok)
            return false;
    }
    return true;
}
