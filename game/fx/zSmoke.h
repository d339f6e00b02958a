// Smoke emitters.
#pragma once

#include "core/base/xDynAsset.h"

struct zSmokeEmitter {
    xBase base;
    const xDynAsset* asset;

    // Scene creation of an "effect:smoke_emitter" asset (128 bytes, then the links).
    static void load(xBase& object, xDynAsset& a, unsigned long assetSize) {
        xDynAssetBaseInit(object, a, assetSize, 128);
        reinterpret_cast<zSmokeEmitter&>(object).asset = &a;
    }
};

// Empties the smoke types and resets the wind; at every scene load.
inline void zSmokeSceneEnter() {}
inline void zSmokeUpdate(float) {}

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zSmokeEmitterKind;
