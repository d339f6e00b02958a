// Fog objects.
#pragma once

#include "core/base/xBase.h"

#include <cstdint>

struct _xFog {
    xBase base;
    const void* asset;
};

// Does nothing yet. Once built: clears the camera's fog settings.
inline void xFogClearFog() {} // hook: until xFog
// Scene creation of a "FOG " asset (36 bytes, then the links); one too short for its record
// keeps none.
inline void xFogInit(_xFog* fog, xAssetView view) {
    xBaseAsset* asset = view.at<xBaseAsset>(0);
    xBaseInit(&fog->base, asset);
    fog->asset = view.size >= 36 ? asset : nullptr;
    if (fog->asset == nullptr)
        fog->base.linkCount = 0;
    else
        xBaseSetLinks(&fog->base, view, 36);
}

// The saved state of a fog object is its base record.
inline void xFogSave(_xFog* fog, xSerial* s) {
    xBaseSave(reinterpret_cast<xBase*>(fog), s);
}
inline void xFogLoad(_xFog* fog, xSerial* s) {
    xBaseLoad(reinterpret_cast<xBase*>(fog), s);
}

struct xScene;
// Does nothing yet. Once built: fog objects have nothing to do per frame.
inline void xFogUpdate(xBase*, xScene*, float) {} // hook: until xFog

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind xFogKind;
