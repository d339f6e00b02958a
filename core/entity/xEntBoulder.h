// Boulders.
#pragma once

#include "core/entity/xEnt.h"

#include <cstdint>

struct xEntBoulder {
    xEnt ent;
};

// Scene creation of a "BOUL" asset: the entity record, the 64-byte boulder record, then the
// links.
inline void xEntBoulder_Init(xEntBoulder* boulder, xAssetView view) {
    xEntAsset* asset = view.at<xEntAsset>(0);
    xEntInit(&boulder->ent, asset);
    xBaseSetLinks(&boulder->ent.base, view, 144);
}

inline void xEntBoulder_Setup(xEntBoulder*) {} // hook: until xEntBoulder

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind xEntBoulderKind;
