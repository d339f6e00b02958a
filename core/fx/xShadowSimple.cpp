/*
 * Draws blob shadows. Each caster owns a cache holding the floor under it, found by casting a
 * short line down through the level's collision trees and then through nearby entity models.
 * Between collisions Add_Expert extends the cached floor triangle's plane under a moving caster
 * and raises the cache's priority. The two highest-priority caches each frame are queued, and
 * Render collides them again before drawing. Every quad goes into one shared vertex buffer, six
 * vertices each with one raster per quad, which Render draws in runs of equal rasters and then
 * empties. Init must run first, or caches get no default raster.
 */
#include "core/fx/xShadowSimple.h"

#include "core/base/xBase.h"
#include "core/collision/xClumpColl.h"
#include "core/collision/xGrid.h"
#include "core/collision/xQuickCull.h"
#include "core/entity/xEnt.h"
#include "core/env/xEnv.h"
#include "core/env/xJSP.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/scene/xScene.h"
#include "core/str/xString.h"
#include "core/util/xAssetView.h"
#include "core/util/xUtil.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRpIntersect.h"
#include "host/gfx/hostRwFrame.h"
#include "host/gfx/hostRwIm3D.h"
#include "host/gfx/hostRwRaster.h"
#include "host/gfx/hostRwRenderState.h"
#include "host/os/hostOS.h"
#include "platform/env/iEnv.h"

#include <cmath>
#include <cstring>

