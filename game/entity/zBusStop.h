// Bus stops.
#pragma once

struct zBusStop;

inline void zBusStop_Setup(zBusStop*) {}
