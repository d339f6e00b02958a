/*
 * Drives the player's vertical motion and its velocity on the ground each frame.
 * zEntPlayerJumpUpdate runs the jump state machine in globals.player (0 on the ground, 1 just
 * walked off an edge, 2 airborne). It also cuts short released jumps, blends airGravity from the
 * character's JumpGravity to the global Gravity, applies that gravity, and calls
 * zEntPlayerJumpLand on touchdown. zEntPlayerJumpLand resets the landing state and scales the
 * landing sound and rumble with zEntPlayerLandStrength. zEntPlayerVelUpdate then reshapes the
 * frame velocity for rolls, knockback, slides, slick floors and close walls, reading ent->collis
 * with slot 0 taken as the floor.
 */
#include "game/player/zEntPlayerPhysics.h"

#include "core/anim/xAnim.h"
#include "core/base/xBase.h"
#include "core/collision/xCollide.h"
#include "core/entity/xEnt.h"
#include "core/math/xMath.h"
#include "core/model/xModel.h"
#include "core/snd/xSndMgr.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/camera/zCamera.h"
#include "game/entity/zPlatform.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerFX.h"
#include "game/player/zEntPlayerFloor.h"
#include "game/player/zEntPlayerSlide.h"
#include "game/player/zEntPlayerSound.h"
#include "game/player/zEntPlayerUpdate.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "platform/pad/iPad.h"

#include <algorithm>
#include <cmath>

float bbash_tmr = 0.0f;
uint32_t sStartBubbleBowlLeftGround = 0;
float sBubbleBowlTimer = 0.0f;
float sLastLandStrength = 0.0f;
float sLastLandRumble = 0.0f;

namespace {

// Animation-state user flag under which zEntPlayerVelUpdate leaves the velocity alone.
constexpr uint32_t STATE_NO_PHYSICS = 0x100;
constexpr uint32_t OWNER_SPRINGBOARD = 0x4000;
// Control-owner bits that select listener mode 0 instead of 1.
constexpr uint32_t OWNERS_FLY_LISTENER = 0x202;
constexpr float WALL_STICK_TIME = 0.8f;
constexpr float WALK_OFF_TIME = 0.5f;
constexpr float TRACK_FLOOR_REACH = 0.9f;
constexpr float SPRING_SLOW_SPEED = 16.0f;
constexpr float LAND_RUMBLE_EXCESS = 12.0f;
constexpr float DUO_LANDING_LINE_SPEED = 17.0f;
constexpr float LAND_RUMBLE_SCALE = 0.008f;
constexpr float BOULDER_ROLL_SPEED = 2.5f;
// Cosine of 15 degrees, used as the head-on threshold in the wall loop of zEntPlayerVelUpdate.
constexpr float COS_15 = 0.965926f;
constexpr uint8_t BT_NO_SIDE_PUSH = 2;
constexpr uint8_t PLATFORM_KIND_LIFT = 11;

// Returns the first animation single, or null when the model, its animation, its single array or
// its single count is missing, so callers never index an empty array.
const xAnimSingle* primarySingle(const xEnt* ent) {
    const xModelInstance* m = ent->model;
    if (m == nullptr || m->Anim == nullptr || m->Anim->Single == nullptr || m->Anim->NumSingle == 0)
        return nullptr;
    return &m->Anim->Single[0];
}

bool stateIs(const xAnimSingle* s, const char* name) {
    return s != nullptr && s->State != nullptr && s->State->Name != nullptr &&
           xStricmp(s->State->Name, name) == 0;
}

uint32_t stateFlags(const xEnt* ent) {
    const xAnimSingle* s = primarySingle(ent);
    return s != nullptr && s->State != nullptr ? s->State->UserFlags : 0;
}

bool isHit(const xCollis& c) {
    return (c.flags & XCOLLIS_HIT) != 0;
}

// The springboard that launched the player threw it straight up (no sideways direction).
bool launchedStraightUp(xEnt* springboard) {
    // Any entity that is not a real platform counts as not launched straight up.
    if (springboard == nullptr || springboard->base.baseType != BT_PLATFORM ||
        !zPlatform_Is(&springboard->base))
        return false;
    const zSpringboardAsset* sb = zPlatformSpringboard(reinterpret_cast<zPlatform*>(springboard));
    return sb != nullptr && static_cast<float>(sb->jmpdir[0]) == 0.0f &&
           static_cast<float>(sb->jmpdir[2]) == 0.0f;
}

void selectListener() {
    xSndMgrSelectListenerMode((globals.player.controlOwner & OWNERS_FLY_LISTENER) != 0 ? 0 : 1);
}

} // namespace

