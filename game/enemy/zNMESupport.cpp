/*
 * Provides fixed-size slot pools for parabolas and two kinds of shadow cache, held in global
 * arrays. It also answers position, bound and hit questions about scene objects, runs an enemy
 * target's geometric tests, and draws the laser beam. Each pool is an item array paired with an
 * in-use byte array, scanned linearly by the reserve and release helpers; resetting the pools
 * clears only the bytes. Every target test goes through the private Where, which resolves the
 * target's kind to a position, so a target without one fails them all. The laser fills one shared
 * vertex buffer of two crossed strips, then draws it in zero, one or two passes chosen by its
 * flags, and restores the render preset it found.
 */
#include "game/enemy/zNMESupport.h"

#include "core/base/xBase.h"
#include "core/base/xBaseKind.h"
#include "core/collision/xBound.h"
#include "core/collision/xCollide.h"
#include "core/collision/xQuickCull.h"
#include "core/entity/xEnt.h"
#include "core/fx/xFX.h"
#include "core/math/xMath.h"
#include "core/math/xMath3.h"
#include "core/model/xModel.h"
#include "game/entity/zMovePoint.h"
#include "game/render/zRenderState.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwIm3D.h"
#include "host/gfx/hostRwRenderState.h"
#include "platform/render/iDraw.h"

#include <cmath>
#include <cstring>

// Each item array pairs index for index with the in-use byte array after it, and the helpers
// depend on both having the same length N.
xParabola g_parabPool[NMEC_PARABOLA_COUNT];
uint8_t g_parabInUseFlags[NMEC_PARABOLA_COUNT];
xShadowSimpleCache g_simpShads[NMEC_SIMPSHADOW_COUNT];
uint8_t g_simpShadsInUseFlags[NMEC_SIMPSHADOW_COUNT];
xShadowCache g_shadCaches[NMEC_SHADCACHE_COUNT];
uint8_t g_shadCachesInUseFlags[NMEC_SHADCACHE_COUNT];

namespace {

// First fit: the lowest free index wins, so after a release the earliest gap is handed out again.
// The slot is overwritten with a value-initialised T before it is returned, so nothing from its
// previous user survives. Each call costs up to N comparisons.
template <typename T, int N> T* reserve(T (&pool)[N], uint8_t (&used)[N]) {
    for (int i = 0; i < N; i++) {
        if (used[i] == 0) {
            used[i] = 1;
            pool[i] = T{};
            return &pool[i];
        }
    }
    return nullptr;
}

// Matches by address, comparing against every slot rather than working out an index from the
// pointer.
template <typename T, int N> void release(T (&pool)[N], uint8_t (&used)[N], const T* p) {
    for (int i = 0; i < N; i++)
        if (&pool[i] == p)
            used[i] = 0;
}

} // namespace

xParabola* NMEC_ParabolaReserve() {
    return reserve(g_parabPool, g_parabInUseFlags);
}

void NMEC_ParabolaRelease(xParabola* p) {
    release(g_parabPool, g_parabInUseFlags, p);
}

xShadowSimpleCache* NMEC_SimpShadowCacheReserve() {
    xShadowSimpleCache* c = reserve(g_simpShads, g_simpShadsInUseFlags);
    // The flags are set after reserve has zeroed the slot, so every fresh simple shadow cache
    // starts with exactly these bits.
    if (c != nullptr)
        c->flags = 0x000B;
    return c;
}

void NMEC_SimpShadowCacheRelease(xShadowSimpleCache* cache) {
    release(g_simpShads, g_simpShadsInUseFlags, cache);
}

xShadowCache* NMEC_ShadowCacheReserve() {
    return reserve(g_shadCaches, g_shadCachesInUseFlags);
}

void NMEC_ShadowCacheRelease(xShadowCache* cache) {
    release(g_shadCaches, g_shadCachesInUseFlags, cache);
}

void NMEC_SharedPoolsReset() {
    // Only the in-use bytes are cleared. Item contents stay until the next reserve zeroes each
    // slot, and a pointer still held by a caller then refers to a free slot that can be handed out
    // again.
    std::memset(g_parabInUseFlags, 0, sizeof g_parabInUseFlags);
    std::memset(g_simpShadsInUseFlags, 0, sizeof g_simpShadsInUseFlags);
    std::memset(g_shadCachesInUseFlags, 0, sizeof g_shadCachesInUseFlags);
}

