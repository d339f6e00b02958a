// Function generators: logic objects that drive values over time.
#pragma once

#include "core/base/xDynAsset.h"

struct xFunctionGenerator {
    xBase base;
    const xDynAsset* asset;

    // Does nothing yet. Once built: the per-frame step of an enabled generator.
    void Update(float) {} // hook: until xFunctionGenerator
};

// Scene creation of a "logic:Function Generator" asset (its links begin at byte 52).
inline void xFunctionGenerator_Init(xBase& object, xAssetView view) {
    xDynAsset& asset = *view.at<xDynAsset>(0);
    xDynAssetBaseInit(object, view, 52);
    reinterpret_cast<xFunctionGenerator&>(object).asset = &asset;
}

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind xFunctionGeneratorKind;
