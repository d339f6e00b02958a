/*
 * Each call of zEntPlayerFloorUpdate reads the floor from slot 0 of the player's collision record
 * and from four probe rays. It sets slickness and stickiness, slows the player on slick floors,
 * builds the floor normal from the probe hits, keeps the last fully supported position, and starts
 * or ends slope slides. File-level globals carry the slickness and slip timer from one update to
 * the next, and zEntPlayerFloorReset puts them back. Surface damage and generator-beam damage both
 * go through the zEntPlayerFloorDamage pointer.
 */
#include "game/player/zEntPlayerFloor.h"

#include "core/anim/xAnim.h"
#include "core/base/xBase.h"
#include "core/collision/xBound.h"
#include "core/collision/xCollide.h"
#include "core/entity/xEnt.h"
#include "core/event/xEvent.h"
#include "core/math/xMath.h"
#include "core/model/xModel.h"
#include "core/scene/xScene.h"
#include "core/str/xString.h"
#include "core/surface/xSurface.h"
#include "game/entity/zEGenerator.h"
#include "game/event/zEvent.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerDamage.h"
#include "game/player/zEntPlayerMove.h"
#include "game/player/zEntPlayerRescue.h"
#include "game/player/zEntPlayerSlide.h"
#include "game/player/zEntPlayerUpdate.h"
#include "game/scene/zScene.h"
#include "game/surface/zSurface.h"
#include "game/zGlobals.h"
#include "game/zGoo.h"

#include <algorithm>
#include <cmath>
#include <cstring>

uint32_t surfSticky = 0;
int32_t surfSlickness = 1;
int32_t lastSlickness = 1;
float surfSlickRatio = 0.0f;
float surfSlipTimer = 0.0f;
float surfDecelIdle = 2.0f;
float surfDecelSkid = 8.0f;
// These are only defaults; slopeSlide overwrites both with the angles of the surface a slide
// starts on.
float surfSlideStart = 0.349066f;
float surfSlideStop = 0.174533f;
const xVec3 lorigins[4] = {
    {-0.3f, 0.0f, 0.3f}, {0.3f, 0.0f, 0.3f}, {0.3f, 0.0f, -0.3f}, {-0.3f, 0.0f, -0.3f}};
xVec3 floor_supp[4] = {};
float floor_dist[4] = {};
xVec3 floor_safe_vec = {};
int32_t (*zEntPlayerFloorDamage)(xBase* source, uint32_t amount) =
    static_cast<int32_t (*)(xBase*, uint32_t)>(zEntPlayer_Damage);

namespace {

constexpr float NO_HIT = 1e38f;
constexpr float SLIP_LINGER = 0.75f;
// The slip timer is set to this while a surface is underfoot. Because it is nonzero it marks that
// state, and counting up from it starts near 0.
constexpr float SLIP_ON = 1e-5f;
constexpr float SLICK_RATIO_BASE = 150.0f;
constexpr float SLIP_PUSH_TIME = 0.8f;
// How far a probe distance may stray from the probe average before it is clamped.
constexpr float PROBE_SPREAD = 0.173205f;
constexpr uint32_t STATE_NO_PHYSICS = 0x100;
constexpr uint8_t MISC_SLOPE_SLIDE = 0x80;
constexpr uint8_t COLL_LEVEL_MODEL = 5;
constexpr float KNOCK_BACK_VEL = 8.4f;  // the enemies' knock-back speed
constexpr float KNOCK_BACK_TIME = 0.4f; // and its duration
constexpr float SURF_BOUNCE_BLEND = 0.3f;
constexpr float SURF_KNOCK_LOCK = 0.75f;
constexpr float SLIDE_START_DOWN_SPEED = -4.0f;
// A surface asset's own damage time and knock height, in its block of effect values.
constexpr size_t SURF_DAMAGE_TIME_AT = 40;
constexpr size_t SURF_KNOCK_HEIGHT_AT = 44;

bool isHit(const xCollis& c) {
    return (c.flags & XCOLLIS_HIT) != 0;
}

bool surfaceOn(const xSurface* s) {
    return s != nullptr && s->off == 0;
}

const xAnimState* currentState(const xEnt* ent) {
    const xModelInstance* m = ent->model;
    if (m == nullptr || m->Anim == nullptr || m->Anim->Single == nullptr || m->Anim->NumSingle == 0)
        return nullptr;
    return m->Anim->Single[0].State;
}

bool stateIs(const xEnt* ent, const char* name) {
    const xAnimState* st = currentState(ent);
    return st != nullptr && st->Name != nullptr && xStricmp(st->Name, name) == 0;
}

uint32_t stateFlags(const xEnt* ent) {
    const xAnimState* st = currentState(ent);
    return st != nullptr ? st->UserFlags : 0;
}

// Without character data, reads give 0 and writes land in a local static.
int32_t& health() {
    static int32_t none = 0;
    zPlayerCharData* d = globals.player.currentCharData;
    return d != nullptr ? d->Health : none;
}

const zSurfAssetBase* surfAsset(const xSurface* s) {
    const zSurfaceProps* props = s != nullptr ? zSurfaceGetProps(s) : nullptr;
    return props != nullptr ? props->asset : nullptr;
}

float assetFloat(const zSurfAssetBase* a, size_t at) {
    be<float> v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(a) + at, sizeof(v));
    return v;
}

