/*
 * Runs one frame of the player entity. After early exits for a tiny dt, a missing frame or model,
 * freezing, the bungee, the cruise bubble and out-of-bounds, it ticks effects, timers and the
 * character switch. It then moves the entity in one to six sub-steps, each running physics, move,
 * drive, force fields, slope press, slip push, two collision passes and a stuck check. Ledge,
 * floor, jump, velocity and end-update steps follow over the whole frame. File-level state carries
 * from frame to frame and is reset by a power-on hook. A switch to the first character runs the
 * whole update a second time.
 */
#include "game/player/zEntPlayerUpdate.h"

#include "core/anim/xAnim.h"
#include "core/collision/xCollide.h"
#include "core/debug/xTrace.h"
#include "core/entity/xEnt.h"
#include "core/entity/xEntBoulder.h"
#include "core/entity/xEntDrive.h"
#include "core/entity/xFFX.h"
#include "core/fx/xScrFx.h"
#include "core/math/xColor.h"
#include "core/math/xMath.h"
#include "core/model/xModel.h"
#include "core/snd/xSndMgr.h"
#include "core/str/xString.h"
#include "game/camera/zCamera.h"
#include "game/entity/zEntPickup.h"
#include "game/player/zBungeeState.h"
#include "game/player/zEntCruiseBubble.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerAttack.h"
#include "game/player/zEntPlayerBowl.h"
#include "game/player/zEntPlayerCar.h"
#include "game/player/zEntPlayerCarry.h"
#include "game/player/zEntPlayerCollision.h"
#include "game/player/zEntPlayerFX.h"
#include "game/player/zEntPlayerFloor.h"
#include "game/player/zEntPlayerJumpCB.h"
#include "game/player/zEntPlayerLasso.h"
#include "game/player/zEntPlayerLedge.h"
#include "game/player/zEntPlayerLocomotion.h"
#include "game/player/zEntPlayerMinimal.h"
#include "game/player/zEntPlayerMove.h"
#include "game/player/zEntPlayerOOBState.h"
#include "game/player/zEntPlayerPhysics.h"
#include "game/player/zEntPlayerRescue.h"
#include "game/player/zEntPlayerRide.h"
#include "game/player/zEntPlayerSlide.h"
#include "game/player/zEntPlayerSound.h"
#include "game/player/zEntPlayerSwitch.h"
#include "game/scene/zScene.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "game/zGoo.h"
#include "host/os/hostOS.h"
#include "platform/camera/iCamera.h"
#include "platform/pad/iPad.h"

#include <cmath>
#include <cstring>

// `update_dt` is the whole-frame dt that every step after the sub-steps uses, and it is the dt the
// rerun passes on; `last_update_dt` keeps the previous frame's.
float update_dt = 1.0f / 60.0f;
float last_update_dt = 0.0f;
// Set by `subSteps`: the index counts through the loop and equals the count once it ends.
int32_t sPlayerUpdateCount = 0;
int32_t sPlayerUpdateIndex = 0;
uint32_t g_doPlayerUpdateAgainDueToPlayerSwitch = 0;

// `sDriveVel` first sums each sub-step's drive displacement; `afterSubSteps` then divides it by
// `update_dt` to make a velocity.
xVec3 sDriveVel = {};
// `req_motion` copies `sPlayerMoveRequest` after each move. `precollide_motion` and
// `update_motion` are frame moves measured from `prevTransform`, taken before the collision and
// after all sub-steps.
xVec3 req_motion = {};
xVec3 precollide_motion = {};
xVec3 update_motion = {};
xVec3 lastDeltaPos = {};
xVec3 tslide_lastrealvel = {};

// The clocks of `stuckCheck`, plus the place where the current stuck period began.
float stuck_timer = 0.0f;
float not_stuck_timer = 0.0f;
xVec3 stuck_start_loc = {};
// Written only on slick-floor frames, so the slip-deck push uses the last deck and normal after
// the player leaves it.
xEnt* lastFloorEnt = nullptr;
xVec3 lastFloorNorm = {};

float sPlayerSndSneakDelay = 0.0f;
float wallStickTimer = 0.0f;
float sStartBubbleBowlTimer = 0.0f;
float sBashSoundTimer = 0.0f;
float idle_tmr = 0.0f;
float stun_power_tmr = 0.0f;
// -1 means idle. `countDown` never touches negative values, and `death` turns a reached 0 back
// into -1 when it starts the fade.
float shrapDeathTimer = -1.0f;

xMat4x3 sCameraLastMat = {};
int32_t lastWallJumpState = 0;
uint32_t sWallJumpResult = 0;
zTimerBase sIdleCommentTimer = {};
zTimerBase sRunningCommentTimer = {};

