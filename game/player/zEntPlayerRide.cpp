/*
 * Attaches the player to what it stands on and launches it from springboards.
 * zEntPlayerDriveUpdate runs each frame: it first handles a launch requested through
 * zEntPlayer_DorrelLaunch, then flushes a mount event held back by the 0.1 s throttle. It finishes
 * leaving the previous driver once its blend is over, then mounts or dismounts
 * globals.player.drive from the floor contact, choosing a blend time by the floor's type. Standing
 * on an active springboard calls zEntPlayerSpringLaunch, which sets the jump impulse, the gravity
 * blend that zEntPlayerJumpUpdate plays out, the control owner and the camera bounce mode.
 */
#include "game/player/zEntPlayerRide.h"

#include "core/anim/xAnim.h"
#include "core/base/xBaseKind.h"
#include "core/collision/xCollide.h"
#include "core/entity/xEnt.h"
#include "core/entity/xEntDrive.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "game/camera/zCamera.h"
#include "game/enemy/zNMECommon.h"
#include "game/entity/zPlatform.h"
#include "game/event/zEvent.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerSlide.h"
#include "game/surface/zSurface.h"
#include "game/zGlobals.h"

#include <algorithm>

float sMountTimer = 0.0f;
xBase* sMountObject = nullptr;
uint32_t sMountType = 0;

namespace {

constexpr float MOUNT_EVENT_GAP = 0.1f;
constexpr uint32_t EVENT_MOUNT = 32;
constexpr uint32_t EVENT_DISMOUNT = 33;
constexpr float JUMP_OFF_BLEND = 0.0001f;
constexpr float WALK_OFF_BLEND = 0.3f;
constexpr float QUICK_MOUNT_BLEND = 0.15f;
constexpr float PENDULUM_BLEND = 0.3f;
constexpr float AT_ONCE = -1.0f;
constexpr float SHAKE_AMPLITUDE = 0.2f;
// 12 pi radians, the shake frequency given to zPlatform_Shake.
constexpr float SHAKE_FREQUENCY = 37.6991f; // 12 pi
constexpr uint16_t PLAT_SHAKE = 0x1;
constexpr uint16_t PLAT_AIR_ONLY = 0x2;
constexpr uint32_t SPRING_CAMERA_HIGH = 0x1;
constexpr uint32_t SPRING_CAMERA_BOUNCE_ONLY = 0x2;
constexpr uint32_t SPRING_TAKE_PAD = 0x4;
constexpr uint32_t STATE_BOUNCE = 0x100;
constexpr float LAUNCH_HOLD = 0.3f;
// Non-platform entities ride only when both of these extra flags are set.
constexpr uint16_t RIDE_FLAGS = 0x2 | 0x20;

// Mount and dismount events go out at most every 0.1 s; a later one held back replaces the
// one held.
void sendMountEvent(xBase* to, uint32_t event) {
    // Each call restarts the gap. For example, a dismount sent now and a mount 0.05 s later leave
    // the mount held; zEntPlayerDriveUpdate sends it once 0.1 s pass with no further event.
    if (sMountTimer > MOUNT_EVENT_GAP) {
        zEntEvent(to, event);
    } else {
        sMountObject = to;
        sMountType = event;
    }
    sMountTimer = 0.0f;
}

bool isTiki(const xEnt* e) {
    // The base-type byte is data: only an enemy kind's row makes the record an enemy's.
    if (e->base.baseType != BT_ENEMY || e->base.kind == nullptr ||
        (e->base.kind->flags & XKIND_NPC) == 0)
        return false;
    const int32_t t = static_cast<const zNMECommon*>(reinterpret_cast<const zEnt*>(e))->typeId;
    // Only enemy type IDs 47 to 52 are mounted with the quick blend.
    return t >= 47 && t <= 52;
}

zPlatform* platformOf(xEnt* e) {
    return e != nullptr && e->base.baseType == BT_PLATFORM && zPlatform_Is(&e->base)
               ? reinterpret_cast<zPlatform*>(e)
               : nullptr;
}

void platformLeft(zPlatform* plat, float dt) {
    // Breakaway and springboard platforms get a dismount call, and any platform with the shake
    // flag shakes as the player leaves it.
    const uint8_t kind = zPlatformType(plat);
    if (kind == ZPLATFORM_BREAKAWAY)
        zPlatform_Dismount(plat);
    if (plat->passet != nullptr && (plat->passet->flags & PLAT_SHAKE) != 0)
        zPlatform_Shake(plat, dt, SHAKE_AMPLITUDE, SHAKE_FREQUENCY);
    if (kind == ZPLATFORM_SPRINGBOARD)
        zPlatform_Dismount(plat);
}

void selectListenerFor(uint32_t owners) {
    xSndMgrSelectListenerMode((owners & 0x202) != 0 ? static_cast<xSndListener>(0)
                                                    : static_cast<xSndListener>(1));
}

const char* stateName(const xEnt* ent) {
    const xAnimState* s = zEntPlayerCurrentState(ent);
    return s != nullptr ? s->Name : nullptr;
}

uint32_t stateFlags(const xEnt* ent) {
    const xAnimState* s = zEntPlayerCurrentState(ent);
    return s != nullptr ? s->UserFlags : 0;
}

} // namespace

