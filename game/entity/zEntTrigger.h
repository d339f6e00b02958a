// Triggers: invisible volumes (an oriented box, a sphere, a vertical cylinder or a vertical
// circle) that turn what is inside them into events on their links. The trigger itself
// watches the entities its links name (EnterEntity, ExitEntity); the player's trigger test
// and the camera's notice use the same volume. A trigger can ride another entity, so that
// its box follows a moving platform.
#pragma once

#include "core/entity/xEntDrive.h"
#include "core/math/xMath3.h"
#include "core/util/xUtil.h"
#include "game/entity/zEnt.h"

#include <cstdint>

class xSerial;
struct xScene;
struct xSphere;

// The "TRIG" asset (big-endian, used in place; its links begin at byte 144). The entity
// head's subtype is the shape.
struct zEntTriggerAsset {
    xEntAsset ent;
    // Box: two corners in world coordinates, the second the larger. Other shapes: the
    // centre, then the radius in the first value of p1 and a cylinder's height in the second.
    be<float> p0[3];
    be<float> p1[3];
    uint8_t unread[24];
    be<float> direction[3];
    be<uint32_t> flags; // ZENTTRIGGER_DIRECTIONAL
};
static_assert(sizeof(zEntTriggerAsset) == 144);

enum : uint8_t {
    ZENTTRIGGER_BOX = 0,
    ZENTTRIGGER_SPHERE = 1,
    ZENTTRIGGER_CYLINDER = 2,
    ZENTTRIGGER_CIRCLE = 3
};
enum : uint32_t {
    ZENTTRIGGER_DIRECTIONAL = 0x1,   // asset flag: only a player moving against the direction
    ZENTTRIGGER_PLAYER_INSIDE = 0x1, // state flag, kept by the player's trigger test
    ZTRIG_CAMERA_INSIDE = 0x4        // state flag, kept by the camera's trigger notice
};

// The events of the entities a trigger watches. A link from EnterEntity or ExitEntity whose
// sender-match id names an entity keeps its state in its own source event, in the loaded
// asset: EnterEntity (armed) <-> ENTER FLAGGED (fired, the entity inside); ExitEntity
// (waiting) <-> EXIT FLAGGED (the entity inside, the exit to fire).
enum : uint32_t {
    ZENTTRIGGER_ENTER_ENTITY = 212,
    ZENTTRIGGER_EXIT_ENTITY = 213,
    ZENTTRIGGER_ENTER_FLAGGED = 214,
    ZENTTRIGGER_EXIT_FLAGGED = 215,
    ZENTTRIGGER_MOUNT = 32,
    ZENTTRIGGER_DISMOUNT = 33
};

struct zEntTrigger {
    zEnt ent;
    xAssetView asset; // the whole record; shorter than 144 bytes it has no shape
    // The asset's trigger fields; null when the asset is too short to hold them (the
    // trigger then never contains anything).
    const zEntTriggerAsset* tasset;
    // The motion frame (ent.ent.frame points here): for the box shape its transform holds
    // the box's world rotation and centre, and riding moves it with the driver.
    xEntFrame frame;
    // Box shape: half the extents around the frame's centre, maxima first.
    xBox triggerBox;
    uint32_t entered; // ZENTTRIGGER_PLAYER_INSIDE, ZTRIG_CAMERA_INSIDE
    // Riding: follows the driver's position and yaw.
    xEntDrive drive;
};

// Scene creation of a "TRIG" asset: the box shape's frame (rotation from the asset's angles,
// centre between the corners turned about the asset's position) and local box; update,
// event callback, links; not riding.
void zEntTriggerInit(zEntTrigger* trig, xAssetView view);
// Per frame while enabled: rides its driver, then tests each watched entity against the
// shape and sends the link's event when it entered (EnterEntity) or left (ExitEntity). An
// entity that cannot be found, or an id that names no entity, counts as outside.
void zEntTriggerUpdate(zEntTrigger* trig, xScene* scene, float dt);
// Reset (10); Mount (32) rides the entity given as the parameter widget, blending in over
// param[0] seconds (at once for 0); Dismount (33) leaves it. A widget that is no entity, or
// asset data, is ignored.
int32_t zEntTriggerEventCB(xBase* from, xBase* to, uint32_t event, const float* param,
                           xParamWidget widget, uint32_t widgetID);
// Occupancy cleared (player and camera), the entity reset, the box's frame rebuilt from the
// asset. The entity links keep their states.
void zEntTriggerReset(zEntTrigger* trig);
// Saved state: the enabled and visible bits.
void zEntTriggerSave(zEntTrigger* trig, xSerial* s);
void zEntTriggerLoad(zEntTrigger* trig, xSerial* s);

// The box shape's world rotation and centre (the frame's transform).
inline const xMat4x3& zEntTriggerMat(const zEntTrigger& trig) {
    return trig.frame.transform;
}
// Whether the point lies in the trigger's shape (surface included): the box in its frame;
// the sphere, and the circle taken as a sphere; the vertical cylinder. Other shapes and a
// record too short for its shape never contain anything.
bool zEntTriggerContains(const zEntTrigger& trig, const xVec3& point);

// The asset's flag bit 0: the trigger only counts what moves along its direction.
bool zEntTriggerIsDirectional(const zEntTrigger& trig);
// Whether the sphere touches the trigger's shape (the oriented box in its frame, sphere,
// vertical cylinder or vertical circle). A disabled trigger, a directional one the sphere
// does not move along (velocity . direction > 0), another shape or a record too short for
// its shape never hits.
bool zEntTriggerHitsSphere(const zEntTrigger& trig, const xSphere& sphere, const xVec3& velocity);

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zEntTriggerKind;
