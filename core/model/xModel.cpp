/*
 * Manages model instances: carving them from pools or the heap, linking them into parent chains,
 * evaluating their matrices and bounds each frame, culling them against the current camera, and
 * drawing them either directly or through buckets. An instance chain is a list linked through
 * Next, where each child comes after its parent and follows it through one of the copy modes.
 * xModelEval must run before culling or drawing, because xModelEvalSingle fills each instance's
 * Bound and the head's ChainBound, and the cull tests read those boxes. Per-scene pipe lookups,
 * pools and the auxiliary camera live in file-level state that power-on and shutdown hooks clear.
 */
#include "core/model/xModel.h"

#include "core/anim/xAnim.h"
#include "core/fx/xDecalProjected.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xLightKit.h"
#include "core/model/xModelBucket.h"
#include "core/model/xMorph.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/text/xTextBox.h"
#include "core/util/xUtil.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRpWorld.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwFrame.h"
#include "host/gfx/hostRwRaster.h"
#include "host/os/hostOS.h"
#include "platform/model/iModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

static_assert(sizeof(xBox) == sizeof(RwBBox), "boxes are passed to the kit as they are");
static_assert(sizeof(xMat4x3) == sizeof(RwMatrix), "matrices are passed to the kit as they are");

// Zero means instances come from the pools; any other value makes xModelInstanceAllocReuse take
// them from the active heap one by one.
int32_t xModelInstStaticAlloc = 0;
// Kept sorted by NumMatrices, largest first, by xModelPoolInit, so allocation can pick the
// smallest pool that fits.
xModelPool* sxModelPoolList = nullptr;
// Searched linearly by xModelGetPipe for the first xModelLookupCount entries; a null list counts
// as empty.
xModelPipeLookup* xModelLookupList = nullptr;
int32_t xModelLookupCount = 0;