namespace {

// Six vertices, two triangles, per quad; once the buffer is full, further quads are dropped.
constexpr int kVerts = XSHADOWSIMPLE_MAX_QUADS * 6;
// The line starts 0.1 above the caster's position, so a floor exactly at its feet is still hit.
constexpr float kRayLift = 0.1f;
constexpr float kDefaultDepth = 10.0f;
// Quads sit 0.02 above the computed floor.
constexpr float kQuadLift = 0.02f;
constexpr float kMinFloorY = 0.0871557f; // cos 85 degrees
constexpr float kTolerance = 1e-5f;
constexpr uint32_t kShdw = xFourCC('S', 'H', 'D', 'W');
constexpr uint32_t kRwtx = xFourCC('R', 'W', 'T', 'X');

// A deferred collision: the cache plus everything its quad needs once Render has collided it
// again.
struct CollSlot {
    xShadowSimpleCache* cache;
    uint32_t priority;
    const xMat4x3* mat;
    float size, depth, ratio;
};

// Two slots, highest priority first, so at most two caches are collided again per frame.
CollSlot sCollQueue[2];
RwIm3DVertex sShadVert[kVerts];
// The raster of each quad in the buffer, indexed by vertex count / 6.
RwRaster* sShadRasters[XSHADOWSIMPLE_MAX_QUADS];
int sShadVertCount = 0;
RwRaster* sShadRaster = nullptr;
int sLastBatches = 0;

// The model whose triangles the ray is being tested against; null for level geometry.
const xMat4x3* sCurrentModelMat = nullptr;

// One "SHDW" entry, big-endian as stored.
struct ShadowEntry {
    be<uint32_t> modelID;
    be<uint32_t> textureID;
    be<uint32_t> flags;
};
static_assert(sizeof(ShadowEntry) == 12);

xVec3 vecOf(const RwV3d& v) {
    return {v.x, v.y, v.z};
}

// Null when no RWTX asset has the id.
RwRaster* textureRaster(uint32_t id) {
    auto* tex = static_cast<RwTexture*>(xSTFindAssetOfType(id, kRwtx, nullptr));
    return tex != nullptr ? tex->raster : nullptr;
}

// A normal of unit length (within tolerance) as it is; near zero becomes straight up.
xVec3 normalised(xVec3 n) {
    const float l2 = n.x * n.x + n.y * n.y + n.z * n.z;
    if (std::fabs(l2 - 1.0f) <= kTolerance)
        return n;
    if (l2 <= kTolerance)
        return {0.0f, 1.0f, 0.0f};
    const float inv = 1.0f / std::sqrt(l2);
    return n * inv;
}

// Rotation only; the matrix's translation is not applied, as suits a normal.
xVec3 rotate(const xMat4x3* m, const xVec3& v) {
    return m->right * v.x + m->up * v.y + m->at * v.z;
}

// Slopes of the plane with normal n: height change per unit x and per unit z. A normal (0.6, 0.8,
// 0) gives slopeX -0.75, so the floor drops 0.75 for each unit of +x. With clamp, a normal y
// within 1e-5 of zero becomes plus or minus 1e-5 (exact 0 goes negative) so the divide stays
// finite.
void slopesFrom(xShadowSimpleCache* c, const xVec3& n, bool clamp) {
    float ny = n.y;
    if (clamp && std::fabs(ny) <= kTolerance)
        ny = ny > 0.0f ? kTolerance : -kTolerance;
    c->slopeX = -n.x / ny;
    c->slopeZ = -n.z / ny;
}

// Edge value of point (px, pz) against a -> b in the x-z plane; > 0 is outside.
float edge(const xVec3& a, const xVec3& b, float px, float pz) {
    return (b.x - a.x) * (pz - a.z) + (a.z - b.z) * (px - a.x);
}

// Called for each triangle the line crosses, with t as the fraction along the line. Level
// triangles update levelFloor, while model triangles update floorHeight after their normal is
// turned into world space. A hit is kept only when t is below the slot's value and the world
// normal y reaches cos 85 degrees. The stored vertices and normal stay in model space for models,
// so later code transforms them by the carrier's matrix.
RpCollisionTriangle* shadowRayCB(RpIntersection*, RpWorldSector*, RpCollisionTriangle* tri,
                                 RwReal t, void* data) {
    auto* c = static_cast<xShadowSimpleCache*>(data);
    xVec3 n = vecOf(tri->normal);
    float* slot = &c->levelFloor;
    if (sCurrentModelMat != nullptr) {
        n = normalised(rotate(sCurrentModelMat, n));
        slot = &c->floorHeight;
    }
    if (t < *slot && n.y >= kMinFloorY) {
        *slot = t;
        for (int i = 0; i < 3; i++)
            c->tri[i] = vecOf(*tri->vertices[i]);
        c->triNormal = vecOf(tri->normal);
    }
    return tri;
}

RpCollisionTriangle* shadowRayModelCB(RpIntersection* q, RpCollisionTriangle* tri, RwReal t,
                                      void* data) {
    return shadowRayCB(q, nullptr, tri, t, data);
}

struct RayEntData {
    xShadowSimpleCache* cache;
    RpIntersection* ray;
};

// Skips entities without XBASE_KEEP, the cache's owner, entities without a model or atomic, and
// models with more than one bone. Returning 1 keeps the grid walk going.
int shadowRayEntCB(xEnt* ent, void* data) {
    auto* d = static_cast<RayEntData*>(data);
    xShadowSimpleCache* c = d->cache;
    xModelInstance* model = ent->model;
    if (!(ent->base.baseFlags & XBASE_KEEP) || ent == c->owner || model == nullptr ||
        model->Atomic == nullptr || model->BoneCount > 1)
        return 1;
    // The atomic's frame is set to the model matrix first, so the intersection sees the model
    // where it is now.
    if (RwFrame* frame = RpAtomicGetFrame(model->Atomic))
        RwFrameTransform(frame, reinterpret_cast<const RwMatrix*>(model->Mat), rwCOMBINEREPLACE);
    const float before = c->floorHeight;
    sCurrentModelMat = model->Mat;
    RpAtomicForAllIntersections(model->Atomic, d->ray, shadowRayModelCB, c);
    sCurrentModelMat = nullptr;
    // A changed floorHeight means this model gave the hit now kept, so it becomes the carrier
    // until a later model gives a better one.
    if (c->floorHeight != before)
        c->carrier = ent;
    return 1;
}

// Quad for the cache's current floor; none when the cache has no floor.
void emitQuad(xShadowSimpleCache* c, const xMat4x3* mat, float size, float ratio) {
    xShadowSimple_CalcCorners(c, mat, size, ratio);
    xShadowSimple_AddVerts(c);
}

// Null when no environment is current, which skips the level pass.
const iEnv* sceneEnv() {
    return gCurXEnv != nullptr ? gCurXEnv->geom : nullptr;
}

} // namespace

