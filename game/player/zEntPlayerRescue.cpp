/*
 * Keeps the player from getting stuck in, passing through or leaving the level, and handles goo
 * floors. zEntPlayerStuckPush runs before the collision sub-steps: while the player presses into a
 * wall with no floor and barely moves, it saves the velocity and pushes the player along a
 * direction. That direction comes from a downward ray's slope, or from the catch capsule of the
 * frame before, which sets sHackStuckDir and sHackStuckSetDir. zEntPlayerRescuePasses runs after
 * the sub-steps, in order: the out-of-bounds test, the catch capsule sweep, step-up, goo collision
 * end, the goo-knock timer and the goo floor. Several passes read the shared update_motion,
 * update_dt and req_motion values and rewrite the frame position.
 */
#include "game/player/zEntPlayerRescue.h"

#include "core/anim/xAnim.h"
#include "core/collision/xCollide.h"
#include "core/collision/xSweptSphere.h"
#include "core/entity/xEnt.h"
#include "core/env/xEnv.h"
#include "core/math/xMath3.h"
#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "core/scene/xScene.h"
#include "game/entity/zEntButton.h"
#include "game/env/zEnv.h"
#include "game/event/zEvent.h"
#include "game/fx/zFX.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerCarry.h"
#include "game/player/zEntPlayerCollision.h"
#include "game/player/zEntPlayerDamage.h"
#include "game/player/zEntPlayerSlide.h"
#include "game/player/zEntPlayerSound.h"
#include "game/player/zEntPlayerUpdate.h"
#include "game/surface/zSurface.h"
#include "game/zGlobals.h"
#include "game/zGoo.h"

#include <cmath>
#include <cstring>

// The globals below are described where they are declared.
unsigned int in_goo = 0;
uint32_t sOnBouncBack = 0;
uint32_t sGooKnockedToSafety = 0;
float sGooKnockedTimer = 0.0f;
float sHackStuckTimer = 0.0f;
xVec3 sHackStuckVel = {};
xVec3 sHackStuckDir = {};
uint32_t sHackStuckSetDir = 0;
float sCatchCapsuleTimer = 0.0f;

