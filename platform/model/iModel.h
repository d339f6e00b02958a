// The platform side of models: reading model files from the rendering kit's chunk streams
// into ready atomics, the skeleton and bounds of an atomic, and what the engine reads of
// its geometry and materials.
//
// Boxes are the kit's (upper corner first, as the engine's), spheres the kit's (centre,
// radius) and matrices the kit's 4 x 3 layout, which the engine's types share.
#pragma once

#include "core/math/xVec3.h"
#include "core/util/xEndian.h"
#include "host/gfx/hostRwTypes.h"

#include <cstdint>

struct RpAtomic;
struct RpHAnimHierarchy;
struct RwStream;
struct xQuat;

// A tracked point on a model: a model-space position bound to up to four bones. The bone
// indices are packed one byte each, the first influence in the low byte; a weight of 0 ends
// the influences, and a first weight of 0 makes the tag rigid (it follows the root only).
// The layout is that of a "VJ_Tags" record.
struct xModelTag {
    xVec3 v;
    uint32_t matidx;
    float wt[4];
};
// A tag with a model-space normal.
struct xModelTagWithNormal : xModelTag {
    xVec3 normal;
};
static_assert(sizeof(xModelTag) == 32, "a tag is one VJ_Tags record");

// A model file can hold this many atomics that get a common sphere and a split skin.
constexpr uint32_t IMODEL_MAX_ATOMICS = 256;
// The empty box: upper corner at -1e38, lower at +1e38.
constexpr float IMODEL_BOX_EMPTY = 1e38f;

// Reads a model from a memory block: the first atomic of the first clump, prepared, or
// null when the block holds no readable clump (the kit's error state says why).
RpAtomic* iModelFileNew(void* data, uint32_t size);
// The same from a stream, which it closes in every case. Every skinned atomic gets a
// hierarchy (flags exactly 0x4000) and its bone spheres ("VJAB"); the listed atomics of a
// file with several share one sphere around all of them, and skinned geometry is split
// into runs of at most 10 bones.
RpAtomic* iModelStreamRead(RwStream* stream);
// The next atomic of the same model file, in the clump's order; null after the last.
RpAtomic* iModelFile_RWMultiAtomic(RpAtomic* atomic);
// Destroys the atomic's whole model: its frames, then its clump with every atomic.
void iModelUnload(RpAtomic* atomic);

// The skeleton of the atomic: the one on its frame, else the first found depth first
// below it; null without one.
RpHAnimHierarchy* iModelGetHierarchy(RpAtomic* atomic);
// Bones of the atomic's hierarchy; 0 without one.
uint32_t iModelNumBones(RpAtomic* atomic);
// The model-space matrices of the atomic's bones from one rotation and one position per
// node (local to the parent), walking the hierarchy's push and pop flags; nothing happens
// without a hierarchy. The rotations' scalar parts are taken negated.
void iModelAnimMatrices(RpAtomic* atomic, const xQuat* rotations, const xVec3* positions,
                        RwMatrix* out);
// One bone's local matrix: rotation rows from the quaternion with its scalar part negated,
// the position row from `position`; the matrix's other words are left as they are.
void iModelQuatToMat(const xQuat* rotation, const xVec3* position, RwMatrix* out);
// Vertices of the atomic's geometry (0 without one).
uint32_t iModelVertCount(RpAtomic* atomic);

// Tags. The set-ups bind the tag to the vertex nearest to (x, y, z) (the lower index on a
// tie; vertex 0 when none lies within sqrt(1e9)) and keep the point itself; a pre-instanced
// geometry takes the nearest record of its "VJ_Tags" array instead, or an all-zero tag
// without a usable one. They return the vertex or record index used.
int iModelTagSetup(xModelTag* tag, const RpAtomic* atomic, float x, float y, float z);
// Also copies the vertex's normal when the geometry keeps normals.
int iModelTagSetup(xModelTagWithNormal* tag, const RpAtomic* atomic, float x, float y, float z);
// The two paths of the set-up; `index` in range picks that vertex (or record, whose own
// point the tag then keeps), -1 searches.
int iModelTagInternal(xModelTag* tag, const RpAtomic* atomic, float x, float y, float z, int index);
int iModelTagUserData(xModelTag* tag, const RpAtomic* atomic, float x, float y, float z, int index);
// The tag's world position under the matrix array (entry 0 the root, entry b + 1 bone b's
// model-space matrix); the normal variant also gives the world normal.
void iModelTagEval(RpAtomic* atomic, const xModelTag* tag, RwMatrix* mats, xVec3* out);
void iModelTagEval(RpAtomic* atomic, const xModelTagWithNormal* tag, RwMatrix* mats, xVec3* out,
                   xVec3* normal);
// Software skinning of a run of vertices into `out`: from the geometry's own positions from
// `first` on when `in` is null (the run cut to the vertices there), else from `in`; skinned
// geometry takes the bone weights of vertices `first` on in either case. Returns how many
// were evaluated.
uint32_t iModelVertEval(RpAtomic* atomic, uint32_t first, uint32_t count, RwMatrix* mats,
                        const xVec3* in, xVec3* out);
