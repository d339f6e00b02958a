// Camera markers.
#pragma once

#include "core/base/xBase.h"

#include <cstdint>

struct xCamAsset;

struct zCamMarker {
    xBase base;
    const xCamAsset* asset;
};

// Scene creation of a "CAM " asset (136 bytes, then the links); one too short for its
// record keeps none.
inline void zCamMarkerInit(zCamMarker* marker, xAssetView view) {
    xBaseInit(&marker->base, view.at<xBaseAsset>(0));
    marker->asset = view.fits(0, 136) ? reinterpret_cast<xCamAsset*>(view.data) : nullptr;
    if (marker->asset == nullptr)
        marker->base.linkCount = 0;
    else
        xBaseSetLinks(&marker->base, view, 136);
}
// Does nothing yet. Once built: creates the scene's marker camera.
inline void zCamMarkerSceneEnter() {} // hook: until zCamMarker

// Does nothing yet. Once built: takes the marker camera out of the camera group and marks none
// active.
inline void zCamMarkerReset() {} // hook: until zCamMarker
// The saved state of a camera marker is its base record.
inline void zCamMarkerSave(zCamMarker* marker, xSerial* s) {
    xBaseSave(reinterpret_cast<xBase*>(marker), s);
}
inline void zCamMarkerLoad(zCamMarker* marker, xSerial* s) {
    xBaseLoad(reinterpret_cast<xBase*>(marker), s);
}

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zCamMarkerKind;