// The threshold a and the full-strength speed b depend on the character: 5 and 15 normally, 3 and
// 67 for the duo. Past the threshold, the strength rises linearly from 0.2 to 1 over b - a. For
// example, a normal fall at 10 gives e = 5 and 0.8 * 5 / 10 + 0.2 = 0.6, while a fall at 15 or
// more gives 1. The excess is written even when it is negative.
float zEntPlayerLandStrength(float fallSpeed, bool duo, float* excess) {
    const float a = duo ? 3.0f : 5.0f;
    const float b = duo ? 67.0f : 15.0f;
    const float e = fallSpeed - a;
    if (excess != nullptr)
        *excess = e;
    if (e <= 0.0f)
        return 0.0f;
    if (e < b - a)
        return 0.8f * e / (b - a) + 0.2f;
    return 1.0f;
}

void zEntPlayerJumpUpdate(xEnt* ent, xScene*, float dt) {
    zPlayerGlobals& p = globals.player;
    if (ent->frame == nullptr || ent->collis == nullptr)
        return;
    xVec3& vel = ent->frame->velocity;
    const xAnimSingle* single = primarySingle(ent);
    // During the first sixth of a second of the strike, neither gravity nor the jump states are
    // touched.
    if (stateIs(single, "BbashStrike01") && single->Time < 1.0f / 6.0f)
        return;
    // While a bubble bash start state plays and the timer is below BBashCVTime, only the timer
    // advances. The upward launch velocity is written once, on the frame the timer crosses from
    // negative to zero or above.
    if ((stateIs(single, "BbashStart01") || stateIs(single, "BbashStart02")) &&
        bbash_tmr < p.g.BBashCVTime) {
        const float was = bbash_tmr;
        bbash_tmr += dt;
        if (was < 0.0f && bbash_tmr >= 0.0f)
            vel.y = bbash_vel;
        return;
    }

    // Set once, on the frame the jump state leaves 0.
    if (p.jumpState != p.lastJumpState && p.lastJumpState == 0)
        sStartBubbleBowlLeftGround = 1;
    p.lastJumpState = p.jumpState;

    if (p.jumpHoldTime != 0.0f) {
        const float t = p.jumpHoldTime - dt;
        const _tagxPad* pad = globals.pad[0];
        const bool held = pad != nullptr && (pad->held & XPAD_A) != 0;
        // When hold time remains but the A button is released, or any control owner holds control,
        // the jump is cut: gravity switches at once to the full value and no blend follows. With
        // the button held the hold time counts down; when it runs out it is simply cleared.
        if (t > 0.0f && (p.controlOwner != 0 || !held)) {
            p.gravBlendTime = 0.0f;
            p.airGravity = p.g.Gravity;
            p.jumpHoldTime = 0.0f;
        } else if (t > 0.0f) {
            p.jumpHoldTime = t;
        } else {
            p.jumpHoldTime = 0.0f;
        }
    }

    const zPlayerCharData* cd = p.currentCharData;
    if (p.gravBlendTime != 0.0f) {
        p.gravBlendTime -= dt;
        // A blend that lands exactly on 0 would read as "no blend" on the next frame, so it is
        // nudged to a tiny positive value to keep it running.
        if (p.gravBlendTime == 0.0f)
            p.gravBlendTime = 1e-7f;
        const float S = cd != nullptr ? cd->GravSmooth : 0.0f;
        // A blend of no length (or a bad INI value) hands over to the full gravity at once.
        if (S > 0.0f && p.gravBlendTime > -S) {
            // The blend counts through negative time, from 0 down to -GravSmooth. At u =
            // -gravBlendTime / S, airGravity mixes JumpGravity into Gravity; with S = 0.2 and
            // gravBlendTime = -0.05, u = 0.25, giving three quarters jump gravity and one quarter
            // full gravity.
            if (p.gravBlendTime < 0.0f) {
                const float u = -p.gravBlendTime / S;
                p.airGravity = (1.0f - u) * cd->JumpGravity + u * p.g.Gravity;
            }
        } else if (S > 0.0f || p.gravBlendTime <= 0.0f) {
            p.jumpHoldTime = 0.0f;
            p.airGravity = p.g.Gravity;
            p.gravBlendTime = 0.0f;
        }
    }

    const xCollis& fl = ent->collis->colls[0];
    // A boulder underfoot or upward motion counts as airborne even with a floor contact, so
    // rolling on a boulder or rising off a floor never triggers a landing.
    const bool airborne =
        !isHit(fl) || (fl.optr != nullptr && fl.optr->base.baseType == BT_BOULDER) || vel.y > 0.0f;
    if (airborne) {
        if (p.jumpState == 2) {
            if (vel.y < SPRING_SLOW_SPEED && p.springLaunch != 0) {
                p.springLaunch = 0;
                // Slowing at the top of a launch straight up, the double jump comes back.
                if (launchedStraightUp(p.springboard))
                    p.canDoubleJump = 1;
            }
        } else if (p.jumpState == 0) {
            // Bit 0 of slideTrackFlags with a floor within 0.9 keeps the player in state 0, so
            // small gaps on a slide track do not start a fall.
            if (!((p.slideTrackFlags & 0x1) && fl.dist < TRACK_FLOOR_REACH)) {
                p.jumpState = 1;
                p.fallTime = 0.0f;
            }
        } else if (p.jumpState == 1) {
            // State 1 lasts until 0.5 s of falling have passed and then becomes a full airborne
            // state 2. Until then, the end of this function still grants a ground jump.
            p.fallTime += dt;
            if (p.fallTime >= WALK_OFF_TIME)
                p.jumpState = 2;
        }
    } else if (p.jumpState != 0) {
        zEntPlayerJumpLand(ent);
        p.canDoubleJump = 1;
        p.springboard = nullptr;
        p.springLaunch = 0;
        p.bouncePending = 0;
        zCameraSetBbounce(0);
        zCameraSetLongbounce(0);
        zCameraSetHighbounce(0);
    }

    if (p.airGravity != 0.0f && (p.jumpState == 1 || p.jumpState == 2)) {
        // In wall-jump state 4 the player hangs still while wallStickTimer is above 0.4, then
        // slides down at a tenth of the air gravity.
        if (p.wallJumpState == 4) {
            if (wallStickTimer > WALL_STICK_TIME * 0.5f)
                vel = {0.0f, 0.0f, 0.0f};
            else
                vel.y -= dt * 0.1f * p.airGravity;
        } else {
            vel.y -= p.airGravity * dt;
        }
    }

    // States 0 and 1 count as grounded for jumping. Each frame in them re-arms the ground jump and
    // moves the high-fall mark into highLanding.
    if (p.jumpState == 0 || p.jumpState == 1) {
        p.canJump = 1;
        p.groundJumpMade = 0;
        p.highLanding = p.highFall;
        p.highFall = 0;
    }
}

