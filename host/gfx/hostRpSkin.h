// The rendering kit's skinning, hierarchical-animation and user-data plugins.
//
// A skin gives every vertex of a geometry up to four bone indices and weights and every
// bone a skin-to-bone matrix (model space into the bone's space). A hierarchy lists the
// bones of a skeleton in depth-first order, with push and pop flags that tell how the
// parent matrices stack. User-data arrays are named arrays of numbers or strings on a
// geometry.
#pragma once

#include "host/gfx/hostRpClump.h"

// ---- Skin ----

// Bone indices of a skin must be below this.
constexpr RwUInt32 rpSKINMAXBONES = 64;

struct RwMatrixWeights {
    RwReal w0, w1, w2, w3;
};

struct RpSkin {
    RwUInt32 numBones;
    RwUInt32 numUsedBones;
    RwUInt8* usedBones;
    RwUInt32 maxWeightsPerVertex;
    RwMatrix* skinToBoneMatrices;   // one per bone
    RwUInt32* vertexBoneIndices;    // per vertex, first influence in the low byte
    RwMatrixWeights* vertexWeights; // per vertex
};

RpSkin* RpSkinGeometryGetSkin(const RpGeometry* geometry);
const RwUInt32* RpSkinGetVertexBoneIndices(const RpSkin* skin);
const RwMatrixWeights* RpSkinGetVertexBoneWeights(const RpSkin* skin);
const RwMatrix* RpSkinGetSkinToBoneMatrices(const RpSkin* skin);
RwUInt32 RpSkinGetNumBones(const RpSkin* skin);
RpAtomic* RpSkinAtomicSetHAnimHierarchy(RpAtomic* atomic, RpHAnimHierarchy* hierarchy);
RpHAnimHierarchy* RpSkinAtomicGetHAnimHierarchy(const RpAtomic* atomic);
// The skinning pipeline a skinned atomic is drawn through; the software renderer draws all
// of them alike and records the choice.
enum RpSkinType : RwUInt32 {
    rpNASKINTYPE = 0,
    rpSKINTYPEGENERIC = 1,
    rpSKINTYPEMATFX = 2,
    rpSKINTYPETOON = 3,
    rpSKINTYPEMATFXTOON = 4,
};
RpAtomic* RpSkinAtomicSetType(RpAtomic* atomic, RpSkinType type);
RpSkinType RpSkinAtomicGetType(const RpAtomic* atomic);
// Splits the triangles into runs that each use at most `boneLimit` bones, in triangle
// order (RpGeometry::splitMeshes); returns the atomic, null when it has no skin.
RpAtomic* RtSkinSplitAtomicSplitGeometry(RpAtomic* atomic, RwUInt32 boneLimit);
// A skin for a geometry of `numVertices` vertices from per-vertex weights and packed bone
// indices (first influence in the low byte) and one skin-to-bone matrix a bone, all copied.
// Null when a count is out of range, an index names a bone not below `numBones`, or memory
// runs out.
RpSkin* RpSkinCreate(RwUInt32 numVertices, RwUInt32 numBones, const RwMatrixWeights* weights,
                     const RwUInt32* indices, const RwMatrix* skinToBone);
// Gives the geometry the skin (a skin it had is freed); the geometry owns it from then on.
RpGeometry* RpSkinGeometrySetSkin(RpGeometry* geometry, RpSkin* skin);
// Frees a skin (geometry destruction does it).
void hostRpSkinDestroy(RpSkin* skin);
// Reads a skin payload for a geometry of `numVertices` vertices; null (error raised) when
// it does not fit or names a bone of 64 or more.
RpSkin* hostRpSkinRead(hostChunkCursor c, RwInt32 numVertices);

// ---- Hierarchy ----

enum RpHAnimHierarchyFlag : RwInt32 {
    rpHANIMHIERARCHYSUBHIERARCHY = 0x01,
    rpHANIMHIERARCHYNOMATRICES = 0x02,
    rpHANIMHIERARCHYUPDATEMODELLINGMATRICES = 0x1000,
    rpHANIMHIERARCHYUPDATELTMS = 0x2000,
    rpHANIMHIERARCHYLOCALSPACEMATRICES = 0x4000,
};

enum RpHAnimNodeFlag : RwInt32 {
    rpHANIMPOPPARENTMATRIX = 0x01,
    rpHANIMPUSHPARENTMATRIX = 0x02,
};

struct RpHAnimNodeInfo {
    RwInt32 nodeID;
    RwInt32 nodeIndex;
    RwInt32 flags;
    RwFrame* pFrame;
};

struct RpHAnimHierarchy {
    RwInt32 flags;
    RwInt32 numNodes;
    RwMatrix* pMatrixArray; // one per node
    RpHAnimNodeInfo* pNodeInfo;
    RwFrame* parentFrame;
    RwInt32 keyFrameSize;
};

// A hierarchy of `numNodes` nodes; node ids, indices and flags from the arrays when given
// (else 0, i and 0).
RpHAnimHierarchy* RpHAnimHierarchyCreate(RwInt32 numNodes, const RwUInt32* nodeFlags,
                                         const RwInt32* nodeIDs, RwInt32 flags,
                                         RwInt32 keyFrameSize);
RpHAnimHierarchy* RpHAnimHierarchyDestroy(RpHAnimHierarchy* hierarchy);
RpHAnimHierarchy* RpHAnimHierarchySetFlags(RpHAnimHierarchy* hierarchy, RwInt32 flags);
RwInt32 RpHAnimHierarchyGetFlags(const RpHAnimHierarchy* hierarchy);
// Hangs the hierarchy on the frame (the frame then owns it); null detaches.
RwFrame* RpHAnimFrameSetHierarchy(RwFrame* frame, RpHAnimHierarchy* hierarchy);
RpHAnimHierarchy* RpHAnimFrameGetHierarchy(RwFrame* frame);
RwInt32 RpHAnimFrameGetID(const RwFrame* frame);
// Reads a hierarchy payload of a frame: sets the frame's node id and, with nodes, returns
// the hierarchy (not yet hung on the frame). `*bad` is set when the payload does not fit.
RpHAnimHierarchy* hostRpHAnimRead(hostChunkCursor c, RwFrame* frame, bool* bad);

// ---- User data ----

enum RpUserDataFormat : RwInt32 {
    rpNAUSERDATAFORMAT = 0,
    rpINTUSERDATA = 1,
    rpREALUSERDATA = 2,
    rpSTRINGUSERDATA = 3,
};

struct RpUserDataArray {
    char* name;
    RpUserDataFormat format;
    RwInt32 numElements;
    void* data; // 4-byte elements (char* per element for strings), 16-byte aligned
};

// Adds a zero-filled array; returns its index, -1 on failure.
RwInt32 RpGeometryAddUserDataArray(RpGeometry* geometry, const char* name, RpUserDataFormat format,
                                   RwInt32 numElements);
RwInt32 RpGeometryGetUserDataArrayCount(const RpGeometry* geometry);
RpUserDataArray* RpGeometryGetUserDataArray(const RpGeometry* geometry, RwInt32 index);
const char* RpUserDataArrayGetName(const RpUserDataArray* array);
void hostRpUserDataDestroyAll(RpGeometry* geometry);
// Reads the arrays of a user-data payload onto the geometry; false when it does not fit.
bool hostRpUserDataRead(hostChunkCursor c, RpGeometry* geometry);
