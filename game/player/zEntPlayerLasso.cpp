/*
 * Targets hitches and grab or throw objects for the lasso, draws their reticles, and runs the
 * hitch swing from the first toss to the release. Two reticle slots are kept: slot 0 holds the
 * grab or throw target chosen by zEntPlayerDorrelTargetUpdate, and slot 1 holds the hitch chosen
 * by zEntPlayerLassoUpdate, each slot with its own retarget timer, fade and spin. A Y press with a
 * hitch in slot 1 sets the player's lassoTarget, and the begin checks then pass. The callbacks
 * move the rope through the catch, out and swinging flags, while PlayerSwingUpdate swings the
 * player as a pendulum under the hitch. LassoSwingGroundedCB and LassoSwingReleaseCB end the swing
 * by clearing lassoTarget and the rope flags, and zEntPlayerLassoSceneExit resets all of this
 * file's state.
 */
#include "game/player/zEntPlayerLasso.h"

#include "core/anim/xAnim.h"
#include "core/collision/xCollide.h"
#include "core/entity/xEnt.h"
#include "core/math/xMath.h"
#include "core/math/xMath3.h"
#include "core/model/xModel.h"
#include "core/snd/xSndMgr.h"
#include "core/str/xString.h"
#include "game/camera/zCamera.h"
#include "game/render/zRenderState.h"
#include "game/ui/zUICustomExtras.h"
#include "core/model/xLightKit.h"
#include "host/gfx/hostRpClump.h"
#include "platform/env/iLight.h"
#include "platform/model/iModel.h"
#include "game/enemy/zNMECommon.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerAttack.h"
#include "game/player/zEntPlayerCarry.h"
#include "game/player/zEntPlayerJumpCB.h"
#include "game/player/zEntPlayerSound.h"
#include "game/player/zEntPlayerUpdate.h"
#include "game/player/zLasso.h"
#include "game/player/zQelTongue.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "platform/pad/iPad.h"

#include <cmath>
#include <cstring>

// Set to 1 when a swing ends; in this file only zEntPlayerLassoSceneExit sets it back to 0.
unsigned int sLassoCamLinger = 0;

// Per reticle slot: the kind of target held (a TARGET_ value below, or 0 for none), the seconds
// until the next search, and the spin angle.
int32_t sTypeOfTarget[2] = {};
float sTimeToRetarget[2] = {};
float sReticleRot[2] = {};
float sShowThrowArrow = 0.0f;
// The throw-arrow decal's strength, eased toward the throw arrow's shown value.
float sThrowDecalFactor = 0.0f;
// Set only on the frame of an R press: the entity to grab, with sGrabFailed filled by the search
// when no ready target was used.
xEnt* sGrabFound = nullptr;
int32_t sGrabFailed = 0;
// The swing point and the target-relative offset, written by the toss and by zEntPlayerLassoUpdate
// while the rope is out.
xVec3 sLassoSwingPoint = {};
xVec3 sLassoSwingOffset = {};
float sSwingTimeElapsed = 0.0f;

// Replaceable hook; PlayerSwingUpdate calls it only when it is non-null and player sounds are
// allowed.
void (*zEntPlayerSwingSound)() = [] { zEntPlayer_SNDPlay(ePlayerSnd_LassoYank, true); };

