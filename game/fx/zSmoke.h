// Smoke emitters.
#pragma once

#include "core/base/xDynAsset.h"

struct zSmokeEmitter : xDynObject {};

// Empties the smoke types and resets the wind; at every scene load.
inline void zSmokeSceneEnter() {}
inline void zSmokeUpdate(float) {}

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zSmokeEmitterKind;
