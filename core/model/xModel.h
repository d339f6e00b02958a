// Model instances: one drawn atomic with its matrices, colour and bounds; instances chain
// into a model.
#pragma once

#include "core/math/xMath3.h"
#include "core/util/xEndian.h"

#include <cstdint>

struct RpAtomic;
struct RwRaster;
struct RpWorld;
struct xAnimPlay;
struct xLightKit;
struct xModelBucket;
struct xModelInstance;
struct basic_rect;
struct xModelPool;
struct xSurface;

// Instance flags (xModelInstance::Flags).
enum : uint16_t {
    XMODEL_BOUNDED = 0x0001, // bounds are evaluated, the instance may be drawn
    XMODEL_EVAL = 0x0002,    // matrices are evaluated
    XMODEL_ANIMATED = 0x0004,
    XMODEL_COPY_ALL = 0x0008,    // copies all of the parent's matrices
    XMODEL_COPY_REMAP = 0x0010,  // copies the parent's root and remapped bones
    XMODEL_FOLLOW_BONE = 0x0020, // root = parent bone BoneIndex, then the parent's root
    XMODEL_EXTRA_MAT = 0x0040,   // an extra local matrix after the bones, applied first
    XMODEL_MORPH = 0x0080,
    XMODEL_CHOOSE_TRANSITION = 0x0100,
    XMODEL_HIDDEN = 0x0400,
    XMODEL_ANIMCOLL = 0x0800,
    XMODEL_ANIMCOLL_FRESH = 0x1000,
    XMODEL_BROTHER_SHARED = 0x2000, // no matrices of its own: uses the parent's
    XMODEL_COLOR_MUL = 0x4000,      // drawn with its colour multipliers on its materials
};

// A pool of instances that each own `NumMatrices` matrices; free ones are linked through
// their Next.
struct xModelPool {
    xModelPool* Next;
    uint32_t NumMatrices;
    xModelInstance* FreeList;
};

struct xModelInstance {
    xModelInstance* Next;
    xModelInstance* Parent;
    xModelPool* Pool;
    xAnimPlay* Anim;
    RpAtomic* Atomic;
    // Render pipe flags: bits 0xFF00 a blended pipe; 0x20000 alpha blending needed.
    uint32_t PipeFlags;
    uint8_t Layer;
    uint8_t AlphaDiscard;
    uint16_t PipeExtra;
    int8_t SortBias;
    float RedMultiplier;
    float GreenMultiplier;
    float BlueMultiplier;
    float Alpha;
    float FadeStart;
    float FadeEnd;
    xSurface* Surface;
    xModelBucket** Bucket;
    xModelInstance* BucketNext;
    xLightKit* LightKit;
    void* Object;
    uint16_t Flags;
    uint8_t BoneCount;
    uint8_t BoneIndex;
    uint8_t* BoneRemap;
    // Entry 0 is the root's world matrix; bone k is entry k + 1.
    xMat4x3* Mat;
    // Per-axis scale of the root; x = 0 means none.
    xVec3 Scale;
    xBox Bound;
    xBox ChainBound;
    uint32_t ModelID;
    xVec3* AnimCollVerts;
    // Matrices the instance owns, as its allocation gave them; 0 for an instance its owner
    // made itself, whose room is its owner's business.
    uint32_t MatCapacity;
    // The blob-shadow raster looked up for this model (ShadowRasterKnown set once looked up;
    // the raster may still be null when no texture was found).
    RwRaster* ShadowRaster;
    uint8_t ShadowRasterKnown;
};

// The empty box: upper corner at -1e38, lower corner at +1e38.
constexpr float XMODEL_BOX_EMPTY = 1e38f;