namespace {

constexpr int32_t TARGET_HITCH = 1;
constexpr int32_t TARGET_GRAB = 2;
constexpr int32_t TARGET_THROW = 3;
constexpr float RETARGET_PERIOD = 0.25f;
constexpr float RETICLE_SPIN = 8.0f;
constexpr float RETICLE_FADE = 3.0f;
// A reach of 10 units, compared against squared distances.
constexpr float LASSO_REACH2 = 100.0f; // squared
constexpr uint32_t ROPE_OUT = 0x1;
constexpr uint32_t ROPE_SWING_OFFSET = 0x800;
// State user flag under which a slot-1 hitch is kept but any other slot-1 target is dropped.
constexpr uint32_t STATE_SLIDING = 0x1000;
constexpr uint8_t BASE_TYPE_ENEMY = 0x2B;
constexpr float HITCH_SPIN = 3.14f;
constexpr float HITCH_NEAR = 4.5f;
constexpr float HITCH_FADE = 3.0f;

// The swing.
constexpr float ROPE_SLACK = 3.96f; // the rope pulls beyond this length
constexpr float SWING_GRAVITY = 15.0f;
constexpr float STICK_PUSH = 2.0f;
constexpr float SIDE_DAMPING = 1.5f;
constexpr float ANIM_FOLLOW = 6.0f;
constexpr float SOUND_HIGH = 1.8f;
constexpr float SOUND_LOW = 0.2f;

const _tagxPad* pad() {
    return globals.pad[0];
}
bool padPressed(uint32_t mask) {
    return pad() != nullptr && (pad()->pressed & mask) != 0;
}

xAnimSingle* single(xEnt* ent) {
    xModelInstance* m = ent != nullptr ? ent->model : nullptr;
    if (m == nullptr || m->Anim == nullptr || m->Anim->Single == nullptr || m->Anim->NumSingle == 0)
        return nullptr;
    return &m->Anim->Single[0];
}
const xAnimState* state(xEnt* ent) {
    const xAnimSingle* s = single(ent);
    return s != nullptr ? s->State : nullptr;
}
bool inState(xEnt* ent, const char* name) {
    const xAnimState* st = state(ent);
    return st != nullptr && st->Name != nullptr && std::strcmp(st->Name, name) == 0;
}

xVec3 modelPos(const xEnt* e) {
    return e->model != nullptr && e->model->Mat != nullptr ? e->model->Mat->pos
                                                           : e->bound.sph.center;
}
float dist2(const xVec3& a, const xVec3& b) {
    const xVec3 d = a - b;
    return xVec3Dot(&d, &d);
}
xVec3 unit(const xVec3& v) {
    xVec3 u = v;
    xVec3Normalize(&u, &v);
    return u;
}

// Requires bit 0x01 set and bits 0x04 and 0x80 clear; other bits are ignored.
bool shown(const xEnt* e) {
    return (e->flags & 0x85) == 0x01;
}

// Slot 0 is chosen again every quarter second, unless it holds a hitch.
void retargetGrab(xEnt* ent, zScene* scene, float dt, bool carrying) {
    if (sTypeOfTarget[0] == TARGET_HITCH)
        return;
    // On expiry the countdown restarts at 0.25 s, so a search runs about four times a second.
    sTimeToRetarget[0] -= dt;
    if (sTimeToRetarget[0] >= 0.0f)
        return;
    sTimeToRetarget[0] = RETARGET_PERIOD;
    xEnt* chosen = carrying ? GetDorrelTarget(ent) : zEntPlayer_FindGrabEnt(ent, scene, nullptr);
    // A new target restarts its fade from 0 so the reticle fades in again; the same target keeps
    // its alpha.
    if (gReticleTarget[0] != chosen)
        sReticleAlpha[0] = 0.0f;
    gReticleTarget[0] = chosen;
    sTypeOfTarget[0] = carrying ? TARGET_THROW : TARGET_GRAB;
}

// The nearest visible hitch in front of the player, within reach; unless airborne it must
// hang more than 1 above the player.
xEnt* nearestHitch(xEnt* ent) {
    const zPlayerGlobals& p = globals.player;
    const xMat4x3& pm = *ent->model->Mat;
    xEnt* best = nullptr;
    float bestD2 = LASSO_REACH2;
    // Starting best at the squared reach means only hitches nearer than 10 units qualify, and each
    // closer one tightens the bound; e.g. hitches at 8 and 9 units give 64 and 81, and the first
    // is kept.
    for (int32_t i = 0; i < sNumHitches && i < MAX_HITCHES; i++) {
        xEnt* h = sHitch[i];
        // The hitch that is already lassoed is skipped so that the next one can be targeted.
        if (h == nullptr || h == p.lassoTarget || !xEntIsVisible(h))
            continue;
        const xVec3 hp = modelPos(h);
        const float d2 = dist2(hp, pm.pos);
        if (d2 >= bestD2)
            continue;
        const xVec3 d = hp - pm.pos;
        // Only hitches in the half-space ahead of the model's facing count.
        if (xVec3Dot(&d, &pm.at) <= 0.0f)
            continue;
        // On the ground (jump state 0) a hitch must hang more than 1 unit above the model; in the
        // air any height will do.
        if (p.jumpState == 0 && !(hp.y - pm.pos.y > 1.0f))
            continue;
        best = h;
        bestD2 = d2;
    }
    return best;
}

} // namespace

