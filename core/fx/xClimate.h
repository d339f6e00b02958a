// Rain and snow around the camera: rain drops from the scene's rain emitter, snow flakes
// into the game's snow particle tank. Level data changes the weather through the
// environment's events SetRain and SetSnow.
#pragma once

#include "core/math/xVec3.h"

#include <cstdint>

struct xEnvAsset;
struct xParEmitter;

struct _tagClimate {
    uint32_t type;  // 1 rain, 0 snow
    float strength; // 0..1, 0 = none
    xParEmitter* rain;
    xParEmitter* snow; // only ever switched off: snow does not use it
};

inline _tagClimate gClimate;

// The rain and snow emitters' ids.
constexpr uint32_t XCLIMATE_RAIN_EMITTER = 0xDDA6D107u;
constexpr uint32_t XCLIMATE_SNOW_EMITTER = 0xDDCC8932u;

// What the climate needs of the game: the scene's emitter of an id, and the snow tank.
// Without them there are no emitters and snow goes nowhere.
struct xClimateGameHooks {
    xParEmitter* (*findEmitter)(uint32_t id);
    void (*spawnSnow)(const xVec3* positions, const xVec3* velocities, uint32_t count);
};
void xClimateSetGameHooks(const xClimateGameHooks& hooks);

// Scene initialisation: strength 0; finds the rain and snow emitters and clears their own
// emission switch, so that they emit only when the climate asks.
void xClimateInit(_tagClimate* climate);
// Scene set-up and reset: the environment's climate flags (16: 0x1 rain, 0x2 snow, rain
// winning) start the weather at minimum + half the range (20, 24); flags 0 stop it; other
// values leave it. The record becomes the one the events write.
void xClimateInitAsset(_tagClimate* climate, const xEnvAsset* asset);
// Rain or snow at that strength, at once.
void xClimateSetRain(float strength);
void xClimateSetSnow(float strength);
// Once a frame: rain drops (25 x strength emissions of the rain emitter at random spots 8
// above a point 10 ahead of the camera) or snow flakes (25 x strength / 10 a frame).
void xClimateUpdate(_tagClimate* climate, float dt);