void xShadowSimple_Init() {
    sCollQueue[0] = CollSlot{};
    sCollQueue[1] = CollSlot{};
    // Default raster for caches that no table entry covers; null if the asset is absent.
    sShadRaster = textureRaster(xStrHash("shadow_round"));
    // UVs are written once here because AddVerts writes only position and colour. With the corner
    // order 0,1,2,1,2,3, corners 0 to 3 get (0,0), (1,0), (0,1) and (1,1).
    static const float uv[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < kVerts; i++) {
        sShadVert[i] = RwIm3DVertex{};
        RwIm3DVertexSetNormal(&sShadVert[i], 0.0f, 1.0f, 0.0f);
        RwIm3DVertexSetU(&sShadVert[i], uv[i % 6][0]);
        RwIm3DVertexSetV(&sShadVert[i], uv[i % 6][1]);
    }
    sShadVertCount = 0;
}

void xShadowSimple_Reset() {
    sCollQueue[0] = CollSlot{};
    sCollQueue[1] = CollSlot{};
    // Quads added after the last frame's drawing (an update that left the scene) name rasters
    // of the packs the exit unloads: the next scene's first frame draws none of them.
    sShadVertCount = 0;
}

namespace {
// The queue names caches and matrices in the run's memory, and the buffer quads of its last
// frame: a new run starts with neither.
const bool sPowerOnHooked = hostAddPowerOnHook([] {
    xShadowSimple_Reset();
    // The batch count belongs to the last frame drawn, so it is cleared too.
    sLastBatches = 0;
});
} // namespace

// Fresh cache: no floor, a collision on the first add, and the raster found for the entity's
// model.
void xShadowSimple_CacheInit(xShadowSimpleCache* cache, xEnt* ent, uint8_t alpha) {
    *cache = xShadowSimpleCache{};
    cache->levelFloor = cache->floorHeight = XSHADOWSIMPLE_NONE;
    cache->flags = XSHADOWSIMPLE_COLLIDE_NOW;
    cache->alpha = alpha;
    cache->owner = ent;
    xModelInstance* model = ent != nullptr ? ent->model : nullptr;
    if (model == nullptr)
        return;
    // A raster already found for the model is reused; a model marked known but with a null raster
    // is searched again.
    if (model->ShadowRasterKnown && model->ShadowRaster != nullptr) {
        cache->raster = model->ShadowRaster;
        return;
    }
    // The first entry naming the model decides, over every "SHDW" table in the asset
    // service's order. The count is the table's own word: entries past its bytes are not
    // there.
    bool found = false;
    RwRaster* raster = sShadRaster;
    uint32_t flags = 0;
    const int tables = xSTAssetCountByType(kShdw);
    for (int t = 0; t < tables && !found; t++) {
        uint32_t size = 0;
        void* data = xSTFindAssetByType(kShdw, t, &size);
        const xAssetView view(data, size);
        const be<uint32_t>* count = view.at<be<uint32_t>>(0);
        if (count == nullptr)
            continue;
        // Example: 40 bytes leave room for (40 - 4) / 12 = 3 entries, so a count word of 5 reads
        // only 3.
        const uint64_t room = size >= 4 ? (uint64_t(size) - 4) / sizeof(ShadowEntry) : 0;
        const uint64_t n = std::min<uint64_t>(uint32_t(*count), room);
        for (uint64_t i = 0; i < n; i++) {
            const ShadowEntry* e = view.at<ShadowEntry>(4 + i * sizeof(ShadowEntry));
            // A matching entry ends the search even when its texture is 0 or not found; the
            // default raster then stays and the entry's flags are not taken.
            if (e == nullptr || uint32_t(e->modelID) != model->ModelID)
                continue;
            found = true;
            if (uint32_t(e->textureID) != 0) {
                RwRaster* r = textureRaster(e->textureID);
                if (r != nullptr) {
                    raster = r;
                    flags = e->flags;
                }
            }
            break;
        }
    }
    cache->raster = raster;
    // Stored on the model, so other caches for the same model skip the table search.
    model->ShadowRaster = raster;
    model->ShadowRasterKnown = 1;
    // Only the low 16 bits of the entry's flags join the cache flags.
    cache->flags = static_cast<uint16_t>(cache->flags | (flags & 0xFFFF));
}

