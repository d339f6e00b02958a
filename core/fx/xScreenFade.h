// Screen fades placed in the data.
#pragma once

#include "core/base/xDynAsset.h"

struct xScreenFade {
    xBase base;
    const xDynAsset* asset;

    // Scene creation of an "effect:ScreenFade" asset. Its record and links come with the
    // fade's module; until then it is its base object.
    static void load(xBase& object, xDynAsset& a, unsigned long assetSize) {
        xDynAssetBaseInit(object, a, assetSize, 0);
        reinterpret_cast<xScreenFade&>(object).asset = &a;
    }
};

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind xScreenFadeKind;