namespace {

constexpr float STUCK_WINDOW = 0.15f;
// Compared against the squared speed, so 36 means 6 units a second.
constexpr float STUCK_TRY_SPEED_SQ = 36.0f; // trying to move at 6 units a second or more
constexpr float STUCK_REAL_SPEED_SQ = 0.25f; // really moving at 0.5 or less
constexpr float STUCK_PUSH_MAX = 10.0f;
constexpr float STUCK_RAY_RISE = 0.5f;
constexpr float STUCK_RAY_LENGTH = 1.5f;
constexpr float LEVEL_SLOPE_NY = 0.99985f;
constexpr float CATCH_CAPSULE_RAD = 0.45f;
constexpr float CATCH_CAPSULE_BIAS = 0.3f;
constexpr float CATCH_TIME = 0.3f;
constexpr float CATCH_MIN_MOTION = 0.00001f;
// Squared length below which two contact normals count as parallel and no crease direction exists.
constexpr float CREASE_MIN_SQ = 0.0000001f;
constexpr float STEP_RISE_SPEED = 1.5f;
constexpr float GOO_KNOCK_TIME = 0.25f;
constexpr uint32_t EVENT_OUT_OF_BOUNDS = 17;
constexpr uint32_t STATE_SLIDING = 0x1000;
constexpr uint32_t BUTTON_HOLD_STAND = 0x400;
constexpr uint16_t ENT_BOUNCE_BACK = 0x20;
constexpr uint32_t ONELINER_GOO_KNOCK = 59;

bool hit(const xCollis& c) {
    return (c.flags & XCOLLIS_HIT) != 0;
}

const char* stateName(const xEnt* ent) {
    const xAnimState* s = zEntPlayerCurrentState(ent);
    return s != nullptr ? s->Name : nullptr;
}

uint32_t stateFlags(const xEnt* ent) {
    const xAnimState* s = zEntPlayerCurrentState(ent);
    return s != nullptr ? s->UserFlags : 0;
}

// Entities without a sphere bound get radius 0, which shrinks the catch capsule to a point.
float boundRadius(const xEnt* ent) {
    return ent->bound.type == XBOUND_TYPE_SPHERE ? ent->bound.sph.r : 0.0f;
}

// The sphere swept against what does not move; true on a contact.
bool sweep(xSweptSphere& sws, xEnt* ent, xScene* scene, const xVec3& from, const xVec3& to,
           float r) {
    xSweptSpherePrepare(&sws, &from, &to, r);
    xSweptSphereToNonMoving(&sws, scene, ent, ent->collisionType, 0);
    xSweptSphereGetResults(&sws);
    return sws.hit != 0;
}

void setPushDir(const xVec3& d) {
    sHackStuckDir = d;
    sHackStuckSetDir = 1;
}

void catchCapsule(xEnt* ent, xScene* scene) {
    // The push direction is cleared first, so a direction left for the next stuck push always
    // comes from this frame's sweep.
    sHackStuckSetDir = 0;
    if (xVec3Length(&update_motion) <= CATCH_MIN_MOTION || ent->frame == nullptr)
        return;
    xEntFrame* frame = ent->frame;
    const float r = boundRadius(ent);
    // The swept sphere is 0.45 of the bound radius, centred 0.7 radius above the previous
    // position; for r = 1 that is radius 0.45 at height 0.7. It only tests geometry that does not
    // move.
    const float rad = CATCH_CAPSULE_RAD * r;
    const xVec3 lift = {0.0f, r - CATCH_CAPSULE_BIAS * r, 0.0f};
    for (int pass = 0; pass < 2; pass++) {
        xVec3 s = frame->prevTransform.pos + lift;
        xSweptSphere first;
        if (!sweep(first, ent, scene, s, s + update_motion, rad))
            return;
        // The timer is started at 0.3 only if it is not already running, so a continued catch does
        // not extend it.
        if (sCatchCapsuleTimer == 0.0f)
            sCatchCapsuleTimer = CATCH_TIME;
        // The second pass re-sweeps the motion that survived the slide and collision. A hit there
        // cancels the frame's motion.
        if (pass == 1) {
            frame->transform.pos = frame->prevTransform.pos;
            return;
        }
        // Sliding starts toward the precollide_motion target. If that first sweep is clear, the
        // first sweep's contact with update_motion is used instead.
        xVec3 target = s + precollide_motion;
        xVec3 prevNorm = {};
        for (int i = 0; i < 3; i++) {
            xSweptSphere sw;
            if (!sweep(sw, ent, scene, s, target, rad)) {
                // A clear sweep after the first slide means the slide ended in free space.
                if (i > 0) {
                    s = target;
                    break;
                }
                sw = first;
                target = s + update_motion;
            }
            xVec3 dir;
            // The first contact slides along its tangent, and that direction is saved for the
            // stuck push.
            if (i == 0) {
                dir = sw.hit_tangent;
                const float len = xVec3Length(&dir);
                if (len > 0.0f)
                    dir = dir * (1.0f / len);
                setPushDir(dir);
            } else {
                // Later contacts slide along the crease between the new and the previous normal,
                // turned to agree with the sweep direction. Only the first crease is saved as the
                // push direction; parallel normals leave no crease and cancel the motion.
                xVec3Cross(&dir, &sw.hit_norm, &prevNorm);
                const float len2 = xVec3Dot(&dir, &dir);
                if (len2 < CREASE_MIN_SQ) {
                    frame->transform.pos = frame->prevTransform.pos;
                    return;
                }
                dir = dir * (1.0f / std::sqrt(len2));
                if (xVec3Dot(&dir, &sw.dir) < 0.0f)
                    dir = dir * -1.0f;
                if (i == 1)
                    setPushDir(dir);
            }
            prevNorm = sw.hit_norm;
            // Only the part of the unused sweep length that lies along the slide direction is
            // carried into the next sweep.
            const xVec3 remaining = sw.dir * (sw.length - sw.best_dist);
            const float d = xVec3Dot(&remaining, &dir);
            s = sw.hit_pos;
            target = s + dir * d;
        }
        // The slid position is collided once more, and update_motion is recomputed for the second
        // pass.
        frame->transform.pos = s - lift;
        zEntPlayerCollide(ent, scene, update_dt);
        update_motion = frame->transform.pos - frame->prevTransform.pos;
    }
}

void leaveLevelCheck(xEnt* ent, xScene* scene) {
    if (scene == nullptr || ent->bound.type != XBOUND_TYPE_SPHERE)
        return;
    const xBox* levelBox = xEnvGetBBox(scene->env);
    if (levelBox == nullptr)
        return;
    xBox box = *levelBox;
    // The environment's bottomOffset shifts the floor of the level box before the test.
    if (gCurEnv != nullptr && gCurEnv->easset != nullptr)
        box.lower.y += gCurEnv->easset->bottomOffset;
    xCollis c = {};
    const xSphere s = {ent->bound.sph.center, ent->bound.sph.r};
    xSphereHitsBox(&s, &box, &c);
    // Only a sphere that neither touches nor lies inside the box counts as out of bounds.
    if ((c.flags & (XCOLLIS_HIT | XCOLLIS_INSIDE)) == 0)
        zEntEvent(&ent->base, EVENT_OUT_OF_BOUNDS);
}

void stepUp(xEnt* ent) {
    xEntCollis* coll = ent->collis;
    if (coll == nullptr || ent->frame == nullptr)
        return;
    for (int i = 2; i < 6; i++) {
        xCollis& c = coll->colls[i];
        // A side contact whose heading points down and that the requested horizontal motion moves
        // toward is a step candidate. Each step surface hit lifts the player by 1.5 * update_dt
        // (0.025 at 60 frames a second), becomes the floor contact, and is cleared as a side
        // contact.
        if (!hit(c) || c.hdng.y >= 0.0f ||
            c.hdng.x * req_motion.x + c.hdng.z * req_motion.z <= 0.0f)
            continue;
        if (zSurfaceGetStep(zSurfaceGetSurface(&c)) == 0)
            continue;
        ent->frame->transform.pos.y += STEP_RISE_SPEED * update_dt;
        coll->colls[0] = c;
        c.flags = 0;
    }
}

void gooFloor(xEnt* ent) {
    zPlayerGlobals& p = globals.player;
    const xEntCollis* coll = ent->collis;
    // With no floor hit the goo state is left as it was, so an airborne player keeps it.
    if (coll == nullptr || !hit(coll->colls[0]))
        return;
    xEnt* e = coll->colls[0].optr;
    if (e == nullptr) {
        in_goo = 0;
        sOnBouncBack = 0;
        return;
    }
    if (e->base.baseType == BT_BUTTON && e->base.kind == &zEntButtonKind)
        zEntButton_Hold(reinterpret_cast<_zEntButton*>(e), BUTTON_HOLD_STAND);
    float depth = 0.0f;
    const bool goo = zGooIs(e, depth, 1) != 0;
    const bool bounce = (e->extraFlags & ENT_BOUNCE_BACK) != 0;
    const bool sliding = (stateFlags(ent) & STATE_SLIDING) != 0 || tslide_ground != 0;
    const int32_t health = p.currentCharData != nullptr ? p.currentCharData->Health : 0;
    if (!goo && !bounce) {
        in_goo = 0;
        sOnBouncBack = 0;
    } else if (sGooKnockedToSafety != 0 || ((!goo || health < 2) && !bounce) || sliding ||
               zEntPlayerKnockToSafety(ent) == 0) {
        in_goo = 1;
        if (bounce)
            sOnBouncBack = 1;
    } else {
        p.damageTimer = 0.0f;
        zEntPlayer_Damage(&e->base, 1);
        sGooKnockedToSafety = 1;
        sGooKnockedTimer = GOO_KNOCK_TIME;
        if (!bounce)
            zEntPlayer_SNDPlayStream(static_cast<_tagePlayerStreamSnd>(ONELINER_GOO_KNOCK));
    }
    // Any floor with an owner, goo or not, restores both jumps.
    p.canJump = 1;
    p.canDoubleJump = 1;
}

} // namespace

