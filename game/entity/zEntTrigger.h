// Triggers.
#pragma once

#include "core/math/xMath3.h"
#include "core/util/xUtil.h"
#include "game/entity/zEnt.h"

#include <cstdint>

class xSerial;

// The "TRIG" asset (big-endian, used in place; its links begin at byte 144). The entity
// head's subtype is the shape.
struct zEntTriggerAsset {
    xEntAsset ent;
    // Box: two corners in world coordinates, the second the larger. Sphere: the centre,
    // then the radius in the first value of p1.
    be<float> p0[3];
    be<float> p1[3];
    uint8_t unread[24];
    be<float> direction[3];
    be<uint32_t> flags; // ZENTTRIGGER_DIRECTIONAL
};
static_assert(sizeof(zEntTriggerAsset) == 144);

enum : uint8_t { ZENTTRIGGER_BOX = 0, ZENTTRIGGER_SPHERE = 1 };
enum : uint32_t {
    ZENTTRIGGER_DIRECTIONAL = 0x1,   // asset flag: only a player moving against the direction
    ZENTTRIGGER_PLAYER_INSIDE = 0x1, // state flag, kept by the player's trigger test
    ZTRIG_CAMERA_INSIDE = 0x4        // state flag, kept by the camera's trigger notice
};

struct zEntTrigger {
    zEnt ent;
    xAssetView asset; // the whole record; shorter than 144 bytes it has no shape
    // The asset's trigger fields; null when the asset is too short to hold them (the
    // trigger then never contains anything).
    const zEntTriggerAsset* tasset;
    // Box shape: its world rotation and centre, and half the extents around that centre,
    // maxima first.
    xMat4x3 triggerMat;
    xBox triggerBox;
    uint32_t entered; // ZENTTRIGGER_PLAYER_INSIDE, ZTRIG_CAMERA_INSIDE
};

// Scene creation of a "TRIG" asset: the box shape's matrix (rotation from the asset's
// angles, centre between the corners) and local box.
void zEntTriggerInit(zEntTrigger* trig, xAssetView view);

struct xSphere;
// The asset's flag bit 0: the trigger only counts what moves along its direction.
bool zEntTriggerIsDirectional(const zEntTrigger& trig);
// Whether the sphere touches the trigger's shape (oriented box, sphere, vertical cylinder or
// vertical circle). A disabled trigger, a directional one the sphere does not move along
// (velocity . direction > 0), another shape or a record too short for its shape never hits.
bool zEntTriggerHitsSphere(const zEntTrigger& trig, const xSphere& sphere, const xVec3& velocity);

inline void zEntTriggerSave(zEntTrigger*, xSerial*) {} // hook: until zEntTrigger
inline void zEntTriggerLoad(zEntTrigger*, xSerial*) {} // hook: until zEntTrigger

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zEntTriggerKind;
