/*
 * Keeps this frame's list of shadow casters, ranks it, and chooses between a projected shadow and
 * a blob for each caster. Add and Remove edit two parallel arrays in one heap block: the entries
 * and their registration numbers. Render drops entries that cannot cast and insertion-sorts the
 * rest. It then hands the three static caches to the first three entries, refills the oldest of
 * those, and walks the whole list, drawing a projected shadow through the shadow camera or a blob
 * through the simple-shadow code. Until Init succeeds, Add, Remove and Render return at once.
 * Render and Remove clear the cache pointer of every entry past the third.
 */
#include "core/fx/xShadowManager.h"

#include "core/base/xBase.h"
#include "core/collision/xClumpColl.h"
#include "core/collision/xCollide.h"
#include "core/entity/xEnt.h"
#include "core/fx/xShadow.h"
#include "core/fx/xShadowSimple.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xLightKit.h"
#include "core/model/xModel.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwFrame.h"
#include "platform/camera/iCamera.h"
#include "platform/env/iLight.h"
#include "platform/model/iModel.h"

#include <algorithm>

namespace {

// Three caches, so at most three casters get a projected shadow in one frame.
constexpr int kCaches = 3;
// Age given to an entry that has just received a cache. It is higher than a filled cache's age,
// which restarts at 0, so a new cache is filled first.
constexpr int32_t kNewAge = 1000;
// Cast depth when the shadow data gives none or a non-positive one; also the depth handed to every
// blob.
constexpr float kDefaultDepth = 10.0f;
// Level triangles whose normal y is below this (85 degrees from up) stay out of the cache fill.
constexpr float kMinNormalY = 0.0871557f;
constexpr float kReceiverOpacity = 0.3f;
// Base types that the sort and the receiver rules single out.
constexpr uint8_t kTypePlayer = 3;
constexpr uint8_t kTypeEnemy = 43;
constexpr uint8_t kTypeBoulder = 47;
constexpr uint8_t kNoShadow = 0x40; // entity flag: shadow switched off
// Model flag bit; a model with it set is pruned from the list at the next render.
constexpr uint16_t kLodCulled = 0x400;

// Each entry's registration number rides beside the list, so casters at equal distance
// keep the order they registered in.
xShadowMgr* sMgrList = nullptr;
uint32_t* sMgrOrder = nullptr;
int32_t sMgrCount = 0;
// sMgrTotal is the capacity from Init. sMgrNext keeps counting across removals, so a re-added
// caster sorts after casters registered before it.
int32_t sMgrTotal = 0;
uint32_t sMgrNext = 0;
// Entries point into this array; a cache is never allocated per caster.
xShadowCache sCacheList[kCaches];
// Counters of the last Render, read through the accessors at the end.
int32_t sLastProjected = 0;
int32_t sLastFills = 0;
int32_t sLastBlobs = 0;
xShadowParamsHook sParams = nullptr;

// Low byte of the shadow data's word, or 0 without shadow data; the enemy rules test bits 0x20,
// 0x40 and 0x80.
uint8_t shadowFlags(const xEnt* e) {
    return e->shadow != nullptr ? static_cast<uint8_t>(e->shadow->word & 0xFF) : 0;
}

bool firstClass(const xEnt* e) {
    return e->base.baseType == kTypePlayer || e->base.baseType == kTypeBoulder;
}

// World position of the global camera's frame. Without a camera or frame it is the origin, and the
// sort then ranks by distance from the origin.
xVec3 cameraPos() {
    if (globalCamera != nullptr)
        if (RwFrame* f = RwCameraGetFrame(globalCamera)) {
            const RwMatrix* m = RwFrameGetLTM(f);
            return {m->pos.x, m->pos.y, m->pos.z};
        }
    return {0.0f, 0.0f, 0.0f};
}

// Squared distance is enough for comparing. A caster without a model counts as 0, the nearest
// possible.
float dist2(const xEnt* e, const xVec3& cam) {
    if (e->model == nullptr)
        return 0.0f;
    const xVec3 d = e->model->Mat[0].pos - cam;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// Moves the last entry, with its registration number, into slot i; the next sort restores the
// order this breaks.
void removeAt(int32_t i) {
    sMgrCount--;
    sMgrList[i] = sMgrList[sMgrCount];
    sMgrOrder[i] = sMgrOrder[sMgrCount];
}

// Called with kCaches, so entries ranked below third lose their cache pointer; the cache itself
// stays in sCacheList for another entry.
void dropCachesFrom(int32_t first) {
    for (int32_t i = first; i < sMgrCount; i++)
        sMgrList[i].cache = nullptr;
}

// Without a hook both kinds get the same answer: the model origin (or the origin without a model),
// radius 1 and opacity 0.3.
void params(xEnt* e, xVec3* centre, float* radius, float* opacity, int kind) {
    if (sParams != nullptr) {
        sParams(e, centre, radius, opacity, kind);
        return;
    }
    *centre = e->model != nullptr ? e->model->Mat[0].pos : xVec3{0.0f, 0.0f, 0.0f};
    *radius = 1.0f;
    *opacity = 0.3f;
}

float castDepth(const xEnt* e) {
    return e->shadow != nullptr && e->shadow->castDistance > 0.0f ? e->shadow->castDistance
                                                                  : kDefaultDepth;
}

// Boulders use twice their bound radius capped at 0.75, so r 1.2 gives 1.5. Other casters use a
// size their blob cache remembered, else the sphere radius, else 0.167 times the box's summed side
// lengths. That is about the mean half-extent: a 2 x 3 x 1 box gives 1.002.
float blobSize(xEnt* e) {
    if (e->base.baseType == kTypeBoulder) {
        const float r = e->model != nullptr && e->model->Atomic != nullptr
                            ? iModelGetBoundRadius(e->model->Atomic)
                            : 0.0f;
        return 2.0f * std::min(r, 0.75f);
    }
    if (e->simpShadow != nullptr && e->simpShadow->rememberedSize > 0.0f)
        return e->simpShadow->rememberedSize;
    if (e->bound.type == XBOUND_TYPE_SPHERE)
        return e->bound.sph.r;
    const xBox& b = e->bound.box.box;
    return 0.167f * ((b.upper.x + b.upper.y + b.upper.z) - (b.lower.x + b.lower.y + b.lower.z));
}

void renderModelCB(void* model) {
    xShadowModelRender(static_cast<xModelInstance*>(model));
}

// Aims the shadow camera straight down from one unit above the model origin and renders the
// caster's silhouette. It lays that on the cached level triangles, then on whatever receivers the
// rules allow. It reads the model without a check; Render's pruning leaves only entries that have
// one.
void projected(int32_t index, xShadowMgr& entry) {
    xEnt* e = entry.ent;
    xModelInstance* model = e->model;
    RwCamera* cam = xShadowCameraGet();
    if (cam == nullptr)
        return;
    xVec3 pos = model->Mat[0].pos;
    pos.y += 1.0f;
    xVec3 dir = {0.0f, -1.0f, 0.0f};
    if (e->shadow != nullptr) {
        e->shadow->pos = pos;
        e->shadow->dir = dir;
    }
    xShadowSetLight(&pos, &dir, 1.0f);

    xVec3 centre;
    float radius = 0.0f, opacity = 0.0f;
    params(e, &centre, &radius, &opacity, xEntShadow::RADIUS_RASTER);
    if (radius <= 0.0f)
        return;

    // An alternative shadow atomic replaces the model for the render, and cutting Next keeps the
    // chain's other instances out. Both are restored right after, so the normal draw is unchanged.
    RpAtomic* savedAtomic = model->Atomic;
    xModelInstance* savedNext = model->Next;
    if (e->shadow != nullptr && e->shadow->altAtomic != nullptr) {
        model->Atomic = e->shadow->altAtomic;
        model->Next = nullptr;
    }
    xLightKit_Enable(nullptr, gLightWorld);
    xShadowCameraUpdate(model, renderModelCB, &centre, radius, 0);
    model->Atomic = savedAtomic;
    model->Next = savedNext;

    // Mode 0 with null projector and raster projects the texture just rendered from the shadow
    // camera's frame, darkening the floor by opacity.
    xShadowVertical_DrawCache(entry.cache, opacity, 0.0f, 0, nullptr, nullptr);
    sLastProjected++;

    xShadowCache* c = entry.cache;
    int32_t receivers = 0;
    const uint8_t flags = shadowFlags(e);
    // The first-ranked caster and boulders shade every collected receiver. An enemy shades all of
    // them with flag 0x40, only the front one with 0x80, and none otherwise. The ray-cast pick may
    // have moved a receiver to the front. Any other caster shades none.
    if (index == 0 || e->base.baseType == kTypeBoulder)
        receivers = c->entCount;
    else if (e->base.baseType == kTypeEnemy)
        receivers = (flags & 0x40) ? c->entCount : ((flags & 0x80) ? std::min(c->entCount, 1) : 0);
    for (int32_t k = 0; k < receivers && k < XSHADOW_CACHE_RECEIVERS; k++)
        if (xShadowReceiveShadowSetup(c->ent[k]))
            xShadowReceiveShadow(c->ent[k], kReceiverOpacity, 0, nullptr, nullptr);
}

} // namespace

void xShadowManager_SetParamsHook(xShadowParamsHook hook) {
    sParams = hook;
}

// Entries and registration numbers share one allocation: capacity entries followed by capacity
// numbers. With zero capacity or a failed allocation the list stays null and Add, Remove and
// Render return at once.
void xShadowManager_Init(int32_t capacity, int32_t) {
    sMgrCount = 0;
    sMgrNext = 0;
    sMgrTotal = 0;
    sMgrList = nullptr;
    sMgrOrder = nullptr;
    if (capacity <= 0)
        return;
    const uint32_t bytes = uint32_t(capacity) * uint32_t(sizeof(xShadowMgr) + sizeof(uint32_t));
    void* block = xMemAlloc(gActiveHeap, bytes, 0);
    if (block == nullptr || block == XMEM_ZERO_SIZE_BLOCK)
        return;
    sMgrList = static_cast<xShadowMgr*>(block);
    sMgrOrder = reinterpret_cast<uint32_t*>(sMgrList + capacity);
    sMgrTotal = capacity;
    for (xShadowCache& c : sCacheList) {
        c.entCount = 0;
        c.polyCount = 0;
    }
}

void xShadowManager_Add(xEnt* ent) {
    if (ent == nullptr || sMgrList == nullptr)
        return;
    for (int32_t i = 0; i < sMgrCount; i++)
        if (sMgrList[i].ent == ent)
            return;
    if (sMgrCount >= sMgrTotal)
        return;
    // A new entry has no cache and is not valid; its age matters only once Render hands it a
    // cache.
    sMgrList[sMgrCount] = {ent, nullptr, kNewAge, 0};
    sMgrOrder[sMgrCount] = sMgrNext++;
    sMgrCount++;
}

void xShadowManager_Remove(xEnt* ent) {
    if (sMgrList == nullptr)
        return;
    // Clearing caches past the third first keeps only the first three holding one. The entry moved
    // into the removed slot keeps its own cache or, coming from past the third, has none. The
    // removed entry's cache is free for the next render.
    dropCachesFrom(kCaches);
    for (int32_t i = 0; i < sMgrCount; i++)
        if (sMgrList[i].ent == ent) {
            removeAt(i);
            return;
        }
}

void xShadowManager_Render() {
    sLastProjected = 0;
    sLastFills = 0;
    sLastBlobs = 0;
    if (sMgrList == nullptr)
        return;
    // The shadow-triangle filter bit stays set while caches are filled and receivers picked, and
    // the old value is put back at the end.
    const uint8_t savedFilter = xClumpColl_FilterFlags;
    xClumpColl_FilterFlags = static_cast<uint8_t>(xClumpColl_FilterFlags | XCLUMPCOLL_TRI_SHADOW);

    dropCachesFrom(kCaches);
    // i advances only when the entry stays, because removeAt puts an untested entry into slot i.
    for (int32_t i = 0; i < sMgrCount;) {
        const xEnt* e = sMgrList[i].ent;
        if (!xEntIsVisible(e) || e->shadow == nullptr || e->model == nullptr ||
            (e->model->Flags & kLodCulled))
            removeAt(i);
        else
            i++;
    }

    // Sort: the player and boulders first, then nearer the camera, then registration order
    // (the list is short: the enemies that need shadows plus two). Insertion keeps it stable.
    const xVec3 cam = cameraPos();
    // True when a goes before b. Registration numbers are unique, so no two entries compare equal
    // and the order is fixed.
    auto before = [&cam](const xShadowMgr& a, uint32_t ao, const xShadowMgr& b, uint32_t bo) {
        const bool fa = firstClass(a.ent), fb = firstClass(b.ent);
        if (fa != fb)
            return fa;
        const float da = dist2(a.ent, cam), db = dist2(b.ent, cam);
        if (da != db)
            return da < db;
        return ao < bo;
    };
    // Example: player (registered 0), far enemy (1) and near enemy (2) sort to player, near enemy,
    // far enemy.
    for (int32_t i = 1; i < sMgrCount; i++) {
        const xShadowMgr m = sMgrList[i];
        const uint32_t o = sMgrOrder[i];
        int32_t j = i;
        while (j > 0 && before(m, o, sMgrList[j - 1], sMgrOrder[j - 1])) {
            sMgrList[j] = sMgrList[j - 1];
            sMgrOrder[j] = sMgrOrder[j - 1];
            j--;
        }
        sMgrList[j] = m;
        sMgrOrder[j] = o;
    }

    // Caches for the first three.
    const int32_t top = std::min<int32_t>(sMgrCount, kCaches);
    // First the caches the top three still hold are marked, then free ones go to top entries
    // without one. A cache held by an entry that fell below third is not marked, so it can pass to
    // a top entry here. The dropCachesFrom after the loop removes the lower entry's copy.
    bool used[kCaches] = {};
    for (int32_t i = 0; i < top; i++)
        for (int c = 0; c < kCaches; c++)
            if (sMgrList[i].cache == &sCacheList[c])
                used[c] = true;
    for (int32_t i = 0; i < top; i++) {
        if (sMgrList[i].cache != nullptr)
            continue;
        for (int c = 0; c < kCaches; c++)
            if (!used[c]) {
                used[c] = true;
                sMgrList[i].cache = &sCacheList[c];
                // A reassigned cache starts empty and invalid, with the new age, so it is next in
                // line for a fill.
                sMgrList[i].valid = 0;
                sMgrList[i].age = kNewAge;
                sCacheList[c].entCount = 0;
                sCacheList[c].polyCount = 0;
                break;
            }
    }
    dropCachesFrom(kCaches);

    // One fill a frame: the oldest of the first three.
    int32_t oldest = -1;
    // Each top entry ages by one, and the highest age wins, the earlier rank on a tie. Example:
    // with ages 1001, 7 and 30 after the increment, the new cache is filled this frame and the
    // others wait.
    for (int32_t i = 0; i < top; i++) {
        sMgrList[i].age++;
        if (sMgrList[i].cache != nullptr && (oldest < 0 || sMgrList[i].age > sMgrList[oldest].age))
            oldest = i;
    }
    // Without a shadow camera nothing is filled, so every caster falls back to a blob.
    if (oldest >= 0 && xShadowCameraGet() != nullptr) {
        xShadowMgr& m = sMgrList[oldest];
        xEnt* e = m.ent;
        xVec3 centre;
        float radius = 0.0f, opacity = 0.0f;
        params(e, &centre, &radius, &opacity, xEntShadow::RADIUS_CACHE);
        const float depth = castDepth(e);
        const int32_t savedCast = sCastEnvironment;
        // Enemy flag 0x20 leaves the level out of this one fill; the global is restored right
        // after.
        if (e->base.baseType == kTypeEnemy && (shadowFlags(e) & 0x20))
            sCastEnvironment = 0;
        // sEntSelf keeps the caster out of its own receiver list during the fill.
        sEntSelf = e;
        xShadowVertical_FillCache(m.cache, &centre, radius, depth, kMinNormalY);
        sEntSelf = nullptr;
        sCastEnvironment = savedCast;
        m.age = 0;
        m.valid = 1;
        sLastFills++;
        // With two or more receivers, an enemy's ray-cast pick reorders them so the 0x80 rule
        // shades the chosen one.
        if (e->base.baseType == kTypeEnemy && m.cache->entCount >= 2)
            xShadow_PickByRayCast(&m);
    }

    // Valid cached entries get projected shadows, and the rest get a blob if they have a blob
    // cache. An entry with neither gets nothing this frame.
    for (int32_t i = 0; i < sMgrCount; i++) {
        xShadowMgr& m = sMgrList[i];
        xEnt* e = m.ent;
        if (e->flags & kNoShadow)
            continue;
        int32_t shadowCulled = 0;
        // A caster whose group cull, using the same cast depth, reports its shadow out of view is
        // skipped.
        if (xModelCullGroupPlusShadow(e->model, castDepth(e), &shadowCulled) && shadowCulled)
            continue;
        if (m.cache != nullptr && m.valid && xShadowCameraGet() != nullptr) {
            projected(i, m);
        } else if (e->simpShadow != nullptr) {
            // The blob sits at the model's first matrix with the cache's own alpha, depth 10 and
            // ratio 1.
            xShadowSimple_Add_Expert(e->simpShadow, e->model->Mat, e->simpShadow->alpha,
                                     blobSize(e), kDefaultDepth, 1.0f);
            sLastBlobs++;
        }
    }

    xClumpColl_FilterFlags = savedFilter;
}

// Each receiver with a model casts a ray straight down from its origin against its own model. The
// last one hit within range is swapped to the front; if none hits, the front stays.
void xShadow_PickByRayCast(xShadowMgr* entry) {
    xShadowCache* c = entry->cache;
    if (c == nullptr || c->entCount < 2)
        return;
    int32_t pick = 0;
    for (int32_t k = 0; k < c->entCount && k < XSHADOW_CACHE_RECEIVERS; k++) {
        const xEnt* r = c->ent[k];
        if (r->model == nullptr)
            continue;
        xRay3 ray{};
        ray.origin = r->model->Mat[0].pos;
        ray.dir = {0.0f, -1.0f, 0.0f};
        ray.min_t = 0.0f;
        ray.max_t = 10.5f;
        ray.flags = XRAY3_USE_MIN | XRAY3_USE_MAX;
        xCollis coll{};
        coll.dist = 1.0e38f;
        if (xRayHitsModel(&ray, r->model, &coll) && coll.dist <= 21.7f)
            pick = k;
    }
    if (pick != 0)
        std::swap(c->ent[0], c->ent[pick]);
}

int32_t xShadowManager_Count() {
    return sMgrCount;
}

// Null out of range. The pointer names a slot that Remove and Render may fill with another entry.
xShadowMgr* xShadowManager_Entry(int32_t i) {
    return i >= 0 && i < sMgrCount ? &sMgrList[i] : nullptr;
}

// These counters are zeroed at the start of each Render, even when the list is null.
int32_t xShadowManager_LastProjected() {
    return sLastProjected;
}

int32_t xShadowManager_LastBlobs() {
    return sLastBlobs;
}

int32_t xShadowManager_LastFills() {
    return sLastFills;
}
