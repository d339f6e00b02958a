// The platform's lights for the scene's light objects: each wraps one kit light on a frame
// of its own, and the scene's local lights are put into the world recorded here.
#pragma once

#include "core/math/xColor.h"
#include "core/math/xVec3.h"

#include <cstdint>

struct RpLight;
struct RpWorld;

// Types of iLight.
enum : uint32_t {
    ILIGHT_TYPE_NONE = 0,
    ILIGHT_TYPE_POINT = 1,
    ILIGHT_TYPE_SPOT = 2,
    ILIGHT_TYPE_SPOTSOFT = 3,
};

// Bits of iLightModify: what is pushed into the kit light.
enum : uint32_t {
    ILIGHT_MODIFY_POS = 0x01,
    ILIGHT_MODIFY_RADIUS = 0x02,
    ILIGHT_MODIFY_DIR = 0x04,
    ILIGHT_MODIFY_COLOR = 0x08,
    ILIGHT_MODIFY_CONE = 0x10,
};

// Scopes of iLightEnv.
enum : int {
    ILIGHT_ENV_NONE = 0,
    ILIGHT_ENV_WORLD = 1,
    ILIGHT_ENV_ATOMIC = 2,
    ILIGHT_ENV_BOTH = 3,
};

struct iLight {
    uint32_t type; // ILIGHT_TYPE_*, 0 once destroyed
    RpLight* hw;
    xVec3 pos;
    float radius;
    float radius_sq; // the owner's; not used here
    _xFColor color;
    xVec3 dir;
    float coneangle; // radians
};

// The world the scene's local lights are added to (and the light kits switched in); the
// environment's set-up records it, the scene's drawing keeps it current.
extern RpWorld* gLightWorld;

// Records the world for the scene's local lights.
void iLightInit(RpWorld* world);
// Makes the kit light of the type (1 point, 2 spot, 3 soft-edged spot) on a frame of its
// own, lighting atomics only and in no world, and sets the wrapper to the defaults:
// position (0, 0, 0), radius 0, colour (1, 1, 1, 1), direction (0, 0, 1), cone angle 0.
// Returns nonzero; 0 for any other type or when the light or its frame cannot be made
// (nothing is left behind, the wrapper is untouched).
uint32_t iLightCreate(iLight* light, uint32_t type);
// Pushes the wrapper's fields into the kit light, by the bits of `what` and in this order:
// 0x01 or 0x04 the frame's matrix (position, the direction as its at row, zero right and up
// rows), 0x02 the radius, 0x08 the colour, 0x10 the cone angle (spots only).
void iLightModify(iLight* light, uint32_t what);
// Moves the kit light's frame to `pos`; the wrapper's position is not changed.
void iLightSetPos(iLight* light, const xVec3* pos);
// The kit light's colour; the wrapper's colour is not changed.
void iLightSetColor(iLight* light, const _xFColor* color);
// What the light lights: 0 nothing, 1 the world only, 2 atomics only, 3 both; any other
// scope nothing.
void iLightEnv(iLight* light, int scope);
// Destroys the frame and the kit light; the type becomes 0.
void iLightDestroy(iLight* light);
