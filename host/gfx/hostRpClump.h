// The rendering kit's models: clumps of atomics, each atomic a geometry hung on a frame;
// geometries with their vertices, triangles, materials and plugin data (skin, user-data
// arrays), and materials with their colour and texture. Payload layouts of the chunks they
// are read from are in hostRwStream.h.
//
// Everything a drawer needs sits in the records: the atomic's frame and geometry; the
// geometry's positions and normals (first morph target), prelit colours, UVs, triangles
// with their material index, materials and skin.
#pragma once

#include "host/gfx/hostRwFrame.h"
#include "host/gfx/hostRwRaster.h"
#include "host/gfx/hostRwStream.h"

struct RpCollTree;
struct RpSkin;
struct RpUserDataArray;
struct RpWorldSector;
struct RpAtomic;
struct RpHAnimHierarchy;
struct RpClump;

struct RwSurfaceProperties {
    RwReal ambient;
    RwReal specular;
    RwReal diffuse;
};

struct RpMaterial {
    RwTexture* texture; // one reference held; null when untextured
    RwRGBA color;
    RwSurfaceProperties surfaceProps;
    RwInt32 refCount;
    // Host side: every live material is listed, so a texture destroyed while materials
    // still name it can be taken off them.
    RpMaterial* hostPrev;
    RpMaterial* hostNext;
    RwUInt32 hostGeneration; // the list it was put on (a reset starts a new one)
    RwUInt32 matFXEffects;   // the material effect set on it (RpMatFXMaterialFlags), 0 none
};

struct RpTriangle {
    RwUInt16 vertIndex[3];
    RwUInt16 matIndex;
};

struct RpMorphTarget {
    RwSphere boundingSphere;
    RwV3d* verts;   // null when the geometry keeps no positions
    RwV3d* normals; // null without normals
};

enum RpGeometryFlag : RwUInt32 {
    rpGEOMETRYTRISTRIP = 0x01,
    rpGEOMETRYPOSITIONS = 0x02,
    rpGEOMETRYTEXTURED = 0x04,
    rpGEOMETRYPRELIT = 0x08,
    rpGEOMETRYNORMALS = 0x10,
    rpGEOMETRYLIGHT = 0x20,
    rpGEOMETRYMODULATEMATERIALCOLOR = 0x40,
};

struct RpMaterialList {
    RpMaterial** materials;
    RwInt32 numMaterials;
};

// A run of triangles drawn with one matrix palette (see RtSkinSplitAtomicSplitGeometry).
struct RpSkinSplitMesh {
    RwInt32 firstTriangle;
    RwInt32 numTriangles;
    RwInt32 numBones;
};

struct RpGeometry {
    RwUInt32 flags;
    RwInt32 numTriangles;
    RwInt32 numVertices;
    RwInt32 numMorphTargets;
    RwInt32 refCount;
    RwRGBA* preLitLum;      // per vertex, or null
    RwTexCoords* texCoords; // per vertex, or null
    RpTriangle* triangles;
    RpMorphTarget* morphTarget;
    RpMaterialList matList;
    RpSkin* skin; // null for a rigid geometry
    // The collision plugin's tree over the triangles; null when it has none.
    RpCollTree* collTree;
    RpUserDataArray* userData;
    RwInt32 numUserData;
    // The palette meshes after splitting; null before.
    RpSkinSplitMesh* splitMeshes;
    RwInt32 numSplitMeshes;
    RwUInt32 lockedSinceLastInst; // RpGeometryLockMode bits of the lock in force, 0 unlocked
};

// What a lock opens for editing.
enum RpGeometryLockMode : RwUInt32 {
    rpGEOMETRYLOCKPOLYGONS = 0x01,
    rpGEOMETRYLOCKVERTICES = 0x02,
    rpGEOMETRYLOCKNORMALS = 0x04,
    rpGEOMETRYLOCKPRELIGHT = 0x08,
    rpGEOMETRYLOCKTEXCOORDS = 0x10,
    rpGEOMETRYLOCKALL = 0xFF,
};

enum RpAtomicInterpolatorFlag : RwUInt32 {
    rpINTERPOLATORDIRTYINSTANCE = 0x1,
    rpINTERPOLATORDIRTYSPHERE = 0x2, // the bounding sphere follows the geometry
};

