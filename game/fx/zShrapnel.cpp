/*
 * Runs short-lived effect fragments that shrapnel assets launch in bursts, from a fixed pool.
 * Scene set-up reads the packs' shrapnel assets into a side table: each asset gets a row, its
 * fragment records are walked into a shared record table, and each record's references (models,
 * curves, emitters, child bursts, particle settings) are resolved. A launch takes free pool
 * entries onto a waiting list, picks each fragment's parents, and gives it a start routine.
 * zShrapnel_Update counts each waiting fragment's delay down, then runs its start routine, which
 * either finishes at once or moves it to a running list per kind. Each running list's manager then
 * ages its members and releases expired ones.
 */
#include "game/fx/zShrapnel.h"

#include "core/math/xRand.h"
#include "core/math/xCurveAsset.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/particle/xParEmitter.h"
#include "core/particle/xParInterp.h"
#include "core/fx/xScreenWarp.h"
#include "core/snd/xSndMgr.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/entity/zLightning.h"
#include "game/fx/zFire.h"
#include "game/fx/zParEmitter.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRpClump.h"
#include "host/os/hostOS.h"
#include "platform/model/iModel.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Four-character codes for looking up shrapnel, model and curve assets by type in the pack tables.
constexpr uint32_t SHRP = xFourCC('S', 'H', 'R', 'P');
constexpr uint32_t MODL = xFourCC('M', 'O', 'D', 'L');
constexpr uint32_t CURVE = xFourCC('C', 'R', 'V', ' ');
// A hit time beyond any reachable path time, so the test "time > hitTime" stays false until a
// sweep finds a hit.
constexpr float NO_HIT = 1.0e38f;

// The scene's side tables: one row per shrapnel asset and per fragment record, and one
// native copy of the settings per particle record. Rebuilt by every scene set-up.
constexpr int32_t MAX_ASSETS = 128;
constexpr int32_t MAX_RECORDS = 1024;
constexpr int32_t MAX_SETTINGS = 128;
zShrapnelSide sAssets[MAX_ASSETS];
int32_t sAssetCount = 0;
// Records lie asset after asset, each asset's frags pointing at its own run; zShrapnel_SetAssets
// relies on this order when it resolves them.
zFragSide sRecords[MAX_RECORDS];
int32_t sRecordCount = 0;
// A particle record's side points at one of these, and start and manager write position and
// velocity into it, so every fragment of that record shares one copy.
xParEmitterCustomSettings sSettings[MAX_SETTINGS];
int32_t sSettingsCount = 0;

// The caps a scene's assets went past, each said once a scene (the table may be built
// twice in one, by an early lookup and by the set-up).
enum : uint32_t { CAP_ASSETS = 1, CAP_RECORDS = 2, CAP_SETTINGS = 4 };
// A mask of the CAP_ values already reported; cleared on scene exit and by the power-on hook.
uint32_t sCapsSaid = 0;

// An entry whose type is 0 is free. takeFree puts an entry on the waiting list (sFirstActiveFrag);
// start routines either release it or move it to one running list.
zFrag sFragPool[ZSHRAPNEL_POOL_SIZE];
// Sentinel heads: next is the first member; members end with a null next.
zFrag sFirstFreeFrag, sFirstActiveFrag, sProjectileList, sLightningList, sParticleList, sSoundList,
    sExplosionList, sDistortionList;
// Entries taken and not yet released; takeFree refuses once this reaches the pool size.
int32_t sNumActiveFrags = 0;
// Whether the side table holds the current scene's assets.
bool sTableBuilt = false;

// Stand-ins for parent models freed while fragments still point at them: one per pool
// record, holding the root matrix only.
xModelInstance sGhostModel[ZSHRAPNEL_POOL_SIZE][2];
xMat4x3 sGhostMat[ZSHRAPNEL_POOL_SIZE][2];

// Filled once by zShrapnel_GameInit and reused for every lightning fragment. Each start only
// rewrites the density and the two static endpoints it points at.
_tagLightningAdd sLightningAddInfo;
xVec3 sLightningStart, sLightningEnd;

// The cinematic carrier's projectile record and its side record.
zFragProjectileAsset sCinProj;
// Set only while zShrapnel_CinematicInit runs, so CinFragCB can stretch the carrier's life and
// pass each fragment to the caller's callback.
zFragSide sCinProjSide;
zFragCB sCinCB = nullptr;
zFrag* sCinFrag = nullptr;

// Effects draw from the effects' own generator, so gameplay's sequence does not depend on
// what bursts a scene shows.
float urand() {
    return xurand();
}

// The null checks let an entry that is on no list be unlinked harmlessly; clearing both links
// marks it detached.
void listUnlink(zFrag* f) {
    if (f->prev != nullptr)
        f->prev->next = f->next;
    if (f->next != nullptr)
        f->next->prev = f->prev;
    f->prev = f->next = nullptr;
}

// Inserts right after the sentinel, so each list is walked newest first.
void listPushFront(zFrag* head, zFrag* f) {
    f->prev = head;
    f->next = head->next;
    if (head->next != nullptr)
        head->next->prev = f;
    head->next = f;
}

// Start routines use this to move a fragment from the waiting list to its running list.
void moveTo(zFrag* head, zFrag* f) {
    listUnlink(f);
    listPushFront(head, f);
}

// Views the side's record bytes as the record type; the caller must ask for the type that matches
// the side's type.
template <typename T> const T* rec(const zFrag* f) {
    return reinterpret_cast<const T*>(f->asset->rec);
}

// A parent model about to be freed: fragments that still point at it keep its root matrix.
void ghostParents(const xModelInstance* model) {
    for (int32_t i = 0; i < ZSHRAPNEL_POOL_SIZE; i++) {
        zFrag& f = sFragPool[i];
        if (f.type == 0)
            continue;
        for (int k = 0; k < 2; k++) {
            if (f.parent[k] != model)
                continue;
            xModelInstance& g = sGhostModel[i][k];
            g = xModelInstance{};
            sGhostMat[i][k] = model->Mat != nullptr ? model->Mat[0] : xMat4x3{};
            g.Mat = &sGhostMat[i][k];
            g.Scale = model->Scale;
            f.parent[k] = &g;
        }
    }
}

// The release hook runs first, then the entry is marked free and returned to the free list.
// Lightning, sounds, trails and models are stopped by the callers before this.
void release(zFrag* f) {
    if (f->release != nullptr)
        f->release(f);
    f->type = 0;
    listUnlink(f);
    listPushFront(&sFirstFreeFrag, f);
    sNumActiveFrags--;
}

// Releases a projectile with its model instance.
void releaseProjectile(zFrag* f) {
    // Parents are redirected before the instance is freed, so children launched on this projectile
    // keep a root matrix to read.
    if (f->proj.model != nullptr) {
        ghostParents(f->proj.model);
        xModelInstanceFree(f->proj.model);
        f->proj.model = nullptr;
    }
    release(f);
}

// ---- Locations ------------------------------------------------------------------------------

uint32_t locKind(const zFragLocation* loc) {
    // Bit 0 is the follow flag and the remaining bits are the kind: a stored 5 is kind 4 and
    // follows. Kinds 2 and 4 are handled specially by the zFragLoc functions; every other kind
    // uses the root's rotation.
    return loc->kind.get() & ~1u;
}