namespace {
// The update's clocks and last values start from power-on as the console's memory does: a
// run switched off mid-scene never leaves the scene, and the next run's player would stand
// on with its idle clock (an idle pose a second early), its timers and a floor of the memory
// laid out anew.
void forgetUpdateState() {
    update_dt = 1.0f / 60.0f;
    last_update_dt = 0.0f;
    sPlayerUpdateCount = 0;
    sPlayerUpdateIndex = 0;
    g_doPlayerUpdateAgainDueToPlayerSwitch = 0;
    sDriveVel = req_motion = precollide_motion = update_motion = {};
    lastDeltaPos = tslide_lastrealvel = {};
    stuck_timer = not_stuck_timer = 0.0f;
    stuck_start_loc = {};
    lastFloorEnt = nullptr;
    lastFloorNorm = {};
    sPlayerSndSneakDelay = wallStickTimer = sStartBubbleBowlTimer = sBashSoundTimer = 0.0f;
    idle_tmr = 0.0f;
    // The idle animation index is cleared along with `idle_tmr`, so the idle pose restarts from
    // zero.
    player_idle_anim = 0;
    stun_power_tmr = 0.0f;
    shrapDeathTimer = -1.0f;
    sCameraLastMat = {};
    lastWallJumpState = 0;
    sWallJumpResult = 0;
    sIdleCommentTimer = {};
    sRunningCommentTimer = {};
}
// Registering the hook happens during static initialization of this file's globals.
const bool sPowerOnHooked = hostAddPowerOnHook(forgetUpdateState);
} // namespace