// A link between an atomic and a world sector it lies in, entered in the atomic's list of
// sectors. The one who made it owns its memory.
struct RpTie {
    RpTie* next;
    RpAtomic* atomic;
    RpWorldSector* worldSector;
};

enum RpAtomicFlag : RwUInt32 {
    rpATOMICCOLLISIONTEST = 0x01,
    rpATOMICRENDER = 0x04, // drawn; an atomic without it is left out of drawing
};

typedef RpAtomic* (*RpAtomicCallBackRender)(RpAtomic* atomic);

struct RpAtomic {
    RwObjectHasFrame object;
    RpGeometry* geometry;
    RwSphere boundingSphere;      // model space
    RwSphere worldBoundingSphere; // world space
    RwUInt32 interpolatorFlags;
    RwUInt32 flags;
    RpClump* clump;
    RpAtomic* nextInClump;
    RpHAnimHierarchy* skinHierarchy;       // the hierarchy a skinned atomic is posed by
    RpTie* worldSectors;                   // the sectors the atomic lies in; none outside a world
    RpAtomicCallBackRender renderCallBack; // how RpAtomicRender draws it
    struct RxPipeline* pipeline;           // the pipeline it draws through, or null
    RwBool matFXEnabled;                   // material effects switched on for it
    RwUInt32 skinType;                     // the skinning pipeline chosen (RpSkinType), 0 none
};

struct RpClump {
    RwObjectHasFrame object;
    RpAtomic* atomics; // the atomic added last comes first
};

typedef RpAtomic* (*RpAtomicCallBack)(RpAtomic* atomic, void* data);

// ---- Materials ----
RpMaterial* RpMaterialCreate();
// Drops one reference; the last one releases the material and its texture reference.
RwBool RpMaterialDestroy(RpMaterial* material);
RpMaterial* RpMaterialSetTexture(RpMaterial* material, RwTexture* texture);
// The colour a geometry with rpGEOMETRYMODULATEMATERIALCOLOR multiplies its vertices by.
RpMaterial* RpMaterialSetColor(RpMaterial* material, const RwRGBA* color);
const RwRGBA* RpMaterialGetColor(const RpMaterial* material);
// Takes `texture` off every material that names it (the texture is going away).
void hostRpMaterialForgetTexture(RwTexture* texture);
// Forgets every material (the console's memory they lived in is gone).
void hostRpMaterialReset();

// ---- Material effects ----
// The material effects a material can carry. The software renderer records them and draws
// every material as it is.
enum RpMatFXMaterialFlags : RwUInt32 {
    rpMATFXEFFECTNULL = 0,
    rpMATFXEFFECTBUMPMAP = 1,
    rpMATFXEFFECTENVMAP = 2,
    rpMATFXEFFECTBUMPENVMAP = 3,
    rpMATFXEFFECTDUAL = 4,
    rpMATFXEFFECTUVTRANSFORM = 5,
    rpMATFXEFFECTDUALUVTRANSFORM = 6,
};
// Switches material effects on for the atomic's drawing.
RpAtomic* RpMatFXAtomicEnableEffects(RpAtomic* atomic);
RwBool RpMatFXAtomicQueryEffects(const RpAtomic* atomic);
RpMaterial* RpMatFXMaterialSetEffects(RpMaterial* material, RpMatFXMaterialFlags flags);
RpMatFXMaterialFlags RpMatFXMaterialGetEffects(const RpMaterial* material);

