// Disco floors.
#pragma once

#include "core/util/xAssetView.h"

#include "core/base/xBase.h"

#include <cstdint>

struct xScene;

struct z_disco_floor {
    xBase base;
    const void* asset;

    // Does nothing yet. Once built: at every scene initialisation.
    static void init() {} // hook: until zDiscoFloor
    // Scene creation of a "DSCO" asset. Its links lie after its tile lists, which come with
    // the disco floor's own module; until then it has none.
    static void init(z_disco_floor* floor, xAssetView asset) {
        xBaseInit(&floor->base, asset.at<xBaseAsset>(0));
        floor->asset = asset.at<xBaseAsset>(0);
        floor->base.linkCount = 0;
    }
    static void setup() {}         // hook: until zDiscoFloor
    void update(xScene&, float) {} // hook: until zDiscoFloor
};

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zDiscoFloorKind;