// When set, the running managers evaluate the location again each tick instead of keeping the
// value found at start.
bool locFollows(const zFragLocation* loc) {
    return (loc->kind.get() & 1u) != 0;
}

// Used when there is no model or no matrices, so a location then resolves in world space.
const xMat4x3 kIdentity = {{{1, 0, 0}, 0, {0, 1, 0}, 0, {0, 0, 1}, 0}, {0, 0, 0}, 0};

// The bone's world matrix: entry 0 is the root; an index outside the model's matrices counts
// as 0.
xMat4x3 boneWorld(const zFragLocation* loc, const xModelInstance* model) {
    if (model == nullptr || model->Mat == nullptr)
        return kIdentity;
    const int32_t bone = loc->bone;
    // Entry 0 is the root, so a model with 3 bones has 4 matrices. Bone 3 is combined with the
    // root through xMat4x3Mul; bone 4, or any bone at or below 0, gives the root.
    const int32_t count = model->BoneCount + 1;
    if (bone <= 0 || bone >= count)
        return model->Mat[0];
    xMat4x3 out;
    xMat4x3Mul(&out, &model->Mat[bone], &model->Mat[0]);
    return out;
}

xVec3 rotate(const xMat3x3& m, const xVec3& v) {
    // Applies only the rotation rows (right, up, at) and ignores translation, so it serves both
    // offsets and directions.
    return m.right * v.x + m.up * v.y + m.at * v.z;
}

xVec3 locOffset(const zFragLocation* loc) {
    return {loc->offset[0], loc->offset[1], loc->offset[2]};
}

// The tag's world position; a model without its atomic (a freed parent's stand-in) gives
// its root position.
xVec3 tagWorld(const zFragLocation* loc, xModelInstance* model) {
    if (model == nullptr || model->Mat == nullptr)
        return {0.0f, 0.0f, 0.0f};
    if (model->Atomic == nullptr)
        return model->Mat[0].pos;
    xModelTag tag{};
    // Reads three big-endian floats starting 4 bytes into the location record and hands them to
    // the tag set-up as the point on the atomic.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(loc) + 4;
    const float x = reinterpret_cast<const be<float>*>(p)[0];
    const float y = reinterpret_cast<const be<float>*>(p)[1];
    const float z = reinterpret_cast<const be<float>*>(p)[2];
    iModelTagSetup(&tag, model->Atomic, x, y, z);
    xVec3 out;
    iModelTagEval(model->Atomic, &tag, reinterpret_cast<RwMatrix*>(model->Mat), &out);
    return out;
}

void addSpread(const zFragLocation* loc, xVec3* out) {
    const float r = loc->spread;
    if (!(r > 0.0f))
        return;
    // The direction is uniform over the sphere: z is uniform in [-1, 1] and the angle uniform
    // around it. The distance (1 - u³)·r leans toward the outer shell; u = 0.5 gives 0.875r. An r
    // that is zero, negative or NaN adds nothing.
    const float theta = 6.2831855f * urand();
    const float z = 2.0f * urand() - 1.0f;
    const float s = std::sqrt(std::fmax(0.0f, 1.0f - z * z));
    const float u3 = urand();
    const float rho = (1.0f - u3 * u3 * u3) * r;
    out->x += rho * s * std::cos(theta);
    out->y += rho * s * std::sin(theta);
    out->z += rho * z;
}

} // namespace

// Kind 4 gives the tag's position with no spread. Kind 2 turns the offset by the bone's rotation;
// other kinds place it at the bone's position but turn it by the root's. Example: kind 0, root at
// (10,0,0) with no rotation, offset (0,1,0) gives (10,1,0) plus spread.
void zFragLoc_InitVec(const zFragLocation* loc, xVec3* out, xModelInstance* model) {
    const uint32_t kind = locKind(loc);
    if (kind == 4) {
        *out = tagWorld(loc, model);
        return;
    }
    const xMat4x3 bone = boneWorld(loc, model);
    const xMat3x3& rot =
        kind == 2 ? static_cast<const xMat3x3&>(bone)
                  : static_cast<const xMat3x3&>(
                        model != nullptr && model->Mat != nullptr ? model->Mat[0] : kIdentity);
    *out = bone.pos + rotate(rot, locOffset(loc));
    addSpread(loc, out);
}

// A vector with no position part and no spread. Kind 4 still returns the tag's world position.
void zFragLoc_InitDir(const zFragLocation* loc, xVec3* out, xModelInstance* model) {
    const uint32_t kind = locKind(loc);
    if (kind == 4) {
        *out = tagWorld(loc, model);
        return;
    }
    if (kind == 2) {
        const xMat4x3 bone = boneWorld(loc, model);
        *out = rotate(bone, locOffset(loc));
        return;
    }
    const xMat3x3& root = model != nullptr && model->Mat != nullptr ? model->Mat[0] : kIdentity;
    *out = rotate(root, locOffset(loc));
}

// Kind 4 gives an unrotated matrix at the tag; other kinds take the bone matrix and shift it by
// the turned offset. Unlike zFragLoc_InitVec, spread applies to kind 4 here too.
void zFragLoc_InitMat(const zFragLocation* loc, xMat4x3* out, xModelInstance* model) {
    const uint32_t kind = locKind(loc);
    if (kind == 4) {
        *out = kIdentity;
        out->pos = tagWorld(loc, model);
    } else {
        *out = boneWorld(loc, model);
        const xMat3x3& rot =
            kind == 2 ? static_cast<const xMat3x3&>(*out)
                      : static_cast<const xMat3x3&>(
                            model != nullptr && model->Mat != nullptr ? model->Mat[0] : kIdentity);
        out->pos = out->pos + rotate(rot, locOffset(loc));
    }
    addSpread(loc, &out->pos);
}

namespace {

// A direction location evaluated on a copy whose vector is scaled by (2r - 1) per axis.
xVec3 randomDir(const zFragLocation* loc, xModelInstance* model) {
    // Each offset axis is scaled on its own, so an offset of (2,0,4) gives anything in the box ±2,
    // 0, ±4 before rotation.
    zFragLocation copy = *loc;
    for (auto& o : copy.offset)
        o = o.get() * (2.0f * urand() - 1.0f);
    xVec3 v;
    zFragLoc_InitDir(&copy, &v, model);
    return v;
}

// ---- Projectiles ----------------------------------------------------------------------------

float boundRadius(const xModelInstance* model) {
    // Zero when there is no atomic or no bounding sphere; bounce then leaves the spin unchanged.
    if (model == nullptr || model->Atomic == nullptr)
        return 0.0f;
    const RwSphere* s = RpAtomicGetBoundingSphere(model->Atomic);
    return s != nullptr ? s->radius : 0.0f;
}

void sweep(zFrag* f) {
    zFragProjectile& p = f->proj;
    zScene* sc = globals.sceneCur;
    // The path's start is lowered by the bound radius for the test and then restored, so the hit
    // is found for the model's lowest point rather than its centre. The hit distance is kept as a
    // path time, which the manager compares with the projectile's time.
    const float r = boundRadius(p.model);
    p.hitTime = NO_HIT;
    if (sc == nullptr)
        return;
    xCollis coll{};
    p.path.initPos.y -= r;
    zShrapnelHitsEnv(&p.path, sc, &coll);
    p.path.initPos.y += r;
    if (coll.flags & 1u) {
        p.hitTime = coll.dist;
        p.hitNorm = coll.norm;
    }
}

} // namespace