// Once at start-up: the auxiliary camera (with a frame and 0 x 0 rasters), or none when
// any part of it cannot be had.
void xModelInitOnce();
// The auxiliary camera joins the scene's world, and leaves it at scene exit.
void xModel_SceneEnter(RpWorld* world);
void xModel_SceneExit(RpWorld* world);
// Starts the model layer for a scene: no pools.
void xModelInit();
// Adds a pool of `count` model instances carrying `matrices` matrices each (0 counts as 1)
// in one block of the active heap; the pools are kept largest first, a newer pool before
// an older one of the same size.
void xModelPoolInit(uint32_t count, uint32_t matrices);
// The pools, largest first.
extern xModelPool* sxModelPoolList;

// Advances the animation of the chain.
void xModelUpdate(xModelInstance* model, float dt);
// Evaluates every instance of the chain: bone and world matrices, bounds.
void xModelEval(xModelInstance* model);
// Skins every vertex of the instance's pose into AnimCollVerts, in model space (entry 0 of
// Mat is left exactly as it was), and marks the buffer fresh until the next evaluation.
void xModelAnimCollRefresh(xModelInstance* model);
// Evaluates one instance, widening `bound` with its box when it is bounded.
void xModelEvalSingle(xModelInstance* model, xBox* bound);
// Bounding shapes of the instance, or of the chain from it when `chain` is set, from the
// geometries' rest positions (an instance whose geometry keeps no triangles gives the
// atomic's model-space sphere). Each is left unchanged when its first instance has no
// geometry to measure.
// The model-space sphere; a single vertex gives radius 0.00001.
void xSphereForModel(xSphere& out, const xModelInstance* model, bool chain);
// The model-space box, at least 0.01 thick on every axis.
void xBoxForModelLocal(xBox& out, const xModelInstance* model, bool chain);
// The model-space box moved by the root's position; rotation and scale are not applied.
void xBoxForModel(xBox& out, const xModelInstance* model, bool chain);
// The smallest box around three points.
void xBoxForTriangle(xBox& out, const xVec3& a, const xVec3& b, const xVec3& c);
// Prepares a model of several bones for collision against its animated surface.
void xModelAnimCollStart(xModelInstance& model);
// While set, new model instances come from static (level) memory.
extern int32_t xModelInstStaticAlloc;

// Culling against the view of the camera in update (without one nothing is culled).
// Non-zero when the instance lies outside the view: a rigid one by its atomic's world
// sphere, a skinned one by its animated box (which then becomes the atomic's world sphere
// when it is in view).
int32_t xModelCullSingle(xModelInstance* model);
// The same for the chain, through its root (a skinned root by the chain's box).
int32_t xModelCullGroup(xModelInstance* model);
// As xModelCullGroup; *shadowCulled is 1 when the shadow, `shadowReach` below a skinned
// root (10 units below a rigid one), is outside too, else 0.
int32_t xModelCullGroupPlusShadow(xModelInstance* model, float shadowReach, int32_t* shadowCulled);
// Non-zero when the box (the sphere) is outside a plane of the view; touching is in view.
int32_t xModelBoxCull(xBox* box);
int32_t xModelSphereCull(const xSphere* sphere);
// Non-zero when the shape is outside the view; *result is 1 when a copy of it moved to
// `shadow` is outside too (on the same plane, or on a later one together with the shape),
// else 0. An empty box is culled and leaves *result alone.
int32_t xModelBoxCullPlusShadow(xBox* box, xVec3* shadow, int32_t* result);
int32_t xModelSphereCullPlusShadow(xSphere* sphere, xVec3* shadow, int32_t* result);
// Draws one instance now, when it is bounded, not hidden and in view: scaled by its Scale,
// with its light kit in the drawing world and its colour and alpha on its materials for
// the drawing.
void xModelRenderSingle(xModelInstance* model);
// Draws a morphing instance: the morph sequence of its first morph single at that single's
// time (reversed and ping-pong files counted back from their end).
void xModelRenderMorph(xModelInstance* model);
// The world that model light kits go into: the scene's light world, else the world of
// the camera in update.
RpWorld* xModelDrawingWorld();
// Draws the instance into a rectangle of the screen ({x, y, w, h} in fractions of it, 0..1)
// of the current camera, seen from a towards b at the distance between them; nothing when
// the rectangle is empty or wholly off the screen. No culling, light kit or material
// change.
void xModelRender2D(const xModelInstance& model, const basic_rect& rect, const xVec3& a,
                    const xVec3& b);
