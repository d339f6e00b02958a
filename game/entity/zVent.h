// Vents: placed jets (steam, gas, fire) that run through idle, warn and damage, each with its
// own particle emitter, plus off. While damaging, a vent hurts the player inside its box and
// pushes (or hits) the boulders in it along its up axis. A vent type names the three template
// emitters; every vent of the type keeps private copies of them, so each keeps its own
// emission clock while they share the emitters' assets.
#pragma once

#include "core/base/xDynAsset.h"
#include "core/math/xMath3.h"
#include "core/particle/xParEmitter.h"
#include "core/util/xEndian.h"

#include <cstdint>

struct xSndGroup;

// "game_object:VentType" (big-endian, used in place): 40 bytes, then the links.
struct zVentTypeAsset : xDynAsset {
    be<uint32_t> idleEmitter;
    be<uint32_t> unused20;
    be<uint32_t> warnEmitter;
    be<uint32_t> unused28;
    be<uint32_t> damageEmitter;
    be<uint32_t> unused36;
};
static_assert(sizeof(zVentTypeAsset) == 40);

// Vent flags.
enum : uint32_t {
    ZVENT_HIT_BOULDERS = 0x1, // boulders are hit (event 58) instead of pushed
    ZVENT_CYCLE = 0x2,        // the states follow each other by the timings
    ZVENT_HURTS_BALL = 0x4,   // the player rolling as a ball is hurt too
};

// "game_object:Vent" (big-endian, used in place): 88 bytes, then the links.
struct zVentAsset : xDynAsset {
    be<uint32_t> type; // id of the vent type
    be<float> pos[3];
    be<float> rot[3];   // Euler angles
    be<float> lower[3]; // the damage box, in the vent's frame
    be<float> upper[3];
    be<float> boulderStrength; // above 0: boulders in the box are pushed or hit
    be<uint32_t> flags;
    be<float> idleTime;
    be<float> warnTime;
    be<float> damageTime;
};
static_assert(sizeof(zVentAsset) == 88);

struct zVentType {
    xBase base;
    const zVentTypeAsset* asset; // null when the asset is too short for its record
    // Idle, warn and damage; null when the id names no particle emitter.
    xParEmitter* emitter[3];

    // Scene creation (base type 106, links at byte 40).
    static void load(xBase& object, xAssetView view);
};

struct zVent {
    xBase base;
    const zVentAsset* asset; // null when the asset is too short for its record
    xMat4x3 frame;
    uint32_t state; // ZVENT_IDLE ...
    float timeLeft;
    int32_t sound; // the state's sound, -1 for none
    // The states' sound groups; no record names them, so they stay null.
    xSndGroup* stateSound[3];
    zVentType* type; // null: the vent is inert
    // The velocities of the three template emitters' assets, and private copies of the
    // emitters (zeroed for a template the type lacks: it emits nothing).
    xVec3 vel[3];
    xParEmitter emitter[3];

    enum : uint32_t { ZVENT_IDLE = 0, ZVENT_WARN = 1, ZVENT_DAMAGE = 2, ZVENT_OFF = 3 };

    // Scene creation (base type 107, links at byte 88); the vent types must exist already.
    static void load(xBase& object, xAssetView view);
    // Reset (10) and Scene Finish (88) go back to idle with the idle time; 597-599 switch to
    // idle, warn or damage and 600 off, keeping the time left.
    static int32_t cbDispatch(xBase* from, xBase* to, uint32_t event, const float* param,
                              xParamWidget widget, uint32_t widgetID);
    // The per-frame step; every vent runs it, enabled or not: the cycle (with ZVENT_CYCLE),
    // the state's emission, and in the damage state the player's hurt and the boulders.
    void update(float dt);
};

struct xBase;
// The player's hurt from a vent: zEntPlayer_Damage (tests replace it).
extern int32_t (*zVentDamagePlayer)(xBase* source, uint32_t amount);

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zVentTypeKind;
extern const xBaseKind zVentKind;
