#include "game/entity/zBusStop.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

bool gBusStopIsRunning = false;
bool gBusStopIsWaiting = false;

const xBaseKind zBusStopKind = {
    .name = "game_object:BusStop",
    .baseType = BT_BUS_STOP,
    .size = sizeof(zBusStop),
    .init = xDynObjectInit,
    .setup = [](xBase* b, xScene*) { zBusStop_Setup(xKindRecord<zBusStop>(b)); },
    .update = zBusStop_Update,
};
