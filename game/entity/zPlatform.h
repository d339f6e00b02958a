// Platforms.
#pragma once

#include "core/util/xUtil.h"
#include "game/entity/zEnt.h"

#include <cstdint>

struct xScene;

struct zPlatform {
    zEnt ent;
};

// Scene creation of a "PLAT" asset (200 bytes, then the links).
inline void zPlatform_Init(zPlatform* plat, xAssetView view) {
    xEntAsset* asset = view.at<xEntAsset>(0);
    zEntInit(&plat->ent, asset, xFourCC('P', 'L', 'A', 'T'));
    xBaseSetLinks(&plat->ent.ent.base, view, 200);
}

inline void zPlatform_Reset(zPlatform*, xScene*) {} // hook: until zPlatform

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zPlatformKind;