void zEntPlayerJumpLand(xEnt* ent) {
    zPlayerGlobals& p = globals.player;
    // Only players 0 to 3 are handled; player 3 takes the duo's landing range below.
    if (gCurrentPlayer < 0 || gCurrentPlayer > 3 || ent->frame == nullptr)
        return;
    p.jumpState = 0;
    p.slideTrackHit = 0;
    const uint32_t owners = p.controlOwner;
    // Landing ends any springboard control. The sound listener is reselected only when that bit
    // was actually set.
    p.controlOwner &= ~OWNER_SPRINGBOARD;
    if (p.controlOwner != owners)
        selectListener();

    float e = 0.0f;
    // The falling speed is the negated vertical velocity, so an upward velocity gives a negative
    // speed and a silent landing.
    const float f = zEntPlayerLandStrength(-ent->frame->velocity.y, gCurrentPlayer == 3, &e);
    sLastLandStrength = 0.0f;
    sLastLandRumble = 0.0f;
    const zScene* sc = globals.sceneCur;
    const bool menu =
        sc != nullptr && zSceneUpperCaseID(sc->sceneID) == xFourCC('M', 'N', 'U', 'S');
    // Landings in the scene whose upper-cased ID is 'MNUS' make no sound or rumble. Rumble needs
    // an excess above 12; for example, an excess of 17 rumbles at 0.008 * 17 = 0.136.
    if (f > 0.0f && !menu) {
        if (e > LAND_RUMBLE_EXCESS) {
            sLastLandRumble = LAND_RUMBLE_SCALE * e;
            zEntPlayer_SNDRumble(ePlayerSnd_Land, sLastLandRumble);
        }
        sLastLandStrength = f;
        zEntPlayer_SNDPlay(ePlayerSnd_Land, false);
        zEntPlayer_SNDSetVolume(ePlayerSnd_Land, f);
        // The duo's landing line plays only above a falling speed of 17 and only if the one-liner
        // table has that entry.
        if (-ent->frame->velocity.y > DUO_LANDING_LINE_SPEED && gCurrentPlayer == 3 &&
            sPlayerSlideOneLiners.count > SLIDE_ONELINER_LANDING &&
            sPlayerSlideOneLiners.sounds != nullptr)
            sPlayerSlideOneLiners.sounds[SLIDE_ONELINER_LANDING].PlaySound();
    }
    zEntPlayerFX::MotionBlur::Stop();
    tslide_inair_tmr = 0.0f;
    tslide_dbl_tmr = 0.0f;
}