// Needs a projectile model with matrices and a parent. It places the model at the launch location
// and records the path start. The default velocity is a quarter of the launch point's offset from
// the parent's root, with upward speed clamped at 0 and raised by 4 to 7, and x and z jittered by
// ±3. Example: an offset of (4,-2,0) becomes (1,0,0), then y falls in [4,7) and x in [-2,4).
void zFrag_ProjectileSetupPath(zFrag* f, const zFragProjectileAsset* a) {
    zFragProjectile& p = f->proj;
    xModelInstance* parent = f->parent[0];
    xMat4x3* m = p.model->Mat;
    zFragLoc_InitMat(&a->launch, m, parent);
    p.path.initPos = m->pos;
    p.time = 0.0f;
    const uint32_t flags = a->flags;
    xVec3 v;
    if (!(flags & ZFRAG_PROJ_VEL_FROM_LOC)) {
        const xVec3 root = parent->Mat != nullptr ? parent->Mat[0].pos : xVec3{0, 0, 0};
        v = (p.path.initPos - root) * 0.25f;
        v.y = std::fmax(v.y, 0.0f);
        v.y += 3.0f * urand() + 4.0f;
        v.x += 6.0f * urand() - 3.0f;
        v.z += 6.0f * urand() - 3.0f;
    } else {
        zFragLoc_InitDir(&a->vel, &v, parent);
        if (flags & ZFRAG_PROJ_VEL_RANDOM)
            v = v + randomDir(&a->velPlusMinus, parent);
    }
    // Added rather than assigned, so a burst velocity already stored there is kept.
    p.path.initVel = p.path.initVel + v;
    if (!(flags & ZFRAG_PROJ_FACE)) {
        if (!(flags & ZFRAG_PROJ_SPIN_FROM_LOC)) {
            // The default spin axis is horizontal and perpendicular to the horizontal motion. Spin
            // is 3 times the horizontal speed plus 4, then scaled by [0.5, 1.5). Example:
            // v=(3,5,4) gives horizontal speed 5 and spin 19 before scaling. Near-vertical motion
            // spins about x at 5.
            if (v.x >= 0.01f || v.x <= -0.01f || v.z >= 0.01f || v.z <= -0.01f) {
                const xVec3 axis = {v.z, 0.0f, -v.x};
                const float len = xVec3Normalize(&p.axis, &axis);
                p.spin = 3.0f * len + 4.0f;
            } else {
                p.axis = {1.0f, 0.0f, 0.0f};
                p.spin = 5.0f;
            }
            p.spin *= 0.5f + urand();
        } else {
            xVec3 axis;
            zFragLoc_InitDir(&a->rot, &axis, parent);
            if (flags & ZFRAG_PROJ_SPIN_RANDOM)
                axis = axis + randomDir(&a->rotPlusMinus, parent);
            const float len = xVec3Length(&axis);
            p.spin = len;
            if (len <= 0.00001f)
                p.axis = {0.0f, 1.0f, 0.0f};
            else
                p.axis = axis * (1.0f / len);
            // The location's length is taken as degrees per second and converted to radians per
            // second.
            p.spin *= 0.017453292f;
        }
    } else {
        // Facing mode points the axis along the motion and turns the model to look along it. With
        // no motion it points down when gravity is positive, and up otherwise.
        const float len2 = v.x * v.x + v.y * v.y + v.z * v.z;
        if (len2 <= 0.00001f)
            p.axis = a->gravity.get() >= 0.0f ? xVec3{0.0f, -1.0f, 0.0f} : xVec3{0.0f, 1.0f, 0.0f};
        else
            xVec3Normalize(&p.axis, &v);
        const xVec3 look = p.axis * -1.0f;
        xMat3x3LookVec(m, &look);
    }
    // Gravity is applied downward: the manager lowers y by 0.5·g·t².
    p.path.gravity = a->gravity;
}

