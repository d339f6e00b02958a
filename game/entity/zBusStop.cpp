#include "game/entity/zBusStop.h"

bool gBusStopIsRunning = false;
