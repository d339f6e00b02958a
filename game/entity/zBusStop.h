// Bus stops.
#pragma once

// True while a bus-stop ride runs.
extern bool gBusStopIsRunning;
