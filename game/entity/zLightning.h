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