xVec3 modelPos(const xEnt* ent) {
    if (ent->model != nullptr && ent->model->Mat != nullptr)
        return ent->model->Mat->pos;
    return ent->frame->transform.pos;
}

// One probe ray down from `origin` against what the player stands on.
float probe(xEnt* ent, xScene* scene, const xVec3& origin, bool& solid) {
    const xCollis& fl = ent->collis->colls[0];
    xRay3 ray = {};
    ray.origin = origin;
    ray.dir = {0.0f, -1.0f, 0.0f};
    // The ray accepts hits from 0.7 above the origin to 1.0 below it, so a corner slightly sunk
    // into the floor still hits.
    ray.min_t = -0.7f;
    ray.max_t = 1.0f;
    ray.flags = XRAY3_USE_MIN | XRAY3_USE_MAX;
    xCollis c = {};
    c.dist = NO_HIT;
    solid = false;
    // With no floor object, the scene environment is tested and a hit is solid unless flagged
    // no-stand. Otherwise the object's model (collision level 5) or its bound is tested, and the
    // hit is solid unless the object is goo.
    xEnt* e = fl.optr;
    if (e == nullptr) {
        if (scene == nullptr || scene->env == nullptr)
            return NO_HIT;
        xRayHitsEnv(&ray, scene->env, &c);
        if (!isHit(c))
            return NO_HIT;
        solid = (c.flags & XCOLLIS_NOSTAND) == 0;
        return c.dist;
    }
    if (e->collisionLevel == COLL_LEVEL_MODEL && e->model != nullptr)
        xRayHitsModel(&ray, e->model, &c);
    else
        xRayHitsBound(&ray, &e->bound, &c);
    if (!isHit(c))
        return NO_HIT;
    float depth = 0.0f;
    solid = zGooIs(e, depth, 0) == 0;
    return c.dist;
}