void zEntPlayerVelUpdate(xEnt* ent, xScene*, float dt) {
    zPlayerGlobals& p = globals.player;
    if (ent->frame == nullptr || ent->collis == nullptr)
        return;
    // While sliding on a track (any slideTrackFlags bit), the track logic owns the velocity.
    if ((stateFlags(ent) & STATE_NO_PHYSICS) || p.slideTrackFlags != 0)
        return;
    xVec3& v = ent->frame->velocity;
    const xAnimSingle* single = primarySingle(ent);
    const xMat4x3* mm = ent->model != nullptr ? ent->model->Mat : nullptr;

    // The boulder roll keeps at least 2.5 along the facing on each horizontal axis. With at.x =
    // 0.6 the floor is 1.5, so v.x = 1 is raised to 1.5 while v.x = 3 is kept.
    if (stateIs(single, "BoulderRoll01") && mm != nullptr) {
        const float wx = BOULDER_ROLL_SPEED * mm->at.x, wz = BOULDER_ROLL_SPEED * mm->at.z;
        v.x = wx > 0.0f ? std::max(v.x, wx) : std::min(v.x, wx);
        v.z = wz > 0.0f ? std::max(v.z, wz) : std::min(v.z, wz);
        return;
    }
    if (p.bubbleBowlRoll != 0 && mm != nullptr) {
        // k = 1 / (1 + t)^4 decays from the start speed toward BubbleBowlMinSpeed. At t = 1, k =
        // 1/16, giving 15/16 of the minimum plus 1/16 of the start speed. The roll always moves
        // along the model's facing.
        const float q = 1.0f + sBubbleBowlTimer;
        const float k = 1.0f / (q * q * q * q);
        const float speed = p.g.BubbleBowlMinSpeed * (1.0f - k) + k * p.bubbleBowlStartSpeed;
        v.x = mm->at.x * speed;
        v.z = mm->at.z * speed;
        return;
    }

    // With no slide, slick floor or slip push, an airborne player keeps its velocity. On the
    // ground, horizontal speed is either cut at once or, under knockback, scaled by T / (T + dt);
    // for example, T = 0.1 and dt = 0.0167 keep about 86%.
    if (p.slideTime <= 0.0f && surfSlickRatio == 0.0f && p.slipPushTime <= 0.0f) {
        if (p.jumpState != 0)
            return;
        if (p.knockBackTime != 0.0f) {
            const float k = p.knockBackTime / (p.knockBackTime + dt);
            v.x *= k;
            v.z *= k;
        } else {
            v.x = 0.0f;
            v.z = 0.0f;
        }
        v.y = 0.0f;
        const xEnt* d = p.drive.driver;
        // On a lift platform driver, only a downward drive velocity is kept, so the player follows
        // a lowering lift.
        if (d != nullptr && d->base.baseType == BT_PLATFORM && d->subtype == PLATFORM_KIND_LIFT)
            v.y = sDriveVel.y < 0.0f ? sDriveVel.y : 0.0f;
        return;
    }

    const bool grounded = p.jumpState == 0 || p.jumpState == 1;
    if (p.slideState == 0 && p.slideTime > 0.0f) {
        // r is the time into the slide. On the ground, horizontal speed stops once r reaches 0.4
        // (slideTime 1.75 or less); before that it decays by the time left. For example, slideTime
        // 2.0 leaves 0.25 s, giving k = 0.25 / 0.2667, about 0.94. In the air, 2.15 - r equals
        // slideTime, so the factor is slideTime / (slideTime + dt).
        const float r = 2.15f - p.slideTime;
        if (grounded) {
            if (p.jumpState == 0)
                v.y = 0.0f;
            if (r >= 0.4f) {
                v.x = v.z = 0.0f;
                return;
            }
            const float k = (0.4f - r) / ((0.4f - r) + dt);
            v.x *= k;
            v.z *= k;
        } else {
            if (r >= 2.15f) {
                v.x = v.z = 0.0f;
                return;
            }
            const float k = (2.15f - r) / ((2.15f - r) + dt);
            v.x *= k;
            v.z *= k;
        }
    }
    float v2 = xVec3Dot(&v, &v);
    // Speeds below 0.01 snap to zero so the player does not drift.
    if (v2 < 0.0001f) {
        v = {0.0f, 0.0f, 0.0f};
        return;
    }

    const xEntCollis* coll = ent->collis;
    int first = 2;
    // With no slick floor, the floor slots 0 and 1 also join the wall loop below. A remaining slip
    // push decays horizontal speed by t / (t + dt), and without one the player stops.
    if (surfSlickRatio == 0.0f) {
        if (p.slideTime <= 0.0f) {
            const float t = p.slipPushTime;
            if (t <= 0.0f) {
                v.x = v.z = 0.0f;
                return;
            }
            v.x *= t / (t + dt);
            v.z *= t / (t + dt);
        }
        first = 0;
    } else if (coll->colls[0].optr == nullptr) {
        if (p.jumpState == 0)
            v.y = 0.0f;
    } else if (ent->frame->transform.pos.y > ent->frame->prevTransform.pos.y) {
        v.x *= 0.97f;
        v.z *= 0.97f;
    }

    v2 = xVec3Dot(&v, &v);
    // For each contact within 0.5 that the velocity heads into and presses against, half of the
    // into-normal component is removed. Motion stops entirely once that component reaches COS_15
    // times the squared speed. Owners of base type BT_NO_SIDE_PUSH are skipped.
    for (int i = first; i < 6; i++) {
        const xCollis& c = coll->colls[i];
        if (!isHit(c) || !(c.dist < 0.5f))
            continue;
        if (c.optr != nullptr && c.optr->base.baseType == BT_NO_SIDE_PUSH)
            continue;
        if (xVec3Dot(&v, &c.hdng) < 0.0f)
            continue;
        const float d = xVec3Dot(&v, &c.norm);
        if (d > 0.0f)
            continue;
        if (-d >= COS_15 * v2) {
            v = {0.0f, 0.0f, 0.0f};
            return;
        }
        v += c.norm * (0.5f * -d);
        v2 = xVec3Dot(&v, &v);
    }
}
