// Rain and snow.
#pragma once

struct xEnvAsset;

// The climate state; the scene uses the one global record.
struct _tagClimate {};

inline _tagClimate gClimate;

// Resets the climate record and finds the rain and snow emitters.
inline void xClimateInit(_tagClimate*) {}
// Takes the climate settings of an environment asset.
inline void xClimateInitAsset(_tagClimate*, const xEnvAsset*) {}

// Updates the rain and snow.
inline void xClimateUpdate(_tagClimate*, float) {}