void zEntPlayerLassoSceneExit() {
    for (int i = 0; i < 2; i++) {
        gReticleTarget[i] = nullptr;
        sReticleAlpha[i] = 0.0f;
        sTypeOfTarget[i] = 0;
        sTimeToRetarget[i] = 0.0f;
        sReticleRot[i] = 0.0f;
    }
    sShowThrowArrow = sThrowDecalFactor = 0.0f;
    sGrabFound = nullptr;
    sGrabFailed = 0;
    sLassoSwingPoint = sLassoSwingOffset = {0.0f, 0.0f, 0.0f};
    sSwingTimeElapsed = 0.0f;
    sLassoCamLinger = 0;
}

void zEntPlayerReticleUpdate(float dt) {
    for (int32_t i = 0; i < 2; i++) {
        if (gReticleTarget[i] == nullptr)
            continue;
        sReticleRot[i] += RETICLE_SPIN * dt;
        if (sReticleRot[i] > x2PI)
            sReticleRot[i] -= x2PI;
        // Alpha rises at 3 per second, so a new reticle is fully shown after a third of a second.
        sReticleAlpha[i] += RETICLE_FADE * dt;
        if (sReticleAlpha[i] > 1.0f)
            sReticleAlpha[i] = 1.0f;
    }
}

void zEntPlayerDorrelTargetUpdate(xEnt* ent, xScene* scene, float dt) {
    zPlayerGlobals& p = globals.player;
    zScene* zs = static_cast<zScene*>(scene);
    // Cleared every frame so sGrabFound names a grab target only on the frame the button is
    // pressed.
    sGrabFound = nullptr;
    sGrabFailed = 0;
    retargetGrab(ent, zs, dt, p.carryEnt != nullptr);
    sShowThrowArrow = p.carryEnt != nullptr ? 1.0f : 0.0f;

    // With no carry the decal fades at 8 per second down to 0. While carrying it grows at 5 per
    // second only while below 0.5, so it stops just past 0.5 (e.g. 0.48 + 5 × 1/60 ≈ 0.56); it
    // reaches the clamp at 1 only with a frame time over 0.1 s.
    if (sShowThrowArrow == 0.0f) {
        if (sThrowDecalFactor > 0.0f) {
            sThrowDecalFactor -= 8.0f * dt;
            if (sThrowDecalFactor < 0.0f)
                sThrowDecalFactor = 0.0f;
        }
    } else if (sThrowDecalFactor < 0.5f) {
        sThrowDecalFactor += 5.0f * dt;
        if (sThrowDecalFactor > 1.0f)
            sThrowDecalFactor = 1.0f;
    }

    if (p.carryEnt == nullptr && p.controlOwner == 0 && padPressed(XPAD_R) &&
        p.powerUp[ZPLAYER_POWERUP_THROW] != 0) {
        // A ready grab target in slot 0 is used directly; otherwise a fresh search runs and may
        // report failure through sGrabFailed.
        if (gReticleTarget[0] != nullptr && sTypeOfTarget[0] == TARGET_GRAB)
            sGrabFound = gReticleTarget[0];
        else
            sGrabFound = zEntPlayer_FindGrabEnt(ent, zs, &sGrabFailed);
    }
}

void zEntPlayer_Update_HitchSpinAndFade(float dt) {
    // One angle is shared by every hitch, so all of them spin together at 3.14 radians per second.
    sHitchAngle += HITCH_SPIN * dt;
    if (sHitchAngle > x2PI)
        sHitchAngle -= x2PI;
    xMat3x3 r = {};
    xMat3x3RotY(&r, sHitchAngle);
    const xMat4x3& cam = globals.camera.mat;
    for (int32_t i = 0; i < sNumHitches && i < MAX_HITCHES; i++) {
        xEnt* h = sHitch[i];
        if (h == nullptr || !shown(h) || h->model == nullptr || h->model->Mat == nullptr)
            continue;
        xMat4x3& m = *h->model->Mat;
        const xVec3 pos = m.pos;
        // Only the rotation part is replaced; the saved position is written back so the hitch
        // stays in place.
        static_cast<xMat3x3&>(m) = r;
        m.pos = pos;
        const xVec3 d = pos - cam.pos;
        float& alpha = h->model->Alpha;
        // The fade uses globals.frameTime rather than dt: a hitch at least 4.5 units ahead along
        // the camera's view fades in at 3 per second, and a nearer one or one behind fades out,
        // clamped to 0..1.
        alpha +=
            (xVec3Dot(&d, &cam.at) >= HITCH_NEAR ? HITCH_FADE : -HITCH_FADE) * globals.frameTime;
        alpha = alpha < 0.0f ? 0.0f : (alpha > 1.0f ? 1.0f : alpha);
    }
}

