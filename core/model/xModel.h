// Model instances: one drawn atomic with its matrices, colour and bounds; instances chain
// into a model.
#pragma once

#include "core/math/xMath3.h"
#include "core/util/xEndian.h"

#include <cstdint>

struct RpAtomic;
struct xAnimPlay;
struct xLightKit;
struct xModelBucket;
struct xModelPool;
struct xSurface;

// Instance flags (xModelInstance::Flags).
enum : uint16_t {
    XMODEL_BOUNDED = 0x0001, // bounds are evaluated, the instance may be drawn
    XMODEL_EVAL = 0x0002,
    XMODEL_HIDDEN = 0x0400,
    XMODEL_ANIMCOLL = 0x0800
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
};

void xModelInitOnce();
// Starts the model layer for a scene.
void xModelInit();
// Adds a pool of `count` model instances carrying `matrices` bone matrices each.
void xModelPoolInit(uint32_t count, uint32_t matrices);

// Advances the animation of the chain.
void xModelUpdate(xModelInstance* model, float dt);
// Evaluates every instance of the chain: bone and world matrices, bounds.
void xModelEval(xModelInstance* model);
// Evaluates one instance, widening `bound` with its box when it is bounded.
void xModelEvalSingle(xModelInstance* model, xBox* bound);
// The world-space and the model-space box of a model; unchanged when it has no geometry.
void xBoxForModel(xBox& box, const xModelInstance* model, bool allAtomics);
void xBoxForModelLocal(xBox& box, const xModelInstance* model, bool allAtomics);
// Prepares a model of several bones for collision against its animated surface.
void xModelAnimCollStart(xModelInstance& model);
// While set, new model instances come from static (level) memory.
extern int32_t xModelInstStaticAlloc;

// Until the model layer draws and culls against the camera, every model is in view and
// drawing does nothing; tests stand in for the three through these (null restores that).
struct xModelStandIn {
    int32_t (*cullGroup)(xModelInstance* model);
    int32_t (*cullGroupPlusShadow)(xModelInstance* model, float shadowReach, int32_t* shadowCulled);
    void (*render)(xModelInstance* model);
};
void xModelSetStandIn(const xModelStandIn* standIn);

// Non-zero when the model group lies outside the view.
int32_t xModelCullGroup(xModelInstance* model);
// Non-zero when the model lies outside the view; *shadowCulled non-zero when its shadow,
// reaching `shadowReach` below it, does too.
int32_t xModelCullGroupPlusShadow(xModelInstance* model, float shadowReach, int32_t* shadowCulled);
// Draws the chain.
void xModelRender(xModelInstance* model);
// A model instance for the atomic from the scene's pools (`reuse` when given); null when
// the pools are exhausted.
xModelInstance* xModelInstanceAllocReuse(RpAtomic* atomic, void* owner, uint16_t flags,
                                         uint8_t boneIndex, uint8_t* boneRemap,
                                         xModelInstance* reuse);
// Links a child instance below a parent.
void xModelInstanceAttach(xModelInstance* child, xModelInstance* parent);

// The render settings of a model, as the scene's "PIPT" tables give them (big-endian, used
// in place): the low three bits of the flag word are the bucket layer.
struct xModelPipe {
    be<uint32_t> Flags;
    uint8_t Value0;
    uint8_t Value1;
    be<uint16_t> Extra;
};
static_assert(sizeof(xModelPipe) == 8);
