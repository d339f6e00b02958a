// Smoke emitters: placed "effect:smoke_emitter" objects that keep emitting soft textured
// smoke from inside an oriented box. Particles rise along the emitter's direction with a
// random spread, drift in one gusting wind shared by all smoke, grow, change colour and fade
// in and out. Every distinct smoke texture of a scene gets one batched particle system,
// shared by the emitters that use it; "On" and "Off" switch an emitter.
#pragma once

#include "core/base/xDynAsset.h"
#include "core/math/xMath3.h"
#include "core/particle/xPTankPool.h"

#include <cstdint>

// The asset (big-endian, used in place); the links follow.
struct zSmokeEmitterAsset {
    xDynAsset header;
    be<uint32_t> flags; // bit 0: starts on; bit 1: drawn in the early order (4, else 6)
    be<uint32_t> unused;
    be<float> centre[3];
    be<float> rotation[3]; // Euler angles of the box
    be<float> size[3];     // along the box's right, up and at
    be<uint32_t> texture;
    be<uint16_t> gridA, gridB; // texture frame grid
    be<float> rate;            // particles a second
    be<float> lifeMin, lifeMax;
    be<float> sizeMin, sizeMax;
    be<float> speedMin, speedMax;
    be<float> growth;       // growth by the end of life, times the birth size
    be<float> direction[3]; // Euler angles: their at axis is the direction
    be<float> spread;       // radians
    be<float> wind;         // how strongly the wind pushes
    uint8_t startColor[4];
    uint8_t endColor[4];
};
static_assert(sizeof(zSmokeEmitterAsset) == 128);

enum : uint32_t {
    ZSMOKE_ON = 0x1,
    ZSMOKE_EARLY = 0x2,
};

constexpr int32_t ZSMOKE_TYPES = 32;

struct zSmokeEmitter {
    xBase base;
    int32_t system; // the batch system of its texture; -1 when none
    const zSmokeEmitterAsset* asset;
    xMat3x3 box;  // the box rotation with its rows scaled by the size
    xVec3 corner; // corner + right·x + up·y + at·z covers the box for x, y, z in [0, 1)
    float accumulator;
    uint32_t flags; // bit 0: on
    xVec3 dir;
    uint32_t frames;  // A × B
    uint32_t columns; // A
    float invB, invA;
    float invLifeMax, invLifeRange;
    float colorChange[4];

    // The kind's initialiser: a record shorter than the asset stays off and emits nothing;
    // lifetimes that are not positive finite numbers give particles that die at once.
    static void load(zSmokeEmitter& e, xAssetView view);
    static int32_t cb_dispatch(xBase* from, xBase* to, uint32_t event, const float* param,
                               xParamWidget widget, uint32_t widgetID);
    // Emits this frame's particles (while on).
    void update(float dt);
};

// The 80-byte particle of the smoke systems.
struct zSmokeParticle {
    xVec3 pos;
    float size;
    uint8_t color[4];
    xVec3 vel;
    float uv[4]; // u min, v min, u max, v max
    float age;   // 0 to 1
    float inv_life;
    float growth;
    float wind;
    float colorChange[4];
};
static_assert(sizeof(zSmokeParticle) == 80);

// Empties the smoke types (the next scene's emitters start from none) and calms the wind;
// after the scene's emitters are loaded.
void zSmokeSceneEnter();
// Empties the smoke types.
void zSmokeSceneExit();
// The wind, then every emitter that is on, in the scene's order.
void zSmokeUpdate(float dt);

// The batcher's particle update of every smoke system.
int32_t zSmokeUpdateParticles(uint8_t* particles, int32_t count, ptank_pool& pool, void* user,
                              float dt);
// This frame's wind change and the three phases (tests).
xVec3 zSmokeWindDelta();
void zSmokeWindPhases(float out[3]);
// Smoke types registered since the last scene enter (tests).
int32_t zSmokeTypeCount();
// The batch system of a texture's smoke type, registered on its first use with the order
// `early` asks for; -1 past the 32 types.
int32_t zSmokeTypeSystem(RwTexture* texture, bool early);

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zSmokeEmitterKind;