// ---- Objects' positions and bounds ----------------------------------------------------------

namespace {

// The entity kinds that have a model position: the kind row's base type, never the byte.
const xEnt* placedEnt(const xBase* obj) {
    // The kind row must exist and carry the entity flag before the base type is checked; a null
    // object, a missing row or a non-entity kind all give null, which the callers read as having
    // no position and no bound.
    if (obj == nullptr || obj->kind == nullptr || (obj->kind->flags & XKIND_ENTITY) == 0)
        return nullptr;
    switch (obj->kind->baseType) {
    case 3:
    case 4:
    case 6:
    case 11:
    case 12:
    case 15:
    case 18:
    case 23:
    case 24:
    case 27:
    case 43:
    case 47:
        return reinterpret_cast<const xEnt*>(obj);
    default:
        return nullptr;
    }
}

} // namespace

// Entities answer through their model's world matrix, so a placed entity that lacks a model or
// matrix answers 0 and never reaches the camera case. The camera marker kind takes the game
// camera's matrix position instead.
int32_t NMEC_pos_ofBase(const xBase* obj, xVec3* out) {
    if (const xEnt* ent = placedEnt(obj)) {
        if (ent->model == nullptr || ent->model->Mat == nullptr)
            return 0;
        *out = ent->model->Mat->pos;
        return 1;
    }
    if (obj != nullptr && obj->kind != nullptr && obj->kind->baseType == BT_CAMERA_MARKER) {
        *out = globals.camera.mat.pos;
        return 1;
    }
    return 0;
}

// Copies the whole bound by value, whatever its shape; unlike the position query it needs no
// model.
int32_t NMEC_bnd_ofBase(const xBase* obj, xBound* out) {
    const xEnt* ent = placedEnt(obj);
    if (ent == nullptr)
        return 0;
    *out = ent->bound;
    return 1;
}

// Example: a sphere at the origin with r 2 and a point at (2,0,0) gives length2 4, which is not
// below 4, so the point is outside; a box with upper.x 2 still holds x 2. Only bit 0x1 of the
// record's flags changes, and the other bits are kept.
int32_t NMEC_PointInBound(const xVec3* p, const xBound* bound, xCollis* coll) {
    bool in = false;
    if (bound->type == XBOUND_TYPE_SPHERE) {
        const xVec3 d = *p - bound->sph.center;
        in = d.length2() < bound->sph.r * bound->sph.r;
    } else if (bound->type == XBOUND_TYPE_BOX) {
        const xBox& b = bound->box.box;
        in = p->x >= b.lower.x && p->x <= b.upper.x && p->y >= b.lower.y && p->y <= b.upper.y &&
             p->z >= b.lower.z && p->z <= b.upper.z;
    }
    if (coll != nullptr)
        coll->flags = in ? (coll->flags | 0x1u) : (coll->flags & ~0x1u);
    return in ? 1 : 0;
}

namespace {

// Hit test between two bounds through the collision library. The record gets the flag mask set
// here and is tagged with the object's id and pointer, so a caller can tell what was touched.
// Without a caller record a local one takes the result. xQuickCullForEverything is called on the
// probe's quick-cull data before xBoundHitsBound runs. The answer is read from bit 0x1 afterwards.
bool boundsTouch(xBase* obj, const xBound* objBound, xBound* bound, xCollis* coll) {
    xCollis local = {};
    xCollis* c = coll != nullptr ? coll : &local;
    c->flags = 0x1F00;
    c->oid = obj->id;
    c->optr = reinterpret_cast<xEnt*>(obj);
    xQuickCullForEverything(&bound->qcd);
    xBoundHitsBound(bound, objBound, c);
    return (c->flags & 0x1u) != 0;
}

} // namespace

// Two steps: the object's bound is fetched by value, which fails for kinds that have none, and
// then the shared bound test runs with obj tagged in the record.
int32_t NMEC_chk_hitBase(xBase* obj, xBound* bound, xCollis* coll) {
    xBound b;
    if (NMEC_bnd_ofBase(obj, &b) == 0)
        return 0;
    return boundsTouch(obj, &b, bound, coll) ? 1 : 0;
}

