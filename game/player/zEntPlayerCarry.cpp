/*
 * Keeps the item the player carries posed in the player's hands, runs the throw and the
 * hammer-spin charge from the carry animation state, picks what can be grabbed, launches the
 * throw, and predicts the player's motion. zEntPlayerCarryUpdate poses the item first and then
 * runs the throw logic. That logic calls StartThrow at set animation moments, and StartThrow
 * clears carryEnt and throwTarget, which ends the carry. The hammer globals and charge time
 * persist across updates. zEntPlayer_PredictionUpdate smooths direction, speed and turn rate,
 * which zEntPlayer_PredictPos extrapolates along a line or a circle.
 */
#include "game/player/zEntPlayerCarry.h"

#include "core/anim/xAnim.h"
#include "core/entity/xEnt.h"
#include "core/entity/xEntBoulder.h"
#include "core/math/xMath.h"
#include "core/math/xMath3.h"
#include "core/math/xQuat.h"
#include "core/model/xModel.h"
#include "core/scene/xScene.h"
#include "core/str/xString.h"
#include "game/enemy/zNMECommon.h"
#include "game/entity/zPlatform.h"
#include "game/entity/zThrown.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerFX.h"
#include "game/player/zEntPlayerFloor.h"
#include "game/player/zEntPlayerSound.h"
#include "game/player/zEntPlayerUpdate.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "platform/anim/iAnim.h"
#include "platform/pad/iPad.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Nonzero while the throw button is held for a hammer throw; carryThrow only ever clears it, on
// release or when the throw level is below 2.
uint32_t hammer_button = 0;
uint32_t hammer_start = 0;
// Cleared once the spin animation's time wraps back, so the spin cannot end in a throw before a
// wrap has been seen.
uint32_t hammer_first = 0;
uint32_t hammer_throw = 0;
// Spin animation time from the previous update, compared with the current time to spot a wrap.
float sLastHammerTime = 0.0f;
// Grows by update_dt on each spin update and is capped at CHARGE_FULL.
float sThrowChargeTime = 0.0f;
// Charge as a fraction from 0 to 1; it is zero during a plain throw.
float gThrowPower = 0.0f;

// Every thrown-item query and launch in this file goes through this table.
zEntPlayerThrownCalls zEntPlayerThrown = {zThrown_IsFruit,     zThrown_IsStacked,
                                          zThrown_LaunchDir,   zThrown_LaunchPos,
                                          zThrown_LaunchStack, zThrown_DorrelLauncher};