void zEntPlayerLassoUpdate(xEnt* ent, xScene*, float dt) {
    zPlayerGlobals& p = globals.player;
    if (ent == nullptr || ent->model == nullptr || ent->model->Mat == nullptr)
        return;
    const xVec3 at = ent->model->Mat->pos;
    const bool ropeOut = (globals.lasso.flags & ROPE_OUT) != 0;

    // While the rope is out to a hitch, the loop point sits 0.6 below the target's sphere centre
    // along the target's up axis.
    if (p.carryEnt == nullptr && ropeOut && p.lassoTarget != nullptr) {
        xEnt* t = p.lassoTarget;
        const xVec3 c = t->bound.sph.center;
        const xVec3 u =
            t->model != nullptr && t->model->Mat != nullptr ? t->model->Mat->up : xVec3{0, 1, 0};
        zLasso& rope = globals.lasso;
        const xVec3 loop = c - u * 0.6f;
        if (inState(ent, "LassoSwingCatch02")) {
            // Without the swing-offset flag the catch pins the swing point and the rope's end
            // centre in world space; with the flag it keeps the offset from the player and a
            // player-relative centre instead.
            if ((globals.lasso.flags & ROPE_SWING_OFFSET) == 0) {
                sLassoSwingPoint = loop;
                rope.centerEnd = loop;
            } else {
                sLassoSwingOffset = c - at - u * 0.6f;
                rope.center = loop - rope.playerPos;
            }
        } else if (inState(ent, "LassoSwing")) {
            const xVec3 pos = ent->frame != nullptr ? ent->frame->transform.pos : at;
            sLassoSwingOffset = c - pos - u * 0.6f;
            rope.center = loop - rope.playerPos;
        }
    }
    if (sLasso != nullptr) {
        // An inactive lasso has its tongue hold and blend zeroed and the tongue popped off, every
        // frame.
        if ((sLasso->flags & LASSO_ACTIVE) != 0) {
            zLasso_Update(sLasso, ent, dt);
        } else {
            sLasso->tongueHoldTime = 0.0f;
            sLasso->tongueBlend = 0.0f;
            zQelTongue_PopOff();
        }
    }

    if (p.carryEnt == nullptr) {
        xEnt* t = gReticleTarget[1];
        if (t != nullptr) {
            // A held slot-1 target is dropped if it is an enemy that cannot be roped or is more
            // than 10 units away, and the zero timer lets a new search run at once.
            const bool unropable =
                t->base.baseType == BASE_TYPE_ENEMY && zNMECommonFromEnt(t)->CanRope() == 0;
            if (unropable || dist2(modelPos(t), at) > LASSO_REACH2) {
                gReticleTarget[1] = nullptr;
                sTimeToRetarget[1] = 0.0f;
            }
        }
        sTimeToRetarget[1] -= dt;
        const xAnimState* st = state(ent);
        // In a sliding state a non-hitch slot-1 target is dropped, and the next search waits 0.25
        // s.
        if (st != nullptr && (st->UserFlags & STATE_SLIDING) != 0 && gReticleTarget[1] != nullptr &&
            sTypeOfTarget[1] != TARGET_HITCH) {
            gReticleTarget[1] = nullptr;
            sTimeToRetarget[1] = RETARGET_PERIOD;
        }
        // A search waits while a thrown rope has no target. On the ground a search only runs with
        // an empty slot, so a grounded player keeps a hitch once found, and a failed search leaves
        // the old target in place.
        if (sTimeToRetarget[1] < 0.0f && (!ropeOut || p.lassoTarget != nullptr)) {
            xEnt* old = gReticleTarget[1];
            sTimeToRetarget[1] = RETARGET_PERIOD;
            if (p.jumpState != 0 || gReticleTarget[1] == nullptr) {
                if (xEnt* h = nearestHitch(ent)) {
                    gReticleTarget[1] = h;
                    sTypeOfTarget[1] = TARGET_HITCH;
                }
            }
            if (gReticleTarget[1] != old)
                sReticleAlpha[1] = 0.0f;
        }
    } else {
        gReticleTarget[1] = nullptr;
    }

    // With the rope in, lassoTarget is cleared every frame and is set again only on the frame Y is
    // pressed with a hitch in slot 1.
    if (!ropeOut) {
        p.lassoTarget = nullptr;
        xEnt* h = gReticleTarget[1];
        if (p.controlOwner == 0 && padPressed(XPAD_Y) && h != nullptr &&
            sTypeOfTarget[1] == TARGET_HITCH) {
            p.lassoTarget = h;
            // The start distance is a quarter of the distance to the hitch; e.g. 8 units give 2.
            p.lassoStartDist = 0.25f * std::sqrt(dist2(at, modelPos(h)));
        }
    }
}