// Draws each instance of the chain (xModelRenderSingle); while the model buckets are open
// for filing, files each instead (xModelBucket_Add).
void xModelRender(xModelInstance* model);
// An initialised instance of the atomic: `reuse` when given (null when it owns fewer
// matrices than the atomic needs), else one from the smallest pool with a free instance
// and enough matrices (the oldest of equal pools), or from the active heap while
// xModelInstStaticAlloc is set; null when none can serve. Unit matrices, colour 1, alpha
// of the first material / 255, no fading; the pipe of the atomic's bucket, else of the
// lookup list.
xModelInstance* xModelInstanceAllocReuse(RpAtomic* atomic, void* owner, uint16_t flags,
                                         uint8_t boneIndex, uint8_t* boneRemap,
                                         xModelInstance* reuse);
// Frees the instance and every instance attached below it (children first), unlinking it
// from its chain; pool instances go back to their pools.
void xModelInstanceFree(xModelInstance* model);
// Appends the instance at the end of the parent's chain with the parent as its parent; a
// brother-shared instance takes the parent's matrices.
void xModelInstanceAttach(xModelInstance* child, xModelInstance* parent);
// Gives a brother-shared instance matrices of its own (zeroed) when the new flags are not
// brother-shared, and the new flags.
void xModelInstanceUpgradeBrotherShared(xModelInstance* model, uint32_t flags);

// Bone 0 is the root (entry 0); bone b is entry b followed by the root.
void xModelGetBoneMat(xMat4x3& mat, const xModelInstance& model, unsigned long bone);
void xModelGetBoneLocation(xVec3& loc, const xModelInstance& model, unsigned long bone);
// As above with the root's rows scaled by the instance's Scale (when Scale.x is not 0).
void xModelGetBoneLocationScaled(xVec3& loc, const xModelInstance& model, unsigned long bone);
// Gives every instance of the chain the kit, but unlit pipes (flag bits 0xC0 = 0x40) none.
void xModelSetLightKit(xModelInstance* model, xLightKit* kit);
// 1 when the atomic keeps no vertex positions in memory, else 0.
int32_t xModelIsPreinstanced(xModelInstance* model);

// Finds a model atomic by id: the asset of the id, else of the name continued by ".dff",
// else the first model of the model-info asset of the name continued by ".minf". `found`
// receives the id that succeeded (the given one when none did). Id 0 gives null.
RpAtomic* xModelFindAtomic(uint32_t id, uint32_t* found);

// The render settings of a model, as the scene's "PIPT" tables give them (big-endian, used
// in place): the flag word (its fields are listed in xModelBucket.h), the alpha layer and
// the alpha-discard threshold.
struct xModelPipe {
    be<uint32_t> Flags;
    uint8_t Layer;
    uint8_t AlphaDiscard;
    be<uint16_t> Extra;
};
static_assert(sizeof(xModelPipe) == 8);

// A model's render settings in host order, as the scene filled them in from its pipe
// tables: the lookup list (one entry per model and table match).
struct xModelPipeLookup {
    RpAtomic* model;
    uint32_t PipeFlags;
    uint8_t Value0; // the bucket layer
    uint8_t Value1; // the alpha-discard threshold
    uint16_t Extra;
};
extern xModelPipeLookup* xModelLookupList;
extern int32_t xModelLookupCount;
// The atomic's first entry of the lookup list; all zero when it has none.
const xModelPipeLookup& xModelGetPipe(RpAtomic* atomic);
