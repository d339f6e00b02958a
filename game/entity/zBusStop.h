// Bus stops.
#pragma once

#include "core/base/xDynAsset.h"

struct zBusStop : xDynObject {};

inline void zBusStop_Setup(zBusStop*) {} // hook: until zBusStop

// True while a bus-stop ride runs.
extern bool gBusStopIsRunning;
// True while a bus stop waits for the player to board.
extern bool gBusStopIsWaiting;

struct xBase;
struct xScene;
inline void zBusStop_Update(xBase*, xScene*, float) {} // hook: until zBusStop

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zBusStopKind;
