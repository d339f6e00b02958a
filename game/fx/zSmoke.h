// Smoke emitters.
#pragma once

#include "core/base/xDynAsset.h"

struct zSmokeEmitter : xDynObject {};

// Does nothing yet. Once built: empties the smoke types and resets the wind; at every scene load.
inline void zSmokeSceneEnter() {}  // hook: until zSmoke
inline void zSmokeSceneExit() {}   // hook: until zSmoke
inline void zSmokeUpdate(float) {} // hook: until zSmoke

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zSmokeEmitterKind;
