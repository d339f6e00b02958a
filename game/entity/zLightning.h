// Lightning.
#pragma once

#include "core/base/xDynAsset.h"

struct zLightningWidget : xDynObject {};

// Prepares the lightning system for the scene.
inline void zLightningInit() {}
inline void zLightningReset() {}

inline void zLightningUpdate(float) {}
inline void zLightningRender() {}

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zLightningKind;
