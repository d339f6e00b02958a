// Bus stops.
#pragma once

struct zBusStop;

inline void zBusStop_Setup(zBusStop*) {}

// True while a bus-stop ride runs.
extern bool gBusStopIsRunning;

struct xBase;
struct xScene;
inline void zBusStop_Update(xBase*, xScene*, float) {}