namespace {

// A dt below this skips everything except the light kits and the fallback from the second
// character.
constexpr float MIN_DT = 0.00001f;
// Bits of the current animation state's `UserFlags`. `STATE_MOVE_KIND` spans bits 1 to 4; kinds 2
// and 4 allow the sneak loop, 6 and 8 count as running, and 10 is airborne.
constexpr uint32_t STATE_IDLE = 0x1;
constexpr uint32_t STATE_MOVE_KIND = 0x1E;
constexpr uint32_t STATE_DEATH_FADE = 0x400;
constexpr uint32_t STATE_AIRBORNE_ATTACK = 0x800;
constexpr uint32_t MOVE_KIND_AIRBORNE = 10;
// Owners in this mask do not refill the control grace time; the stuck check ignores only the drive
// owner.
constexpr uint32_t OWNERS_WITHOUT_GRACE = 0x400 | 0x4000;
constexpr uint32_t OWNER_TALKBOX = 0x10;
constexpr uint32_t OWNER_DRIVE = 0x4000;
constexpr float SNEAK_DELAY = 0.3f;
constexpr float DEATH_FADE_TIME = 0.3f;
constexpr int32_t GAME_STATE_LOSE_CHANCE = 2;
// Side contact while staying within 1 unit (squared radius 1) for over 1.5 s starts a rescue. More
// than 0.2 s without side contact clears both clocks.
constexpr float STUCK_RADIUS_SQ = 1.0f;
constexpr float STUCK_TIME = 1.5f;
constexpr float NOT_STUCK_TIME = 0.2f;
// The constant part of the downhill press, applied as `SLOPE_PRESS_SPEED * sdt` per sub-step.
constexpr float SLOPE_PRESS_SPEED = 1.5f;
// The deck push fades linearly with `slipPushTime`: at 0.4 of 0.8 remaining it is 15 units per
// second; on a slick floor the slide is 13 per second.
constexpr float SLIP_DECK_PUSH = 30.0f;
constexpr float SLIP_PUSH_TIME = 0.8f;
constexpr float SLIP_DECK_SLIDE = 13.0f;
// Below speed 10 there is no blur. Above it, blur is 0.5·v²/(50²−10²), capped at 0.5. For example,
// speed 30 gives 900/2400 = 0.375, so the blur is 0.1875; the cap is reached near speed 49.
constexpr float BLUR_START_SPEED = 10.0f;
constexpr float BLUR_PEAK_SPEED = 50.0f;
constexpr float BLUR_MAX = 0.5f;

// The collision record, kept around the second collision pass of a sub-step.
xEntCollis sCollisCopy;
// Set while the update runs again for a new character: that run never asks for a third.
bool sRunningAgain = false;

// A model without animation or singles yields null, so every state query below reads as no state
// and flags 0.
xAnimSingle* primarySingle(xEnt* ent) {
    xModelInstance* m = ent->model;
    if (m == nullptr || m->Anim == nullptr || m->Anim->Single == nullptr || m->Anim->NumSingle == 0)
        return nullptr;
    return &m->Anim->Single[0];
}

xAnimState* currentState(xEnt* ent) {
    xAnimSingle* s = primarySingle(ent);
    return s != nullptr ? s->State : nullptr;
}

uint32_t stateFlags(xEnt* ent) {
    const xAnimState* st = currentState(ent);
    return st != nullptr ? st->UserFlags : 0;
}

// Case-insensitive; a null state or name never matches.
bool stateIs(const xAnimState* st, const char* name) {
    return st != nullptr && st->Name != nullptr && xStricmp(st->Name, name) == 0;
}

// A missing record reads as health 0, which the update treats as dead and passes to `death`.
int32_t health() {
    const zPlayerCharData* d = globals.player.currentCharData;
    return d != nullptr ? d->Health : 0;
}

// Needs `ent->frame`, which `zEntPlayer_Update` checks on entry.
xVec3& framePos(xEnt* ent) {
    return ent->frame->transform.pos;
}

xVec3 modelPos(xEnt* ent) {
    if (ent->model != nullptr && ent->model->Mat != nullptr)
        return ent->model->Mat->pos;
    return ent->frame->transform.pos;
}

// Counts only positive timers toward 0 and clamps them there; zero and negative values stay as
// they are.
void countDown(float& t, float dt) {
    if (t > 0.0f) {
        t -= dt;
        if (t < 0.0f)
            t = 0.0f;
    }
}

// For example, dt 1/60 gives 2 sub-steps, and dt 0.07 (above 1/15, at most 1/12) gives 4 sub-steps
// of 0.0175 each. A lasso target always gives one.
int32_t subStepCount(float dt) {
    if (globals.player.lassoTarget != nullptr)
        return 1;
    if (dt <= 0.05f)
        return 2;
    if (dt <= 1.0f / 15.0f)
        return 3;
    if (dt <= 1.0f / 12.0f)
        return 4;
    if (dt <= 0.1f)
        return 5;
    return 6;
}

bool hit(const xCollis& c) {
    return (c.flags & XCOLLIS_HIT) != 0;
}

// The names of the slip decks, whose push goes on after the player leaves them.
bool isSlipDeck(const xEnt* e) {
    if (e == nullptr)
        return false;
    // Each name is hashed on every call and compared with the entity's id.
    static const char* const names[] = {"slipdeck01", "slipdeck02", "slipdeck03", "slipdeck04"};
    for (const char* n : names)
        if (e->base.id == xStrHash(n))
            return true;
    return false;
}

// v turned by `angle` about the unit axis, in the sense that carries a vector toward
// axis x vector.
xVec3 turned(const xVec3& v, const xVec3& axis, float angle) {
    // Rodrigues' rotation: v·cos + (axis×v)·sin + axis·(axis·v)·(1−cos).
    const float c = std::cos(angle), s = std::sin(angle);
    xVec3 cross;
    xVec3Cross(&cross, &axis, &v);
    const float along = xVec3Dot(&axis, &v) * (1.0f - c);
    return {v.x * c + cross.x * s + axis.x * along, v.y * c + cross.y * s + axis.y * along,
            v.z * c + cross.z * s + axis.z * along};
}

// Only the first character plays the loop. For the others it is stopped and its handle forgotten
// every frame.
void sneakSound(xEnt* ent) {
    if (gCurrentPlayer < 0 || gCurrentPlayer > 3)
        return;
    iSndHandle& handle = sPlayerSndID[gCurrentPlayer][ePlayerSnd_Sneak];
    // Kinds 2 and 4 start the loop when none plays and the delay has run out. Any other kind stops
    // it and holds it off for 0.3 s.
    if (gCurrentPlayer == 0) {
        const uint32_t kind = stateFlags(ent) & STATE_MOVE_KIND;
        if (kind == 2 || kind == 4) {
            if (handle == -1 && sPlayerSndSneakDelay == 0.0f)
                zEntPlayer_SNDPlay(ePlayerSnd_Sneak, true);
        } else {
            zEntPlayer_SNDStop(ePlayerSnd_Sneak);
            sPlayerSndSneakDelay = SNEAK_DELAY;
        }
        return;
    }
    xSndMgrStop(handle);
    handle = -1;
    sPlayerSndSneakDelay = SNEAK_DELAY;
}

// The idle timer ticks only without a control owner, with the pad still and in an idle state. When
// `DidTick` reports no tick since `MightTick`, the timer is reset, so any input starts the
// interval over.
void commentTimers(xEnt* ent, float dt) {
    const zPlayerGlobals& p = globals.player;
    const _tagxPad* pad = globals.pad[0];
    sIdleCommentTimer.MightTick();
    const int min = p.g.AnalogMin;
    // Both stick axes must lie within ±`AnalogMin` and no button may be held; a missing pad counts
    // as still.
    const bool still = pad == nullptr ||
                       (pad->held == 0 && pad->analogRaw[0] >= -min && pad->analogRaw[0] <= min &&
                        pad->analogRaw[1] >= -min && pad->analogRaw[1] <= min);
    if (p.controlOwner == 0 && still && (stateFlags(ent) & STATE_IDLE) != 0)
        sIdleCommentTimer.TimerTick(dt);
    if (!sIdleCommentTimer.DidTick())
        sIdleCommentTimer.TimerReset();
    // The carry and running timers tick while their condition holds and are reset otherwise.
    sQelCarryCommentTimer.TimerTickElseReset(p.carryEnt != nullptr, dt);
    sRunningCommentTimer.TimerTickElseReset(zEntPlayer_IsRunning(ent), dt);
}

// Runs every frame while health is 0, playing the failure sound each time. The fade starts once
// `damageTimer` is at least 0.3, the animation has stopped (or `shrapDeathTimer` is exactly 0), no
// fade runs and the state carries the death-fade flag.
void death(xEnt* ent) {
    zPlayerGlobals& p = globals.player;
    xTrace("player failure sound");
    zEntPlayerFX::SFX::PlayFailure();
    const xAnimSingle* single = primarySingle(ent);
    const float speed = single != nullptr ? single->CurrentSpeed : 0.0f;
    if (p.damageTimer >= DEATH_FADE_TIME && (speed == 0.0f || shrapDeathTimer == 0.0f) &&
        !xScrFxIsFading() && (stateFlags(ent) & STATE_DEATH_FADE) != 0) {
        if (shrapDeathTimer == 0.0f)
            shrapDeathTimer = -1.0f;
        const xColor_tag clear = {0, 0, 0, 0};
        const xColor_tag black = {0, 0, 0, 255};
        xTrace("player death fade");
        xScrFxFade(&clear, &black, DEATH_FADE_TIME, 1);
        // 1/3 s, counted down by the update before this runs; at 60 frames per second the
        // lose-chance switch comes about 20 frames later. A timer already at 0 switches at once.
        p.damageTimer = 1.0f / 3.0f;
    }
    if (p.damageTimer <= 0.0f) {
        xTrace("player lose chance");
        zGameStateSwitch(GAME_STATE_LOSE_CHANCE);
        HealthReset();
    }
    countDown(shrapDeathTimer, update_dt);
}

// Acts on changes of `wallJumpState` since the last frame. A change to 0, 4→5, 4→2 or 3→2 ends the
// wall jump for the camera; entering 1 from 0 or 2, or entering 3, spawns a bubble ring; entering
// 4 stops camera tracking.
void wallJumpCamera() {
    zPlayerGlobals& p = globals.player;
    const int32_t now = p.wallJumpState, old = lastWallJumpState;
    if (now != old) {
        const bool end = now == 0 || (old == 4 && (now == 5 || now == 2)) || (old == 3 && now == 2);
        if (end) {
            zCameraEnableTracking(0x100);
            zCameraDisableWallJump(&globals.camera);
        } else if ((now == 1 && (old == 0 || old == 2)) || now == 3) {
            zEntPlayerWallJumpSpawnBubbleRing();
        } else if (now == 4) {
            zCameraDisableTracking(0x100);
        }
    }
    lastWallJumpState = now;
}

// The attack animations slowed to a stop by a hit go on at their own speed.
void attackSpeed(xEnt* ent) {
    xAnimSingle* s = primarySingle(ent);
    // Only a stopped single that is not blending into another state gets its state's own speed
    // back.
    if (s == nullptr || s->State == nullptr || s->CurrentSpeed != 0.0f ||
        (s->BlendSingle != nullptr && s->BlendSingle->State != nullptr))
        return;
    const xAnimState* st = s->State;
    if (stateIs(st, "Bspin01") || stateIs(st, "Bspin02") || stateIs(st, "Melee01") ||
        stateIs(st, "Melee02"))
        s->CurrentSpeed = st->Speed;
}

// The second character's spin is its melee states. `s` is read only after a state name matched,
// which needs a non-null single.
void spinActive(xEnt* ent) {
    zPlayerGlobals& p = globals.player;
    const xAnimSingle* s = primarySingle(ent);
    const xAnimState* st = s != nullptr ? s->State : nullptr;
    const bool first = gCurrentPlayer != 1;
    const bool spin = first ? (stateIs(st, "Bspin01") || stateIs(st, "Bspin02"))
                            : (stateIs(st, "Melee01") || stateIs(st, "Melee02"));
    p.bspinActive = spin && s->CurrentSpeed != 0.0f && s->Time >= p.g.BSpinMinFrame &&
                            s->Time <= p.g.BSpinMaxFrame
                        ? 1
                        : 0;
}

// A floor contact (`colls[0]`) or any control owner other than the drive clears both clocks. Side
// contacts are `colls[2]` to `colls[5]`.
void stuckCheck(xEnt* ent, float sdt) {
    const zPlayerGlobals& p = globals.player;
    const xEntCollis* c = ent->collis;
    const bool floorHit = c != nullptr && hit(c->colls[0]);
    if (floorHit || (p.controlOwner & ~OWNER_DRIVE) != 0) {
        stuck_timer = not_stuck_timer = 0.0f;
        return;
    }
    bool side = false;
    for (int i = 2; c != nullptr && i < 6; i++)
        side = side || hit(c->colls[i]);
    if (!side) {
        not_stuck_timer += sdt;
        if (not_stuck_timer > NOT_STUCK_TIME)
            stuck_timer = not_stuck_timer = 0.0f;
        return;
    }
    const xVec3 pos = modelPos(ent);
    // A new stuck period records its start place. Gaps without side contact shorter than 0.2 s
    // keep `stuck_timer` running.
    if (stuck_timer == 0.0f) {
        not_stuck_timer = 0.0f;
        stuck_start_loc = pos;
    }
    const xVec3 d = pos - stuck_start_loc;
    if (xVec3Dot(&d, &d) > STUCK_RADIUS_SQ) {
        stuck_timer = not_stuck_timer = 0.0f;
        return;
    }
    stuck_timer += sdt;
    // `stuck_timer` is not cleared here, so the rescue is asked for again on each sub-step while
    // the conditions hold.
    if (stuck_timer > STUCK_TIME && health() > 0 && in_goo == 0) {
        xTrace("player stuck rescue");
        oob_state::force_start();
    }
}

// Splits dt evenly: dt 1/60 makes 2 sub-steps of 1/120 each.
void subSteps(xEnt* ent, xScene* scene, float dt, xVec3& driveSum) {
    zPlayerGlobals& p = globals.player;
    xEntFrame* frame = ent->frame;
    sDriveVel = {0.0f, 0.0f, 0.0f};
    sPlayerUpdateCount = subStepCount(dt);
    sPlayerUpdateIndex = 0;
    const float sdt = dt / static_cast<float>(sPlayerUpdateCount);
    for (; sPlayerUpdateIndex < sPlayerUpdateCount; sPlayerUpdateIndex++) {
        // Taken before physics, so `delta` covers physics, move, drive and force fields.
        const xVec3 prev = framePos(ent);
        xEntApplyPhysics(ent, scene, sdt);
        xEntMove(ent, scene, sdt);
        req_motion = sPlayerMoveRequest;

        const xVec3 p1 = framePos(ent);
        // Only the two drive updates are measured for the drive sum.
        zEntPlayerDriveUpdate(ent, scene, sdt);
        xEntDriveUpdate(&p.drive, scene, sdt, nullptr);
        sDriveVel += framePos(ent) - p1;

        xFFXApply(ent, scene, sdt);
        const xVec3 delta = framePos(ent) - prev;
        xVec3& pos = framePos(ent);
        const xVec3& n = p.floorNormal;

        // Slope press: keeps a walking player on the ground going downhill.
        if ((p.jumpState == 0 || p.jumpState == 1) && p.fallDeathTimer == 0.0f) {
            // A fixed drop, plus the square root of the horizontal move along the floor normal
            // when the player moves or the floor is slick. For example, normal x 0.5 and move x
            // 0.02 give m 0.01, which adds 0.1 more.
            pos.y -= SLOPE_PRESS_SPEED * sdt;
            const float m = n.x * delta.x + n.z * delta.z;
            if (m > 0.0f &&
                (req_motion.x != 0.0f || req_motion.z != 0.0f || surfSlickRatio != 0.0f))
                pos.y -= std::sqrt(m);
        }
        // Only after a slick frame has recorded a slip deck. Off the slick floor it pushes along
        // the deck's stored normal; on it, it slides along the current normal and down by the
        // normal's horizontal length (k is 0.108 at sdt 1/120).
        if (lastFloorEnt != nullptr) {
            if (surfSlickRatio == 0.0f && p.slipPushTime > 0.0f) {
                const float f = SLIP_DECK_PUSH * (p.slipPushTime / SLIP_PUSH_TIME) * sdt;
                pos.x += f * lastFloorNorm.x;
                pos.z += f * lastFloorNorm.z;
            }
            if (surfSlickRatio != 0.0f) {
                const float k = SLIP_DECK_SLIDE * sdt;
                pos.x += k * n.x;
                pos.z += k * n.z;
                pos.y -= k * std::sqrt(n.x * n.x + n.z * n.z);
            }
        }

        // Measured against the frame's start (`prevTransform`), not the sub-step's start.
        precollide_motion = framePos(ent) - frame->prevTransform.pos;
        zEntPlayerCollide(ent, scene, sdt);
        // Wall-jump states 3 and 4 restart the stuck clock before the check.
        if (p.wallJumpState == 3 || p.wallJumpState == 4)
            stuck_timer = 0.0f;
        stuckCheck(ent, sdt);
        if (ent->collis != nullptr) {
            // The second pass pushes the player further out; its contacts are not kept.
            std::memcpy(static_cast<void*>(&sCollisCopy), ent->collis, sizeof(sCollisCopy));
            zEntPlayerCollide(ent, scene, sdt);
            std::memcpy(static_cast<void*>(ent->collis), &sCollisCopy, sizeof(sCollisCopy));
            // Critter contact and boulder forces see the first pass's contacts restored from the
            // copy.
            zEntPlayer_CheckCritterContact(ent, sdt);
            xEntBoulder_ApplyForces(ent->collis);
        } else {
            zEntPlayer_CheckCritterContact(ent, sdt);
        }
    }
    // Still a displacement in world units; `afterSubSteps` divides the global copy by the frame
    // dt.
    driveSum = sDriveVel;
}

// A drive move of 0.1 over a 1/60 frame becomes a velocity of 6. A player with a driver moves the
// camera by the summed drive displacement, and a bubble-bounce camera follows any rise.
void afterSubSteps(xEnt* ent, xScene* scene, const xVec3& driveSum) {
    const zPlayerGlobals& p = globals.player;
    xEntFrame* frame = ent->frame;
    if (update_dt > 0.0001f)
        sDriveVel = sDriveVel * (1.0f / update_dt);
    update_motion = framePos(ent) - frame->prevTransform.pos;
    xTrace("player rescue passes");
    zEntPlayerRescuePasses(ent, scene, update_dt);
    if (p.drive.driver != nullptr)
        zCameraTranslate(&globals.camera, driveSum.x, driveSum.y, driveSum.z);
    const float rise = framePos(ent).y - frame->prevTransform.pos.y;
    if (zcam_bbounce != 0 && rise > 0.0f)
        zCameraTranslate(&globals.camera, 0.0f, rise, 0.0f);
}

// Eases `drawnUp` toward `modelUp` and skips when both point straight up. The step is 0.07 up to
// `modelUpTime` 0.25, then 1.72·(t−0.25) (0.258 at t 0.4), and 0.5 from 0.5 on. Within one step it
// snaps; otherwise the moved vector is renormalized to unit length.
void drawnUpStep() {
    zPlayerGlobals& p = globals.player;
    if (p.modelUp.y == 1.0f && p.drawnUp.y == 1.0f)
        return;
    const xVec3 d = p.modelUp - p.drawnUp;
    const float t = p.modelUpTime;
    const float step = t <= 0.25f ? 0.07f : (t < 0.5f ? 1.72f * (t - 0.25f) : 0.5f);
    const float len2 = xVec3Dot(&d, &d);
    if (len2 >= step * step) {
        const xVec3 moved = p.drawnUp + d * (step / std::sqrt(len2));
        xVec3Normalize(&p.drawnUp, &moved);
    } else {
        p.drawnUp = p.modelUp;
    }
}

// The model turned about its origin so that its up row is drawnUp.
void tiltedMatrix(xEnt* ent) {
    const zPlayerGlobals& p = globals.player;
    xMat4x3& mat = *ent->model->Mat;
    // Upright: the matrix is left as is and copied to `rendermat`.
    if (p.drawnUp.y == 1.0f) {
        rendermat = mat;
        return;
    }
    xMat4x3 m = mat;
    xVec3 axis;
    // `s` and `c` are the sine and cosine between `up` and `drawnUp`. Angles over 90° come from
    // π−asin, and an opposite `drawnUp` only flips `at`.
    xVec3Cross(&axis, &p.drawnUp, &mat.up);
    const float s = xVec3Length(&axis);
    const float c = xVec3Dot(&mat.up, &p.drawnUp);
    if (s == 0.0f) {
        if (c < 0.0f)
            m.at = mat.at * -1.0f;
    } else {
        axis = axis * (1.0f / s);
        const float a = std::asin(s < 1.0f ? s : 1.0f);
        const float angle = c < 0.0f ? xPI - a : a;
        // Turning up onto drawnUp about drawnUp x up is the negative sense.
        m.right = turned(mat.right, axis, -angle);
        m.at = turned(mat.at, axis, -angle);
    }
    m.up = p.drawnUp;
    m.pos = mat.pos;
    m.flags = 0;
    mat = m;
    // The tilted matrix goes to `rendermat`; the update restores the model matrix after the tilted
    // steps.
    rendermat = m;
}

} // namespace