void zEntPlayerSpringLaunch(xEnt* ent, zPlatform* plat) {
    zPlayerGlobals& p = globals.player;
    const zSpringboardAsset* sb = zPlatformSpringboard(plat);
    if (ent == nullptr || ent->frame == nullptr || sb == nullptr || p.currentCharData == nullptr)
        return;
    // The platform's counter grows per bounce up to 2 while its tmr is positive, and resets to 0
    // otherwise; ctr 1 becomes 2, and 2 stays 2.
    plat->ctr = plat->tmr <= 0.0f ? 0 : std::min(plat->ctr + 1, 2);

    const char* name = stateName(ent);
    // A bounce attack uses jmpbounce when it is non-zero. Every other launch uses the largest of
    // the three jmph heights.
    const bool bounceAttack = name != nullptr && xStricmp(name, "BbounceAttack01") == 0 &&
                              static_cast<float>(sb->jmpbounce) != 0.0f;
    float height;
    if (bounceAttack) {
        height = sb->jmpbounce;
    } else {
        height = std::max(std::max(static_cast<float>(sb->jmph[0]), static_cast<float>(sb->jmph[1])),
                          static_cast<float>(sb->jmph[2]));
    }
    const zPlayerCharData& d = *p.currentCharData;
    // The impulse accounts for the 0.3 s of jump gravity before the blend. Setting gravBlendTime
    // to the same 0.3 lets zEntPlayerJumpUpdate count it down, then blend to full gravity over
    // GravSmooth.
    const float v = CalcJumpImpulse_Smooth(p.g.Gravity, d.JumpGravity, height, LAUNCH_HOLD,
                                           d.GravSmooth);
    p.airGravity = d.JumpGravity;
    p.jumpHoldTime = 0.0f;
    p.gravBlendTime = LAUNCH_HOLD;
    const xVec3 dir = {sb->jmpdir[0], sb->jmpdir[1], sb->jmpdir[2]};
    // The launch velocity scales with jmpdir's length, as the direction is not normalised.
    ent->frame->velocity = dir * v;
    p.jumpState = 2;
    if ((stateFlags(ent) & STATE_BOUNCE) != 0)
        p.bouncePending = 1;
    // The double jump stays off until the launch slows below 16 after a straight-up launch, or
    // until landing.
    p.canDoubleJump = 0;
    p.springLaunch = 1;
    p.springboard = &plat->ent.ent;

    const uint32_t flags = sb->springflags;
    // With SPRING_TAKE_PAD, the drive owner takes the controls. Otherwise that owner is released,
    // and the listener is reselected only if it was held.
    if ((flags & SPRING_TAKE_PAD) != 0) {
        zEntPlayerControlOff(ZCONTROL_OWNER_DRIVE);
    } else {
        const uint32_t old = p.controlOwner;
        p.controlOwner &= ~ZCONTROL_OWNER_DRIVE;
        if (p.controlOwner != old)
            selectListenerFor(p.controlOwner);
    }

    xModelInstance* pm = plat->ent.ent.model;
    if (pm != nullptr && pm->Anim != nullptr && pm->Anim->Table != nullptr) {
        if (xAnimState* spring = xAnimTableGetState(pm->Anim->Table, "Spring"))
            xAnimPlaySetState(pm->Anim->Single, spring, 0.0f);
    }
    p.bouncePending = 1;
    zCameraSetBbounce(1);
    // The high camera is used when its flag is set, unless it is limited to bounce attacks and
    // this is not one. Otherwise a mostly sideways launch, with horizontal length above vertical,
    // uses the long bounce; for example, direction (1, 0.5, 0) is long and (1, 1, 0) is not.
    if ((flags & SPRING_CAMERA_HIGH) != 0 &&
        ((flags & SPRING_CAMERA_BOUNCE_ONLY) == 0 || bounceAttack)) {
        zCameraSetHighbounce(1);
    } else if (dir.x * dir.x + dir.z * dir.z > dir.y * dir.y) {
        zCameraSetLongbounce(1);
    } else {
        zCameraSetHighbounce(0);
    }
    tslide_inair_tmr = 0.0f;
    tslide_dbl_tmr = 0.0f;
    tslide_ground = 0;
    p.slideAirMomentum = 0.0f;
}

void zEntPlayer_DorrelLaunch(xEnt* ent) {
    globals.player.launchEnt = ent;
}