namespace {

constexpr uint8_t BASE_TYPE_PLATFORM = 6;
constexpr uint8_t BASE_TYPE_SIMPLE = 11;
constexpr uint8_t BASE_TYPE_BUTTON = 24;
constexpr uint8_t BASE_TYPE_27 = 27;
constexpr uint8_t BASE_TYPE_ENEMY = 43;
constexpr uint8_t BASE_TYPE_BOULDER = 47;
constexpr uint8_t PLAYER_COLL_TYPE = 0x10;
constexpr uint16_t THROWABLE_FLAG = 0x8;
// Sent to an enemy to ask whether it may be grabbed; a zero reply rules it out.
constexpr int32_t CARRY_ASK = 4;
// Sent to an enemy as it is thrown.
constexpr int32_t CARRY_RELEASED = 3;
constexpr float POSE_LOOKAHEAD = 0.0333667f; // one frame at 29.97 a second
constexpr float CHARGE_FULL = 2.2f;          // seconds of hammer spin for full power
constexpr float SPIN_SPEED_UP = 1.2f;        // animation speed gained per second of spin
// Seconds into the plain throw animation after which the item leaves the hand or the hammer spin
// is asked for.
constexpr float THROW_RELEASE_TIME = 0.3f;
// Largest extra height along a button's up axis, reached at the far end of the aiming range.
constexpr float BUTTON_AIM_RISE = 0.9f;
// How far the knock-to-safety arc rises above the higher of its two ends.
constexpr float KNOCK_APEX = 2.65f;
constexpr float PREDICT_MIN = 0.05f;

const _tagxPad* pad() {
    return globals.pad[0];
}
// Returns false when no pad is connected, so release tests never read through a null pad.
bool padReleased(uint32_t mask) {
    return pad() != nullptr && (pad()->released & mask) != 0;
}

// Returns null when any link is missing; the carry code reads this single's state name and time.
xAnimSingle* single(xEnt* ent) {
    xModelInstance* m = ent != nullptr ? ent->model : nullptr;
    if (m == nullptr || m->Anim == nullptr || m->Anim->Single == nullptr || m->Anim->NumSingle == 0)
        return nullptr;
    return &m->Anim->Single[0];
}
const char* stateName(const xAnimSingle* s) {
    // Returns "" rather than null, so the strcmp and snprintf calls below can take it unchecked.
    return s != nullptr && s->State != nullptr && s->State->Name != nullptr ? s->State->Name : "";
}

bool isEnemy(const xEnt* e) {
    return zNMECommonIsEnemy(e);
}

// v carried through the rotation of m (row vectors: x right + y up + z at).
xVec3 rotate(const xMat3x3& m, const xVec3& v) {
    return m.right * v.x + m.up * v.y + m.at * v.z;
}

// The platform a throw at `e` launches the player from, or null.
zPlatform* launcherOf(xEnt* e) {
    // Both the base type and zPlatform_Is must agree before the cast; the launcher flag then
    // decides.
    if (e->base.baseType != BASE_TYPE_PLATFORM || !zPlatform_Is(&e->base))
        return nullptr;
    zPlatform* plat = reinterpret_cast<zPlatform*>(e);
    return (plat->pflags & ZPLATFORM_LAUNCHER) != 0 ? plat : nullptr;
}

int32_t throwLevel() {
    // Throw power-up level: below 1 nothing can be grabbed, and below 2 the hammer charge is off.
    return globals.player.powerUp[ZPLAYER_POWERUP_THROW];
}

// The pose comes from a twin animation named after the player's state with "Item" appended,
// evaluated slightly ahead. It is placed by the player's frame (during a grab, by the grab yaw
// with a shrinking offset) and then by carryMat.
void carriedPose(xEnt* ent, xEnt* item, xAnimSingle* s) {
    zPlayerGlobals& p = globals.player;
    xEntBoulder* boulder = nullptr;
    // A carried boulder is held still and has its collision checks turned off.
    if (item->base.baseType == BASE_TYPE_BOULDER) {
        boulder = reinterpret_cast<xEntBoulder*>(item);
        boulder->vel = {};
        boulder->spin_speed = 0.0f;
        item->collCheckMask = 0;
    }

    const char* name = stateName(s);
    char twin[96];
    // For example, "Carry_Throw" looks up "Carry_ThrowItem". A name too long for the buffer is cut
    // short and then matches no state.
    std::snprintf(twin, sizeof(twin), "%sItem", name);
    xAnimTable* table = ent->model->Anim != nullptr ? ent->model->Anim->Table : nullptr;
    xAnimState* st =
        table != nullptr && name[0] != '\0' ? xAnimTableGetState(table, twin) : nullptr;
    void* anim = st != nullptr && st->Data != nullptr && st->Data->RawData != nullptr
                     ? st->Data->RawData[0]
                     : nullptr;
    // Without a twin animation the item isn't posed. It gets the player collision bit back, except
    // during the hammer throw, and an enemy in the tiki type range that isn't healthy loses all
    // collision checks.
    if (anim == nullptr) {
        if (std::strcmp(name, "Carry_HammerThrow") != 0)
            item->collCheckMask |= PLAYER_COLL_TYPE;
        if (isEnemy(item)) {
            zNMECommon* nme = zNMECommonFromEnt(item);
            if (nme->typeId >= NPC_TYPE_FIRST_TIKI && nme->typeId <= NPC_TYPE_LAST_TIKI &&
                nme->IsHealthy() == 0)
                item->collCheckMask = 0;
        }
        return;
    }
    if (item->model == nullptr || item->model->Mat == nullptr)
        return;

    xVec3 pos = {};
    xQuat quat = {};
    // Evaluated POSE_LOOKAHEAD past the player's animation time. Negating only the scalar gives
    // the conjugate up to sign, so the matrix built from it holds the inverse rotation.
    iAnimEval(anim, s->Time + POSE_LOOKAHEAD, 1, &pos, &quat);
    quat.s = -quat.s;
    xMat4x3 m = g_I3;
    xQuatToMat(&quat, &m);
    m.pos = pos;

    // The boulder's carry offset is not kept apart from its bound yet: it sits at its centre.
    const xVec3 offset = {};
    const xVec3 k = boulder != nullptr ? rotate(*item->model->Mat, offset) : xVec3{};
    const xMat4x3& frameMat = ent->frame != nullptr ? ent->frame->transform : *ent->model->Mat;

    // Outside a grab, the pose follows the player's frame, or the model root when there is no
    // frame. During a grab it follows only the grab yaw at the frame's position.
    if (p.grabActive == 0) {
        xMat4x3Mul(&m, &m, &frameMat);
    } else {
        xMat4x3 yaw = g_I3;
        xMat3x3RotY(&yaw, p.grabYaw);
        yaw.pos = frameMat.pos;
        xMat4x3Mul(&m, &m, &yaw);
        const float lo = p.carry.grabLerpMin, hi = p.carry.grabLerpMax;
        if (lo < hi && p.grabTime < hi) {
            // For example, with lo 0.2, hi 0.6 and grabTime 0.4, f = 0.5 and half of grabOffset is
            // still subtracted; before lo, f is not positive and the whole offset is subtracted.
            const float f = (p.grabTime - lo) / (hi - lo);
            const float back = f > 0.0f ? 1.0f - f : 1.0f;
            m.pos.x -= back * p.grabOffset.x;
            m.pos.z -= back * p.grabOffset.z;
        }
        // Until the hand pose reaches the item's height (for a boulder, its bottom), the item
        // stays at that height. Once reached, grabAboveItem latches and the pose is used
        // unchanged.
        if (p.grabAboveItem == 0) {
            float h = item->model->Mat->pos.y;
            if (boulder != nullptr)
                h += k.y - item->bound.sph.r;
            if (h <= m.pos.y)
                p.grabAboveItem = 1;
            else
                m.pos.y = h;
        }
    }
    // An enemy's spin is eased out of carryMat before carryMat is applied.
    if (isEnemy(item))
        CarriedNME_RemoveSpin(&p.carryMat, update_dt, zNMECommonFromEnt(item), st);
    xMat4x3Mul(&m, &p.carryMat, &m);
    // For a boulder the pose marks its bottom, so the bound's centre is raised by its radius;
    // offset is zero, so the matrix also sits at that centre.
    if (boulder != nullptr) {
        m.pos.y += item->bound.sph.r;
        item->bound.sph.center = m.pos;
        m.pos = m.pos - rotate(m, offset);
    }
    *item->model->Mat = m;
    // The frame transform is kept equal to the model matrix, so both give the same pose.
    if (item->frame != nullptr)
        item->frame->transform = m;
}

// Driven by the player's animation state and time. A plain throw releases at THROW_RELEASE_TIME
// unless the button is held, in which case it asks for the hammer spin. The spin builds charge.
// The hammer throw state releases once its time is past zero.
void carryThrow(xAnimSingle* s) {
    zPlayerGlobals& p = globals.player;
    const char* name = stateName(s);
    const float t = s != nullptr ? s->Time : 0.0f;
    const bool throwing = std::strcmp(name, "Carry_Throw") == 0;
    const bool spinning = std::strcmp(name, "Carry_HammerSpin") == 0;
    // Holding the charge needs throw level 2 or more; it is also dropped when controlOwner is 0
    // and R is released.
    if (throwing || spinning || std::strcmp(name, "Carry_HammerStart") == 0) {
        if (throwLevel() < 2)
            hammer_button = 0;
        else if (p.controlOwner == 0 && padReleased(XPAD_R))
            hammer_button = 0;
    }
    if (throwing) {
        gThrowPower = 0.0f;
        if (t >= THROW_RELEASE_TIME) {
            // StartThrow clears carryEnt, so zEntPlayerCarryUpdate stops calling here and the
            // throw happens once.
            if (hammer_button == 0) {
                StartThrow();
                zEntPlayer_SNDPlay(ePlayerSnd_Throw, true);
                zEntPlayer_SNDPlayStream(static_cast<_tagePlayerStreamSnd>(53));
                sQelCarryCommentTimer.TimerStop();
            } else {
                // With the button held, hammer_start asks for the spin; this file only sets it.
                hammer_start = 1;
            }
        }
    } else if (spinning) {
        if (hammer_first != 0 && t < sLastHammerTime)
            hammer_first = 0;
        sThrowChargeTime += update_dt;
        if (sThrowChargeTime > CHARGE_FULL)
            sThrowChargeTime = CHARGE_FULL;
        sLastHammerTime = t;
        // Once hammer_first is clear, the spin ends in a throw when the button is let go or the
        // charge is full; held throughout, full charge comes after 2.2 seconds.
        if (hammer_first == 0 && throwLevel() > 1 &&
            (hammer_button == 0 || sThrowChargeTime == CHARGE_FULL)) {
            hammer_throw = 1;
            zEntPlayerFX::HammerThrow::SetDust(false);
            zEntPlayerFX::HammerThrow::SetBlur(true);
        }
        if (s != nullptr)
            s->CurrentSpeed += SPIN_SPEED_UP * update_dt;
        // For example, 1.1 seconds spun gives power 0.5 and a loop pitch of 4 * 1.1 + 1 = 5.4.
        gThrowPower = sThrowChargeTime / CHARGE_FULL;
        zEntPlayer_SNDSetPitch(ePlayerSnd_HammerThrowLoop, 4.0f * sThrowChargeTime + 1.0f);
    } else if (std::strcmp(name, "Carry_HammerThrow") == 0 && t > 0.0f) {
        StartThrow();
    }
}

} // namespace