// ---- Geometry ----
// A geometry with room for the vertices and triangles, positions present, one morph
// target; prelit colours, UVs and normals when the flags ask for them.
RpGeometry* RpGeometryCreate(RwInt32 numVerts, RwInt32 numTriangles, RwUInt32 format);
RwBool RpGeometryDestroy(RpGeometry* geometry);
RpMorphTarget* RpGeometryGetMorphTarget(const RpGeometry* geometry, RwInt32 index);
RwInt32 RpGeometryGetNumVertices(const RpGeometry* geometry);
// Opens the arrays named by `lockMode` for editing (locks add up until the unlock).
RpGeometry* RpGeometryLock(RpGeometry* geometry, RwInt32 lockMode);
// Ends the edit: what the renderer draws from is rebuilt from the arrays. The software
// renderer draws every frame straight from the geometry's arrays, so the rebuild is the
// count below and nothing more.
RpGeometry* RpGeometryUnlock(RpGeometry* geometry);
// Host side: geometry locks since the kit was started (tests count rebuilds with it).
RwUInt32 hostRpGeometryLockCount();
RwInt32 RpGeometryGetNumMaterials(const RpGeometry* geometry);
RpMaterial* RpGeometryGetMaterial(const RpGeometry* geometry, RwInt32 index);
// Appends a material (one reference taken); returns its index, -1 on failure.
RwInt32 hostRpGeometryAddMaterial(RpGeometry* geometry, RpMaterial* material);
// Sets the morph target's sphere around its vertices.
void hostRpGeometryComputeSphere(RpGeometry* geometry);
// The geometry's meshes as triangle lists: one mesh per material, in material order, each
// the three vertex indices of every triangle of that material in triangle order. Writes
// them to `out` when it is not null (room for the count returned) and returns how many
// indices there are.
RwInt32 hostRpGeometryGetMeshIndices(const RpGeometry* geometry, RwUInt16* out);

// ---- Atomics ----
RpAtomic* RpAtomicCreate();
RwBool RpAtomicDestroy(RpAtomic* atomic);
RpAtomic* RpAtomicSetGeometry(RpAtomic* atomic, RpGeometry* geometry, RwUInt32 flags);
RpGeometry* RpAtomicGetGeometry(const RpAtomic* atomic);
RpAtomic* RpAtomicSetFrame(RpAtomic* atomic, RwFrame* frame);
RwFrame* RpAtomicGetFrame(const RpAtomic* atomic);
RpClump* RpAtomicGetClump(const RpAtomic* atomic);
// Draws the atomic through its render callback (AtomicDefaultRenderCallBack unless set).
RpAtomic* RpAtomicRender(RpAtomic* atomic);
RpAtomic* RpAtomicSetRenderCallBack(RpAtomic* atomic, RpAtomicCallBackRender callback);
RpAtomicCallBackRender RpAtomicGetRenderCallBack(const RpAtomic* atomic);
// The kit's own drawing of an atomic. Draws nothing yet: the software renderer does not draw
// atomics.
RpAtomic* AtomicDefaultRenderCallBack(RpAtomic* atomic);
// Enters the tie in the atomic's list of sectors (the tie's atomic is set to it).
void hostRpAtomicAddTie(RpAtomic* atomic, RpTie* tie);
// Empties the atomic's list of sectors; the ties themselves stay with their owner.
void hostRpAtomicClearTies(RpAtomic* atomic);
// The model-space sphere: the geometry's while the dirty-sphere bit is set.
const RwSphere* RpAtomicGetBoundingSphere(RpAtomic* atomic);
// The model sphere carried into world space by the frame.
const RwSphere* RpAtomicGetWorldBoundingSphere(RpAtomic* atomic);

// ---- Clumps ----
RpClump* RpClumpCreate();
// Destroys the atomics (and their geometries' references); frames stay with their owner.
RwBool RpClumpDestroy(RpClump* clump);
RpClump* RpClumpAddAtomic(RpClump* clump, RpAtomic* atomic);
// Takes the atomic out of the clump (the atomic lives on); null when it is not in it.
RpClump* RpClumpRemoveAtomic(RpClump* clump, RpAtomic* atomic);
RpClump* RpClumpSetFrame(RpClump* clump, RwFrame* frame);
RwFrame* RpClumpGetFrame(const RpClump* clump);
RwInt32 RpClumpGetNumAtomics(const RpClump* clump);
// Visits the atomics, the one added last first, until the callback gives null.
RpClump* RpClumpForAllAtomics(RpClump* clump, RpAtomicCallBack callback, void* data);
// Reads the clump chunk the stream stands at (after RwStreamFindChunk): frames, geometry,
// atomics and plugins. Any count, index or size that does not fit the data gives null and
// raises an error (E_RW_READ, E_RW_BADDATA or E_RW_BADVERSION); nothing is left behind.
RpClump* RpClumpStreamRead(RwStream* stream);