// ---- Targets ----------------------------------------------------------------------------------

void NMETarget::TargetSet(xBase* obj, int32_t isPlayer) {
    // The union member written here decides what Where reads later, and it overwrites any point or
    // move point held before.
    kind = isPlayer != 0 ? NME_TGT_PLAYER : NME_TGT_BASE;
    what.base = obj;
}

void NMETarget::TargetSet(const xVec3* pt) {
    kind = NME_TGT_POINT;
    what.pos = *pt;
}

void NMETarget::TargetSet(zMovePoint* mp) {
    kind = NME_TGT_MVPT;
    what.mvpt = mp;
}

// Reads the union member that the matching setter wrote; the NOHIT kind takes the same base path
// as the player and base kinds. A move point's position is copied through zMovePointGetPos.
bool NMETarget::Where(xVec3* out) {
    switch (kind) {
    case NME_TGT_PLAYER:
    case NME_TGT_BASE:
    case NME_TGT_BASE_NOHIT:
        return NMEC_pos_ofBase(what.base, out) != 0;
    case NME_TGT_POINT:
        *out = what.pos;
        return true;
    case NME_TGT_MVPT:
        if (what.mvpt == nullptr)
            return false;
        *out = *zMovePointGetPos(what.mvpt);
        return true;
    default:
        return false;
    }
}

void NMETarget::PosGet(xVec3* out) {
    Where(out);
}

void NMETarget::PosProjected(xVec3* out, float) {
    Where(out);
}

// tgt is seeded with from because Where leaves it untouched on failure; a target without a
// position then gives a zero vector rather than uninitialised data.
float NMETarget::DirVecGet(xVec3* out, const xVec3* from, int32_t flat) {
    xVec3 tgt = *from;
    Where(&tgt);
    *out = tgt - *from;
    if (flat != 0)
        out->y = 0.0f;
    return out->length2();
}

// Three cases by distance. Above 0.001 the vector is divided directly: a target 3 units straight
// up gives (0,1,0) and 3. Between 0 and 0.001 the vector is scaled by 100000 before normalizing so
// its tiny components keep precision, and the answer is whatever xVec3Normalize returns for the
// enlarged vector. At exactly 0 it falls back to +Y.
float NMETarget::DirGet(xVec3* out, const xVec3* from, int32_t flat) {
    DirVecGet(out, from, flat);
    const float d = out->length();
    if (d > 0.001f) {
        *out /= d;
        return d;
    }
    if (d > 0.0f) {
        const xVec3 big = *out * 100000.0f;
        return xVec3Normalize(out, &big);
    }
    *out = {0.0f, 1.0f, 0.0f};
    return 1.0f;
}

// Compares squared distance with range squared, so no square root is taken; because range is
// squared, a negative range acts like its magnitude.
bool NMETarget::InRange(const xVec3* from, float range, int32_t flat) {
    xVec3 tgt;
    if (!Where(&tgt))
        return false;
    xVec3 d = tgt - *from;
    if (flat != 0)
        d.y = 0.0f;
    return d.length2() < range * range;
}

// The height test uses d.y relative to from and includes both ends: bottom -1 and height 2 accept
// d.y from -1 to 1. The radius test then uses the full 3D distance, d.y included, not the
// horizontal one.
bool NMETarget::InCylinder(const xVec3* from, float radius, float height, float bottom) {
    xVec3 tgt;
    if (!Where(&tgt))
        return false;
    const xVec3 d = tgt - *from;
    if (d.y < bottom || d.y > bottom + height)
        return false;
    return d.length2() <= radius * radius;
}

// The cylinder is tested first, so the angle test runs only for targets already within reach.
// Facing and the target direction are both flattened to the horizontal plane, and facing is
// renormalized only when its y was non-zero. Their dot product is compared with the cosine of half
// the angle: an angle of pi/2 accepts directions within 45 degrees of facing on either side (dot
// at least about 0.707).
bool NMETarget::InWedge(const xVec3* from, float radius, float height, float bottom,
                        const xVec3* facing, float angle) {
    if (!InCylinder(from, radius, height, bottom))
        return false;
    xVec3 face = *facing;
    face.y = 0.0f;
    if (facing->y != 0.0f)
        xVec3Normalize(&face, &face);
    if (angle <= 0.0f)
        return true;
    xVec3 tgt;
    Where(&tgt);
    xVec3 dir = tgt - *from;
    dir.y = 0.0f;
    xVec3Normalize(&dir, &dir);
    return xVec3Dot(&dir, &face) >= std::cos(angle * 0.5f);
}

