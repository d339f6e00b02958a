// Boulder generators: scene objects that throw boulders of their own set from a spawn
// object, on events only. A boulder not in play is used first, then the oldest in play.
#pragma once

#include "core/base/xDynAsset.h"
#include "core/math/xMath3.h"

#include <cstdint>

struct xEntBoulder;
struct xLinkAsset;

// The "game_object:BoulderGenerator" asset (big-endian, used in place); the links follow
// at offset 72.
struct xBoulderGeneratorAsset : xDynAsset {
    // The spawn object: an entity with a model (its matrix gives place and orientation),
    // or an asset of exactly 12 bytes, a bare position.
    be<uint32_t> object;
    be<float> offset[3];
    be<float> offset_rand; // half-width of a random scatter of the spawn position
    be<float> launch_vel[3];
    be<float> spread_angle; // full opening angle of the random cone, degrees
    be<float> speed_rand;
    be<float> spin[3]; // degrees per second; the axis is (y, x, z) normalised
    be<uint32_t> flags;
};
static_assert(sizeof(xBoulderGeneratorAsset) == 72, "the generator record is 72 bytes");

// xBoulderGeneratorAsset::flags
enum : uint32_t {
    // Offset, launch velocity and spin axis are in the spawn object's frame.
    XBOULDERGEN_LOCAL = 0x1
};

struct xBoulderGenerator {
    xBase base;
    // Null for a generator whose asset is too short: it ignores its events.
    const xBoulderGeneratorAsset* asset;
    int32_t num_boulders;
    int32_t next_boulder; // where the next search starts
    xEntBoulder** boulders;
    int32_t* ages; // launches since each was thrown (1 for the newest); 0 = not thrown
    int32_t object_is_pos;
    // The spawn object when it is a scene object; null otherwise.
    xBase* object;
    // The spawn position when the object is a bare position.
    xVec3 object_pos;
    float launch_speed;
    float spin_speed; // radians per second
    xVec3 spin_axis;
    xVec3 perp1, perp2; // at right angles to the launch velocity, its length
};

// What generators need of the game, installed by it. A missing service answers "none".
struct xBoulderGeneratorGameHooks {
    xBase* (*findObject)(uint32_t id);
    // An asset's data and size by id; null uses the asset table (xSTFindAsset).
    void* (*findAsset)(uint32_t id, uint32_t* size);
    // Delivers the event, forced, to `to`.
    void (*sendEvent)(xBase* from, xBase* to, uint32_t event);
    // The position of a move point; false when the object is none.
    bool (*movePointPos)(xBase* object, xVec3* pos);
    // The player's model position and the frame's position change over the last frame's
    // elapsed time; false without a player.
    bool (*playerMotion)(xVec3* pos, xVec3* delta, float* lastDt);
    // The player's bowl ball in use, or null.
    xEntBoulder* (*bowlBall)();
};
void xBoulderGeneratorSetGameHooks(const xBoulderGeneratorGameHooks& hooks);

// Scene creation: the base, the asset and its links. Too short an asset leaves an inert
// object.
void xBoulderGenerator_Init(xBase& base, xAssetView asset);
// After every object exists: the spawn object, the boulders its links name (each killed,
// every age 0), the spin and the cone around the launch velocity.
void xBoulderGenerator_Setup(xBoulderGenerator* gen);
int32_t xBoulderGenerator_EventCB(xBase* from, xBase* to, uint32_t event, const float* param,
                                  xParamWidget widget, uint32_t widgetID);
// Throws one boulder with the asset's launch velocity.
void xBoulderGenerator_GenBoulder(xBoulderGenerator* gen);
// Throws one boulder to reach `target` after t seconds (0 means 2).
void xBoulderGenerator_Launch(xBoulderGenerator* gen, const xVec3* target, float t);
// The index of the boulder to throw next.
int32_t GetBoulderForGenerating(xBoulderGenerator* gen);
// The boulders named by the links whose destination event is "Connect_IOwnYou", groups
// entered depth first; with out null they are only counted. Returns the count.
int32_t RecurseLinks(const xLinkAsset* links, int32_t count, xEntBoulder** out);

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind xBoulderGeneratorKind;
