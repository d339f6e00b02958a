/*
 * Builds a run-time LOD table from every "LODT" asset, enters each matching entity into a fixed
 * managed array, and checks a round-robin slice of that array each frame. zLOD_Setup first counts
 * the rows, then allocates them. It resolves model ids into atomics and buckets, and stores scaled
 * distances squared. Only then does it walk the scene's entities through AddToLODList, which needs
 * the finished table. zLOD_Update calls check on its slice, which hides, shows or swaps each
 * model's atomic. All distance comparisons are on squared values, so no square root is needed per
 * frame.
 */
#include "game/lod/zLOD.h"

#include "core/entity/xEnt.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/model/xModelBucket.h"
#include "core/pack/xST.h"
#include "core/scene/xScene.h"
#include "core/util/xAssetView.h"
#include "core/util/xUtil.h"
#include "game/entity/zDestructible.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"

#include <cmath>

namespace {

constexpr uint32_t ASSET_LODT = xFourCC('L', 'O', 'D', 'T');

float sFadeDistance;
zLODTable* sTable;
uint32_t sTableCount;
zLODManager sManaged[ZLOD_MAX_MANAGED];
uint32_t sManagedCount;
// Survives between calls, so each update continues where the last one stopped.
uint32_t sManagedIndex;

// The rows of one "LODT" asset; 0 for one whose rows are not all there (it is refused).
uint32_t rowCount(const xAssetView& view) {
    // A view too short for the count, or too short for the rows it claims, gives 0. Both passes in
    // zLOD_Setup use this count, so the table allocated in the first pass fits exactly the rows
    // written in the second.
    if (!view.fits(0, 4))
        return 0;
    const uint32_t n = view.u32(0);
    if (view.array<zLODAssetRow>(4, n) == nullptr)
        return 0;
    return n;
}

// The atomic a row's model stands for: the one its bucket draws, else the model asset's.
RpAtomic* rowAtomic(xModelBucket** buckets, RpAtomic* atomic) {
    // The bucket's original data is what the entity's model->Atomic is compared against.
    if (buckets != nullptr && buckets[0] != nullptr)
        return buckets[0]->OriginalData;
    return atomic;
}

float rightScale2(const xModelInstance* model) {
    if (model->Mat == nullptr)
        return 1.0f;
    // This is the squared scale. For example, a uniform scale of 2 gives 4. No matrix or a
    // near-zero length counts as 1, which keeps the division in check finite.
    const float s = xVec3Length2(&model->Mat[0].right);
    return s < 0.0001f ? 1.0f : s;
}

void setAtomic(xModelInstance* model, xModelBucket** buckets, RpAtomic* atomic) {
    model->Bucket = buckets;
    model->Atomic = atomic;
}

void setExtraHidden(xModelInstance* model, bool hide) {
    for (xModelInstance* m = model->Next; m != nullptr; m = m->Next) {
        if (hide)
            m->Flags |= XMODEL_HIDDEN;
        else
            m->Flags &= static_cast<uint16_t>(~XMODEL_HIDDEN);
    }
}

void check(zLODManager& e) {
    zLODTable* row = e.lod;
    xModelInstance* model = e.model;
    // Dividing the squared distance by the squared scale compares the model as if it were
    // unscaled. For example, scale 2 at 20 units gives 400 / 4 = 100, the same as an unscaled
    // model at 10 units. Without a matrix, d stays 0 and the model counts as nearest.
    const float s = (row->flags & ZLOD_NO_SCALE) ? 1.0f : rightScale2(model);
    float d = 0.0f;
    if (model->Mat != nullptr) {
        const xVec3 cam = globals.camera.mat.pos;
        const xVec3 v = model->Mat[0].pos - cam;
        d = xVec3Length2(&v) / s;
    }
    // adjustNoRenderDist lies 10 units beyond the row's no-render distance.
    if (d >= e.adjustNoRenderDist) {
        model->Flags |= XMODEL_HIDDEN;
        if (e.numextra > 0)
            setExtraHidden(model, true);
        return;
    }
    model->Flags &= static_cast<uint16_t>(~XMODEL_HIDDEN);
    bool lower = false;
    // Each check starts from the base model and steps down while d passes each level's distance.
    // With squared distances 100, 400 and 900 and d = 500, the base is replaced by level 0, then
    // by level 1, and the loop stops at 900. Rows lacking a base or a first level keep whatever
    // atomic the model had.
    if (row->baseAtomic != nullptr && row->lodAtomic[0] != nullptr) {
        setAtomic(model, row->baseBucket, row->baseAtomic);
        for (int k = 0; k < 3 && row->lodAtomic[k] != nullptr && d > row->lodDist[k]; k++) {
            setAtomic(model, row->lodBucket[k], row->lodAtomic[k]);
            lower = true;
        }
    }
    // The chain's extra instances are hidden while any lower level is drawn, and shown again at
    // the base.
    if (e.numextra > 0)
        setExtraHidden(model, lower);
}

} // namespace

