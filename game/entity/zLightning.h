// Lightning.
#pragma once

#include "core/base/xDynAsset.h"

struct zLightningWidget {
    xBase base;
    const xDynAsset* asset;

    // Scene creation of an "effect:Lightning" asset. Its record and links come with the
    // lightning module; until then it is its base object.
    static void Init(xBase& object, xDynAsset& a, unsigned long assetSize) {
        xDynAssetBaseInit(object, a, assetSize, 0);
        reinterpret_cast<zLightningWidget&>(object).asset = &a;
    }
};

// Prepares the lightning system for the scene.
inline void zLightningInit() {}
inline void zLightningReset() {}

inline void zLightningUpdate(float) {}
inline void zLightningRender() {}

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zLightningKind;