namespace {

void endProjectile(zFrag* f) {
    zFragProjectile& p = f->proj;
    const zShrapnelSide* child = f->asset->shrapnel;
    if (child != nullptr && child->init != nullptr && p.model != nullptr) {
        const xVec3 v = {p.path.initVel.x, p.path.initVel.y - p.path.gravity * p.time,
                         p.path.initVel.z};
        child->init(child->id, p.model, &v, nullptr);
    }
    releaseProjectile(f);
}

// Rebases the path at the hit time. With reflect = -(1+e), the normal part of the velocity is
// reversed and scaled by e: v=(2,-4,0) with an upward normal and e=0.5 gives d=-4 and v=(2,2,0).
// The roll term then becomes (2,0,0), the tangential speed, which sets the spin over the radius.
// The overshoot past the hit moves the new start, the search window becomes [0, life], and time
// restarts at 0.
void bounce(zFrag* f) {
    zFragProjectile& p = f->proj;
    const zFragProjectileAsset* a = rec<zFragProjectileAsset>(f);
    const float e = a->bounce;
    xParabolaRecenter(&p.path, p.hitTime);
    const xVec3 n = p.hitNorm;
    xVec3 v = p.path.initVel;
    const float d = xVec3Dot(&v, &n);
    v = v + n * (p.reflect * d);
    v = v * p.velFactor;
    p.path.initVel = v;
    p.path.initPos = p.path.initPos + v * (p.time - p.hitTime);
    p.path.minTime = 0.0f;
    p.path.maxTime = f->life;
    if (!(p.flags & ZFRAG_PROJ_FACE)) {
        const xVec3 c = {n.y * v.z - n.z * v.y, n.z * v.x - n.x * v.z, n.x * v.y - n.y * v.x};
        xVec3Normalize(&p.axis, &c);
        const xVec3 roll = v + n * (d * e);
        const float r = boundRadius(p.model);
        if (r > 0.0f)
            p.spin = xVec3Length(&roll) / r;
    }
    p.hitTime = NO_HIT;
    sweep(f);
    p.time = 0.0f;
}

// Every member ages each tick, and expired ones end with their child burst. Frozen or pathless
// projectiles, or ones without a model, still age but do not move.
void projectileManager(float dt) {
    zFrag* next;
    for (zFrag* f = sProjectileList.next; f != nullptr; f = next) {
        next = f->next;
        f->life -= dt;
        f->age += dt;
        if (f->life < 0.0f) {
            endProjectile(f);
            continue;
        }
        zFragProjectile& p = f->proj;
        if ((p.flags & ZFRAG_PROJ_FROZEN) || !p.hasPath || p.model == nullptr)
            continue;
        const zFragProjectileAsset* a = rec<zFragProjectileAsset>(f);
        p.time += dt;
        if (p.flags & ZFRAG_PROJ_BOUNCE) {
            // Bounce mode searches in one-second windows: when time passes the window without a
            // hit, the next second [max, max+1] is swept.
            if (p.time <= p.hitTime && p.time > p.path.maxTime) {
                p.path.minTime = p.path.maxTime;
                p.path.maxTime += 1.0f;
                sweep(f);
            }
            if (p.time > p.hitTime) {
                p.bounces++;
                const int32_t most = a->maxBounces;
                // A negative maxBounces means unlimited. With 2, the third hit ends the
                // projectile, its velocity zeroed before the child burst reads it.
                if (most < 0 || p.bounces <= most) {
                    bounce(f);
                } else {
                    p.path.initVel = {0.0f, 0.0f, 0.0f};
                    endProjectile(f);
                    continue;
                }
            }
        }
        const float s0 = a->minScale, s1 = a->maxScale;
        if (s0 != s1 || f->asset->curve) {
            // The fraction is age over the whole lifetime, since life has already been reduced
            // this tick. Example: min 1, max 3, age 1, life 3 gives 0.25 and scale 1.5. The curve
            // then multiplies it, sampled at that fraction or at the raw age, depending on the
            // flag.
            const float frac = f->age / (f->life + f->age);
            p.scale = s0 + (s1 - s0) * frac;
            if (f->asset->curve)
                p.scale *= xCurveAssetEvaluate(
                    f->asset->curve, (p.flags & ZFRAG_PROJ_SCALE_BY_LIFE) ? frac : f->age);
        }
        xMat4x3* m = p.model->Mat;
        const xVec3 old = m->pos;
        const float t = p.time;
        // The position comes from the closed-form parabola measured from the path start, so
        // frame-time errors do not build up.
        m->pos = p.path.initPos + p.path.initVel * t;
        m->pos.y -= 0.5f * p.path.gravity * t * t;
        if (!(p.flags & ZFRAG_PROJ_FACE)) {
            xMat3x3 rot;
            xMat3x3RotC(&rot, p.axis.x, p.axis.y, p.axis.z, dt * p.spin);
            xMat3x3Mul(m, m, &rot);
        } else {
            const xVec3 move = m->pos - old;
            // Turning to face the motion needs a move with squared length above 1e-5; smaller
            // moves keep the last facing.
            if (xVec3Dot(&move, &move) > 0.00001f) {
                xVec3Normalize(&p.axis, &move);
                const xVec3 look = p.axis * -1.0f;
                xMat3x3LookVec(m, &look);
            }
        }
    }
}

// Runs on the first tick after the delay. A deferred path is set up now, and bouncing projectiles
// sweep their first window [0, 1] before moving to the projectile list.
void projectileStart(zFrag* f, float) {
    zFragProjectile& p = f->proj;
    const zFragProjectileAsset* a = rec<zFragProjectileAsset>(f);
    if ((p.flags & ZFRAG_PROJ_SETUP_AT_START) && p.hasPath)
        zFrag_ProjectileSetupPath(f, a);
    if ((p.flags & ZFRAG_PROJ_BOUNCE) && p.hasPath) {
        p.path.minTime = 0.0f;
        p.path.maxTime = 1.0f;
        p.hitTime = NO_HIT;
        sweep(f);
    }
    p.time = 0.0f;
    moveTo(&sProjectileList, f);
}

// ---- The other kinds ------------------------------------------------------------------------

void shrapnelStart(zFrag* f, float) {
    const zShrapnelSide* s = f->asset->shrapnel;
    if (s != nullptr && s->init != nullptr)
        s->init(s->id, f->parent[0], nullptr, nullptr);
    release(f);
}

// A one-shot sphere of fire at the location with an upward normal. Record flag bit 0 becomes spawn
// flag 1.
void fireStart(zFrag* f, float) {
    const zFragFireAsset* a = rec<zFragFireAsset>(f);
    xVec3 centre;
    zFragLoc_InitVec(&a->loc, &centre, f->parent[0]);
    zFire::spawn_data spawn{};
    spawn.flags = (a->flags.get() & 1u) ? 0x1u : 0u;
    spawn.pos = centre;
    spawn.normal = {0.0f, 1.0f, 0.0f};
    spawn.size = a->size;
    spawn.life = a->life;
    spawn.strength = a->strength;
    spawn.resistance = 0.0f;
    // The record's sound-source bytes are asset data, not a sound source.
    spawn.sound_source = nullptr;
    zFire::emit_sphere(spawn, centre, a->radius);
    release(f);
}

// Flag bit 0 places the explosion now rather than at spawn, and following locations are always
// placed now. Following ones start a trail and move to the explosion list; others emit once and
// release.
void explosionStart(zFrag* f, float) {
    const zFragExplosionAsset* a = rec<zFragExplosionAsset>(f);
    const bool follow = locFollows(&a->loc);
    if ((a->flags.get() & 1u) || follow)
        zFragLoc_InitVec(&a->loc, &f->pos, f->parent[0]);
    const int32_t type = zExplosion::find_type(a->type);
    if (follow) {
        f->trail = zExplosion::trail_emitter{};
        f->trail.start(type, f->pos);
        moveTo(&sExplosionList, f);
    } else {
        zExplosion::emit(type, f->pos);
        release(f);
    }
}

// Moves each trail to the location every tick and stops it when the fragment expires.
void explosionManager(float dt) {
    zFrag* next;
    for (zFrag* f = sExplosionList.next; f != nullptr; f = next) {
        next = f->next;
        f->life -= dt;
        f->age += dt;
        if (f->life >= 0.0f) {
            zFragLoc_InitVec(&rec<zFragExplosionAsset>(f)->loc, &f->pos, f->parent[0]);
            f->trail.update(f->pos, dt, 1.0f);
        } else {
            f->trail.stop();
            release(f);
        }
    }
}

// Plays once at the location, which is not updated afterward. The handle is kept so the manager
// can stop the sound at expiry.
void soundStart(zFrag* f, float) {
    const zFragSoundAsset* a = rec<zFragSoundAsset>(f);
    xVec3 point;
    zFragLoc_InitVec(&a->source, &point, f->parent[0]);
    f->sound = xSndMgrPlay(xSndMgrGetSoundGroup(a->soundGroupID), 0, &point, nullptr, nullptr,
                           nullptr, nullptr);
    moveTo(&sSoundList, f);
}

// A handle of -1 means no sound is playing.
void soundManager(float dt) {
    zFrag* next;
    for (zFrag* f = sSoundList.next; f != nullptr; f = next) {
        next = f->next;
        f->life -= dt;
        f->age += dt;
        if (f->life < 0.0f) {
            if (f->sound != -1)
                xSndMgrStop(f->sound);
            f->sound = -1;
            release(f);
        }
    }
}

// An unknown warp type releases the fragment at once. Follow mode needs both the follow bit and
// flag bit 0; it zeroes the record's interval, turning off repeat emits until resolve reads the
// interval again at the next table build.
void distortionStart(zFrag* f, float) {
    const zFragDistortionAsset* a = rec<zFragDistortionAsset>(f);
    f->warpType = xScreenWarp::find_type(a->type);
    if (f->warpType == -1) {
        release(f);
        return;
    }
    f->warpTimer = 0.0f;
    zFragLoc_InitVec(&a->loc, &f->pos, f->parent[0]);
    const bool followMode = locFollows(&a->loc) && (a->flags.get() & 1u);
    if (followMode) // shared by every fragment of the record, as the record's own setting
        const_cast<zFragSide*>(f->asset)->interval = 0.0f;
    xScreenWarp::emit(f->pos, a->value[0], a->value[1], f->warpType, a->value[2], a->value[3],
                      followMode ? 1 : 0);
    moveTo(&sDistortionList, f);
}

// Emits again every interval seconds without follow. Subtracting the interval keeps the remainder:
// interval 0.5 and a timer going from 0.45 to 0.55 emits once and leaves 0.05. At most one emit
// happens per tick.
void distortionManager(float dt) {
    zFrag* next;
    for (zFrag* f = sDistortionList.next; f != nullptr; f = next) {
        next = f->next;
        f->life -= dt;
        f->age += dt;
        if (f->life < 0.0f) {
            release(f);
            continue;
        }
        const zFragDistortionAsset* a = rec<zFragDistortionAsset>(f);
        if (locFollows(&a->loc))
            zFragLoc_InitVec(&a->loc, &f->pos, f->parent[0]);
        const float interval = f->asset->interval;
        if (interval > 0.0f) {
            f->warpTimer += dt;
            if (f->warpTimer >= interval) {
                xScreenWarp::emit(f->pos, a->value[0], a->value[1], f->warpType, a->value[2],
                                  a->value[3], 0);
                f->warpTimer -= interval;
            }
        }
    }
}

// The start is placed on the first parent and the end on the second. Both go into statics that the
// shared add info points at.
void lightningStart(zFrag* f, float) {
    const zFragLightningAsset* a = rec<zFragLightningAsset>(f);
    sLightningAddInfo.density = 3.0f;
    zFragLoc_InitVec(&a->start, &sLightningStart, f->parent[0]);
    zFragLoc_InitVec(&a->end, &sLightningEnd, f->parent[1]);
    sLightningAddInfo.start = &sLightningStart;
    sLightningAddInfo.end = &sLightningEnd;
    f->lightning = zLightningAdd(&sLightningAddInfo);
    moveTo(&sLightningList, f);
}

// Kills the arc at expiry. Otherwise only the ends that follow are moved; the other end keeps the
// arc's current value.
void lightningManager(float dt) {
    zFrag* next;
    for (zFrag* f = sLightningList.next; f != nullptr; f = next) {
        next = f->next;
        f->life -= dt;
        f->age += dt;
        if (f->life < 0.0f) {
            if (f->lightning != nullptr)
                zLightningKill(f->lightning);
            f->lightning = nullptr;
            release(f);
            continue;
        }
        const zFragLightningAsset* a = rec<zFragLightningAsset>(f);
        const bool fs = locFollows(&a->start), fe = locFollows(&a->end);
        if (f->lightning == nullptr || !(fs || fe))
            continue;
        xVec3 s = f->lightning->start, e = f->lightning->end;
        if (fs)
            zFragLoc_InitVec(&a->start, &s, f->parent[0]);
        if (fe)
            zFragLoc_InitVec(&a->end, &e, f->parent[1]);
        zLightningModifyEndpoints(f->lightning, &s, &e);
    }
}

// Flag bit 0 places the settings now instead of at spawn. Setting the previous values equal to the
// current ones starts the first emit with no change between them.
void particleStart(zFrag* f, float) {
    const zFragParticleAsset* a = rec<zFragParticleAsset>(f);
    xParEmitterCustomSettings* s = f->asset->settings;
    if (s != nullptr) {
        const bool late = (a->flags.get() & 1u) != 0;
        if (late || locFollows(&a->source))
            zFragLoc_InitVec(&a->source, &s->pos, f->parent[0]);
        if (late || locFollows(&a->vel))
            zFragLoc_InitDir(&a->vel, &s->vel, f->parent[0]);
        s->pos_prev = s->pos;
        s->vel_prev = s->vel;
    }
    moveTo(&sParticleList, f);
}

// Emits through the record's emitter each tick using the shared settings. A record without
// settings or an emitter only ages.
void particleManager(float dt) {
    zFrag* next;
    for (zFrag* f = sParticleList.next; f != nullptr; f = next) {
        next = f->next;
        f->life -= dt;
        f->age += dt;
        if (f->life < 0.0f) {
            release(f);
            continue;
        }
        const zFragParticleAsset* a = rec<zFragParticleAsset>(f);
        xParEmitterCustomSettings* s = f->asset->settings;
        if (s == nullptr)
            continue;
        if (locFollows(&a->source))
            zFragLoc_InitVec(&a->source, &s->pos, f->parent[0]);
        if (locFollows(&a->vel))
            zFragLoc_InitDir(&a->vel, &s->vel, f->parent[0]);
        if (f->asset->emitter != nullptr)
            xParEmitterEmitCustom(f->asset->emitter, dt, s);
    }
}

// ---- Spawn ----------------------------------------------------------------------------------

bool projectileSpawn(zFrag* f) {
    const zFragProjectileAsset* a = rec<zFragProjectileAsset>(f);
    zFragProjectile& p = f->proj;
    p = zFragProjectile{};
    p.flags = a->flags;
    p.childID = a->childID;
    RpAtomic* atomic = f->asset->model;
    p.model = atomic != nullptr ? xModelInstanceAllocReuse(atomic, nullptr, 0, 0, nullptr, nullptr)
                                : nullptr;
    if (p.model == nullptr || p.model->Mat == nullptr) {
        if (p.model != nullptr)
            xModelInstanceFree(p.model);
        p.model = nullptr;
        release(f);
        return false;
    }
    p.hitTime = NO_HIT;
    p.fade = 1.0f;
    p.bounces = 0;
    p.reflect = -(1.0f + a->bounce.get());
    p.velFactor = 1.0f;
    p.scale = a->minScale;
    if (f->asset->curve)
        p.scale *= xCurveAssetEvaluate(f->asset->curve, 0.0f);
    if (f->parent[0] != nullptr) {
        p.hasPath = 1;
        p.path.initVel = {0.0f, 0.0f, 0.0f};
        if (!(p.flags & ZFRAG_PROJ_SETUP_AT_START))
            zFrag_ProjectileSetupPath(f, a);
        xEnt* player = globals.player.ent;
        if (player != nullptr && player->model != nullptr)
            p.model->LightKit = player->model->LightKit;
    }
    f->update = projectileStart;
    return true;
}

// Unless flag bit 0 defers it, the shared settings are placed at the first parent when the
// fragment spawns.
void particleSpawn(zFrag* f) {
    const zFragParticleAsset* a = rec<zFragParticleAsset>(f);
    xParEmitterCustomSettings* s = f->asset->settings;
    if (f->parent[0] != nullptr && s != nullptr && !(a->flags.get() & 1u)) {
        zFragLoc_InitVec(&a->source, &s->pos, f->parent[0]);
        zFragLoc_InitDir(&a->vel, &s->vel, f->parent[0]);
    }
    f->update = particleStart;
}

} // namespace