void zEntPlayer_ReticleRender(xEnt*, int32_t which) {
    if (which < 0 || which > 1)
        return;
    xEnt* target = gReticleTarget[which];
    // Cheat 1 swaps in models 2 and 3 for slots 0 and 1.
    RpAtomic* model = sReticleModel[zUICustomExtrasManager::IsCheatEnabled(1) ? which + 2 : which];
    const float alpha = sReticleAlpha[which];
    // An alpha below 1/255 would write a zero alpha byte, so such a reticle is skipped.
    if (target == nullptr || model == nullptr || alpha < 1.0f / 255.0f ||
        target->model == nullptr || target->model->Mat == nullptr)
        return;
    // The render state and light kit are saved here and restored at the end.
    const int32_t oldState = zRenderStateCurrent();
    zRenderState(2);
    xLightKit* oldKit = xLightKit_GetCurrent(gLightWorld);
    xLightKit_Enable(globals.player.lightKit, gLightWorld);

    iModelSetMaterialAlpha(model, static_cast<uint8_t>(255.0f * alpha));
    const xMat4x3& cam = globals.camera.mat;
    const xMat4x3& tm = *target->model->Mat;
    const xVec3 toTarget = tm.pos - cam.pos;
    // The scale grows with distance and shrinks as the reticle fades in: at full alpha a target 10
    // units away gives 0.2 × 10 = 2, at alpha 0 five times that, 10; it never drops below 1.
    float scale = (1.0f + 4.0f * (1.0f - alpha)) * 0.2f * xVec3Length(&toTarget);
    if (scale < 1.0f)
        scale = 1.0f;

    xMat4x3& m = sReticleMat[which];
    m.up = {0.0f, scale, 0.0f};
    // The reticle stands upright: at is the camera's right turned 90 degrees about the vertical,
    // and right is at turned 90 degrees again, both scaled.
    m.at = unit(xVec3{-cam.right.z, 0.0f, cam.right.x}) * scale;
    m.right = {m.at.z, 0.0f, -m.at.x};
    const RpAtomic* targetAtomic = target->model->Atomic;
    const float centreY = targetAtomic != nullptr ? targetAtomic->boundingSphere.center.y : 0.0f;
    const float radius = targetAtomic != nullptr ? targetAtomic->boundingSphere.radius : 0.0f;
    const xVec3 pos = tm.pos + xVec3{0.0f, centreY, 0.0f};
    // The two copies sit the target's scaled bound radius above and below its bound centre, plus a
    // bob of up to 0.3 driven by the spin angle.
    const float h = radius * xVec3Length(&tm.up) + std::fabs(0.3f * std::sin(sReticleRot[which]));

    for (int32_t side = 0; side < 2; side++) {
        m.pos = side == 0 ? pos + xVec3{0.0f, h, 0.0f} : pos - xVec3{0.0f, h, 0.0f};
        RwMatrix* rw = reinterpret_cast<RwMatrix*>(&m);
        RwSphere bound = {};
        // Each copy is culled on its world bound sphere before it is rendered.
        iModelWorldBoundSphere(model, rw, &bound);
        const xSphere sphere = {{bound.center.x, bound.center.y, bound.center.z}, bound.radius};
        if (xModelSphereCull(&sphere) == 0)
            iModelRender(model, rw);
        // The second copy hangs upside down below the target.
        m.up.y = -scale;
        m.right = -m.right;
        m.at = -m.at;
    }
    m.up.y = 1.0f;

    zRenderState(oldState);
    xLightKit_Enable(oldKit, gLightWorld);
}