void slopeSlide(xEnt* ent, xSurface* surf) {
    zPlayerGlobals& p = globals.player;
    const xCollis& fl = ent->collis->colls[0];
    const bool hit = isHit(fl);
    const xVec3& n = fl.norm;
    xEntFrame* F = ent->frame;
    // State 1 is an active slide. It ends once the floor is flatter than the stop angle, the
    // surface is off or no longer a slide, the player rises, or the floor is slick; an ending
    // caused by a slick floor also zeroes slideTime.
    if (p.slideState == 1) {
        const bool end = (hit && n.y > std::cos(surfSlideStop)) ||
                         (hit && surf != nullptr && (surf->off != 0 || !zSurfaceGetSlide(surf))) ||
                         F->velocity.y > 0.0f || surfSlickRatio != 0.0f;
        if (end) {
            p.slideState = 0;
            ent->miscFlags &= static_cast<uint8_t>(~MISC_SLOPE_SLIDE);
            if (surfSlickRatio != 0.0f)
                p.slideTime = 0.0f;
        }
        return;
    }
    // A slide starts only on a switched-on slide surface steeper than its start angle. For
    // example, a start angle with cosine 0.9 and a normal with y 0.8 passes.
    if (!(hit && surfaceOn(surf) && zSurfaceGetSlide(surf) &&
          n.y < std::cos(zSurfaceGetSlideStartAngle(surf)))) {
        p.slideState = 0;
        return;
    }
    xVec3 axis, down;
    const xVec3 a0 = {-n.z, 0.0f, n.x};
    // d0 is straight down projected onto the floor plane (using |n| = 1), so `down` points
    // downhill along the surface; `axis` is horizontal and at right angles to the normal.
    const xVec3 d0 = {n.x * n.y, -(n.x * n.x + n.z * n.z), n.z * n.y};
    xVec3Normalize(&axis, &a0);
    xVec3Normalize(&down, &d0);
    xMat3x3 R;
    xMat3x3RotC(&R, axis.x, axis.y, axis.z, std::acos(std::clamp(n.y, -1.0f, 1.0f)));
    const xVec3 h = R.right * down.x + R.up * down.y + R.at * down.z;
    // h is `down` turned by the slope angle about `axis`, and m is how far the requested motion
    // goes along h.
    const float m = h.x * req_motion.x + h.z * req_motion.z;
    xVec3& pos = F->transform.pos;
    // Pushing against h on the ground gives state 3: the position is moved back along h in
    // proportion to m, and any upward move this update is undone.
    if (m < 0.0f && (p.lastJumpState == 0 || p.lastJumpState == 1)) {
        p.slideState = 3;
        const float hl = std::sqrt(h.x * h.x + h.z * h.z);
        if (hl > 0.0f) {
            pos.x -= h.x * (m / hl);
            pos.z -= h.z * (m / hl);
        }
        if (update_motion.y > 0.0f)
            pos.y = F->prevTransform.pos.y;
    } else {
        // Otherwise the slide starts: the surface's angles are kept for the end test, half the
        // requested motion per second goes into horizontal velocity, and the player is sent down
        // at 4 per second.
        p.slideState = 1;
        surfSlideStart = zSurfaceGetSlideStartAngle(surf);
        surfSlideStop = zSurfaceGetSlideStopAngle(surf);
        ent->miscFlags |= MISC_SLOPE_SLIDE;
        if (update_dt > 0.0f) {
            F->velocity.x += req_motion.x * 0.5f / update_dt;
            F->velocity.z += req_motion.z * 0.5f / update_dt;
        }
        F->velocity.y = SLIDE_START_DOWN_SPEED;
    }
    p.slideTime = 0.0f;
}

} // namespace

float zEntPlayerSurfDamageTime(const xSurface* surf) {
    const zSurfAssetBase* a = surfAsset(surf);
    return a != nullptr ? assetFloat(a, SURF_DAMAGE_TIME_AT) : 0.0f;
}

float zEntPlayerSurfKnockHeight(const xSurface* surf) {
    const zSurfAssetBase* a = surfAsset(surf);
    return a != nullptr ? assetFloat(a, SURF_KNOCK_HEIGHT_AT) : 0.0f;
}