// Casts a ray through the scene from from toward the target, limited to dist. The hit distance
// starts at 1e38 so that a miss leaves it far beyond any range. No hit, or a hit beyond dist,
// means a clear line, even when the target itself lies farther than dist. A caller's record is
// used with its flags as the caller set them; only the local fallback gets the 0x1F00 mask.
bool NMETarget::HaveLOS(const xVec3* from, float dist, xCollis* coll) {
    xVec3 tgt;
    if (!Where(&tgt))
        return false;
    xCollis local = {};
    local.flags = 0x1F00;
    xCollis* c = coll != nullptr ? coll : &local;
    xRay3 ray;
    ray.origin = *from;
    const xVec3 d = tgt - *from;
    xVec3Normalize(&ray.dir, &d);
    ray.min_t = 0.0f;
    ray.max_t = dist;
    ray.flags = XRAY3_USE_MAX;
    c->dist = 1e38f;
    xRayHitsScene(globals.sceneCur, &ray, c);
    if ((c->flags & 0x1u) == 0 || c->dist > dist)
        return true;
    // Something was hit within dist. That hit counts as reaching the target only for the player
    // and base kinds, and only when the hit object's id equals the target's id.
    if (kind != NME_TGT_PLAYER && kind != NME_TGT_BASE)
        return false;
    return c->oid != 0 && what.base != nullptr && c->oid == what.base->id;
}

// A point target is tested for containment in the bound. The player kind is tested with the player
// entity's own bound rather than through the stored base pointer. A base target goes through the
// object's bound query. Move points and targets without a kind never hit.
bool NMETarget::HitByBound(xBound* bound, xCollis* coll) {
    switch (kind) {
    case NME_TGT_POINT:
        return NMEC_PointInBound(&what.pos, bound, coll) != 0;
    case NME_TGT_PLAYER: {
        const xEnt* p = globals.player.ent;
        if (p == nullptr)
            return false;
        return boundsTouch(&globals.player.ent->base, &p->bound, bound, coll);
    }
    case NME_TGT_BASE:
    case NME_TGT_BASE_NOHIT:
        return NMEC_chk_hitBase(what.base, bound, coll) != 0;
    default:
        return false;
    }
}

// ---- The laser ----------------------------------------------------------------------------

namespace {

// Seven sample points from a to b at sixths of the span; each point gives one vertex pair per
// strip, so each strip has 14 vertices.
constexpr int32_t kLaserPoints = 7;
constexpr int32_t kStripVerts = 2 * kLaserPoints;
// zRenderState presets: the first for the opaque pre-pass, the second for the blended pass.
constexpr int32_t kLaserOpaquePreset = 2;
constexpr int32_t kLaserPreset = 0x20;

// Two crossed strips shared by every laser.
RwIm3DVertex sLaserVerts[2][kStripVerts];

// Writes one vertex; c holds four bytes in R, G, B, A order.
void laserVertex(RwIm3DVertex* v, const xVec3& p, const uint8_t* c, float u, float tv) {
    RwIm3DVertexSetPos(v, p.x, p.y, p.z);
    RwIm3DVertexSetRGBA(v, c[0], c[1], c[2], c[3]);
    RwIm3DVertexSetU(v, u);
    RwIm3DVertexSetV(v, tv);
}

// Draws both strips with the same transform flags. A strip whose RwIm3DTransform fails is skipped,
// so RwIm3DEnd is only called after a successful transform.
void drawStrips(RwUInt32 flags) {
    for (RwIm3DVertex* strip : sLaserVerts) {
        if (RwIm3DTransform(strip, kStripVerts, nullptr, flags) != nullptr) {
            RwIm3DRenderPrimitive(rwPRIMTYPETRISTRIP);
            RwIm3DEnd();
        }
    }
}

} // namespace

// The two strips lie one after the other in memory, so all 28 vertices can be read starting from
// this pointer.
const RwIm3DVertex* NMELaser_StripVerts() {
    return &sLaserVerts[0][0];
}