// The same for normals (rigid: by the root's rotation with unit rows); a negative or too
// large count is cut to the vertices from `first` on when reading the geometry's normals.
int iModelNormalEval(xVec3* out, const RpAtomic& atomic, const RwMatrix* mats, unsigned long first,
                     int count, const xVec3* in);
// 1 when the geometry keeps no vertex positions in memory (or there is none), else 0.
int32_t iModelIsPreinstanced(RpAtomic* atomic);

// Builds the "VJAB" array of a skinned atomic with a hierarchy: one sphere per bone that
// moves vertices (centre in the bone's space, radius), the spheres on a 16-byte boundary.
// An array the file brought is only re-aligned.
void iModelAnimBoundPrepare(RpAtomic* atomic);
// The animated world box of the atomic from its bone spheres, each moved by its bone's
// matrix and the root (radii scaled by the root's largest row); widens `widen` when given
// (an empty one takes the result). Without usable bone spheres the box is the one around
// the atomic's world sphere under the root.
void iModelAnimBoundWorld(RwBBox* out, RwBBox* widen, RpAtomic* atomic, const RwMatrix* root,
                          const RwMatrix* bones);
// The atomic's world sphere: the box's centre, half its diagonal.
void iModelSetWorldBoundFromBox(RpAtomic* atomic, const RwBBox* box);
// The model sphere carried by the matrix (radius times its largest row), into `out`, or
// into the atomic's own world sphere when `out` is null; returns what it wrote.
RwSphere* iModelWorldBoundSphere(RpAtomic* atomic, const RwMatrix* matrix, RwSphere* out);

// Alpha (0..255) of the first material of the atomic's geometry; 255 (opaque) when there is
// none.
uint8_t iModelGetMaterialAlpha(const RpAtomic* atomic);
// Radius of the atomic's model-space bounding sphere (0 without geometry), and a way to
// set it (kept from then on).
float iModelGetBoundRadius(const RpAtomic* atomic);
void iModelSetBoundRadius(RpAtomic* atomic, float radius);

// Temporary material changes for one drawing. One save area serves the whole program and
// one atomic at a time (changing another atomic forgets what was saved); it covers the
// first IMODEL_SAVED_MATERIALS materials of a geometry, and changes stop there.
constexpr uint32_t IMODEL_SAVED_MATERIALS = 64;
// Multiplies the red, green and blue of each material (clamped to 0..255, truncated);
// the geometry's materials colour its drawing from then on.
void iModelMaterialMul(RpAtomic* atomic, float r, float g, float b);
// Sets each material's alpha; the geometry's materials colour its drawing from then on.
void iModelSetMaterialAlpha(RpAtomic* atomic, uint8_t alpha);
// Replaces the texture of the atomic's materials.
void iModelSetMaterialTexture(RpAtomic* atomic, void* texture);
// Restores what the changes above saved for this atomic, and forgets it.
void iModelResetMaterial(RpAtomic* atomic);
// Locks the geometry's texture coordinates for editing and returns the first set (null
// without); `count`, when given, receives the vertex count. iModelUnlock unlocks it.
RwTexCoords* iModelLockAndGetTextureCoords(RpAtomic* atomic, int* count);
void iModelUnlock(RpAtomic* atomic);
// Draws the atomic with the matrix array: entry 0 becomes its frame's matrix, the
// entries from 1 on are its hierarchy's bone matrices for the drawing.
void iModelRender(RpAtomic* atomic, RwMatrix* mats);

// Morph targets: whole vertex sets stored as big-endian 16-bit components (3 per vertex,
// padded to a multiple of 8, then as many normal components with 16384 = 1.0), blended
// with up to four weights and written into the geometry for drawing.
typedef be<int16_t> iMorphTarget;

// Adds the blend cache "MORPHSTATE" to the atomic's geometry when it has no user-data
// array yet; a geometry that has some blends into temporary memory every time.
void iMorphOptimize(RpAtomic* atomic, int normals);
// Each target holds the geometry's vertex count (with normals when `normals` is set).
// Blends the targets (null or zero-weight slots unused) and draws the atomic with them:
// positions scale x sum of weight x target, normals (when `normals` is set and the geometry
// has them) the weighted mean. An unchanged blend is a cache hit: drawn without blending
// or locking the geometry. No used target draws the atomic as it is.
void iMorphRender(RpAtomic* atomic, RwMatrix* mats, const iMorphTarget* const targets[4],
                  const int16_t weights[4], unsigned int normals, float scale);
// The same, drawing only when `draw` is set.
void MorphCommon(RpAtomic* atomic, RwMatrix* mats, const iMorphTarget* const targets[4],
                 const int16_t weights[4], unsigned int normals, float scale, int draw);
// out[i] = scale x w0 x t0[i] + scale x w1 x t1[i] for `count` values.
void FastS16weight2(float* out, const iMorphTarget* const targets[2], const int16_t weights[2],
                    int count, float scale);
// Host side: blends that went to temporary blocks (too large for scratch) since start.
uint32_t iMorphTempBlends();