// Moves the player one step as a pendulum under the lasso target: stick input and gravity
// accelerate swingVel, the rope removes outward speed beyond its slack, and the position is put
// back on the rope.
void PlayerSwingUpdate(xEnt* player, float stick, float angle, float dt) {
    zPlayerGlobals& p = globals.player;
    xEnt* target = p.lassoTarget;
    if (player == nullptr || target == nullptr || player->frame == nullptr ||
        player->model == nullptr || player->model->Mat == nullptr)
        return;
    const xVec3 anchor = modelPos(target);
    const float radius = player->bound.sph.r;
    const xVec3 body = player->model->Mat->pos + xVec3{0.0f, radius, 0.0f};
    xVec3& v = p.swingVel;

    // The stick value scales a push of up to 2 in the direction given by angle on the horizontal
    // plane.
    xVec3 force = {STICK_PUSH * stick * std::sin(angle), 0.0f,
                   STICK_PUSH * stick * std::cos(angle)};
    const xVec3 pushDir = unit(force);

    // Velocity into any blocked side (ahead, right, behind or left) is removed by subtracting its
    // part along that side's normal.
    if (player->collis != nullptr) {
        static const int32_t sides[] = {XCOLLIS_SLOT_AHEAD, XCOLLIS_SLOT_RIGHT, XCOLLIS_SLOT_BEHIND,
                                        XCOLLIS_SLOT_LEFT};
        for (int32_t slot : sides) {
            const xCollis& c = player->collis->colls[slot];
            if ((c.flags & XCOLLIS_HIT) != 0)
                v = v - c.norm * xVec3Dot(&v, &c.norm);
        }
    }
    const xVec3 vDir = unit(v);

    xVec3 r = body - anchor;
    const float len = xVec3Length(&r);
    // A zero rope length falls back to a straight-down direction.
    const xVec3 rDir = len > 0.0f ? r * (1.0f / len) : xVec3{0.0f, -1.0f, 0.0f};
    // Only the part of the push across the rope acts, since the rope takes the part along it.
    force = force - rDir * xVec3Dot(&rDir, &force);

    const float push = xVec3Length(&force);
    if (push > 0.00001f) {
        const xVec3 t = force * (1.0f / push);
        // The push is flipped to agree with the current velocity, so the stick always pumps the
        // swing, and velocity across the push direction is damped at 1.5 times its size.
        if (xVec3Dot(&t, &v) < 0.0f)
            force = -force;
        force = force - (v - t * xVec3Dot(&t, &v)) * SIDE_DAMPING;
    }
    force.y -= SWING_GRAVITY;
    v = v + force * dt;
    // Beyond 3.96 the rope is taut and outward speed along it is removed; inward speed is kept.
    if (len > ROPE_SLACK && xVec3Dot(&rDir, &v) > 0.0f)
        v = v - rDir * xVec3Dot(&rDir, &v);

    const xVec3 moved = body + v * dt;
    r = moved - anchor;
    float newLen = xVec3Length(&r);
    const xVec3 newDir = newLen > 0.0f ? r * (1.0f / newLen) : rDir;
    // A stretched length is eased in: 5 becomes 0.95 × 5 + 0.2 = 4.95; lengths above 4 shrink
    // toward 4, and lengths between 3.96 and 4 grow slightly toward it.
    if (newLen > ROPE_SLACK)
        newLen = 0.95f * newLen + 0.2f;

    // The model's up points from the player toward the anchor.
    p.modelUp = -newDir;
    p.modelUpTime += dt;
    // The frame position is the body point on the rope lowered by the bound radius, undoing the
    // raise applied to body above.
    player->frame->transform.pos = anchor + newDir * newLen - xVec3{0.0f, radius, 0.0f};

    if (xAnimSingle* s = single(player)) {
        // The animation time eases at 6 per second toward 1 minus stick times the cosine between
        // push and velocity; e.g. a full stick along the velocity aims at 0 and against it at 2.
        // The blend animation gets the same change.
        const float goal = 1.0f - stick * xVec3Dot(&pushDir, &vDir);
        const float t0 = s->Time;
        const float change = ANIM_FOLLOW * dt * (goal - t0);
        s->Time += change;
        if (s->BlendSingle != nullptr)
            s->BlendSingle->Time += change;
        const float t1 = s->Time;
        // The yank sound fires when the time crosses 1.8 upward or 0.2 downward within this step.
        if ((t0 <= SOUND_HIGH && SOUND_HIGH < t1) || (t0 >= SOUND_LOW && SOUND_LOW > t1)) {
            if (zEntPlayer_SoundsCurrentlyAllowed() && zEntPlayerSwingSound != nullptr)
                zEntPlayerSwingSound();
        }
    }
    sSwingTimeElapsed += dt;

    // The lasso camera factor moves 20% per step toward 0.5 − 0.5·d: 0 when the camera looks along
    // the anchor-to-player direction, 1 when it looks against it.
    const float d = xVec3Dot(&globals.camera.mat.at, &newDir);
    zCameraSetLassoCamFactor(0.8f * zCameraGetLassoCamFactor() + 0.2f * (0.5f - 0.5f * d));
}