void zEntPlayerFloorUpdate(xEnt* ent, xScene* scene, float dt) {
    zPlayerGlobals& p = globals.player;
    xEntCollis* coll = ent->collis;
    if (coll == nullptr || ent->frame == nullptr)
        return;
    xEntFrame* F = ent->frame;
    xVec3& vel = F->velocity;
    xCollis& fl = coll->colls[0];

    // Stickiness and the slick ratio are cleared every update and set again only from this frame's
    // floor.
    xSurface* surf = zSurfaceGetSurface(&fl);
    p.floorSurface = surf;
    surfSticky = 0;
    surfSlickRatio = 0.0f;
    const bool grounded = p.jumpState == 0 || p.jumpState == 1;
    if (grounded && surfaceOn(surf))
        surfSticky = zSurfaceGetSticky(surf);

    // Off a surface, a jump clears the timer at once. A grounded player keeps the last slickness
    // while the timer counts from 1e-5 to 0.75 s, after which slickness returns to 1.
    if (!surfaceOn(surf)) {
        if (p.jumpState != 0)
            surfSlipTimer = 0.0f;
        if (surfSlipTimer != 0.0f) {
            surfSlipTimer += dt;
            if (surfSlipTimer >= SLIP_LINGER)
                surfSlipTimer = 0.0f;
        }
        if (surfSlipTimer == 0.0f)
            surfSlickness = 1;
    } else {
        surfSlickness = zSurfaceGetSlickness(surf);
        surfSlipTimer = SLIP_ON;
    }

    if (p.gooFrictionTime > 0.0f) {
        if (grounded && p.wallJumpState == 0 && p.gooFriction > 0.0f) {
            // Goo overrides the surface; for example, gooFriction 0.25 gives slickness 4 and a
            // ratio of 37.5. The min keeps the float within int32 range for the cast.
            surfSlickness = static_cast<int32_t>(std::min(1.0f / p.gooFriction, 2147483520.0f));
            surfSlipTimer = SLIP_ON;
        }
        if (p.jumpState != 1)
            p.gooFrictionTime -= dt;
    }

    if (surfSlickness == 1)
        surfSlickRatio = 0.0f;
    else if (surfSlickness < 1)
        surfSlickRatio = 1.0f;
    else
        surfSlickRatio = SLICK_RATIO_BASE / static_cast<float>(surfSlickness);

    // This runs only when slickness changes. Going back to 1, the player gets a 0.8 s slip push
    // when lastFloorEnt is set, or else stops horizontally. Moving onto a slick floor outside goo,
    // velocity is rebuilt from last frame's horizontal displacement so the walking speed carries
    // on.
    if (surfSlickness != lastSlickness) {
        if (surfSlickness == 1) {
            if (lastFloorEnt != nullptr) {
                p.slipPushTime = SLIP_PUSH_TIME;
            } else {
                vel.x = 0.0f;
                vel.z = 0.0f;
            }
        } else if (p.gooFriction == 0.0f && dt > 0.0f) {
            vel.x = lastDeltaPos.x / dt;
            vel.z = lastDeltaPos.z / dt;
        }
    }

    if (surfSlickRatio == 0.0f) {
        p.slipPushTime = std::max(0.0f, p.slipPushTime - dt);
    } else {
        const float s = xsqrt(vel.x * vel.x + vel.z * vel.z);
        if (surfMaxSpeed != 0.0f) {
            if (s > surfMaxSpeed) {
                vel.x *= surfMaxSpeed / s;
                vel.z *= surfMaxSpeed / s;
            }
        } else {
            // Without a maximum speed, speed drops by decel * dt * (1 + 19k), where k =
            // surfSlipTimer * 4/3. That is about 1x on a surface and up to 20x as the linger runs
            // out. For example, idle decel 2 at dt 1/60 takes about 0.033 on the surface and 0.35
            // at timer 0.375. Speeds at or below the drop, 0 included, become 0, which also keeps
            // s out of the divisor.
            float d = (stateIs(ent, "Skid") ? surfDecelSkid : surfDecelIdle) * dt;
            const float k = surfSlipTimer * (4.0f / 3.0f);
            d = d * (1.0f - k) + d * 20.0f * k;
            if (d < s) {
                vel.x *= (s - d) / s;
                vel.z *= (s - d) / s;
            } else {
                vel.x = 0.0f;
                vel.z = 0.0f;
            }
        }
    }
    lastSlickness = surfSlickness;

    if (isHit(fl)) {
        p.floorNormal = fl.norm;
    } else {
        // With no floor hit, a 10-unit ray from the bound centre stores the ground distance in
        // slot 0. It stores NO_HIT when nothing is below or no scene is given.
        p.floorNormal = {0.0f, 1.0f, 0.0f};
        xRay3 ray = {};
        ray.origin = xBoundCenter(ent->bound);
        ray.dir = {0.0f, -1.0f, 0.0f};
        ray.min_t = 0.0f;
        ray.max_t = 10.0f;
        ray.flags = XRAY3_USE_MAX;
        xCollis c = {};
        c.dist = NO_HIT;
        if (scene != nullptr)
            xRayHitsScene(scene, &ray, &c);
        fl.dist = isHit(c) ? c.dist : NO_HIT;
    }

    float sum = 0.0f;
    int solidCount = 0;
    for (int i = 0; i < 4; i++) {
        xVec3 o;
        xMat4x3Toworld(&o, &F->transform, &lorigins[i]);
        bool solid = false;
        const float d = probe(ent, scene, o, solid);
        floor_supp[i] = o;
        floor_dist[i] = d;
        if (d < NO_HIT)
            sum += d;
        if (solid)
            solidCount++;
    }
    // The safe position needs solid ground under all four probes with jumpState 0; setting it also
    // clears the goo knock-to-safety state.
    if (solidCount == 4 && p.jumpState == 0) {
        floor_safe_vec = modelPos(ent);
        sGooKnockedToSafety = 0;
        sGooKnockedTimer = 0.0f;
    }
    // Misses add nothing to the sum, but the divisor stays 4. Each distance is clamped to within
    // the spread of a, so a miss lands at a + spread, and its support point is then dropped onto
    // the floor.
    const float a = sum * 0.25f;
    for (int i = 0; i < 4; i++) {
        floor_dist[i] = std::clamp(floor_dist[i], a - PROBE_SPREAD, a + PROBE_SPREAD);
        floor_supp[i].y -= floor_dist[i];
    }
    // The normal sums the cross products of triangles (0,1,2) and (0,2,3) and replaces the one set
    // above. For an unrotated player on a flat floor both products are (0, 0.36, 0), giving
    // straight up.
    const xVec3 e1 = floor_supp[1] - floor_supp[0];
    const xVec3 e2 = floor_supp[2] - floor_supp[0];
    const xVec3 e3 = floor_supp[3] - floor_supp[0];
    xVec3 c1, c2;
    xVec3Cross(&c1, &e1, &e2);
    xVec3Cross(&c2, &e2, &e3);
    const xVec3 nsum = c1 + c2;
    xVec3Normalize(&p.floorNormal, &nsum);

    // This runs after slickness is set, since a nonzero slick ratio ends a slide; state 3 leaves
    // slideTime at the 0 slopeSlide gave it.
    slopeSlide(ent, surf);

    if (p.slideState == 1)
        p.slideTime += dt;
    else if (p.slideState == 0)
        p.slideTime = std::max(0.0f, p.slideTime - dt);
}