// A cache without an owner: oriented to the matrix it is given, no remembered size, a move
// tolerance of 0.1, and the default raster when none is passed.
void xShadowSimple_CacheInit_Expert(xShadowSimpleCache* cache, RwRaster* raster, uint8_t alpha) {
    *cache = xShadowSimpleCache{};
    cache->levelFloor = cache->floorHeight = XSHADOWSIMPLE_NONE;
    cache->flags = XSHADOWSIMPLE_COLLIDE_NOW | XSHADOWSIMPLE_ORIENTED;
    cache->alpha = alpha;
    cache->owner = nullptr;
    cache->rememberedSize = -1.0f;
    cache->moveTolerance = 0.1f;
    cache->raster = raster != nullptr ? raster : sShadRaster;
}

// Uses the cache's alpha and depth 10; an entity without a model adds nothing.
void xShadowSimple_Add(xShadowSimpleCache* cache, xEnt* ent, float size, float ratio) {
    if (ent == nullptr || ent->model == nullptr)
        return;
    xShadowSimple_Add_Expert(cache, ent->model->Mat, cache->alpha, size, kDefaultDepth, ratio);
}

// A size of 0 or more is remembered, and a negative size takes the remembered one when there is
// one.
void xShadowSimple_Add_Expert(xShadowSimpleCache* cache, const xMat4x3* mat, uint8_t alpha,
                              float size, float depth, float ratio) {
    cache->alpha = alpha;
    if (size >= 0.0f)
        cache->rememberedSize = size;
    else if (cache->rememberedSize >= 0.0f)
        size = cache->rememberedSize;

    // First add: collide at once, record position and heading, and emit a quad if a floor was
    // found. Setting tri[0].x to none first means a missed floor leaves no stale triangle for the
    // nudge.
    if (cache->flags & XSHADOWSIMPLE_COLLIDE_NOW) {
        cache->flags &= static_cast<uint16_t>(~XSHADOWSIMPLE_COLLIDE_NOW);
        cache->tri[0].x = XSHADOWSIMPLE_NONE;
        xShadowSimple_SceneCollide(cache, &mat->pos, depth);
        cache->lastPos = mat->pos;
        cache->lastAt = mat->at;
        if (cache->floorHeight != XSHADOWSIMPLE_NONE)
            emitQuad(cache, mat, size, ratio);
        return;
    }

    // lastPos changes only on a collision, so moved means moved since the last collision. Tolerant
    // caches compare squared distance with squared tolerance: with 0.1, a drift of 0.05 does not
    // count.
    bool moved;
    if (cache->flags & XSHADOWSIMPLE_TOLERANT) {
        const xVec3 d = mat->pos - cache->lastPos;
        moved = d.x * d.x + d.y * d.y + d.z * d.z > cache->moveTolerance * cache->moveTolerance;
    } else {
        moved = mat->pos.x != cache->lastPos.x || mat->pos.y != cache->lastPos.y ||
                mat->pos.z != cache->lastPos.z;
    }

    // Between collisions the floor follows the cached triangle's plane. Tolerant caches nudge
    // whenever moved or carried; others only when they already have a floor.
    if (cache->flags & XSHADOWSIMPLE_TOLERANT) {
        if (moved || cache->carrier != nullptr)
            XSSC_Add_NudgeItAndFudgeIt(cache, mat);
    } else if (cache->floorHeight != XSHADOWSIMPLE_NONE && (moved || cache->carrier != nullptr)) {
        XSSC_Add_NudgeItAndFudgeIt(cache, mat);
    }

    // Priority grows each frame until a collision resets it to 0: by 6 when moved, 3 when carried,
    // 2 otherwise, plus 20 from the nudge when off the triangle. A cache that moved off its
    // triangle gains 26 in one frame.
    if (moved)
        cache->collPriority += 6;
    else if (cache->carrier != nullptr)
        cache->collPriority += 3;
    else
        cache->collPriority += 2;

    // The queue holds the two highest live priorities, first slot highest. An empty slot takes the
    // cache, and its quad waits for Render. A priority above a slot's cache shifts the queue down
    // from that slot, and the cache pushed out of slot 1 emits its quad now with its nudged floor.
    // Otherwise this cache emits its quad now.
    for (int i = 0; i < 2; i++) {
        CollSlot& s = sCollQueue[i];
        if (s.cache == nullptr) {
            s = {cache, cache->collPriority, mat, size, depth, ratio};
            return;
        }
        if (cache->collPriority > s.cache->collPriority) {
            CollSlot& last = sCollQueue[1];
            if (last.cache != nullptr)
                emitQuad(last.cache, last.mat, last.size, last.ratio);
            for (int k = 1; k > i; k--)
                sCollQueue[k] = sCollQueue[k - 1];
            s = {cache, cache->collPriority, mat, size, depth, ratio};
            return;
        }
    }
    emitQuad(cache, mat, size, ratio);
}