void zEntPlayerStuckPush(xEnt* ent, xScene* scene, float dt) {
    const zPlayerGlobals& p = globals.player;
    const char* name = stateName(ent);
    // During a wall jump or any state named with the Bbash prefix, the stuck window closes without
    // restoring the kept velocity.
    if (p.wallJumpState != 0 || (name != nullptr && std::strncmp(name, "Bbash", 5) == 0)) {
        sHackStuckTimer = 0.0f;
        return;
    }
    xEntFrame* frame = ent->frame;
    const xEntCollis* coll = ent->collis;
    if (frame == nullptr || coll == nullptr)
        return;
    const float v2 = xVec3Dot(&frame->velocity, &frame->velocity);
    const float t2 = xVec3Dot(&tslide_lastrealvel, &tslide_lastrealvel);
    // Airborne, the window reopens at 0.15 s each frame the stuck test holds, and the velocity is
    // saved only when it opens. Once the test fails, the window counts down and restores the saved
    // velocity when it expires.
    if (!hit(coll->colls[0])) {
        bool side = false;
        for (int i = 2; i < 6; i++)
            side = side || hit(coll->colls[i]);
        if (v2 < STUCK_TRY_SPEED_SQ || t2 > STUCK_REAL_SPEED_SQ || !side) {
            if (sHackStuckTimer != 0.0f) {
                sHackStuckTimer -= dt;
                if (sHackStuckTimer < 0.0f) {
                    sHackStuckTimer = 0.0f;
                    frame->velocity = sHackStuckVel;
                    frame->prevVelocity = sHackStuckVel;
                }
            }
        } else {
            if (sHackStuckTimer == 0.0f)
                sHackStuckVel = frame->velocity;
            sHackStuckTimer = STUCK_WINDOW;
        }
    } else {
        // A floor contact ends the window at once and restores the saved velocity.
        if (sHackStuckTimer != 0.0f) {
            frame->velocity = sHackStuckVel;
            frame->prevVelocity = sHackStuckVel;
        }
        sHackStuckTimer = 0.0f;
    }
    if (sHackStuckTimer == 0.0f)
        return;
    // The ray runs from 0.5 above the previous position down to 1.0 below it. For a unit normal n,
    // d is straight down projected onto the slope, so the push points downhill. Floors with |n.y|
    // of 0.99985 or more count as level and give no direction.
    if (sHackStuckSetDir == 0 && scene != nullptr && scene->env != nullptr) {
        xRay3 ray = {};
        ray.origin = frame->prevTransform.pos;
        ray.origin.y += STUCK_RAY_RISE;
        ray.dir = {0.0f, -1.0f, 0.0f};
        ray.min_t = 0.0f;
        ray.max_t = STUCK_RAY_LENGTH;
        ray.flags = XRAY3_USE_MIN | XRAY3_USE_MAX;
        xCollis c = {};
        c.flags = XCOLLIS_REQ_NORM;
        if (xRayHitsEnv(&ray, scene->env, &c) != 0 && std::fabs(c.norm.y) < LEVEL_SLOPE_NY) {
            const xVec3& n = c.norm;
            xVec3 d = {n.x * n.y, -n.x * n.x - n.z * n.z, n.z * n.y};
            const float len = xVec3Length(&d);
            if (len > 0.0f) {
                setPushDir(d * (1.0f / len));
            }
        }
    }
    if (sHackStuckSetDir == 0) {
        sHackStuckDir = {0.0f, 0.0f, 0.0f};
    } else {
        // The push keeps the current speed up to 10: a speed of 8 pushes at 8, a speed of 15 at
        // 10. Without a direction, the velocity is left unchanged.
        const float speed = std::fmin(STUCK_PUSH_MAX, std::sqrt(v2));
        frame->velocity = sHackStuckDir * speed;
        frame->prevVelocity = frame->velocity;
    }
}