void zEntPlayerSurfDamageUpdate(xEnt* ent, xScene*, float) {
    zPlayerGlobals& p = globals.player;
    xEntCollis* coll = ent->collis;
    if (coll == nullptr || ent->frame == nullptr || p.damageTimer > 0.0f)
        return;
    // Slots are scanned up to next_slot, at most 18. The first contact that gets past the checks
    // below decides the frame and ends the scan.
    for (uint8_t i = 0; i < coll->next_slot && i < 18; i++) {
        xCollis& c = coll->colls[i];
        if (!isHit(c))
            continue;
        xSurface* s = zSurfaceGetSurface(&c);
        if (!surfaceOn(s) || surfAsset(s) == nullptr)
            continue;
        const uint32_t type = zSurfaceGetDamageType(s);
        if (type == 0)
            continue;
        // Lethal types deal all remaining health (type 7 deals 1). A type 1 contact with a
        // generator whose flag bit 0 is clear is passed over, and so is any contact while the
        // player is already at 0.
        if (type == 1 || type == 2 || type == 3 || type == 5 || type == 7) {
            if (type == 1 && c.optr != nullptr && c.optr->base.baseType == BT_GENERATOR &&
                c.optr->base.kind == &zEGeneratorKind &&
                (reinterpret_cast<zEGenerator*>(c.optr)->flags & 0x1) == 0)
                continue;
            if (health() == 0)
                continue;
            p.damageTimer = 0.0f;
            const uint32_t amount = type == 7 ? 1u : static_cast<uint32_t>(health());
            zEntPlayerFloorDamage(&s->base, amount);
            return;
        }
        if (type != 4 && type != 6)
            continue;
        // Types 4 and 6 deal 1. Protection starts only when the call accepts the damage and the
        // player survives, using the surface's own time or the INI's.
        if (zEntPlayerFloorDamage(&s->base, 1) != 0 && health() != 0) {
            const float own = zEntPlayerSurfDamageTime(s);
            p.damageTimer = own != 0.0f ? own : p.g.DamageTimeSurface;
            const float knock = zEntPlayerSurfKnockHeight(s);
            xVec3& vel = ent->frame->velocity;
            const float dx = -c.tohit.x, dz = -c.tohit.z;
            const float dl = std::sqrt(dx * dx + dz * dz);
            // A contact outside slot 0, off the slide track and with no knock height, pushes the
            // player away at 8.4 for 0.4 s; for example, tohit (-1, 0, 0) gives velocity (8.4, 0,
            // 0). A contact almost straight below gives no push.
            if (tslide_ground == 0 && i != 0 && knock == 0.0f) {
                if (dl > 0.01f) {
                    p.knockLockTime = 0.0f;
                    vel = {dx * KNOCK_BACK_VEL / dl, 0.0f, dz * KNOCK_BACK_VEL / dl};
                    p.knockBackTime = KNOCK_BACK_TIME;
                }
            } else {
                // Otherwise the player bounces, with an impulse from CalcJumpImpulse_Smooth for
                // the knock height (the surface's or the INI's). An animation state with the
                // no-physics flag marks the bounce pending, and any upward drive velocity is added
                // on top.
                const zPlayerCharData* d = p.currentCharData;
                const float jumpGravity = d != nullptr ? d->JumpGravity : p.g.Gravity;
                const float smooth = d != nullptr ? d->GravSmooth : 0.0f;
                const float h = knock != 0.0f ? knock : p.g.DamageSurfKnock;
                const float v =
                    CalcJumpImpulse_Smooth(p.g.Gravity, jumpGravity, h, SURF_BOUNCE_BLEND, smooth);
                p.airGravity = jumpGravity;
                p.jumpHoldTime = 0.0f;
                p.gravBlendTime = SURF_BOUNCE_BLEND;
                vel.y = v;
                p.jumpState = 2;
                if (stateFlags(ent) & STATE_NO_PHYSICS)
                    p.bouncePending = 1;
                if (sDriveVel.y > 0.0f)
                    vel.y += sDriveVel.y;
                p.knockLockTime = SURF_KNOCK_LOCK;
                p.canDoubleJump = 1;
            }
        }
        return;
    }
}