// The item is posed before carryThrow gets the chance to release it.
void zEntPlayerCarryUpdate(xEnt* ent, xScene*, float) {
    xEnt* item = globals.player.carryEnt;
    if (item == nullptr || ent == nullptr || ent->model == nullptr)
        return;
    xAnimSingle* s = single(ent);
    carriedPose(ent, item, s);
    carryThrow(s);
}

// Acts only in the pickup state and only for enemy types 66 to 87. It turns mat back toward no
// rotation by at most 2π·dt radians per call, and once the remaining angle fits in one step it
// snaps the rotation to identity and keeps the position.
void CarriedNME_RemoveSpin(xMat4x3* mat, float dt, const zNMECommon* nme, const xAnimState* state) {
    static const uint32_t pickupItem = xStrHash("Carry_PickupItem");
    if (mat == nullptr || nme == nullptr || state == nullptr || state->ID != pickupItem)
        return;
    if (nme->typeId < 66 || nme->typeId > 87)
        return;
    xQuat q = {};
    xQuatFromMat(&q, mat);
    xQuatNormalize(&q, &q);
    float d = q.s; // q . (0, 0, 0, 1)
    // q and -q are the same rotation; taking the non-negative scalar gives the shorter angle, and
    // the clamp keeps acos in range after rounding.
    if (d < 0.0f) {
        q.v = -q.v;
        q.s = -q.s;
        d = -d;
    }
    if (d > 1.0f)
        d = 1.0f;
    // For example, dt = 1/60 gives a step of about 0.105 rad, so a 90 degree tilt (1.571 rad)
    // slerps about 6.7% toward identity.
    const float angle = 2.0f * std::acos(d);
    const float step = 2.0f * xPI * dt;
    if (step < angle) {
        xQuat none = {};
        xQuatIdent(&none);
        xQuat r = {};
        xQuatSlerp(&r, &q, &none, step / angle);
        xQuatToMat(&r, mat);
    } else {
        const xVec3 pos = mat->pos;
        *mat = g_I3;
        mat->pos = pos;
    }
}