void zLOD_Setup(float fadeDistance) {
    const zScene* sc = globals.sceneCur;
    // Scene id 0 scales every distance by 0.1 before squaring. For example, 200 becomes 20, which
    // is stored as 400.
    const float factor = (sc != nullptr && sc->sceneID == 0) ? 0.1f : 1.0f;
    sFadeDistance = fadeDistance;
    sTable = nullptr;
    sTableCount = 0;
    sManagedCount = 0;
    sManagedIndex = 0;

    const int assets = xSTAssetCountByType(ASSET_LODT);
    uint32_t rows = 0;
    for (int i = 0; i < assets; i++) {
        uint32_t size = 0;
        void* data = xSTFindAssetByType(ASSET_LODT, i, &size);
        rows += rowCount(xAssetView(data, size));
    }
    if (rows == 0)
        return;
    // If allocation fails, the table stays empty and no entity is entered.
    sTable = static_cast<zLODTable*>(xMemAlloc(gActiveHeap, rows * sizeof(zLODTable), 0));
    if (sTable == nullptr)
        return;
    auto scaled = [factor](float d) {
        const float v = d * factor;
        return v * v;
    };
    auto resolve = [](uint32_t id, RpAtomic*& atomic) -> xModelBucket** {
        // An id of 0, or a model that is not loaded, leaves both the atomic and the bucket null.
        // Such a row matches no entity.
        atomic = id != 0 ? xModelFindAtomic(id, nullptr) : nullptr;
        return atomic != nullptr ? xModelBucket_GetBuckets(atomic) : nullptr;
    };
    for (int i = 0; i < assets; i++) {
        uint32_t size = 0;
        void* data = xSTFindAssetByType(ASSET_LODT, i, &size);
        const xAssetView view(data, size);
        const uint32_t n = rowCount(view);
        const zLODAssetRow* src = view.array<zLODAssetRow>(4, n);
        for (uint32_t r = 0; r < n && src != nullptr; r++) {
            // Cannot pass rows, since both passes take the same rowCount per asset.
            zLODTable& t = sTable[sTableCount++];
            t.baseBucket = resolve(src[r].baseModel, t.baseAtomic);
            t.noRenderDist = scaled(src[r].noRenderDist);
            t.flags = src[r].flags;
            for (int k = 0; k < 3; k++) {
                t.lodBucket[k] = resolve(src[r].lodModel[k], t.lodAtomic[k]);
                t.lodDist[k] = scaled(src[r].lodDist[k]);
            }
        }
    }
    if (sc != nullptr)
        xSceneForAllEnts(const_cast<zScene*>(sc), AddToLODList, nullptr);
}

void zLOD_Exit() {
    sTable = nullptr;
    sTableCount = 0;
    sManagedCount = 0;
    sManagedIndex = 0;
}

void AddToLODList(xEnt* ent) {
    xModelInstance* model = ent->model;
    if (model == nullptr)
        return;
    // An entity is entered once for every row that matches its model, so duplicate rows give
    // duplicate entries.
    for (uint32_t i = 0; i < sTableCount; i++) {
        zLODTable* row = &sTable[i];
        const RpAtomic* a = rowAtomic(row->baseBucket, row->baseAtomic);
        if (a == nullptr || a != model->Atomic)
            continue;
        if (sManagedCount >= ZLOD_MAX_MANAGED)
            continue;
        const float s = rightScale2(model);
        // This is the world-space no-render distance for the model's scale. For example,
        // noRenderDist 400 with s = 4 gives sqrt(1600) = 40, and the fade then starts at 40 minus
        // the fade distance. Every instance in the chain gets these values.
        const float noRender = std::sqrt(row->noRenderDist * s);
        uint32_t extra = 0;
        for (xModelInstance* m = model; m != nullptr; m = m->Next) {
            m->FadeEnd = noRender;
            m->FadeStart = noRender - sFadeDistance;
            if (m != model)
                extra++;
        }
        zLODManager& e = sManaged[sManagedCount++];
        e.numextra = extra;
        e.lod = row;
        e.model = model;
        const float hide = std::sqrt(row->noRenderDist) + 10.0f;
        // For example, noRenderDist 400 gives 20 + 10 = 30, stored as 900.
        e.adjustNoRenderDist = hide * hide;
        if (zDestructible* d = zDestructibleGetFromEntity(ent))
            zDestructibleAsset_CopyLODDistances(ent, d);
    }
}

xEnt* AddToLODList(xEnt* ent, xScene*, void*) {
    if (ent->model != nullptr)
        AddToLODList(ent);
    return ent;
}

void zLOD_Update(uint32_t percent) {
    if (sManagedCount == 0)
        return;
    // The product is taken in 64 bits so that a large percent cannot overflow. For example, 2048
    // entries at 5 per cent check 102 of them. 10 entries at 5 per cent round down to 0 and are
    // raised to 1.
    uint32_t n = static_cast<uint32_t>(static_cast<uint64_t>(sManagedCount) * percent / 100);
    if (n < 1)
        n = 1;
    for (uint32_t i = 0; i < n; i++) {
        // The index advances before the check, so the first call checks entry 1, and entry 0 comes
        // after the wrap.
        sManagedIndex++;
        if (sManagedIndex >= sManagedCount)
            sManagedIndex = 0;
        check(sManaged[sManagedIndex]);
    }
}

zLODTable* zLOD_Get(xEnt* ent) {
    if (ent == nullptr || ent->model == nullptr)
        return nullptr;
    // Only the first matching row is returned, even when an entity was entered for several.
    for (uint32_t i = 0; i < sTableCount; i++) {
        const RpAtomic* a = rowAtomic(sTable[i].baseBucket, sTable[i].baseAtomic);
        if (a != nullptr && a == ent->model->Atomic)
            return &sTable[i];
    }
    return nullptr;
}

uint32_t zLOD_TableCount() {
    return sTableCount;
}

uint32_t zLOD_ManagedCount() {
    return sManagedCount;
}

const zLODManager* zLOD_Managed(uint32_t index) {
    return index < sManagedCount ? &sManaged[index] : nullptr;
}