void zEntPlayerEGenUpdate(xEnt* ent, xScene*, float) {
    zPlayerGlobals& p = globals.player;
    p.egenContact &= ~0x1u;
    zScene* sc = globals.sceneCur;
    if (sc == nullptr || sc->objects == nullptr)
        return;
    const xVec3 c = xBoundCenter(ent->bound);
    const float r = ent->bound.sph.r;
    for (int32_t i = 0; i < sc->numObjects; i++) {
        xBase* b = sc->objects[i];
        if (b == nullptr || b->kind != &zEGeneratorKind)
            continue;
        zEGenerator* gen = reinterpret_cast<zEGenerator*>(b);
        if ((gen->flags & 0x1) == 0)
            continue;
        xIsect isect = {};
        xLine3VecDist2(&gen->src_pos, &gen->dst_pos, &c, &isect);
        // The right side is (r + 0.1)² expanded, so the distance is squared. With r 0.5 the beam
        // must pass within 0.6 of the centre.
        if (!(isect.distance < 0.01f + 0.2f * r + r * r))
            continue;
        p.egenContact |= 0x1;
        // The loop goes on after a hit, so every switched-on generator in reach calls the damage
        // function. Protection and rumble follow only accepted hits, and protection only if the
        // player survives.
        if (zEntPlayerFloorDamage(b, 1) == 0)
            continue;
        if (health() != 0)
            p.damageTimer = p.g.DamageTimeEGen;
        if (xBase* rumble = zSceneFindObject(xStrHash("RUMBLE_EGEN_DAMAGE"))) {
            const float param[4] = {static_cast<float>(globals.currentActivePad), 0.0f, 0.0f, 0.0f};
            zEntEvent(nullptr, 0, rumble, XEVENT_START_RUMBLE_EFFECT, param, xParamWidget::none(),
                      0, FORCE_EVENT_IF_ENABLED);
        }
    }
}

void PlayerBoundUpdate(xEnt* ent, xVec3* pos) {
    xEntDefaultBoundUpdate(ent, pos);
    const xVec3& up = globals.player.drawnUp;
    ent->bound.sph.r = 0.5f;
    xVec3& c = xBoundCenter(ent->bound);
    c.y -= 0.5f;
    c += up * 0.3f;
}

int32_t PlayerDepenQuery(xEnt*, xEnt*, xScene*, float, xCollis* coll) {
    if (!(globals.player.damageTimer > 0.0f) || coll == nullptr)
        return 1;
    const xSurface* s = zSurfaceGetSurface(coll);
    if (!surfaceOn(s) || surfAsset(s) == nullptr)
        return 1;
    const uint32_t type = zSurfaceGetDamageType(s);
    if (type >= 1 && type <= 6 && zSurfaceGetDamagePassthrough(s) != 0)
        return 0;
    return 1;
}

// With both slickness values at 1, the next update sees no change and leaves velocity alone.
void zEntPlayerFloorReset(xEnt* ent) {
    ent->boundUpdate = PlayerBoundUpdate;
    if (ent->collis != nullptr)
        ent->collis->depen_cb = PlayerDepenQuery;
    surfSlickness = 1;
    lastSlickness = 1;
    surfSlickRatio = 0.0f;
    surfSticky = 0;
    ent->miscFlags &= static_cast<uint8_t>(~MISC_SLOPE_SLIDE);
}