namespace {

// A new boot lays memory out afresh: the scene's pipe lookup list and the instance pools are
// gone with it. A run switched off while a scene loaded left instances being allocated one by
// one: the next run's first instances come from its pools again, with their matrices.
void forgetLookups() {
    xModelLookupList = nullptr;
    xModelLookupCount = 0;
    sxModelPoolList = nullptr;
    xModelInstStaticAlloc = 0;
}
// Registers the hook during static initialisation; the stored value only gives the call a place to
// run.
const bool sPowerOnHooked = hostAddPowerOnHook(forgetLookups);

constexpr uint32_t kMinfMagic = 0x464E494D; // "FNIM" as a big-endian word
// Only assets of this type are taken as models by xModelFindAtomic and findFirstAtomic.
constexpr uint32_t kModelType = xFourCC('M', 'O', 'D', 'L');
// Every new instance gets these two values as its FadeStart and FadeEnd.
constexpr float kFadeStart = 9e37f;
constexpr float kFadeEnd = 1e38f;
// Used only to choose a default layer: a pipe with layer 0, any of these blend bits set and none
// of the alpha-class bits is put on kBlendLayer.
constexpr uint32_t kBlendBits = 0xFF00;
constexpr uint32_t kAlphaClassBits = 0x300000;
constexpr uint8_t kBlendLayer = 24;
// How deep model-info assets may nest inside each other when searched for a model.
constexpr int kMaxNesting = 8;

// Returned by reference when an atomic has no lookup entry, so callers always get a valid object
// whose fields are all zero.
const xModelPipeLookup kZeroPipe = {};
// Created once by xModelInitOnce and added to or removed from each scene's world; the shutdown
// hook resets it to null.
RwCamera* sAuxCamera = nullptr;

// Relies on the static_asserts above: the two matrix types have the same size, so one is passed
// where the other is expected.
RwMatrix* kit(xMat4x3* m) {
    return reinterpret_cast<RwMatrix*>(m);
}

// One matrix per bone, one for the root, and one more for XMODEL_EXTRA_MAT. For example, 10 bones
// with the extra flag need 12.
uint32_t matricesNeeded(RpAtomic* atomic, uint32_t flags) {
    return iModelNumBones(atomic) + 1 + ((flags & XMODEL_EXTRA_MAT) ? 1 : 0);
}

// Scans only the instances after model in its chain, since Attach always appends a child after its
// parent.
xModelInstance* findChild(xModelInstance* model) {
    for (xModelInstance* m = model->Next; m != nullptr; m = m->Next)
        if (m->Parent == model)
            return m;
    return nullptr;
}

bool isModelInfo(const void* data, uint32_t size) {
    if (data == nullptr || size < 4)
        return false;
    const uint8_t* b = static_cast<const uint8_t*>(data);
    // Reads the first four bytes as a big-endian word, whatever the host byte order.
    const uint32_t word =
        (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
    return word == kMinfMagic;
}

// The integer part of 255 x alpha, whose low byte is the material alpha drawn. Alpha comes
// from the data (an entity's see-through value): past what an int holds it stops at the
// int's ends, and NaN draws the materials as they are.
int32_t alphaWord(float alpha) {
    const float a = 255.0f * alpha;
    if (std::isnan(a))
        return 0xFF;
    if (a >= 2147483520.0f) // the largest float below 2^31
        return INT32_MAX;
    if (a <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(a);
}

// The first model of a model-info asset: entries in order, nested ones depth first.
RpAtomic* findFirstAtomic(const void* data, uint32_t size, int depth) {
    if (depth >= kMaxNesting || size < 20)
        return nullptr;
    const uint8_t* b = static_cast<const uint8_t*>(data);
    // The asset starts with a 20-byte header whose bytes 4 to 7 hold the entry count, big-endian;
    // 56-byte entries follow it, each starting with a big-endian asset id.
    const uint32_t n =
        (uint32_t(b[4]) << 24) | (uint32_t(b[5]) << 16) | (uint32_t(b[6]) << 8) | b[7];
    // Only entries that lie in the asset are read.
    const uint32_t room = (size - 20) / 56;
    for (uint32_t i = 0; i < std::min(n, room); i++) {
        const uint8_t* e = b + 20 + 56 * i;
        const uint32_t id =
            (uint32_t(e[0]) << 24) | (uint32_t(e[1]) << 16) | (uint32_t(e[2]) << 8) | e[3];
        // A zero id is an empty entry.
        if (id == 0)
            continue;
        // A direct model wins; otherwise the id may name another model-info asset, which is
        // searched one level deeper.
        if (void* model = xSTFindAssetOfType(id, kModelType, nullptr))
            return static_cast<RpAtomic*>(model);
        uint32_t asize = 0;
        void* asset = xSTFindAsset(id, &asize);
        if (asset == nullptr || !isModelInfo(asset, asize))
            continue;
        if (RpAtomic* a = findFirstAtomic(asset, asize, depth + 1))
            return a;
    }
    return nullptr;
}

} // namespace

// ---- Start-up and scenes ----

void xModelInitOnce() {
    // Makes sure the shutdown hook is added only once, even though the camera may be created again
    // after a shutdown.
    static bool hooked = false;
    if (!hooked) {
        // The camera lives in the console's memory: a switched-off console takes it along.
        hooked = true;
        hostAddShutdownHook([] { sAuxCamera = nullptr; });
    }
    if (sAuxCamera != nullptr)
        return;
    // The rasters are created with zero size and depth, so the camera starts with no real drawing
    // surface of its own.
    RwCamera* camera = RwCameraCreate();
    RwFrame* frame = RwFrameCreate();
    RwRaster* raster = RwRasterCreate(0, 0, 0, rwRASTERTYPECAMERA);
    RwRaster* zraster = RwRasterCreate(0, 0, 0, rwRASTERTYPEZBUFFER);
    // When any part fails, every part is released and sAuxCamera stays null, so a later call tries
    // again.
    if (camera == nullptr || frame == nullptr || raster == nullptr || zraster == nullptr) {
        RwRasterDestroy(zraster);
        RwRasterDestroy(raster);
        RwFrameDestroy(frame);
        RwCameraDestroy(camera);
        return;
    }
    RwCameraSetFrame(camera, frame);
    RwCameraSetRaster(camera, raster);
    RwCameraSetZRaster(camera, zraster);
    sAuxCamera = camera;
}

// Does nothing when there is no camera or no world; xModel_SceneExit must be passed the same world
// to take the camera back out.
void xModel_SceneEnter(RpWorld* world) {
    if (sAuxCamera != nullptr && world != nullptr)
        RpWorldAddCamera(world, sAuxCamera);
}

void xModel_SceneExit(RpWorld* world) {
    if (sAuxCamera != nullptr && world != nullptr)
        RpWorldRemoveCamera(world, sAuxCamera);
}

void xModelInit() {
    // Only forgets the pools; their memory itself is not released here.
    sxModelPoolList = nullptr;
}

// Builds one block: count × matrices matrices first, then the pool header, then count instances.
// Each instance points at its own run of matrices and is linked into the free list. The size is
// computed in 64 bits, and a request past 4 GiB creates no pool.
void xModelPoolInit(uint32_t count, uint32_t matrices) {
    // A pool always holds at least the root matrix per instance.
    matrices = std::max<uint32_t>(matrices, 1);
    const uint64_t matBytes = uint64_t(count) * matrices * sizeof(xMat4x3);
    const uint64_t bytes = matBytes + sizeof(xModelPool) + uint64_t(count) * sizeof(xModelInstance);
    if (bytes > 0xFFFFFFFFu)
        return;
    uint8_t* block =
        static_cast<uint8_t*>(xMemAlloc(gActiveHeap, static_cast<uint32_t>(bytes), 16));
    if (block == nullptr || block == XMEM_ZERO_SIZE_BLOCK)
        return;
    xMat4x3* mats = reinterpret_cast<xMat4x3*>(block);
    xModelPool* pool = reinterpret_cast<xModelPool*>(block + matBytes);
    xModelInstance* insts = reinterpret_cast<xModelInstance*>(pool + 1);
    pool->NumMatrices = matrices;
    pool->FreeList = count != 0 ? &insts[0] : nullptr;
    for (uint32_t i = 0; i < count; i++) {
        insts[i] = xModelInstance{};
        insts[i].Next = i + 1 < count ? &insts[i + 1] : nullptr;
        insts[i].Pool = pool;
        insts[i].Mat = mats + uint64_t(i) * matrices;
        insts[i].MatCapacity = matrices;
    }
    // Inserts the pool before the first pool whose NumMatrices is not larger. For example, pools
    // of 8 and 4 matrices with a new 6 become 8, 6, 4.
    xModelPool** link = &sxModelPoolList;
    while (*link != nullptr && (*link)->NumMatrices > matrices)
        link = &(*link)->Next;
    pool->Next = *link;
    *link = pool;
}

// ---- Instances ----

xModelInstance* xModelInstanceAllocReuse(RpAtomic* atomic, void* owner, uint16_t flags,
                                         uint8_t boneIndex, uint8_t* boneRemap,
                                         xModelInstance* reuse) {
    // There are three paths: a caller-supplied instance; a pool instance when
    // xModelInstStaticAlloc is zero; or a heap allocation, which for brother-shared instances
    // carries no matrices and otherwise puts the matrices in front of the instance in one block.
    // All paths then reset the same fields. Returns null when no instance fits or memory runs out.
    const uint32_t needed = matricesNeeded(atomic, flags);
    xModelInstance* inst = reuse;
    if (inst != nullptr) {
        // An instance keeps its matrices when reused: one that owns too few for this
        // atomic would be written past its end.
        if (inst->MatCapacity != 0 && inst->MatCapacity < needed)
            return nullptr;
    } else if (xModelInstStaticAlloc == 0) {
        // A pool instance always owns its matrices, so sharing a brother's is turned into copying
        // all of the parent's.
        if (flags & XMODEL_BROTHER_SHARED)
            flags = static_cast<uint16_t>((flags & ~XMODEL_BROTHER_SHARED) | XMODEL_COPY_ALL);
        xModelPool* best = nullptr;
        // The list is sorted largest first, so the last pool that fits is the smallest. For
        // example, needing 5 with free pools of 8, 6 and 4 picks the 6.
        for (xModelPool* p = sxModelPoolList; p != nullptr; p = p->Next)
            if (p->FreeList != nullptr && p->NumMatrices >= needed)
                best = p;
        if (best == nullptr)
            return nullptr;
        inst = best->FreeList;
        best->FreeList = inst->Next;
    } else if (flags & XMODEL_BROTHER_SHARED) {
        inst = static_cast<xModelInstance*>(xMemAlloc(gActiveHeap, sizeof(xModelInstance), 16));
        if (inst == nullptr)
            return nullptr;
        *inst = xModelInstance{};
    } else {
        const uint32_t matBytes = needed * sizeof(xMat4x3);
        uint8_t* block =
            static_cast<uint8_t*>(xMemAlloc(gActiveHeap, matBytes + sizeof(xModelInstance), 16));
        if (block == nullptr)
            return nullptr;
        inst = reinterpret_cast<xModelInstance*>(block + matBytes);
        *inst = xModelInstance{};
        inst->Mat = reinterpret_cast<xMat4x3*>(block);
        inst->MatCapacity = needed;
    }

    inst->Next = nullptr;
    inst->Parent = nullptr;
    inst->Anim = nullptr;
    inst->Atomic = atomic;
    inst->Object = owner;
    // Every new instance is evaluated and bounded until a caller clears these flags.
    inst->Flags = static_cast<uint16_t>(flags | XMODEL_BOUNDED | XMODEL_EVAL);
    inst->BoneCount = static_cast<uint8_t>(iModelNumBones(atomic));
    inst->BoneIndex = boneIndex;
    inst->BoneRemap = boneRemap;
    inst->ModelID = 0;
    // A zero Scale.x means unscaled everywhere that scale is read, so a new instance draws at its
    // matrices' own size.
    inst->Scale = {0.0f, 0.0f, 0.0f};
    inst->RedMultiplier = inst->GreenMultiplier = inst->BlueMultiplier = 1.0f;
    // The starting alpha is the material's own, so drawing it back unchanged leaves the material
    // alone.
    inst->Alpha = iModelGetMaterialAlpha(atomic) / 255.0f;
    inst->FadeStart = kFadeStart;
    inst->FadeEnd = kFadeEnd;
    inst->Surface = nullptr;
    inst->LightKit = nullptr;
    inst->AnimCollVerts = nullptr;
    inst->ShadowRaster = nullptr;
    inst->ShadowRasterKnown = 0;
    inst->SortBias = 0;
    inst->BucketNext = nullptr;

    // A brother-shared instance either has no matrices yet or uses its parent's, which must not be
    // overwritten.
    if (inst->Mat != nullptr && !(inst->Flags & XMODEL_BROTHER_SHARED))
        for (uint32_t i = 0; i < needed; i++)
            inst->Mat[i] = g_I3;

    // Pipe settings come from the first bucket when the atomic has one, otherwise from the scene's
    // lookup list, and otherwise from kZeroPipe, which leaves every one of them zero.
    inst->Bucket = xModelBucket_GetBuckets(atomic);
    if (inst->Bucket != nullptr && inst->Bucket[0] != nullptr) {
        const xModelPipe& pipe = inst->Bucket[0]->Pipe;
        inst->PipeFlags = pipe.Flags;
        inst->Layer = pipe.Layer;
        inst->AlphaDiscard = pipe.AlphaDiscard;
        inst->PipeExtra = pipe.Extra;
    } else {
        inst->Bucket = nullptr;
        const xModelPipeLookup& pipe = xModelGetPipe(atomic);
        inst->PipeFlags = pipe.PipeFlags;
        inst->Layer = pipe.Value0;
        inst->AlphaDiscard = pipe.Value1;
        inst->PipeExtra = pipe.Extra;
    }
    if (inst->Layer == 0 && (inst->PipeFlags & kBlendBits) != 0 &&
        (inst->PipeFlags & kAlphaClassBits) == 0)
        inst->Layer = kBlendLayer;
    return inst;
}

void xModelInstanceFree(xModelInstance* model) {
    if (model == nullptr)
        return;
    // Children are freed first, each one taking its own children with it; the scan restarts after
    // every free because the chain has changed.
    while (xModelInstance* child = findChild(model))
        xModelInstanceFree(child);
    // The predecessor is searched from the parent, since every child lies after its parent in the
    // chain.
    if (model->Parent != nullptr) {
        for (xModelInstance* m = model->Parent; m != nullptr; m = m->Next) {
            if (m->Next == model) {
                m->Next = model->Next;
                break;
            }
        }
    }
    // Decals that follow the instance's matrices must not outlive them.
    if (!(model->Flags & XMODEL_BROTHER_SHARED))
        xDecal::forget_matrices(model->Mat);
    if (model->Anim != nullptr) {
        xAnimPoolFree(model->Anim);
        model->Anim = nullptr;
    }
    // A pool instance goes back to the front of its pool's free list, keeping its matrices for the
    // next allocation.
    if (model->Pool != nullptr) {
        model->Parent = nullptr;
        model->Next = model->Pool->FreeList;
        model->Pool->FreeList = model;
    }
}

void xModelInstanceAttach(xModelInstance* child, xModelInstance* parent) {
    if (child == nullptr || parent == nullptr)
        return;
    // Appends at the end of the parent's whole chain, which keeps every child after its parent for
    // findChild and for evaluation order.
    xModelInstance* last = parent;
    while (last->Next != nullptr)
        last = last->Next;
    last->Next = child;
    child->Parent = parent;
    // A brother-shared child draws straight from the parent's matrices, and xModelEvalSingle skips
    // copying when the two pointers are equal.
    if (child->Flags & XMODEL_BROTHER_SHARED)
        child->Mat = parent->Mat;
}

void xModelInstanceUpgradeBrotherShared(xModelInstance* model, uint32_t flags) {
    // Acts only when the instance shares matrices now and the new flags stop sharing.
    if (!(model->Flags & XMODEL_BROTHER_SHARED) || (flags & XMODEL_BROTHER_SHARED))
        return;
    const uint32_t n = model->BoneCount + 1u + ((flags & XMODEL_EXTRA_MAT) ? 1u : 0u);
    xMat4x3* mats = static_cast<xMat4x3*>(xMemAlloc(gActiveHeap, n * sizeof(xMat4x3), 16));
    if (mats == nullptr)
        return;
    model->Mat = mats;
    model->MatCapacity = n;
    // The flags are replaced outright, so XMODEL_BOUNDED and XMODEL_EVAL stay only if the caller
    // includes them.
    model->Flags = static_cast<uint16_t>(flags);
}

// ---- Per frame ----

void xModelUpdate(xModelInstance* model, float dt) {
    for (xModelInstance* m = model; m != nullptr; m = m->Next) {
        // Only instances with an animation and XMODEL_ANIMATED set advance. A transition is chosen
        // before the time step so the update runs on the chosen state.
        if (m->Anim == nullptr || !(m->Flags & XMODEL_ANIMATED))
            continue;
        if (m->Flags & XMODEL_CHOOSE_TRANSITION)
            xAnimPlayChooseTransition(m->Anim);
        xAnimPlayUpdate(m->Anim, dt);
    }
}

void xModelEval(xModelInstance* model) {
    if (model == nullptr)
        return;
    // Marks the chain box as empty before each instance grows it; xModelBoxCullPlusShadow treats a
    // box still carrying this marker as out of view.
    model->ChainBound.upper.x = -XMODEL_BOX_EMPTY;
    for (xModelInstance* m = model; m != nullptr; m = m->Next)
        xModelEvalSingle(m, &model->ChainBound);
}

void xModelEvalSingle(xModelInstance* model, xBox* bound) {
    if (model->Mat == nullptr)
        return;
    if (model->Flags & XMODEL_EVAL) {
        // A new pose makes the animated collision vertices stale until xModelAnimCollRefresh runs
        // again.
        model->Flags &= static_cast<uint16_t>(~XMODEL_ANIMCOLL_FRESH);
        if (model->Anim != nullptr)
            xAnimPlayEval(model->Anim);
        xModelInstance* parent = model->Parent;
        // A child that shares its parent's matrices has nothing to copy, and an instance with no
        // parent keeps what its animation wrote.
        if (parent != nullptr && parent->Mat != nullptr && parent->Mat != model->Mat) {
            xMat4x3* mat = model->Mat;
            if (model->Flags & XMODEL_COPY_ALL) {
                // Bone counts come with the models: a child with more bones than its parent
                // keeps its own matrices past what the parent holds.
                const uint32_t n = std::min<uint32_t>(model->BoneCount, parent->BoneCount) + 1u;
                std::memcpy(mat, parent->Mat, n * sizeof(xMat4x3));
            } else if (model->Flags & XMODEL_COPY_REMAP) {
                // Each child bone i takes the parent's matrix for bone BoneRemap[i], offset by the
                // root slot. For example, BoneRemap[0] = 3 gives child matrix 1 the parent's
                // matrix 4.
                mat[0] = parent->Mat[0];
                for (uint32_t i = 0; i < model->BoneCount && model->BoneRemap != nullptr; i++) {
                    // The remap table comes with the model; a bone the parent lacks stays.
                    const uint32_t from = model->BoneRemap[i];
                    if (from < parent->BoneCount)
                        mat[i + 1] = parent->Mat[from + 1];
                }
            } else if (model->Flags & XMODEL_FOLLOW_BONE) {
                // A BoneIndex of 0 or one past the parent's bones makes the child follow the
                // parent's root instead.
                if (parent->BoneCount != 0 && model->BoneIndex != 0 &&
                    model->BoneIndex < parent->BoneCount)
                    xMat4x3Mul(&mat[0], &parent->Mat[model->BoneIndex + 1], &parent->Mat[0]);
                else
                    mat[0] = parent->Mat[0];
                // The extra matrix sits just past the bones, at BoneCount + 1, which
                // matricesNeeded reserved.
                if (model->Flags & XMODEL_EXTRA_MAT)
                    xMat4x3Mul(&mat[0], &mat[model->BoneCount + 1], &mat[0]);
            }
        }
    }
    // The kit computes the world bound from the root with scale applied. Only the 3×3 rows are
    // saved and restored, since the position is never scaled.
    if ((model->Flags & XMODEL_BOUNDED) && model->BoneCount > 0 && model->Atomic != nullptr) {
        xMat4x3& root = model->Mat[0];
        const xMat3x3 saved = root;
        if (model->Scale.x != 0.0f) {
            root.right = root.right * model->Scale.x;
            root.up = root.up * model->Scale.y;
            root.at = root.at * model->Scale.z;
        }
        iModelAnimBoundWorld(reinterpret_cast<RwBBox*>(&model->Bound),
                             reinterpret_cast<RwBBox*>(bound), model->Atomic, kit(&root),
                             kit(&model->Mat[1]));
        static_cast<xMat3x3&>(root) = saved;
    }
}

// ---- Queries ----

void xModelGetBoneMat(xMat4x3& mat, const xModelInstance& model, unsigned long bone) {
    if (bone == 0)
        mat = model.Mat[0];
    else
        xMat4x3Mul(&mat, &model.Mat[bone], &model.Mat[0]);
}

void xModelGetBoneLocation(xVec3& loc, const xModelInstance& model, unsigned long bone) {
    if (bone == 0)
        loc = model.Mat[0].pos;
    else
        xMat4x3Toworld(&loc, &model.Mat[0], &model.Mat[bone].pos);
}

void xModelGetBoneLocationScaled(xVec3& loc, const xModelInstance& model, unsigned long bone) {
    // Scales a copy of the root, so the instance's matrices are not touched.
    xMat4x3 root = model.Mat[0];
    if (model.Scale.x != 0.0f) {
        root.right = root.right * model.Scale.x;
        root.up = root.up * model.Scale.y;
        root.at = root.at * model.Scale.z;
    }
    if (bone == 0)
        loc = root.pos;
    else
        xMat4x3Toworld(&loc, &root, &model.Mat[bone].pos);
}

void xModelSetLightKit(xModelInstance* model, xLightKit* kit) {
    for (xModelInstance* m = model; m != nullptr; m = m->Next)
        m->LightKit = (m->PipeFlags & 0xC0) == 0x40 ? nullptr : kit;
}

int32_t xModelIsPreinstanced(xModelInstance* model) {
    return iModelIsPreinstanced(model->Atomic);
}

void xModelAnimCollStart(xModelInstance& model) {
    // Clearing the fresh flag makes the next xModelAnimCollRefresh recompute; the vertex buffer is
    // allocated once and kept on the instance.
    model.Flags = static_cast<uint16_t>((model.Flags & ~XMODEL_ANIMCOLL_FRESH) | XMODEL_ANIMCOLL);
    if (model.AnimCollVerts != nullptr || model.Atomic == nullptr)
        return;
    const uint32_t n = iModelVertCount(model.Atomic);
    if (n != 0)
        model.AnimCollVerts = static_cast<xVec3*>(xMemAlloc(gActiveHeap, n * sizeof(xVec3), 0));
}

const xModelPipeLookup& xModelGetPipe(RpAtomic* atomic) {
    for (int32_t i = 0; i < xModelLookupCount && xModelLookupList != nullptr; i++)
        if (xModelLookupList[i].model == atomic)
            return xModelLookupList[i];
    return kZeroPipe;
}

// Three keys are tried in order: the id as a model, the id with ".dff" appended through
// xStrHashCat, and the id with ".minf" appended as a model-info asset whose first model is taken.
// found receives the key that matched and keeps id when nothing does.
RpAtomic* xModelFindAtomic(uint32_t id, uint32_t* found) {
    if (found != nullptr)
        *found = id;
    if (id == 0)
        return nullptr;
    // Ids come from the data: only a model asset is taken for a model.
    if (void* a = xSTFindAssetOfType(id, kModelType, nullptr))
        return static_cast<RpAtomic*>(a);
    const uint32_t dff = xStrHashCat(id, ".dff");
    if (void* a = xSTFindAssetOfType(dff, kModelType, nullptr)) {
        if (found != nullptr)
            *found = dff;
        return static_cast<RpAtomic*>(a);
    }
    const uint32_t minf = xStrHashCat(id, ".minf");
    uint32_t size = 0;
    void* info = xSTFindAsset(minf, &size);
    if (info == nullptr || !isModelInfo(info, size))
        return nullptr;
    RpAtomic* a = findFirstAtomic(info, size, 0);
    if (a != nullptr && found != nullptr)
        *found = minf;
    return a;
}

// ---- Bounding shapes ------------------------------------------------------------------------

namespace {

// What one instance adds to a bounding shape: its rest vertices, or the kit's model-space
// sphere when the geometry keeps no triangles (or no positions); `stop` ends the walk.
struct shapeSource {
    bool stop;
    const RwSphere* sphere;
    const RwV3d* verts;
    int32_t count;
};

shapeSource shapeSourceOf(const xModelInstance* m) {
    // A missing geometry, or triangles with no morph target, stops the walk. Geometry without
    // triangles, positions or vertices falls back to the atomic's bounding sphere.
    const RpGeometry* geom = m->Atomic != nullptr ? m->Atomic->geometry : nullptr;
    if (geom == nullptr)
        return {true, nullptr, nullptr, 0};
    if (geom->triangles != nullptr && geom->numMorphTargets < 1)
        return {true, nullptr, nullptr, 0};
    const RwV3d* verts = geom->morphTarget != nullptr ? geom->morphTarget[0].verts : nullptr;
    if (geom->triangles == nullptr || verts == nullptr || geom->numVertices < 1)
        return {false, &m->Atomic->boundingSphere, nullptr, 0};
    return {false, nullptr, verts, geom->numVertices};
}

xVec3 vecOf(const RwV3d& v) {
    return {v.x, v.y, v.z};
}

// The model-space box of the walk; false when it built nothing. A walk that stopped early
// keeps its box as built, without the minimum thickness.
bool boxForModelLocal(xBox& out, const xModelInstance* model, bool chain) {
    bool built = false;
    // Without chain only the first instance is visited; with chain every instance is visited until
    // one stops the walk.
    for (const xModelInstance* m = model; m != nullptr; m = chain ? m->Next : nullptr) {
        const shapeSource src = shapeSourceOf(m);
        if (src.stop)
            return built;
        if (src.sphere != nullptr) {
            const xVec3 c = vecOf(src.sphere->center);
            const xVec3 r = {src.sphere->radius, src.sphere->radius, src.sphere->radius};
            const xVec3 lower = c - r;
            const xVec3 upper = c + r;
            // The first shape initialises the box and later ones grow it, so a stale out never
            // leaks into the result.
            if (!built) {
                out.upper = upper;
                out.lower = lower;
            } else {
                iBoxBoundVec(&out, &out, &lower);
                iBoxBoundVec(&out, &out, &upper);
            }
        } else {
            int32_t k = 0;
            if (!built) {
                const xVec3 v = vecOf(src.verts[0]);
                iBoxInitBoundVec(&out, &v);
                k = 1;
            }
            for (; k < src.count; k++) {
                const xVec3 v = vecOf(src.verts[k]);
                iBoxBoundVec(&out, &out, &v);
            }
        }
        built = true;
    }
    if (!built)
        return false;
    // A flat model still gets a box of some thickness on every axis.
    out.upper.x = std::max(out.upper.x, out.lower.x + 0.01f);
    out.upper.y = std::max(out.upper.y, out.lower.y + 0.01f);
    out.upper.z = std::max(out.upper.z, out.lower.z + 0.01f);
    return built;
}

} // namespace

// Built like boxForModelLocal, but from spheres. out is left untouched when the walk builds
// nothing, and no minimum size is applied.
void xSphereForModel(xSphere& out, const xModelInstance* model, bool chain) {
    bool built = false;
    for (const xModelInstance* m = model; m != nullptr; m = chain ? m->Next : nullptr) {
        const shapeSource src = shapeSourceOf(m);
        if (src.stop)
            return;
        if (src.sphere != nullptr) {
            const xSphere s = {vecOf(src.sphere->center), src.sphere->radius};
            if (!built)
                out = s;
            else
                iSphereBoundSphere(&out, &out, &s);
        } else {
            int32_t k = 0;
            if (!built) {
                const xVec3 v = vecOf(src.verts[0]);
                iSphereInitBoundVec(&out, &v);
                k = 1;
            }
            for (; k < src.count; k++) {
                const xVec3 v = vecOf(src.verts[k]);
                iSphereBoundVec(&out, &out, &v);
            }
        }
        built = true;
    }
}

void xBoxForModelLocal(xBox& out, const xModelInstance* model, bool chain) {
    boxForModelLocal(out, model, chain);
}

void xBoxForModel(xBox& out, const xModelInstance* model, bool chain) {
    // Only the root position is added, so the box stays aligned to model axes and ignores rotation
    // and scale; without matrices it stays in model space.
    if (!boxForModelLocal(out, model, chain) || model->Mat == nullptr)
        return;
    out.upper += model->Mat[0].pos;
    out.lower += model->Mat[0].pos;
}

void xBoxForTriangle(xBox& out, const xVec3& a, const xVec3& b, const xVec3& c) {
    // Takes the per-axis minimum and maximum of a and b, then grows the box to take in c.
    out.lower = {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
    out.upper = {a.x < b.x ? b.x : a.x, a.y < b.y ? b.y : a.y, a.z < b.z ? b.z : a.z};
    iBoxBoundVec(&out, &out, &c);
}

// ---- Culling and drawing ----

namespace {

// The cull tests read six planes from the current camera, and no camera means every test reports
// the shape in view.
const RwPlane* viewPlanes() {
    const RwCamera* cam = RwCameraGetCurrentCamera();
    return cam != nullptr ? cam->frustumPlanes : nullptr;
}

// A positive result means v lies on the plane's normal side. The tests count a shape as outside
// when its centre is further along that side than its reach.
float planeDistance(const RwPlane& p, const xVec3& v) {
    return v.x * p.normal.x + v.y * p.normal.y + v.z * p.normal.z - p.distance;
}

// The box's projected half size across the plane.
float boxReach(const RwPlane& p, const xVec3& half) {
    // For example, half size (1, 2, 3) against normal (0, 1, 0) reaches 2.
    return std::fabs(half.x * p.normal.x) + std::fabs(half.y * p.normal.y) +
           std::fabs(half.z * p.normal.z);
}

void boxCentreHalf(const xBox& box, xVec3& centre, xVec3& half) {
    centre = {(box.upper.x + box.lower.x) * 0.5f, (box.upper.y + box.lower.y) * 0.5f,
              (box.upper.z + box.lower.z) * 0.5f};
    half = {(box.upper.x - box.lower.x) * 0.5f, (box.upper.y - box.lower.y) * 0.5f,
            (box.upper.z - box.lower.z) * 0.5f};
}

bool sphereOutside(RpAtomic* atomic, const xMat4x3* mat) {
    RwCamera* cam = RwCameraGetCurrentCamera();
    if (cam == nullptr || atomic == nullptr)
        return false;
    RwSphere sphere;
    iModelWorldBoundSphere(atomic, reinterpret_cast<const RwMatrix*>(mat), &sphere);
    return RwCameraFrustumTestSphere(cam, &sphere) == rwSPHEREOUTSIDE;
}

// The shape test with a shadow: `reach(plane)` is the shape's extent across the plane.
template <typename Reach>
int32_t cullPlusShadow(const xVec3& centre, const xVec3& shadow, Reach reach, int32_t* result) {
    const RwPlane* planes = viewPlanes();
    if (planes == nullptr) {
        *result = 0;
        return 0;
    }
    int i = 0;
    while (i < 6 && !(planeDistance(planes[i], centre) > reach(planes[i])))
        i++;
    if (i == 6) {
        *result = 0;
        return 0;
    }
    if (planeDistance(planes[i], shadow) > reach(planes[i])) {
        *result = 1;
        return 1;
    }
    for (int k = i + 1; k < 6; k++) {
        const float r = reach(planes[k]);
        if (planeDistance(planes[k], centre) > r && planeDistance(planes[k], shadow) > r) {
            *result = 1;
            return 1;
        }
    }
    *result = 0;
    // The shape is out of view, but its shadow may still show.
    return 1;
}

// The visibility test of one instance; a skinned one that stays in view takes its box as
// its atomic's world sphere.
int32_t cullInstance(xModelInstance* model) {
    // An unskinned instance is tested by its atomic's world sphere under the root; a skinned one
    // is tested by the Bound that xModelEvalSingle computed.
    if (model->BoneCount == 0)
        return sphereOutside(model->Atomic, &model->Mat[0]) ? 1 : 0;
    if (xModelBoxCull(&model->Bound))
        return 1;
    if (model->Atomic == nullptr)
        return 0;
    RwBBox box = {{model->Bound.upper.x, model->Bound.upper.y, model->Bound.upper.z},
                  {model->Bound.lower.x, model->Bound.lower.y, model->Bound.lower.z}};
    // The atomic's world bound is set from the box so that later kit tests see the skinned pose.
    iModelSetWorldBoundFromBox(model->Atomic, &box);
    return 0;
}

} // namespace

int32_t xModelBoxCull(xBox* box) {
    const RwPlane* planes = viewPlanes();
    if (planes == nullptr)
        return 0;
    xVec3 centre, half;
    boxCentreHalf(*box, centre, half);
    for (int i = 0; i < 6; i++)
        if (planeDistance(planes[i], centre) > boxReach(planes[i], half))
            return 1;
    return 0;
}

int32_t xModelSphereCull(const xSphere* sphere) {
    RwCamera* cam = RwCameraGetCurrentCamera();
    if (cam == nullptr)
        return 0;
    const RwSphere s = {{sphere->center.x, sphere->center.y, sphere->center.z}, sphere->r};
    return RwCameraFrustumTestSphere(cam, &s) == rwSPHEREOUTSIDE ? 1 : 0;
}

int32_t xModelBoxCullPlusShadow(xBox* box, xVec3* shadow, int32_t* result) {
    // A chain box still carrying the empty marker from xModelEval built nothing, so it counts as
    // out of view.
    if (box->upper.x == -XMODEL_BOX_EMPTY)
        return 1;
    xVec3 centre, half;
    boxCentreHalf(*box, centre, half);
    return cullPlusShadow(
        centre, *shadow, [&](const RwPlane& p) { return boxReach(p, half); }, result);
}

int32_t xModelSphereCullPlusShadow(xSphere* sphere, xVec3* shadow, int32_t* result) {
    const float r = sphere->r;
    return cullPlusShadow(
        sphere->center, *shadow, [r](const RwPlane&) { return r; }, result);
}

int32_t xModelCullSingle(xModelInstance* model) {
    return cullInstance(model);
}

int32_t xModelCullGroup(xModelInstance* model) {
    // Unskinned heads are tested by sphere alone; skinned chains are tested by the ChainBound of
    // the whole chain.
    if (model->BoneCount == 0)
        return sphereOutside(model->Atomic, &model->Mat[0]) ? 1 : 0;
    return xModelBoxCull(&model->ChainBound);
}

int32_t xModelCullGroupPlusShadow(xModelInstance* model, float shadowReach, int32_t* shadowCulled) {
    int32_t dummy = 0;
    // The shadow verdict goes to a local when the caller does not want it.
    int32_t* result = shadowCulled != nullptr ? shadowCulled : &dummy;
    if (model->BoneCount != 0) {
        xBox box = model->ChainBound;
        // The shadow point lies below the box centre. For example, root y 0, box height 4 and
        // shadowReach 10 give y = 2 - 10 = -8.
        xVec3 shadow = {(box.upper.x + box.lower.x) * 0.5f,
                        model->Mat[0].pos.y + (box.upper.y - box.lower.y) * 0.5f - shadowReach,
                        (box.upper.z + box.lower.z) * 0.5f};
        return xModelBoxCullPlusShadow(&box, &shadow, result);
    }
    RwSphere ws = {};
    if (model->Atomic != nullptr)
        iModelWorldBoundSphere(model->Atomic, reinterpret_cast<const RwMatrix*>(&model->Mat[0]),
                               &ws);
    xSphere sphere = {{ws.center.x, ws.center.y, ws.center.z}, ws.radius};
    // Unskinned models always put the shadow 10 units below the root, and shadowReach is not used
    // here.
    xVec3 shadow = {model->Mat[0].pos.x, model->Mat[0].pos.y - 10.0f, model->Mat[0].pos.z};
    return xModelSphereCullPlusShadow(&sphere, &shadow, result);
}

void xModelRenderSingle(xModelInstance* model) {
    // Draws only when XMODEL_BOUNDED is set and XMODEL_HIDDEN is clear.
    if ((model->Flags & (XMODEL_BOUNDED | XMODEL_HIDDEN)) != XMODEL_BOUNDED ||
        model->Mat == nullptr)
        return;
    xMat4x3& root = model->Mat[0];
    const xVec3 rows[3] = {root.right, root.up, root.at};
    // Scale goes into the root before culling so that both the cull and the drawing use it; the
    // rows are put back afterwards whether or not anything was drawn.
    const bool scaled = model->Scale.x != 0.0f;
    if (scaled) {
        root.right = root.right * model->Scale.x;
        root.up = root.up * model->Scale.y;
        root.at = root.at * model->Scale.z;
    }
    if (cullInstance(model) == 0) {
        // The light kit is switched only when it differs from the last one enabled.
        if (model->LightKit != gLastLightKit)
            xLightKit_Enable(model->LightKit, xModelDrawingWorld());
        bool changed = false;
        if (model->Atomic == nullptr) {
            // Nothing to draw or change.
        } else if (model->RedMultiplier != 1.0f || model->GreenMultiplier != 1.0f ||
                   model->BlueMultiplier != 1.0f) {
            iModelMaterialMul(model->Atomic, model->RedMultiplier, model->GreenMultiplier,
                              model->BlueMultiplier);
            changed = true;
        }
        // An alpha of 1 gives 255, whose low byte 0xFF leaves the material as it is. For example,
        // 0.5 gives 127 and draws at 0x7F.
        const uint32_t a = static_cast<uint32_t>(alphaWord(model->Alpha));
        if (model->Atomic != nullptr && (a & 0xFF) != 0xFF) {
            iModelSetMaterialAlpha(model->Atomic, static_cast<uint8_t>(a & 0xFF));
            changed = true;
        }
        if ((model->Flags & XMODEL_MORPH) == 0)
            iModelRender(model->Atomic, reinterpret_cast<RwMatrix*>(model->Mat));
        else
            xModelRenderMorph(model);
        // Materials are reset only when colour or alpha changed them, so the next instance of the
        // same atomic draws with its own values.
        if (changed)
            iModelResetMaterial(model->Atomic);
    }
    if (scaled) {
        root.right = rows[0];
        root.up = rows[1];
        root.at = rows[2];
    }
}

void xModelRender2D(const xModelInstance& model, const basic_rect& rect, const xVec3& a,
                    const xVec3& b) {
    // rect is in fractions of the screen and must have a positive size and overlap the unit
    // square.
    if (!(rect.w > 0.0f && rect.h > 0.0f && rect.x + rect.w >= 0.0f && rect.x <= 1.0f &&
          rect.y + rect.h >= 0.0f && rect.y <= 1.0f))
        return;
    RwCamera* cam = RwCameraGetCurrentCamera();
    if (cam == nullptr || model.Mat == nullptr)
        return;
    RwFrame* camFrame = RwCameraGetFrame(cam);
    if (camFrame == nullptr)
        return;

    // The model seen along a - b from |b - a| away, in camera space.
    xVec3 dir = a - b;
    xMat3x3 look;
    xMat3x3LookVec(&look, &dir);
    xMat4x3 view{};
    xMat3x3Transpose(&view, &look);
    const xVec3 ab = b - a;
    view.pos = {0.0f, 0.0f, std::sqrt(ab.x * ab.x + ab.y * ab.y + ab.z * ab.z)};

    // Squeezes the whole view into the rectangle: its width sets the scale, its centre the
    // slant of the view axis.
    const RwV2d* vw = RwCameraGetViewWindow(cam);
    // For example, rect.x = 0 and rect.w = 1 give a zero slant on x and a scale of 2 × vw.x.
    // Halving the width to 0.5 slants x by vw.x × 0.5.
    xMat4x3 squeeze{};
    squeeze.right = {2.0f * vw->x * rect.w, 0.0f, 0.0f};
    squeeze.up = {0.0f, 2.0f * vw->x * rect.w, 0.0f};
    squeeze.at = {vw->x * (1.0f - (2.0f * rect.x + rect.w)),
                  vw->y * (1.0f - (2.0f * rect.y + rect.h)), 1.0f};

    xMat4x3 camWorld;
    xMat4x3Copy(&camWorld, reinterpret_cast<const xMat4x3*>(RwFrameGetLTM(camFrame)));

    // The root is replaced by model × view × squeeze × camera world only for the draw call; Mat is
    // reached through a pointer, so the const instance's matrices change and are put back
    // afterwards.
    const xMat4x3 kept = model.Mat[0];
    xMat4x3 m = kept;
    xMat4x3Mul(&m, &m, &view);
    xMat4x3Mul(&m, &m, &squeeze);
    xMat4x3Mul(&m, &m, &camWorld);
    if (model.Scale.x != 0.0f) {
        m.right = m.right * model.Scale.x;
        m.up = m.up * model.Scale.y;
        m.at = m.at * model.Scale.z;
    }
    model.Mat[0] = m;
    iModelRender(model.Atomic, reinterpret_cast<RwMatrix*>(model.Mat));
    model.Mat[0] = kept;
}

void xModelRender(xModelInstance* model) {
    // With buckets on, each chain member is queued for a later sorted draw; otherwise each member
    // is drawn at once.
    for (xModelInstance* m = model; m != nullptr; m = m->Next)
        if (xModelBucketEnabled)
            xModelBucket_Add(m);
        else
            xModelRenderSingle(m);
}

RpWorld* xModelDrawingWorld() {
    // A light world set elsewhere takes precedence over the world of the current camera.
    if (gLightWorld != nullptr)
        return gLightWorld;
    const RwCamera* cam = RwCameraGetCurrentCamera();
    return cam != nullptr ? cam->world : nullptr;
}

void xModelRenderMorph(xModelInstance* model) {
    RwMatrix* mats = reinterpret_cast<RwMatrix*>(model->Mat);
    const xAnimPlay* play = model->Anim;
    const xAnimSingle* single = nullptr;
    // The first single whose flags have bit 0x8000 set drives the morph. Without one the atomic
    // draws normally, and without animation data nothing is drawn.
    for (uint32_t i = 0; play != nullptr && i < play->NumSingle && single == nullptr; i++)
        if (play->Single[i].SingleFlags & 0x8000)
            single = &play->Single[i];
    if (single == nullptr) {
        iModelRender(model->Atomic, mats);
        return;
    }
    const xAnimFile* f = single->State != nullptr ? single->State->Data : nullptr;
    if (f == nullptr || f->RawData == nullptr)
        return;
    float t = single->Time;
    // Reversed files run backwards, and ping-pong files mirror past half their duration. For
    // example, duration 2, offset 0 and time 1.5 give 0.5.
    if ((f->FileFlags & XANIM_FILE_REVERSED) ||
        ((f->FileFlags & XANIM_FILE_PINGPONG) && t > 0.5f * f->Duration))
        t = f->TimeOffset + f->Duration - t;
    else
        t = f->TimeOffset + t;
    xMorphSeqRender(static_cast<xMorphSeqFile*>(f->RawData[0]), t, model->Atomic, mats);
}

// Collision vertices come from the current bone matrices under an identity root; the root is
// restored afterwards. The fresh flag is set even when there is no buffer.
void xModelAnimCollRefresh(xModelInstance* model) {
    if (model->AnimCollVerts != nullptr) {
        // The pose in model space: collision applies the root itself.
        const xMat4x3 root = model->Mat[0];
        model->Mat[0] = g_I3;
        iModelVertEval(model->Atomic, 0, iModelVertCount(model->Atomic),
                       reinterpret_cast<RwMatrix*>(model->Mat), nullptr, model->AnimCollVerts);
        model->Mat[0] = root;
    }
    model->Flags = static_cast<uint16_t>(model->Flags | XMODEL_ANIMCOLL_FRESH);
}