// w is perpendicular to both the view direction and the beam, so the first strip faces the camera.
// n is perpendicular to w and to the beam, which gives the crossed second strip. When the beam
// runs along the view direction the cross product vanishes, and the X axis is used instead.
void NMELaser::Render(const xVec3* a, const xVec3* b) {
    const xVec3 span = *b - *a;
    xVec3 d;
    xVec3Normalize(&d, &span);
    const xVec3& c = globals.camera.mat.at;
    xVec3 w;
    xVec3Cross(&w, &c, &d);
    if (w.length2() < 0.00001f)
        w = {1.0f, 0.0f, 0.0f};
    else
        w /= w.length();
    xVec3 n;
    xVec3Cross(&n, &w, &d);

    for (int32_t i = 0; i < kLaserPoints; i++) {
        // s runs 0, 1/6, ... 1 over the seven points, and width and colour are interpolated
        // linearly by s. Example: wid_start 0.2 and wid_end 0.1 at s 0.5 give a half-width of
        // 0.15. A channel going from 255 to 0 gives 255 + int(-127.5) = 255 - 127 = 128, since the
        // cast truncates toward zero.
        const float s = static_cast<float>(i) / 6.0f;
        const xVec3 p = *a + span * s;
        const float hw = wid_start + s * (wid_end - wid_start);
        uint8_t col[4];
        for (int32_t k = 0; k < 4; k++)
            col[k] = static_cast<uint8_t>(
                static_cast<int32_t>(rgba_start[k]) +
                static_cast<int32_t>(s * static_cast<float>(int32_t(rgba_end[k]) - rgba_start[k])));
        // v runs from uv_scroll + 1 at a down to uv_scroll at b, so raising uv_scroll slides the
        // texture along the beam.
        const float tv = uv_scroll + (1.0f - s);
        laserVertex(&sLaserVerts[0][2 * i], p + w * hw, col, 0.0f, tv);
        laserVertex(&sLaserVerts[0][2 * i + 1], p - w * hw, col, 1.0f, tv);
        laserVertex(&sLaserVerts[1][2 * i], p + n * hw, col, 0.0f, tv);
        laserVertex(&sLaserVerts[1][2 * i + 1], p - n * hw, col, 1.0f, tv);
    }

    // The preset that was current before drawing is restored at the end; 0 is replaced by 1 first.
    int32_t before = zRenderStateCurrent();
    if (before == 0)
        before = 1;
    // The texture is set once and serves every pass below.
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, rast_laser);
    const RwUInt32 full = rwIM3D_VERTEXUV | rwIM3D_VERTEXXYZ | rwIM3D_VERTEXRGBA;
    // Pass choice: with the opaque flag, an opaque pre-pass is drawn. The blended preset and the
    // depth states from the flags are then set in every case. Opaque alone draws once, opaque with
    // glow draws twice, glow alone draws once, and no flag draws the single blended pass.
    if (flg_laser & NME_LASER_OPAQUE) {
        zRenderState(kLaserOpaquePreset);
        drawStrips(full | rwIM3D_ALLOPAQUE);
    }
    zRenderState(kLaserPreset);
    RwRenderStateSet(rwRENDERSTATEZWRITEENABLE,
                     rwIntState((flg_laser & NME_LASER_NOZWRITE) != 0 ? 0 : 1));
    RwRenderStateSet(rwRENDERSTATEZTESTENABLE,
                     rwIntState((flg_laser & NME_LASER_NOZTEST) != 0 ? 0 : 1));
    // HDR_brightening is raised, and the framebuffer mask widened, only when it was not already
    // set; afterwards the flag is cleared and the mask reset either way.
    if (flg_laser & NME_LASER_GLOW) {
        if (!HDR_brightening) {
            HDR_brightening = 1;
            iDrawSetFBMSK(0, 0xFFFFFFFF, true);
        }
        xFXHighDynamicRangeSetGlowClamp(xFXHighDynamicRangeGetBackgroundGlow(), false);
        drawStrips(full);
        HDR_brightening = 0;
        iDrawSetFBMSK(0xFF000000, 0xFFFFFFFF, true);
        xFXHighDynamicRangeResetGlowClamp();
    } else if ((flg_laser & NME_LASER_OPAQUE) == 0) {
        drawStrips(full);
    }
    zRenderState(before);
}