// Keeps a moving cache's floor on the plane of its cached triangle without a new collision. With a
// carrier, the triangle and normal move from the carrier's model space into world space, so a
// moving model carries the floor with it. Otherwise the world triangle is used, and a cache that
// never hit one is left alone.
void XSSC_Add_NudgeItAndFudgeIt(xShadowSimpleCache* cache, const xMat4x3* mat) {
    xVec3 p0;
    xVec3 corners[3];
    if (cache->carrier != nullptr && cache->carrier->model != nullptr) {
        const xMat4x3* m = cache->carrier->model->Mat;
        for (int i = 0; i < 3; i++)
            xMat4x3Toworld(&corners[i], m, &cache->tri[i]);
        const xVec3 n = normalised(rotate(m, cache->triNormal));
        slopesFrom(cache, n, true);
    } else {
        if (cache->tri[0].x == XSHADOWSIMPLE_NONE)
            return;
        for (int i = 0; i < 3; i++)
            corners[i] = cache->tri[i];
    }
    const xVec3& P = mat->pos;
    // Point-in-triangle test in x-z. Any edge past the tolerance means the caster left the
    // triangle, which adds 20 priority once so a new collision comes sooner. The plane still gives
    // the floor meanwhile.
    for (int i = 0; i < 3; i++) {
        if (edge(corners[i], corners[(i + 1) % 3], P.x, P.z) > kTolerance) {
            cache->collPriority += 20;
            break;
        }
    }
    p0 = corners[0];
    // Example: corner 0 at (0, 1, 0), slopeX -0.75, slopeZ 0, caster at x 2 gives a floor of 1 -
    // 1.5 = -0.5.
    cache->floorHeight = p0.y + cache->slopeX * (P.x - p0.x) + cache->slopeZ * (P.z - p0.z);
}

// Level first, then entity models no lower than the level floor, along a line from 0.1 above pos
// to depth below it. It also clears the carrier and resets the priority to 0.
void xShadowSimple_SceneCollide(xShadowSimpleCache* cache, const xVec3* pos, float depth) {
    RpIntersection ray{};
    ray.type = rpINTERSECTLINE;
    ray.t.line.start = {pos->x, pos->y + kRayLift, pos->z};
    ray.t.line.end = {pos->x, pos->y - depth, pos->z};
    cache->levelFloor = cache->floorHeight = XSHADOWSIMPLE_NONE;
    cache->carrier = nullptr;
    cache->collPriority = 0;

    // t is a fraction of the line, so height is startY + t (endY - startY). pos.y 5 and depth 10
    // give a line from 5.1 to -5, and t 0.3 gives 5.1 - 3.03 = 2.07.
    const float startY = ray.t.line.start.y;
    if (const iEnv* env = sceneEnv(); env != nullptr && env->jsp_list != nullptr) {
        const float endY = ray.t.line.end.y;
        for (int32_t i = 0; i < env->jsp_count; i++) {
            xJSPHeader* jsp = env->jsp_list[i];
            if (jsp == nullptr || jsp->colltree == nullptr)
                continue;
            RpIntersection q = ray;
            xClumpColl_ForAllIntersections(jsp->colltree, &q, shadowRayCB, cache);
        }
        if (cache->levelFloor != XSHADOWSIMPLE_NONE) {
            cache->levelFloor = startY + cache->levelFloor * (endY - startY);
            // Shortening the line to the level floor limits the model pass to models above it, and
            // model t values become fractions of this shorter line.
            ray.t.line.end.y = cache->levelFloor;
        }
    }

    // LEVEL_ONLY caches skip models. The same vertical span goes to the quick cull and to both
    // grids, whose entities shadowRayEntCB tests against the possibly shortened line.
    if (!(cache->flags & XSHADOWSIMPLE_LEVEL_ONLY)) {
        xRay3 r{};
        r.origin = {ray.t.line.start.x, ray.t.line.start.y, ray.t.line.start.z};
        r.dir = {0.0f, -1.0f, 0.0f};
        r.min_t = 0.0f;
        r.max_t = ray.t.line.start.y - ray.t.line.end.y;
        r.flags = XRAY3_USE_MIN | XRAY3_USE_MAX;
        xQCData qcd{};
        xQuickCullForRay(&qcd, &r);
        xVec3 start = r.origin;
        RayEntData d = {cache, &ray};
        xGridCheckPosition(&colls_grid, &start, &qcd, shadowRayEntCB, &d);
        xGridCheckPosition(&colls_oso_grid, &start, &qcd, shadowRayEntCB, &d);
    }

    // A model hit wins, converted along the shortened line; its slopes come later from CalcCorners
    // through the carrier's matrix. Otherwise the level floor is used, with slopes from its world
    // normal, unclamped.
    if (cache->carrier != nullptr && cache->floorHeight != XSHADOWSIMPLE_NONE) {
        cache->floorHeight = startY + cache->floorHeight * (ray.t.line.end.y - startY);
    } else {
        cache->carrier = nullptr;
        cache->floorHeight = cache->levelFloor;
        if (cache->floorHeight != XSHADOWSIMPLE_NONE)
            slopesFrom(cache, cache->triNormal, false);
    }
}

