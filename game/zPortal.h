// Portals: the scene objects through which the game switches to another scene.
#pragma once

#include "core/base/xBase.h"
#include "core/util/xEndian.h"

#include <cstdint>

// "PORT" asset (big-endian, used in place); links follow the record.
struct xPortalAsset {
    xBaseAsset base;
    be<uint32_t> assetCameraID;
    be<uint32_t> assetMarkerID;
    be<float> ang;
    be<uint32_t> sceneID;
};
static_assert(sizeof(xPortalAsset) == 24);

struct _zPortal {
    xBase base;
    const xPortalAsset* passet;
};

// Scene creation of a portal; one whose asset is too short for its record keeps none.
inline void zPortalInit(_zPortal* portal, xAssetView view) {
    xBaseInit(&portal->base, view.at<xBaseAsset>(0));
    const xPortalAsset* asset = view.at<xPortalAsset>(0);
    if (asset == nullptr) {
        portal->passet = nullptr;
        portal->base.linkCount = 0;
        return;
    }
    portal->passet = asset;
    xBaseSetLinks(&portal->base, view, sizeof(xPortalAsset));
}

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zPortalKind;