// Scans entities in order and returns the first one that can be grabbed, with *kind set to 0. A
// candidate that passes every check but isn't throwable sets *kind to 1, and the scan goes on.
// *kind is left as it was if no entity gets that far.
xEnt* zEntPlayer_FindGrabEnt(xEnt* player, zScene* scene, int32_t* kind) {
    const zPlayerGlobals& p = globals.player;
    if (throwLevel() < 1 || player == nullptr || scene == nullptr || player->model == nullptr ||
        player->model->Mat == nullptr || scene->ents == nullptr)
        return nullptr;
    const xMat4x3& pm = *player->model->Mat;
    const float min2 = p.carry.minDist * p.carry.minDist;
    const float max2 = p.carry.maxDist * p.carry.maxDist;
    for (uint32_t i = 0; i < scene->numEnts; i++) {
        xEnt* e = scene->ents[i];
        // Flags need bit 0x01 set and bits 0x04 and 0x80 clear, and the entity must collide with
        // the player.
        if (e == nullptr || (e->base.baseFlags & XBASE_IS_ENTITY) == 0 ||
            (e->flags & 0x85) != 0x01 || e->model == nullptr || e->model->Mat == nullptr ||
            (e->collCheckMask & PLAYER_COLL_TYPE) == 0)
            continue;
        xVec3 to = e->model->Mat->pos;
        // A boulder is measured from the bottom of its bound sphere.
        if (e->base.baseType == BASE_TYPE_BOULDER)
            to = {e->bound.sph.center.x, e->bound.sph.center.y - e->bound.sph.r,
                  e->bound.sph.center.z};
        const xVec3 d = to - pm.pos;
        const float flat2 = d.x * d.x + d.z * d.z;
        // Squared horizontal distance must lie strictly between the squared limits, and height is
        // checked separately.
        if (!(flat2 > min2 && flat2 < max2))
            continue;
        if (!(d.y > p.carry.minHeight && d.y < p.carry.maxHeight))
            continue;
        // flat2 is strictly above min2, which can't be negative, so the division is never by zero.
        if ((d.x * pm.at.x + d.z * pm.at.z) / std::sqrt(flat2) < p.carry.maxCosAngle)
            continue;
        if (zEntPlayerThrown.isFruit(e, nullptr) != 0 && e->model->Scale.x != 0.0f)
            continue;
        if (zEntPlayerThrown.isStacked(e) != 0)
            continue;
        const bool enemy = isEnemy(e);
        // Each enemy that gets this far is asked; a zero reply skips it.
        if (enemy && zNMECommonFromEnt(e)->SetCarryState(CARRY_ASK) == 0)
            continue;
        const uint8_t type = e->base.baseType;
        if (((e->extraFlags & THROWABLE_FLAG) != 0 || enemy) &&
            (type == BASE_TYPE_SIMPLE || type == BASE_TYPE_ENEMY || type == BASE_TYPE_BOULDER ||
             type == BASE_TYPE_27)) {
            if (kind != nullptr)
                *kind = 0;
            return e;
        }
        if (kind != nullptr)
            *kind = 1;
    }
    return nullptr;
}

