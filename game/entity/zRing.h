// Rings to fly or drive through, and the ring control that runs a course of them.
#pragma once

#include "core/base/xDynAsset.h"

// Rings and ring controls: their records and links come with the ring module; until then
// each is its base object.
struct zRing {
    xBase base;
    const xDynAsset* asset;

    static void Load(xBase& object, xDynAsset& a, unsigned long assetSize) {
        xDynAssetBaseInit(object, a, assetSize, 0);
        reinterpret_cast<zRing&>(object).asset = &a;
    }
};

struct zRingControl {
    xBase base;
    const xDynAsset* asset;

    // The scene's ring control; the scene load clears it.
    static inline zRingControl* ringControlForScene = nullptr;

    static void Load(xBase& object, xDynAsset& a, unsigned long assetSize) {
        xDynAssetBaseInit(object, a, assetSize, 0);
        reinterpret_cast<zRingControl&>(object).asset = &a;
    }
};
