// Lightning.
#pragma once

#include "core/base/xDynAsset.h"

struct zLightningWidget : xDynObject {};

// Does nothing yet. Once built: prepares the lightning system for the scene.
inline void zLightningInit() {}  // hook: until zLightning
inline void zLightningReset() {} // hook: until zLightning

inline void zLightningUpdate(float) {} // hook: until zLightning
inline void zLightningRender() {}      // hook: until zLightning

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zLightningKind;

struct xVec3;
// A bolt of lightning.
struct zLightning;
// Does nothing yet. Once built: moves the bolt's two ends.
inline void zLightningModifyEndpoints(zLightning*, const xVec3*, const xVec3*, float) {
} // hook: until zLightning
// Does nothing yet. Once built: ends the bolt.
inline void _zLightningKill(zLightning*) {} // hook: until zLightning