// Does nothing without a carried item. With no usable target, the item goes along sThrowAngle;
// fruit thrown onto fruit is stacked; a launcher platform is aimed at its pad; anything else is
// aimed at the target. throwPlatformTarget keeps the target only when launchPos reports success.
void StartThrow() {
    zPlayerGlobals& p = globals.player;
    xEnt* item = p.carryEnt;
    if (item == nullptr)
        return;
    if (isEnemy(item))
        zNMECommonFromEnt(item)->SetCarryState(CARRY_RELEASED);
    xEnt* target = p.throwTarget;
    const xEnt* player = p.ent;
    if (target == nullptr || target->model == nullptr || target->model->Mat == nullptr ||
        player == nullptr || player->model == nullptr || player->model->Mat == nullptr) {
        // sThrowAngle is a yaw: 0 faces +z and a quarter turn faces +x.
        const xVec3 facing = {std::sin(sThrowAngle), 0.0f, std::cos(sThrowAngle)};
        zEntPlayerThrown.launchDir(item, &facing);
        p.throwPlatformTarget = nullptr;
    } else if (zEntPlayerThrown.isFruit(item, nullptr) != 0 &&
               zEntPlayerThrown.isFruit(target, nullptr) != 0) {
        zEntPlayerThrown.launchStack(item, target);
    } else if (zPlatform* plat = launcherOf(target)) {
        // A launcher platform is hit on its pad, a little above and behind its centre.
        const xMat4x3& tm = *target->model->Mat;
        const xVec3 local = {0.0f, 1.229f, -2.0f};
        // That is 1.229 up and 2 back along the platform's at axis, turned into the world.
        const xVec3 aim = rotate(tm, local) + tm.pos;
        const xVec3 facing = {std::sin(sThrowAngle), 0.0f, std::cos(sThrowAngle)};
        p.throwPlatformTarget =
            zEntPlayerThrown.launchPos(item, &aim, &facing) != 0 ? target : nullptr;
        zEntPlayerThrown.dorrelLauncher(item, &plat->ent.ent);
    } else {
        const xVec3& from = player->model->Mat->pos;
        const xMat4x3& tm = *target->model->Mat;
        xVec3 aim;
        if (target->base.baseType == BASE_TYPE_BUTTON) {
            // The far end of the aiming range lies 5 short of the farthest throw; a tuning
            // that leaves no range aims every throw at the near end.
            const float lo = p.carry.throwMinDist;
            // For example, throwMinDist 5 and throwMaxDist 20 give a range of 5 to 15; a button 10
            // away is aimed 0.9 * 5 / 10 = 0.45 along its up axis and then 0.5 lower in world y.
            const float hi = p.carry.throwMaxDist - 5.0f > lo ? p.carry.throwMaxDist - 5.0f : lo;
            const float dx = tm.pos.x - from.x, dz = tm.pos.z - from.z;
            float h = std::sqrt(dx * dx + dz * dz);
            h = h < lo ? lo : (h > hi ? hi : h);
            const float rise = hi > lo ? BUTTON_AIM_RISE * (h - lo) / (hi - lo) : 0.0f;
            aim = tm.pos + tm.up * rise;
            aim.y -= 0.5f;
        } else {
            // Other targets are aimed 1.12 above their origin.
            aim = tm.pos + xVec3{0.0f, 1.12f, 0.0f};
        }
        xVec3 dir = aim - from;
        xVec3Normalize(&dir, &dir);
        // Normalised before the height is dropped, so the direction passed on is flat but shorter
        // than unit when the aim is above or below the player.
        dir.y = 0.0f;
        p.throwPlatformTarget =
            zEntPlayerThrown.launchPos(item, &aim, &dir) != 0 ? target : nullptr;
    }
    p.carryEnt = nullptr;
    p.throwTarget = nullptr;
}