// Copies the record header's delay and lifetime, clears every per-kind handle, and picks the start
// routine by type. It returns false only after releasing the fragment, on a failed projectile or
// an unknown type. Explosions are placed at spawn unless flag bit 0 defers it.
bool zFrag_DefaultInit(zFrag* f, const zFragSide* side) {
    const zFragAsset* head = reinterpret_cast<const zFragAsset*>(side->rec);
    f->asset = side;
    f->delay = head->delay;
    f->life = head->lifetime;
    f->age = 0.0f;
    f->release = nullptr;
    f->lightning = nullptr;
    f->sound = -1;
    f->warpType = -1;
    f->warpTimer = 0.0f;
    f->proj.model = nullptr;
    f->trail = zExplosion::trail_emitter{};
    switch (side->type) {
    case ZFRAG_SHRAPNEL:
        f->update = shrapnelStart;
        return true;
    case ZFRAG_PARTICLE:
        particleSpawn(f);
        return true;
    case ZFRAG_PROJECTILE:
        return projectileSpawn(f);
    case ZFRAG_LIGHTNING:
        f->update = lightningStart;
        return true;
    case ZFRAG_SOUND:
        f->update = soundStart;
        return true;
    case ZFRAG_EXPLOSION: {
        const zFragExplosionAsset* a = rec<zFragExplosionAsset>(f);
        f->pos = {0.0f, 0.0f, 0.0f};
        if (!(a->flags.get() & 1u))
            zFragLoc_InitVec(&a->loc, &f->pos, f->parent[0]);
        f->update = explosionStart;
        return true;
    }
    case ZFRAG_DISTORTION:
        f->update = distortionStart;
        return true;
    case ZFRAG_FIRE:
        f->update = fireStart;
        return true;
    default:
        release(f);
        return false;
    }
}