namespace {

constexpr uint32_t ROPE_CATCH = 0x1043;   // thrown out from rest toward the target
constexpr uint32_t ROPE_SWINGING = 0xC21; // taut, the swing running
constexpr float CATCH_TIME = 0.133f;
constexpr float TOSS_TIME = 0.117f;
constexpr float SWING_POINT_DROP = 0.6f;
constexpr float RELEASE_LOCK = 0.5f; // the jump button lets go only after this long
constexpr float RETARGET_AFTER_SWING = 0.5f;
constexpr int32_t ONELINER_LASSO = 50;

// The wind-up's end values: the loop's plane across the character, slack half out, and the
// loop as wide as the target's model.
void windUpEnds(zLasso& rope, const xEnt* ent) {
    const xEnt* t = globals.player.lassoTarget;
    if (ent != nullptr && ent->model != nullptr && ent->model->Mat != nullptr)
        rope.axisEnd = ent->model->Mat->right;
    rope.slackEnd = 0.5f;
    // Without a target model the loop's radius is 0.
    rope.radiusEnd = t != nullptr && t->model != nullptr && t->model->Atomic != nullptr
                         ? iModelGetBoundRadius(t->model->Atomic)
                         : 0.0f;
}

// Null callback data falls back to the player entity.
xEnt* swingEnt(void* data) {
    return data != nullptr ? static_cast<xEnt*>(data) : globals.player.ent;
}

// Where the rope leaves the character: its first lasso tag, or the model's position.
xVec3 ropeRoot(xEnt* ent) {
    const zPlayerGlobals& p = globals.player;
    xModelInstance* m = p.lassoTagModel;
    // The tag is evaluated with the tag model's own matrix, not the entity's.
    if (m != nullptr && m->Atomic != nullptr && m->Mat != nullptr) {
        xVec3 out = {};
        iModelTagEval(m->Atomic, &p.lassoTags[0], reinterpret_cast<RwMatrix*>(m->Mat), &out);
        return out;
    }
    return ent != nullptr ? modelPos(ent) : xVec3{};
}

// The catch, from the air or the ground: the rope goes out (or, already out, is pulled in
// from where it is) and the swing keeps the player's momentum.
void swingBegin(xEnt* ent) {
    zPlayerGlobals& p = globals.player;
    gReticleTarget[1] = nullptr;
    zLasso& rope = globals.lasso;
    // A rope already out restarts its timer and holds its centre still while the loop winds up,
    // and the swing point moves to the rope root.
    if ((rope.flags & ROPE_OUT) != 0) {
        rope.flags = ROPE_OUT;
        zLasso_ResetTimer(&rope, CATCH_TIME);
        rope.centerEnd = rope.centerStart;
        windUpEnds(rope, ent);
        sLassoSwingPoint = ropeRoot(ent);
    } else {
        // From rest, the catch flags and a fresh timer start the throw; copying axisEnd into
        // axisStart keeps the loop's plane from turning during the wind-up.
        rope.flags = ROPE_CATCH;
        zLasso_InitTimer(&rope, CATCH_TIME);
        windUpEnds(rope, ent);
        rope.axisStart = rope.axisEnd;
        zEntPlayer_SNDPlay(ePlayerSnd_LassoLoop, true);
        zEntPlayer_SNDPlayStream(static_cast<_tagePlayerStreamSnd>(ONELINER_LASSO));
    }
    // The swing starts with the frame's velocity, so the player's momentum carries into the
    // pendulum.
    p.swingVel = ent != nullptr && ent->frame != nullptr ? ent->frame->velocity : xVec3{};
    sSwingTimeElapsed = 0.0f;
    // The camera's bounce modes are all switched off for the swing.
    zCameraSetBbounce(0);
    zCameraSetLongbounce(0);
    zCameraSetHighbounce(0);
}

} // namespace

uint32_t LassoSwingGroundedBeginCheck(xAnimTransition*, xAnimSingle*, void*) {
    const zPlayerGlobals& p = globals.player;
    // Grounded begin needs a target and jump state 0; LassoSwingBeginCheck takes the airborne
    // case.
    return p.lassoTarget != nullptr && p.jumpState == 0 ? 1 : 0;
}

uint32_t LassoSwingGroundedBeginCB(xAnimTransition* tran, xAnimSingle* single, void* data) {
    // The ground take-off reuses JumpCB, with its sounds and flags, and then halves the rise.
    JumpCB(tran, single, data);
    xEnt* ent = swingEnt(data);
    if (ent != nullptr && ent->frame != nullptr)
        ent->frame->velocity.y *= 0.5f;
    swingBegin(ent);
    return 0;
}

