// References: logic objects that stand for another scene object.
#pragma once

#include "core/base/xDynAsset.h"

struct zReference {
    xBase base;
    const xDynAsset* asset;
};

// Scene creation of a "logic:reference" asset: the base only (a reference has no links).
// Finding its target comes with the reference module.
inline void zReferenceInit(xBase& object, xDynAsset& asset, unsigned long assetSize) {
    xDynAssetBaseInit(object, asset, assetSize, 0);
    reinterpret_cast<zReference&>(object).asset = &asset;
}

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zReferenceKind;