// The byte length of each record type, used to step through an asset and to bound each record's
// view. 0 marks an unknown type, which ends the walk.
uint32_t zFragRecordLength(uint32_t type) {
    switch (type) {
    case ZFRAG_SHRAPNEL:
        return 32;
    case ZFRAG_PARTICLE:
        return 504;
    case ZFRAG_PROJECTILE:
        return 272;
    case ZFRAG_LIGHTNING:
        return 112;
    case ZFRAG_SOUND:
        return 68;
    case ZFRAG_EXPLOSION:
        return 72;
    case ZFRAG_DISTORTION:
        return 92;
    case ZFRAG_FIRE:
        return 92;
    default:
        return 0;
    }
}

namespace {

// Moves the head of the free list onto the waiting list and clears its parents and hooks. Returns
// null when the list is empty or the count is full.
zFrag* takeFree(uint32_t type) {
    zFrag* f = sFirstFreeFrag.next;
    if (f == nullptr || sNumActiveFrags >= ZSHRAPNEL_POOL_SIZE)
        return nullptr;
    listUnlink(f);
    listPushFront(&sFirstActiveFrag, f);
    sNumActiveFrags++;
    f->type = type;
    f->parent[0] = f->parent[1] = nullptr;
    f->update = nullptr;
    f->release = nullptr;
    return f;
}

// The init hook stored for every asset: it looks the id up again, so nested bursts also go through
// the table.
void launchByID(uint32_t id, xModelInstance* model, const xVec3* vel, zFragCB cb) {
    zShrapnel_DefaultInit(zShrapnel_Find(id), model, vel, cb);
}

} // namespace

// placed maps each launched fragment's id to its model: its own instance for a projectile,
// otherwise its first parent. A parentID can only name an earlier fragment, since placed fills in
// record order. Example: projectile A with id 7, then B with parentID 7, gives B A's instance as
// parent. A full pool or a failed init stops the rest of the burst; the callback sees each
// fragment after init.
void zShrapnel_DefaultInit(const zShrapnelSide* asset, xModelInstance* model, const xVec3* vel,
                           zFragCB cb) {
    if (asset == nullptr)
        return;
    // Fragment ids and the models they were placed with, for later parents.
    struct pair {
        uint32_t id;
        xModelInstance* model;
    } placed[ZSHRAPNEL_POOL_SIZE];
    int32_t placedCount = 0;
    for (uint32_t i = 0; i < asset->count; i++) {
        const zFragSide* side = &asset->frags[i];
        if (sNumActiveFrags >= ZSHRAPNEL_POOL_SIZE)
            break;
        zFrag* f = takeFree(side->type);
        if (f == nullptr)
            break;
        const zFragAsset* head = reinterpret_cast<const zFragAsset*>(side->rec);
        for (int k = 0; k < 2; k++) {
            const uint32_t pid = head->parentID[k];
            f->parent[k] = model;
            if (pid == 0)
                continue;
            // An id naming no earlier fragment keeps the burst's model.
            for (int32_t j = 0; j < placedCount; j++)
                if (placed[j].id == pid) {
                    f->parent[k] = placed[j].model;
                    break;
                }
        }
        if (!zFrag_DefaultInit(f, side))
            break;
        xModelInstance* own = f->parent[0];
        if (side->type == ZFRAG_PROJECTILE) {
            own = f->proj.model;
            if (vel != nullptr && !(f->proj.flags & ZFRAG_PROJ_NO_BURST_VEL))
                f->proj.path.initVel = f->proj.path.initVel + *vel;
        }
        if (placedCount < ZSHRAPNEL_POOL_SIZE)
            placed[placedCount++] = {side->id, own};
        if (cb != nullptr)
            cb(f, head);
    }
}

zShrapnelLaunchCB zShrapnel_FindLaunchCB(uint32_t id) {
    const zShrapnelSide* s = zShrapnel_Find(id);
    return s != nullptr ? s->init : nullptr;
}

// Id 0 never matches. The search is linear over the table.
const zShrapnelSide* zShrapnel_Find(uint32_t id) {
    if (id == 0)
        return nullptr;
    // Objects made before the scene's set-up reaches the shrapnel ask already: the table is
    // built from the scene's packs then, and again (with the emitters there) at set-up.
    if (!sTableBuilt)
        zShrapnel_SceneInit(globals.sceneCur);
    for (int32_t i = 0; i < sAssetCount; i++)
        if (sAssets[i].id == id)
            return &sAssets[i];
    return nullptr;
}

// Lightning defaults shared by every arc. The cinematic carrier record is zeroed, so its velocity
// location gives a zero vector, leaving only the burst velocity. Its lifetime is 0 too, which
// CinFragCB lengthens.
void zShrapnel_GameInit() {
    sLightningAddInfo = _tagLightningAdd{};
    sLightningAddInfo.type = 1;
    sLightningAddInfo.callerWords[0] = 65.0f;
    sLightningAddInfo.callerWords[1] = 7000.0f;
    sLightningAddInfo.callerWords[2] = 0.3f;
    sLightningAddInfo.start = &sLightningStart;
    sLightningAddInfo.end = &sLightningEnd;
    sLightningAddInfo.count = 4;
    // Flag 16 keeps the arc until the fragment kills it, so its time is not read.
    sLightningAddInfo.callerWord1 = 0.1f;
    sLightningAddInfo.thickness = 0.1f;
    sLightningAddInfo.density = 3.0f;
    sLightningAddInfo.color[0] = 255;
    sLightningAddInfo.color[1] = 255;
    sLightningAddInfo.color[2] = 0;
    sLightningAddInfo.color[3] = 255;
    sLightningAddInfo.callerWord2 = 0.25f;
    sLightningAddInfo.flags = 16;
    sLightningAddInfo.mainTexture = 0x24E99E06u;
    sLightningAddInfo.branchTexture = 0x24E99E06u;
    sLightningAddInfo.sound = -1;

    std::memset(&sCinProj, 0, sizeof(sCinProj));
    sCinProj.type = ZFRAG_PROJECTILE;
    sCinProj.maxBounces = -1;
    sCinProj.flags = ZFRAG_PROJ_HIDDEN | ZFRAG_PROJ_VEL_FROM_LOC;
    sCinProj.minScale = 1.0f;
    sCinProj.maxScale = 1.0f;
}