uint32_t LassoSwingBeginCheck(xAnimTransition*, xAnimSingle*, void*) {
    const zPlayerGlobals& p = globals.player;
    return p.lassoTarget != nullptr && p.jumpState != 0 ? 1 : 0;
}

uint32_t LassoSwingBeginCB(xAnimTransition*, xAnimSingle*, void* data) {
    swingBegin(swingEnt(data));
    return 0;
}

uint32_t LassoSwingTossCB(xAnimTransition*, xAnimSingle*, void*) {
    zPlayerGlobals& p = globals.player;
    zEntPlayer_SNDStop(ePlayerSnd_LassoLoop);
    zEntPlayer_SNDPlay(ePlayerSnd_LassoThrow, true);
    zLasso& rope = globals.lasso;
    rope.flags = ROPE_OUT;
    // The toss resets the rope to the plain out flag and runs for 0.117 s.
    zLasso_ResetTimer(&rope, TOSS_TIME);
    if (xEnt* t = p.lassoTarget) {
        const xVec3 up =
            t->model != nullptr && t->model->Mat != nullptr ? t->model->Mat->up : xVec3{0, 1, 0};
        sLassoSwingPoint = t->bound.sph.center - up * SWING_POINT_DROP;
        // The loop drops around the target, its plane turned to the target's up.
        rope.centerEnd = sLassoSwingPoint;
        // The axis sign is picked to agree with axisStart, so the loop turns the short way, and a
        // 0.1 radius draws it tight.
        rope.axisEnd = xVec3Dot(&up, &rope.axisStart) < 0.0f ? -up : up;
        rope.radiusEnd = 0.1f;
    }
    return 0;
}

uint32_t LassoSwingCB(xAnimTransition*, xAnimSingle* single, void*) {
    zPlayerGlobals& p = globals.player;
    // The swinging flags and a zero timer leave the rope taut; the lasso camera starts at full
    // factor, and PlayerSwingUpdate eases it from there.
    globals.lasso.flags = ROPE_SWINGING;
    zLasso_ResetTimer(&globals.lasso, 0.0f);
    if (single != nullptr) {
        single->BilinearLerp[0] = 1.0f;
        if (single->BlendSingle != nullptr)
            single->BlendSingle->BilinearLerp[0] = 1.0f;
    }
    zCameraEnableLassoCam();
    zCameraSetLassoCamFactor(1.0f);
    if (p.lassoTarget != nullptr) {
        const xVec3 pos = modelPos(p.lassoTarget);
        // The attach sound plays at the hitch's position.
        xSndMgrPlay(xSndMgrGetSoundGroup(xStrHash("QEL_SWING_ATTACH_GRP")), 0, &pos, nullptr,
                    nullptr, nullptr, nullptr);
    }
    return 0;
}

uint32_t LassoSwingGroundedCB(xAnimTransition*, xAnimSingle*, void*) {
    zPlayerGlobals& p = globals.player;
    zEntPlayer_SNDStop(ePlayerSnd_LassoLoop);
    idle_tmr = 0.0f;
    // Ends the swing: a 0.5 s retarget delay keeps slot 1 empty briefly, lassoTarget and the rope
    // flags are cleared, and the camera linger flag is set.
    sTimeToRetarget[1] = RETARGET_AFTER_SWING;
    p.lassoTarget = nullptr;
    globals.lasso.flags = 0;
    sLassoCamLinger = 1;
    return 0;
}

uint32_t LassoSwingReleaseCheck(xAnimTransition*, xAnimSingle*, void*) {
    const zPlayerGlobals& p = globals.player;
    const xEnt* t = p.lassoTarget;
    // A missing or hidden target releases at once.
    if (t == nullptr || !shown(t))
        return 1;
    // The jump button lets go only after the swing has run more than 0.5 s.
    return p.controlOwner == 0 && padPressed(XPAD_A) && sSwingTimeElapsed > RELEASE_LOCK ? 1 : 0;
}

uint32_t LassoSwingReleaseCB(xAnimTransition* tran, xAnimSingle* single, void* data) {
    zPlayerGlobals& p = globals.player;
    // The swing cleanup runs first; then the double jump is re-armed and highFall cleared before
    // JumpCB launches an ordinary jump, which also sets groundJumpMade.
    LassoSwingGroundedCB(tran, single, data);
    p.canDoubleJump = 1;
    p.highFall = 0;
    JumpCB(tran, single, data);
    return 0;
}