// Launches the player on an arc that rises KNOCK_APEX above the higher end and lands on
// floor_safe_vec. Returns 0 and changes nothing when the player is dead, a link is missing, or the
// point is over 9 away horizontally, over 3 below or over 5 above.
int32_t zEntPlayerKnockToSafety(xEnt* player) {
    zPlayerGlobals& p = globals.player;
    if (zEntPlayerHealth() == 0 || player == nullptr || player->model == nullptr ||
        player->model->Mat == nullptr || player->frame == nullptr)
        return 0;
    const xVec3 at = player->model->Mat->pos;
    const xVec3 d = floor_safe_vec - at;
    const float h = std::sqrt(d.x * d.x + d.z * d.z);
    if (d.y < -3.0f || d.y > 5.0f || h > 9.0f)
        return 0;
    const float g = p.g.Gravity;
    const float apex = (floor_safe_vec.y > at.y ? floor_safe_vec.y : at.y) + KNOCK_APEX;
    // Rise and fall times come from t = sqrt(2h/g). For example, with Gravity 20 and both ends
    // level, each is sqrt(0.265) ≈ 0.515, so the flight takes about 1.03 s and starts upward at
    // about 10.3.
    const float t1 = std::sqrt(2.0f * (apex - at.y) / g);
    const float t2 = std::sqrt(2.0f * (apex - floor_safe_vec.y) / g);
    const float t = t1 + t2;
    p.knockBackTime = t;
    xVec3& v = player->frame->velocity;
    v.y = t1 * g;
    // Horizontal speed covers the distance over the whole flight; a point straight above or below
    // gets none.
    v.x = h < 0.00001f ? 0.0f : d.x / t;
    v.z = h < 0.00001f ? 0.0f : d.z / t;
    p.knockLockTime = 0.0f;
    return 1;
}