namespace {

// A particle record's settings as a native record: the interpolated values the flags name,
// the positions, directions, angle and radius.
void copySettings(xParEmitterCustomSettings* out, const zFragParticleSettingsAsset& a) {
    *out = xParEmitterCustomSettings{};
    // Each interpolation record sits at a byte offset in the properties block, 20 bytes apart,
    // with four colour channels each for birth and death. Its kind is normalised against its first
    // two values.
    const auto interp = [&](uint32_t offset) {
        const xParInterpAsset* r = reinterpret_cast<const xParInterpAsset*>(a.props + offset);
        xParInterp v = r->get();
        v.interp = xParInterpNormalizeKind(v.val[0], v.val[1], v.interp);
        return v;
    };
    out->rate = interp(12);
    out->life = interp(32);
    out->size_birth = interp(52);
    out->size_death = interp(72);
    for (int i = 0; i < 4; i++) {
        out->color_birth[i] = interp(92 + 20 * i);
        out->color_death[i] = interp(172 + 20 * i);
    }
    out->flags = a.flags;
    out->pos = {a.pos[0], a.pos[1], a.pos[2]};
    out->pos_prev = {a.posPrev[0], a.posPrev[1], a.posPrev[2]};
    out->vel = {a.vel[0], a.vel[1], a.vel[2]};
    out->vel_prev = {a.velPrev[0], a.velPrev[1], a.velPrev[2]};
    out->angle = a.angle;
    out->radius = a.radius;
    out->volume = nullptr;
}

// Says once a scene that a cap was reached, naming the asset where it happened.
__attribute__((format(printf, 3, 4))) void sayCap(uint32_t cap, uint32_t assetID, const char* what,
                                                  ...) {
    // Reports each cap at most once until the bits are cleared, with the asset's name when the
    // string table has one.
    if (sCapsSaid & cap)
        return;
    sCapsSaid |= cap;
    const char* name = xSTAssetName(assetID);
    char text[160];
    va_list ap;
    va_start(ap, what);
    std::vsnprintf(text, sizeof text, what, ap);
    va_end(ap);
    if (name != nullptr)
        OSReport("shrapnel \"%s\" (%08x): %s\n", name, assetID, text);
    else
        OSReport("shrapnel %08x: %s\n", assetID, text);
}

// Reads the record through a view bounded by its type's length. Particle records past the settings
// cap get no settings, so their fragments emit nothing. Child burst lookups can run here, and
// sTableBuilt stops them from rebuilding the table. A distortion's interval is read again here,
// undoing any zeroing by follow mode.
void resolve(zFragSide& side, uint32_t assetID, uint32_t index) {
    const xAssetView rec(const_cast<uint8_t*>(side.rec), zFragRecordLength(side.type));
    switch (side.type) {
    case ZFRAG_SHRAPNEL:
        side.shrapnel = zShrapnel_Find(rec.u32(24));
        break;
    case ZFRAG_PARTICLE: {
        const zFragParticleAsset* a = rec.at<zFragParticleAsset>();
        const uint32_t emitter = a->emitterID;
        side.emitter = emitter != 0 ? zParEmitterFind(emitter) : nullptr;
        if (sSettingsCount < MAX_SETTINGS) {
            side.settings = &sSettings[sSettingsCount++];
            copySettings(side.settings, a->settings);
        } else {
            sayCap(CAP_SETTINGS, assetID,
                   "more than 128 particle fragments in the scene; from its record %u on "
                   "they emit nothing",
                   index + 1);
        }
        break;
    }
    case ZFRAG_PROJECTILE: {
        const zFragProjectileAsset* a = rec.at<zFragProjectileAsset>();
        if (const uint32_t id = a->modelInfoID)
            side.model = static_cast<RpAtomic*>(xSTFindAssetOfType(id, MODL, nullptr));
        side.shrapnel = zShrapnel_Find(a->childID);
        if (const uint32_t id = a->scaleCurveID) {
            uint32_t size = 0;
            void* data = xSTFindAssetOfType(id, CURVE, &size);
            side.curve = xAssetView(data, size);
        }
        break;
    }
    case ZFRAG_DISTORTION:
        side.interval = rec.at<zFragDistortionAsset>()->interval;
        break;
    default:
        break;
    }
}

// Pushing from the last entry to the first leaves entry 0 at the head of the free list. All
// running lists are emptied without stopping their effects; zShrapnel_SceneReset does that.
void resetPool() {
    sFirstFreeFrag.next = sFirstActiveFrag.next = nullptr;
    for (zFrag* head : {&sProjectileList, &sLightningList, &sParticleList, &sSoundList,
                        &sExplosionList, &sDistortionList})
        head->next = nullptr;
    for (int32_t i = ZSHRAPNEL_POOL_SIZE - 1; i >= 0; i--) {
        zFrag& f = sFragPool[i];
        f.type = 0;
        f.prev = f.next = nullptr;
        f.proj.model = nullptr;
        f.lightning = nullptr;
        f.sound = -1;
        listPushFront(&sFirstFreeFrag, &f);
    }
    sNumActiveFrags = 0;
}

// The record count is at byte 0 and records follow the header; each record has its type first and
// its id 4 bytes in. The walk stops at the first record that does not fit or has an unknown type,
// and count covers only the records accepted.
void walkAsset(zShrapnelSide& s, xAssetView view) {
    s.frags = &sRecords[sRecordCount];
    s.count = 0;
    const uint32_t count = view.u32(0);
    uint64_t off = sizeof(zShrapnelAsset);
    for (uint32_t i = 0; i < count; i++) {
        if (!view.fits(off, sizeof(zFragAsset)))
            break;
        const uint32_t type = view.u32(off);
        const uint32_t len = zFragRecordLength(type);
        // A type that is no fragment has no length to step over: the walk ends there.
        if (len == 0 || !view.fits(off, len)) {
            OSReport("shrapnel %08x: fragment %u of type %u does not fit its %u bytes; the "
                     "rest is skipped\n",
                     s.id, i, type, view.size);
            break;
        }
        if (sRecordCount >= MAX_RECORDS) {
            sayCap(CAP_RECORDS, s.id,
                   "more than 1024 fragment records in the scene; from its record %u on "
                   "they are left out",
                   i + 1);
            break;
        }
        zFragSide& side = sRecords[sRecordCount++];
        side = zFragSide{};
        side.rec = view.data + off;
        side.type = type;
        side.id = view.u32(off + 4);
        s.count++;
        off += len;
    }
}

} // namespace

RpAtomic* sCinModel = nullptr;

// A replaceable hit test. The default tests against the scene's environment and gives 0 when there
// is none.
uint32_t (*zShrapnelHitsEnv)(xParabola* path, zScene* sc, xCollis* coll) =
    [](xParabola* path, zScene* sc, xCollis* coll) -> uint32_t {
    return sc->env != nullptr ? xParabolaHitsEnv(path, sc->env, coll) : 0u;
};

// The scene argument is not read; assets come from the loaded packs. Views too small for the
// header are skipped, and one view past the cap is kept so the cap report names the first asset
// left out.
void zShrapnel_SceneInit(zScene*) {
    sCinModel =
        static_cast<RpAtomic*>(xSTFindAssetOfType(xStrHash("fx_generic_ball.dff"), MODL, nullptr));
    const int total = xSTAssetCountByType(SHRP);
    // One asset past the cap, so that the table names the first one it leaves out.
    xAssetView views[MAX_ASSETS + 1];
    int n = 0;
    for (int i = 0; i < total && n <= MAX_ASSETS; i++) {
        uint32_t size = 0;
        void* data = xSTFindAssetByType(SHRP, i, &size);
        const xAssetView view(data, size);
        if (view.fits(0, sizeof(zShrapnelAsset)))
            views[n++] = view;
    }
    zShrapnel_SetAssets(views, n);
}

