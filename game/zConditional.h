// Conditionals.
#pragma once

#include "core/base/xBase.h"

#include <cstdint>

struct _zConditional {
    xBase base;
    const void* asset;
};

// Scene creation of a "COND" asset (24 bytes, then the links); one too short for its record
// keeps none.
inline void zConditionalInit(_zConditional* cond, xAssetView view) {
    xBaseAsset* asset = view.at<xBaseAsset>(0);
    xBaseInit(&cond->base, asset);
    cond->asset = view.size >= 24 ? asset : nullptr;
    if (cond->asset == nullptr)
        cond->base.linkCount = 0;
    else
        xBaseSetLinks(&cond->base, view, 24);
}

// The saved state of a conditional is its base record.
inline void zConditionalSave(_zConditional* cond, xSerial* s) {
    xBaseSave(reinterpret_cast<xBase*>(cond), s);
}
inline void zConditionalLoad(_zConditional* cond, xSerial* s) {
    xBaseLoad(reinterpret_cast<xBase*>(cond), s);
}

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zConditionalKind;