// Works from the previous update's horizontal movement to estimate the heading, a smoothed speed
// and a smoothed turn rate, and from those the centre of the circle being followed.
void zEntPlayer_PredictionUpdate(xEnt* player, float dt) {
    zPlayerGlobals& p = globals.player;
    if (player == nullptr || player->frame == nullptr || player->model == nullptr ||
        player->model->Mat == nullptr)
        return;
    const xVec3 prevDir = p.predictDir;
    const float prevSpeed = p.predictSpeed;
    const xEntFrame& f = *player->frame;
    // Falls back to 1/60 when last_update_dt isn't positive.
    const float lastDt = last_update_dt > 0.0f ? last_update_dt : 1.0f / 60.0f;
    xVec3 v = {(f.transform.pos.x - f.prevTransform.pos.x) / lastDt, 0.0f,
               (f.transform.pos.z - f.prevTransform.pos.z) / lastDt};
    const float speed = xVec3Length(&v);
    // When nearly still, the heading falls back to the model's facing.
    if (speed > PREDICT_MIN)
        p.predictDir = v * (1.0f / speed);
    else
        p.predictDir = player->model->Mat->at;
    // Each new sample counts 10%: starting from 0 at a steady 10, the speed is 1 after one update
    // and 1.9 after two.
    p.predictSpeed = 0.9f * prevSpeed + 0.1f * speed;
    if (p.predictSpeed <= PREDICT_MIN || dt <= 0.0f) {
        p.predictTurnRate = 0.0f;
        return;
    }
    const xVec3& n = p.predictDir;
    // The y part of the cross product of the old and new headings, i.e. the sine of the signed
    // turn. When they are more than 90 degrees apart, asin's result is mirrored to reach the true
    // angle, up to ±π.
    float s = prevDir.z * n.x - n.z * prevDir.x;
    s = s < -1.0f ? -1.0f : (s > 1.0f ? 1.0f : s);
    float a = std::asin(s);
    if (prevDir.x * n.x + prevDir.y * n.y + prevDir.z * n.z < 0.0f)
        a = a > 0.0f ? xPI - a : -xPI - a;
    // Turn rate in radians per second, smoothed like the speed.
    p.predictTurnRate = 0.9f * p.predictTurnRate + 0.1f * a / dt;
    if (std::fabs(p.predictTurnRate) > PREDICT_MIN) {
        // Radius = speed / turn rate, with the centre set off perpendicular to the heading by that
        // distance; while the rate stays near zero, the old centre and radius are kept.
        const float r = p.predictSpeed / p.predictTurnRate;
        p.predictRadius = {-n.z * r, 0.0f, n.x * r};
        p.predictCenter = player->model->Mat->pos - p.predictRadius;
    }
}

// Predicts the player's position time seconds ahead, with speed and turn scaled by scale: a
// straight line along predictDir, or, with useTurning and a turning player, the radius turned
// about predictCenter.
void zEntPlayer_PredictPos(xVec3* out, float time, float scale, int32_t useTurning) {
    const zPlayerGlobals& p = globals.player;
    if (out == nullptr)
        return;
    const xEnt* player = p.ent;
    const xVec3 at = player != nullptr && player->model != nullptr && player->model->Mat != nullptr
                         ? player->model->Mat->pos
                         : xVec3{};
    if (useTurning == 0 || std::fabs(p.predictTurnRate) <= PREDICT_MIN) {
        *out = at;
        // If the scaled speed is near zero, the prediction is the current position.
        if (p.predictSpeed * scale > PREDICT_MIN)
            *out = at + p.predictDir * (time * p.predictSpeed * scale);
        return;
    }
    xMat3x3 r = {};
    // Turns the radius by the angle the turn rate covers in scale * time; for example, 1 rad/s
    // over 0.5 s turns it 0.5 rad about y.
    xMat3x3RotY(&r, scale * time * p.predictTurnRate);
    *out = p.predictCenter + rotate(r, p.predictRadius);
}