// Three passes: register every id with its launch hook, walk each asset's records, then resolve
// them. Resolving last lets a record name a child burst listed later.
void zShrapnel_SetAssets(const xAssetView* assets, int count) {
    resetPool();
    sAssetCount = sRecordCount = sSettingsCount = 0;
    xAssetView views[MAX_ASSETS];
    for (int i = 0; i < count; i++) {
        const xAssetView view = assets[i];
        if (!view.fits(0, sizeof(zShrapnelAsset)))
            continue;
        if (sAssetCount >= MAX_ASSETS) {
            sayCap(CAP_ASSETS, view.u32(4),
                   "more than 128 shrapnel assets in the scene; it and every later one are "
                   "left out");
            break;
        }
        zShrapnelSide& s = sAssets[sAssetCount];
        s = zShrapnelSide{};
        s.id = view.u32(4);
        s.init = launchByID;
        views[sAssetCount++] = view;
    }
    for (int32_t i = 0; i < sAssetCount; i++)
        walkAsset(sAssets[i], views[i]);
    // Every id is in the table now: a projectile's end burst looked up while resolving finds
    // its asset here instead of starting the table over (which recursed without end).
    sTableBuilt = true;
    // The records lie asset after asset in the table.
    int32_t r = 0;
    for (int32_t i = 0; i < sAssetCount; i++)
        for (uint32_t k = 0; k < sAssets[i].count; k++)
            resolve(sRecords[r++], sAssets[i].id, k);
}

// A waiting fragment's delay drops only on ticks where it is still positive. Delay 0.05 with dt
// 0.033 becomes 0.017, then -0.016, and the start runs on the third tick. The managers run after
// the starts, so a fragment started this tick also ages this tick.
void zShrapnel_Update(float dt) {
    if (sNumActiveFrags == 0)
        return;
    zFrag* next;
    for (zFrag* f = sFirstActiveFrag.next; f != nullptr; f = next) {
        next = f->next;
        if (f->delay <= 0.0f) {
            if (f->update != nullptr)
                f->update(f, dt);
            else
                release(f);
        } else {
            f->delay -= dt;
        }
    }
    if (sProjectileList.next != nullptr)
        projectileManager(dt);
    if (sLightningList.next != nullptr)
        lightningManager(dt);
    if (sParticleList.next != nullptr)
        particleManager(dt);
    if (sSoundList.next != nullptr)
        soundManager(dt);
    if (sExplosionList.next != nullptr)
        explosionManager(dt);
    if (sDistortionList.next != nullptr)
        distortionManager(dt);
}

// Stops every fragment and empties the tables. Clearing sTableBuilt lets the next lookup build the
// table again.
void zShrapnel_SceneExit() {
    zShrapnel_SceneReset();
    zShrapnel_SetAssets(nullptr, 0);
    sTableBuilt = false;
    sCapsSaid = 0;
}

// Kills arcs, stops sounds and explosion trails, and frees projectile models before returning each
// taken entry to the free list.
void zShrapnel_SceneReset() {
    for (zFrag& f : sFragPool) {
        if (f.type == 0)
            continue;
        if (f.lightning != nullptr)
            zLightningKill(f.lightning);
        f.lightning = nullptr;
        if (f.sound != -1)
            xSndMgrStop(f.sound);
        f.sound = -1;
        if (f.type == ZFRAG_EXPLOSION && f.trail.type != -1)
            f.trail.stop();
        if (f.proj.model != nullptr)
            releaseProjectile(&f);
        else
            release(&f);
    }
}

namespace {

// Keeps the carrier alive past each child: delay 0.5 and life 2 raise its life to at least 3.5.
void CinFragCB(zFrag* frag, const zFragAsset* record) {
    if (sCinFrag != nullptr) {
        const float keep = 1.0f + frag->delay + frag->life;
        if (sCinFrag->life < keep)
            sCinFrag->life = keep;
    }
    if (sCinCB != nullptr)
        sCinCB(frag, record);
}

} // namespace

// The carrier is a projectile on the given atomic, switched to the generic model when that was
// found. Its root keeps only the position of matrices[0]; bone matrices are copied byte for byte.
// Having no parent, it never moves. The burst is launched with it as parent, and the statics are
// cleared afterward so later bursts do not stretch it.
void zShrapnel_CinematicInit(const zShrapnelSide* asset, RpAtomic* atomic, RwMatrixTag* matrices,
                             const xVec3* vel, zFragCB cb) {
    if (asset == nullptr || atomic == nullptr || matrices == nullptr ||
        sNumActiveFrags >= ZSHRAPNEL_POOL_SIZE)
        return;
    zFrag* carrier = takeFree(ZFRAG_PROJECTILE);
    if (carrier == nullptr)
        return;
    sCinProjSide = zFragSide{};
    sCinProjSide.rec = reinterpret_cast<const uint8_t*>(&sCinProj);
    sCinProjSide.type = ZFRAG_PROJECTILE;
    sCinProjSide.model = atomic;
    if (!zFrag_DefaultInit(carrier, &sCinProjSide))
        return; // released there
    xModelInstance* m = carrier->proj.model;
    if (sCinModel != nullptr)
        m->Atomic = sCinModel;
    m->Mat[0] = kIdentity;
    m->Mat[0].pos = {matrices[0].pos.x, matrices[0].pos.y, matrices[0].pos.z};
    for (uint32_t k = 1; k <= m->BoneCount; k++)
        std::memcpy(&m->Mat[k], &matrices[k], sizeof(xMat4x3));
    sCinCB = cb;
    sCinFrag = carrier;
    if (asset->init != nullptr)
        asset->init(asset->id, m, vel, CinFragCB);
    sCinCB = nullptr;
    sCinFrag = nullptr;
    sCinProjSide.model = nullptr;
}

int32_t zShrapnel_NumActive() {
    return sNumActiveFrags;
}

zFrag* zShrapnel_Projectiles() {
    return sProjectileList.next;
}

// Fragments still counting their delay, or not yet started.
zFrag* zShrapnel_Waiting() {
    return sFirstActiveFrag.next;
}

// Shrapnel and fire fragments never join a running list, so they give null.
zFrag* zShrapnel_Running(uint32_t type) {
    switch (type) {
    case ZFRAG_PARTICLE:
        return sParticleList.next;
    case ZFRAG_PROJECTILE:
        return sProjectileList.next;
    case ZFRAG_LIGHTNING:
        return sLightningList.next;
    case ZFRAG_SOUND:
        return sSoundList.next;
    case ZFRAG_EXPLOSION:
        return sExplosionList.next;
    case ZFRAG_DISTORTION:
        return sDistortionList.next;
    default:
        return nullptr;
    }
}

// Pushes without unlinking, so the fragment must already be off every list.
void zShrapnel_LinkProjectile(zFrag* frag) {
    listPushFront(&sProjectileList, frag);
}

namespace {

// A run switched off mid-scene never reaches the scene's exit: its table would stand as built
// from that run's packs, so the next run's objects made before its set-up would look their
// bursts up there (and find none), and the pool would still hold that run's fragments.
void forgetScene() {
    resetPool();
    sAssetCount = sRecordCount = sSettingsCount = 0;
    sTableBuilt = false;
    sCapsSaid = 0;
    sCinModel = nullptr;
    sCinProjSide = zFragSide{};
    sCinCB = nullptr;
    sCinFrag = nullptr;
}

// Registered while this file's globals are initialised.
const bool sPowerOnHooked = hostAddPowerOnHook(forgetScene);

} // namespace
