// Sound-effect objects: placed sounds that data starts and stops.
#pragma once

#include "core/base/xBase.h"

#include <cstdint>

struct xSoundFX {
    xBase base;
    const void* asset;
};

// Scene creation of an "SDFX" asset (32 bytes, then the links); one too short for its
// record keeps none.
inline void xSoundFXInit(xSoundFX* sfx, xAssetView view) {
    xBaseAsset* asset = view.at<xBaseAsset>(0);
    xBaseInit(&sfx->base, asset);
    sfx->asset = view.size >= 32 ? asset : nullptr;
    if (sfx->asset == nullptr)
        sfx->base.linkCount = 0;
    else
        xBaseSetLinks(&sfx->base, view, 32);
}

// Does nothing yet. Once built: keeps the environmental streamed sounds of the scene's
// sound-effect objects (`count` of them from `sfx`) playing as the listener moves.
inline void xSoundFXUpdateEnvironmentalStreamSounds(xSoundFX*, int32_t) {} // hook: until xSoundFX

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind xSoundFXKind;