// Running means move kind 6 or 8 in the current state's flags.
bool zEntPlayer_IsRunning(xEnt* ent) {
    const uint32_t kind = stateFlags(ent) & STATE_MOVE_KIND;
    return kind == 6 || kind == 8;
}

// Without an entity or frame the blur is set to 0. The update skips this call during a lasso,
// leaving the last value.
void zEntPlayer_UpdateVelocityBlur() {
    const xEnt* ent = globals.player.ent;
    float blur = 0.0f;
    if (ent != nullptr && ent->frame != nullptr) {
        const xVec3& v = ent->frame->velocity;
        const float v2 = xVec3Dot(&v, &v);
        if (v2 >= BLUR_START_SPEED * BLUR_START_SPEED) {
            const float r =
                v2 / (BLUR_PEAK_SPEED * BLUR_PEAK_SPEED - BLUR_START_SPEED * BLUR_START_SPEED);
            blur = BLUR_MAX * (r < 1.0f ? r : 1.0f);
        }
    }
    iCameraSetBlurriness(blur);
}

void zEntPlayer_Update(xEnt* ent, xScene* scene, float dt) {
    zPlayerGlobals& p = globals.player;
    // Cleared first so that only this run's switch can ask for a rerun.
    g_doPlayerUpdateAgainDueToPlayerSwitch = 0;
    // Every model in the chain gets the light kit, even on frames that return early.
    for (xModelInstance* m = ent->model; m != nullptr; m = m->Next)
        m->LightKit = p.lightKit;
    if (gCurrentPlayer == 1 && p.modelDorrel == nullptr)
        gCurrentPlayer = 0;
    if (dt < MIN_DT)
        return;
    // A player whose character has no model yet has no matrix to move or draw.
    if (ent->frame == nullptr || ent->model == nullptr || ent->model->Mat == nullptr)
        return;

    // Set only after the dt and model checks pass; a frozen player still records the dt and runs
    // the slide effect.
    last_update_dt = update_dt;
    update_dt = dt;
    xTrace("player slide effect");
    zEntPlayerSlideFXUpdate(dt);
    if (p.frozen != 0)
        return;

    // Cleared every frame before the switch, which lets the first character take its model only
    // while it stays 0.
    gTambBall = 0;
    if (p.lassoTarget == nullptr) {
        xTrace("player velocity blur");
        zEntPlayer_UpdateVelocityBlur();
    }
    xTrace("player prediction");
    zEntPlayer_PredictionUpdate(ent, dt);
    zEntPlayerEGenUpdate(ent, scene, dt);
    xTrace("player reticles");
    zEntPlayerReticleUpdate(dt);
    xTrace("player bowl release");
    zEntPlayerBowlReleaseOnLostControl();

    xTrace("player bungee");
    // While the bungee runs for the first character, costume parts 5 and 6 with bit 0x1 set pop
    // off (40 and 50) and lose that bit. Only begin and end update run, with no sub-steps.
    if (gCurrentPlayer == 0 && bungee_state::update(scene, dt)) {
        for (int32_t slot = 5; slot <= 6; slot++) {
            xModelInstance* part = p.costumeAtomics[slot];
            if (part == nullptr)
                continue;
            if (part->Flags & 0x1)
                zEntPlayerPopOffOnAtomic(part, slot == 5 ? 40.0f : 50.0f);
            part->Flags &= static_cast<uint16_t>(~0x1);
        }
        zEntPlayerFX::SuperMachoBowlLightning::RemoveAll();
        xEntBeginUpdate(ent, scene, dt);
        xEntEndUpdate(ent, scene, dt);
        return;
    }
    xTrace("player cruise bubble");
    // The cruise bubble and out-of-bounds updates take over the whole frame when they return true.
    if (cruise_bubble::update(scene, dt))
        return;
    xTrace("player out of bounds");
    if (oob_state::update(scene, dt))
        return;

    xTrace("player springboard effect");
    zEntPlayer_SpringboardFX(ent, dt);
    xTrace("player sneak sound");
    sneakSound(ent);
    xTrace("player bowl");
    zEntPlayerBowlUpdate(ent, scene, dt);
    xTrace("player pickups");
    zEntPickup_CheckAllPickupsAgainstPlayer(scene, dt);
    xTrace("player character switch");
    zEntPlayer_UpdateCharacterSwitchingInMidPlayerUpdate(ent, scene, dt);
    // A switch to a character without a model leaves nothing to move or draw.
    if (ent->model == nullptr || ent->model->Mat == nullptr)
        return;
    // The car has its own update, and its matrix is drawn untilted.
    if (gCurrentPlayer == 2) {
        xTrace("player car");
        zEntPlayerCarUpdate(ent, scene, dt);
        rendermat = *ent->model->Mat;
        return;
    }

    const uint32_t level = zSceneGetLevelIndex();
    // Socks are copied only for a level index below the table size.
    if (level < ZPLAYER_LEVEL_COUNT)
        p.currentLevelSocks = p.levelSocks[level];
    if (ent->model == p.modelDorrel) {
        xTrace("player second character targets");
        zEntPlayerDorrelTargetUpdate(ent, scene, dt);
        zEntPlayerStunLandingUpdate(ent, scene, dt);
    }
    // Reset to 1 every frame before the slide attack update.
    p.walkSpeedScale = 1.0f;
    xTrace("player slide attack");
    zEntPlayerSlideAttackUpdate(ent, scene, dt);

    // Refilled to 1 s here and counted down later in the same frame, so it reads 1−dt afterward.
    if ((p.controlOwner & ~OWNERS_WITHOUT_GRACE) != 0 || globals.cmgr != nullptr)
        p.controlGraceTime = 1.0f;
    countDown(p.knockBackTime, dt);
    countDown(p.knockLockTime, dt);

    xTrace("player comment timers");
    commentTimers(ent, dt);
    // Asked every frame on the ground on a slick floor while alive; the row's repeat interval
    // limits how often it plays.
    if (p.jumpState == 0 && p.speedClass >= 1 && surfSlickRatio != 0.0f && health() > 0)
        zEntPlayer_SNDPlayStream(ePlayerStreamSnd_Slippery);

    countDown(p.damageTimer, dt);
    countDown(p.controlGraceTime, dt);
    countDown(p.fallDeathTimer, dt);
    countDown(sPlayerSndSneakDelay, dt);
    countDown(wallStickTimer, dt);
    countDown(sStartBubbleBowlTimer, dt);
    countDown(sBashSoundTimer, dt);
    // Both clocks always rise; a talk-box owner holds the idle clock at 0.
    idle_tmr += dt;
    if (p.controlOwner & OWNER_TALKBOX)
        idle_tmr = 0.0f;
    stun_power_tmr += dt;

    // Health is read after the countdowns, so `death` sees this frame's `damageTimer`.
    if (health() == 0)
        death(ent);

    // The matrix from before this frame's move.
    sCameraLastMat = *ent->model->Mat;
    sWallJumpResult = 0;
    // The masked bits must equal exactly 10: move kind airborne with the airborne-attack bit
    // clear.
    if ((stateFlags(ent) & (STATE_AIRBORNE_ATTACK | STATE_MOVE_KIND)) == MOVE_KIND_AIRBORNE) {
        xTrace("player wall jump check");
        DoWallJumpCheck();
    }
    xTrace("player wall jump camera");
    wallJumpCamera();
    attackSpeed(ent);

    xTrace("player begin update");
    xEntBeginUpdate(ent, scene, dt);
    zEntPlayerBashEndUpdate(ent, scene, dt);
    spinActive(ent);
    // Goo contact collection opens before the sub-steps collide.
    zGooCollsBegin();
    xTrace("player stuck push");
    zEntPlayerStuckPush(ent, scene, dt);

    xTrace("player sub-steps");
    xVec3 driveSum = {};
    subSteps(ent, scene, dt, driveSum);
    afterSubSteps(ent, scene, driveSum);

    xTrace("player ledge");
    // The steps from here run once over the whole frame with `update_dt`.
    PlayerLedgeUpdate(ent, scene, update_dt);
    xTrace("player move attacks");
    zEntPlayerMoveAttackUpdate(ent, scene, update_dt);
    zEntPlayerFX::CartShield::Update(update_dt);
    zEntPlayerFX::HammerThrow::Update(update_dt);
    zEntPlayerFX::MotionBlur::Update(update_dt);
    zEntPlayerStunRingMessage(ent, scene);

    xTrace("player floor");
    zEntPlayerFloorUpdate(ent, scene, update_dt);
    zEntPlayerSurfDamageUpdate(ent, scene, update_dt);
    xTrace("player jump");
    zEntPlayerJumpUpdate(ent, scene, update_dt);
    xTrace("player slide track");
    zEntPlayerTSlideUpdate(ent, scene, update_dt);
    xTrace("player triggers");
    zEntPlayerCollTrigger(ent, scene);
    xTrace("player drawn up");
    drawnUpStep();
    xTrace("player velocity");
    zEntPlayerVelUpdate(ent, scene, update_dt);
    xTrace("player end update");
    xEntEndUpdate(ent, scene, update_dt);
    xTrace("player spin attack");
    zEntPlayerSpinAttackUpdate(ent, scene, update_dt);

    // The whole frame's move, measured after end update.
    lastDeltaPos = framePos(ent) - ent->frame->prevTransform.pos;
    // Non-slick frames keep the last deck and normal, so the deck push in the sub-steps can
    // continue.
    if (surfSlickRatio != 0.0f) {
        lastFloorNorm = p.floorNormal;
        xEnt* floor = ent->collis != nullptr ? ent->collis->colls[0].optr : nullptr;
        lastFloorEnt = isSlipDeck(floor) ? floor : nullptr;
    }
    xTrace("player carry");
    zEntPlayerCarryUpdate(ent, scene, update_dt);
    // A pending control-on is applied only while some owner holds control, and only after the
    // carry update.
    if (p.controlOwner != 0 && p.controlOnPending != 0) {
        zEntPlayerControlOn(ZCONTROL_OWNER_EVENT);
        p.controlOnPending = 0;
    }

    // Saved so that hitches, lasso and streaks see the tilted matrix while the next frame still
    // moves the untilted one.
    const xMat4x3 kept = *ent->model->Mat;
    xTrace("player tilt");
    tiltedMatrix(ent);
    xTrace("player hitches");
    zEntPlayer_Update_HitchSpinAndFade(update_dt);
    if (ent->model == p.modelDorrel) {
        xTrace("player lasso");
        zEntPlayerLassoUpdate(ent, scene, update_dt);
    }
    xTrace("player streaks");
    zEntPlayer_StreakFX(ent, update_dt);
    *ent->model->Mat = kept;

    // Velocity over the whole frame from the model's position.
    if (update_dt != 0.0f)
        tslide_lastrealvel = (modelPos(ent) - ent->frame->prevTransform.pos) * (1.0f / update_dt);

    // At most one rerun: `sRunningAgain` blocks a nested one. The rerun repeats the whole update
    // with the same dt, so timers tick twice this frame.
    if (g_doPlayerUpdateAgainDueToPlayerSwitch != 0) {
        g_doPlayerUpdateAgainDueToPlayerSwitch = 0;
        if (!sRunningAgain) {
            sRunningAgain = true;
            xTrace("player update again");
            zEntPlayer_Update(ent, scene, update_dt);
            sRunningAgain = false;
        }
    }
}