void zEntPlayerDriveUpdate(xEnt* ent, xScene*, float dt) {
    zPlayerGlobals& p = globals.player;
    xEntDrive& drive = p.drive;
    const int32_t health = p.currentCharData != nullptr ? p.currentCharData->Health : 0;

    // A requested launch is taken once. A living player returns after it whether or not the
    // launcher was a platform, while a player at 0 health falls through to the normal drive
    // update.
    if (p.launchEnt != nullptr) {
        xEnt* launcher = p.launchEnt;
        p.launchEnt = nullptr;
        if (health != 0) {
            if (zPlatform* plat = platformOf(launcher))
                zEntPlayerSpringLaunch(ent, plat);
            return;
        }
    }

    sMountTimer += dt;
    if (sMountTimer > MOUNT_EVENT_GAP && sMountObject != nullptr) {
        zEntEvent(sMountObject, sMountType);
        sMountObject = nullptr;
        sMountType = 0;
    }

    // os reaching 0 ends the old driver's blend, and only then do the platform's leave effects
    // run.
    if (drive.odriver != nullptr && drive.os == 0.0f) {
        xEnt* left = drive.odriver;
        drive.otm = 0.0f;
        drive.odriver = nullptr;
        if (zPlatform* plat = platformOf(left))
            platformLeft(plat, dt);
    }

    const xEntCollis* coll = ent != nullptr ? ent->collis : nullptr;
    xEnt* floor = coll != nullptr && (coll->colls[0].flags & XCOLLIS_HIT) != 0
                      ? coll->colls[0].optr
                      : nullptr;
    if (floor == nullptr) {
        if (drive.driver != nullptr) {
            sendMountEvent(&drive.driver->base, EVENT_DISMOUNT);
            // Leaving by a jump drops the ride almost at once; walking off blends for 0.3 s.
            xEntDriveDismount(&drive, p.jumpState == 2 ? JUMP_OFF_BLEND : WALK_OFF_BLEND);
        }
        return;
    }

    const xSurface* surf = zSurfaceGetSurface(&coll->colls[0]);
    if (surf != nullptr && zSurfaceGetDamageType(surf) != 0)
        return; // a hurting floor changes nothing

    // A new floor first dismounts the old driver. A platform that is not switched on, or an owner
    // of no listed type, returns before any mount, leaving the player without a driver.
    if (floor != drive.driver) {
        if (drive.driver != nullptr) {
            sendMountEvent(&drive.driver->base, EVENT_DISMOUNT);
            xEntDriveDismount(&drive, WALK_OFF_BLEND);
        }
        const uint8_t type = floor->base.baseType;
        xCollis* c = const_cast<xCollis*>(&coll->colls[0]);
        if (type == BT_BOULDER) {
            // Only boulders other than the rolling ball's, while the rolling ball exists;
            // it does not yet.
        } else if (isTiki(floor)) {
            xEntDriveMount(&drive, floor, QUICK_MOUNT_BLEND, c);
        } else if (type != BT_PLATFORM && (floor->extraFlags & RIDE_FLAGS) == RIDE_FLAGS) {
            xEntDriveMount(&drive, floor, QUICK_MOUNT_BLEND, c);
        } else if (type == BT_PENDULUM) {
            xEntDriveMount(&drive, floor, PENDULUM_BLEND, c);
            sendMountEvent(&floor->base, EVENT_MOUNT);
        } else if (type == BT_SIMPLE_OBJECT && floor->driver != nullptr) {
            xEntDriveMount(&drive, floor, AT_ONCE, c);
        } else if (zPlatform* plat = platformOf(floor)) {
            if ((plat->pflags & ZPLATFORM_ON) == 0)
                return;
            xEntDriveMount(&drive, floor, AT_ONCE, c);
            sendMountEvent(&floor->base, EVENT_MOUNT);
            const uint8_t kind = zPlatformType(plat);
            if (kind == ZPLATFORM_BREAKAWAY)
                zPlatform_Mount(plat);
            if (plat->passet != nullptr && (plat->passet->flags & PLAT_SHAKE) != 0)
                zPlatform_Shake(plat, dt, SHAKE_AMPLITUDE, SHAKE_FREQUENCY);
            if (kind == ZPLATFORM_SPRINGBOARD)
                zPlatform_Mount(plat);
        } else {
            return;
        }
    }

    zPlatform* plat = platformOf(floor);
    // A springboard launches only a living player. An air-only springboard needs a player arriving
    // in jump state 2, and the ZPLATFORM_LAUNCHER flag skips the launch.
    if (plat == nullptr || zPlatformType(plat) != ZPLATFORM_SPRINGBOARD || health == 0)
        return;
    if ((plat->passet->flags & PLAT_AIR_ONLY) != 0 && p.jumpState != 2)
        return;
    if ((plat->pflags & ZPLATFORM_LAUNCHER) != 0)
        return;
    zEntPlayerSpringLaunch(ent, plat);
}