void zEntPlayerRescuePasses(xEnt* ent, xScene* scene, float) {
    leaveLevelCheck(ent, scene);
    // The catch timer counts down by the update step and never goes below zero.
    sCatchCapsuleTimer = std::fmax(0.0f, sCatchCapsuleTimer - update_dt);
    if (scene != nullptr)
        catchCapsule(ent, scene);
    stepUp(ent);
    zGooCollsEnd();
    const zPlayerGlobals& p = globals.player;
    // The knock-to-safety flag clears only after 0.25 s on the ground outside goo, so a knock out
    // of goo cannot repeat right away.
    if (p.jumpState == 0 && in_goo == 0) {
        sGooKnockedTimer -= update_dt;
        if (sGooKnockedTimer < 0.0f) {
            sGooKnockedTimer = 0.0f;
            sGooKnockedToSafety = 0;
        }
    }
    gooFloor(ent);
    const xEntCollis* coll = ent->collis;
    if (in_goo != 0 && coll != nullptr && hit(coll->colls[0]) && ent->model != nullptr &&
        ent->model->Mat != nullptr) {
        // The low byte exceeds 0x40 for 191 of its 256 values, so bubbles spawn on about three
        // frames in four while in goo with a floor.
        if ((xrand_GenRandInt32() & 0xFF) > 0x40)
            zFX_SpawnBubbleTrail(&ent->model->Mat->pos, 1, nullptr, nullptr);
    }
}