// Corners of a diamond on the floor plane. Corners 0 and 3 lie s k along plus and minus the right
// axis, and corners 1 and 2 lie s along plus and minus the at axis. Each corner rises by the
// plane's slope over its offset. Oriented caches use the x and z of the matrix's right and at,
// others the world axes. Example, not oriented, s 1, k 2, slopeX -0.75: corner 0 lies 2 along x
// and 1.5 below F, corner 3 lies 1.5 above.
void xShadowSimple_CalcCorners(xShadowSimpleCache* cache, const xMat4x3* mat, float s, float k) {
    if (cache->floorHeight == XSHADOWSIMPLE_NONE)
        return;
    if (cache->carrier != nullptr && cache->carrier->model != nullptr) {
        const xVec3 n = normalised(rotate(cache->carrier->model->Mat, cache->triNormal));
        slopesFrom(cache, n, false);
    }
    float rx, rz, ax, az;
    if (cache->flags & XSHADOWSIMPLE_ORIENTED) {
        rx = mat->right.x * s * k;
        rz = mat->right.z * s * k;
        ax = mat->at.x * s;
        az = mat->at.z * s;
    } else {
        rx = s * k;
        rz = 0.0f;
        ax = 0.0f;
        az = s;
    }
    const float dR = rx * cache->slopeX + rz * cache->slopeZ;
    const float dA = ax * cache->slopeX + az * cache->slopeZ;
    const xVec3& P = mat->pos;
    const float F = cache->floorHeight + kQuadLift;
    cache->corner[0] = {P.x + rx, F + dR, P.z + rz};
    cache->corner[1] = {P.x + ax, F + dA, P.z + az};
    cache->corner[2] = {P.x - ax, F - dA, P.z - az};
    cache->corner[3] = {P.x - rx, F - dR, P.z - rz};
}

// Appends triangles (0,1,2) and (1,2,3), which share the at diagonal, in black with the cache's
// alpha. A cache without a floor or a full buffer adds nothing, silently.
void xShadowSimple_AddVerts(xShadowSimpleCache* cache) {
    if (cache->floorHeight == XSHADOWSIMPLE_NONE || sShadVertCount >= kVerts)
        return;
    static const int order[6] = {0, 1, 2, 1, 2, 3};
    RwIm3DVertex* v = &sShadVert[sShadVertCount];
    for (int i = 0; i < 6; i++) {
        const xVec3& c = cache->corner[order[i]];
        RwIm3DVertexSetPos(&v[i], c.x, c.y, c.z);
        RwIm3DVertexSetRGBA(&v[i], 0, 0, 0, cache->alpha);
    }
    sShadRasters[sShadVertCount / 6] = cache->raster;
    sShadVertCount += 6;
}

