// Rain and snow.
#pragma once

struct xEnvAsset;

// The climate state; the scene uses the one global record.
struct _tagClimate {};

inline _tagClimate gClimate;

// Does nothing yet. Once built: resets the climate record and finds the rain and snow emitters.
inline void xClimateInit(_tagClimate*) {} // hook: until xClimate
// Does nothing yet. Once built: takes the climate settings of an environment asset.
inline void xClimateInitAsset(_tagClimate*, const xEnvAsset*) {} // hook: until xClimate

// Do nothing yet. Once built: set the rain or the snow amount.
inline void xClimateSetRain(float) {} // hook: until xClimate
inline void xClimateSetSnow(float) {} // hook: until xClimate

// Does nothing yet. Once built: updates the rain and snow.
inline void xClimateUpdate(_tagClimate*, float) {} // hook: until xClimate
