// Spotlights.
#pragma once

#include "core/base/xDynAsset.h"

struct zSpotlight {
    xBase base;
    const xDynAsset* asset;

    // Scene creation of an "effect:spotlight" asset. Its record and links come with the
    // spotlight module; until then it is its base object.
    static void load(xBase& object, xDynAsset& a, unsigned long assetSize) {
        xDynAssetBaseInit(object, a, assetSize, 0);
        reinterpret_cast<zSpotlight&>(object).asset = &a;
    }
    static void setup_all() {}
    static void reset_all() {}
    static void update_all(float) {}
    static void render_all() {}
    void refresh_light_volume() {}
};

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zSpotlightKind;