void xShadowSimple_Render() {
    // Queued caches are collided now, their position recorded, and their quads emitted before the
    // buffer is drawn. The slots are emptied for the next frame.
    for (CollSlot& s : sCollQueue) {
        if (s.cache == nullptr)
            continue;
        xShadowSimple_SceneCollide(s.cache, &s.mat->pos, s.depth);
        s.cache->lastPos = s.mat->pos;
        s.cache->lastAt = s.mat->at;
        emitQuad(s.cache, s.mat, s.size, s.ratio);
        s = CollSlot{};
    }
    sLastBatches = 0;
    if (sShadVertCount == 0)
        return;

    // Every render state touched is saved here and restored after drawing.
    RwInt32 vertexAlpha = 0, shade = 0, zWrite = 0, src = 0, dst = 0;
    RwRaster* texture = nullptr;
    RwRenderStateGet(rwRENDERSTATEVERTEXALPHAENABLE, &vertexAlpha);
    RwRenderStateGet(rwRENDERSTATESHADEMODE, &shade);
    RwRenderStateGet(rwRENDERSTATEZWRITEENABLE, &zWrite);
    RwRenderStateGet(rwRENDERSTATESRCBLEND, &src);
    RwRenderStateGet(rwRENDERSTATEDESTBLEND, &dst);
    RwRenderStateGet(rwRENDERSTATETEXTURERASTER, &texture);

    // Alpha blending with depth writes off, so blobs darken what lies under them without writing
    // depth.
    RwRenderStateSet(rwRENDERSTATEVERTEXALPHAENABLE, rwIntState(1));
    RwRenderStateSet(rwRENDERSTATESHADEMODE, rwIntState(rwSHADEMODEGOURAUD));
    RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwIntState(0));
    RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(rwBLENDSRCALPHA));
    RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(rwBLENDINVSRCALPHA));

    // Consecutive quads with the same raster draw as one batch: rasters A, A, B, A make three
    // batches. A batch is counted even when its transform fails.
    const int quads = sShadVertCount / 6;
    for (int first = 0; first < quads;) {
        int end = first + 1;
        while (end < quads && sShadRasters[end] == sShadRasters[first])
            end++;
        RwRenderStateSet(rwRENDERSTATETEXTURERASTER, sShadRasters[first]);
        if (RwIm3DTransform(&sShadVert[first * 6], static_cast<RwUInt32>((end - first) * 6),
                            nullptr, rwIM3D_VERTEXUV | rwIM3D_VERTEXXYZ | rwIM3D_VERTEXRGBA)) {
            RwIm3DRenderPrimitive(rwPRIMTYPETRILIST);
            RwIm3DEnd();
        }
        sLastBatches++;
        first = end;
    }

    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, texture);
    RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(src));
    RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(dst));
    RwRenderStateSet(rwRENDERSTATESHADEMODE, rwIntState(shade));
    RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwIntState(zWrite));
    RwRenderStateSet(rwRENDERSTATEVERTEXALPHAENABLE, rwIntState(vertexAlpha));
    // Quads added after this point wait for the next Render.
    sShadVertCount = 0;
}

int xShadowSimple_QuadCount() {
    return sShadVertCount / 6;
}

RwRaster* xShadowSimple_QuadRaster(int i) {
    return i >= 0 && i < sShadVertCount / 6 ? sShadRasters[i] : nullptr;
}

// Corners sit at vertices 0, 1, 2 and 5, following AddVerts' order, and alpha is the top byte of
// the packed colour. An index out of range leaves out untouched.
void xShadowSimple_QuadCorners(int i, xVec3 out[4], uint8_t* alpha) {
    if (i < 0 || i >= sShadVertCount / 6)
        return;
    const RwIm3DVertex* v = &sShadVert[i * 6];
    out[0] = vecOf(v[0].objVertex);
    out[1] = vecOf(v[1].objVertex);
    out[2] = vecOf(v[2].objVertex);
    out[3] = vecOf(v[5].objVertex);
    if (alpha != nullptr)
        *alpha = static_cast<uint8_t>(v[0].color >> 24);
}

RwRaster* xShadowSimple_DefaultRaster() {
    return sShadRaster;
}

// Null for an empty slot or an index other than 0 or 1.
xShadowSimpleCache* xShadowSimple_QueueSlot(int slot) {
    return slot >= 0 && slot < 2 ? sCollQueue[slot].cache : nullptr;
}

int xShadowSimple_LastBatchCount() {
    return sLastBatches;
}
