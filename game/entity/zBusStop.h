// Bus stops.
#pragma once

#include "core/base/xDynAsset.h"

struct zBusStop {
    xBase base;
    const xDynAsset* asset;
};

// Scene creation of a "game_object:BusStop" asset. Its record and links come with the bus
// stop's module; until then it is its base object.
inline void zBusStop_Init(xBase& object, xDynAsset& asset, unsigned long assetSize) {
    xDynAssetBaseInit(object, asset, assetSize, 0);
    reinterpret_cast<zBusStop&>(object).asset = &asset;
}

inline void zBusStop_Setup(zBusStop*) {}

// True while a bus-stop ride runs.
extern bool gBusStopIsRunning;

struct xBase;
struct xScene;
inline void zBusStop_Update(xBase*, xScene*, float) {}

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zBusStopKind;
