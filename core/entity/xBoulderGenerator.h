// Boulder generators: scene objects that launch boulders.
#pragma once

#include "core/base/xDynAsset.h"

struct xBoulderGenerator {
    xBase base;
    const xDynAsset* asset;
};

// Scene creation of a "game_object:BoulderGenerator" asset. Its record and links come with
// the generator's module; until then it is its base object.
inline void xBoulderGenerator_Init(xBase& object, xDynAsset& asset, unsigned long assetSize) {
    xDynAssetBaseInit(object, asset, assetSize, 0);
    reinterpret_cast<xBoulderGenerator&>(object).asset = &asset;
}

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind xBoulderGeneratorKind;
