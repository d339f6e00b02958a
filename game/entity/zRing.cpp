#include "game/entity/zRing.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

const xBaseKind zRingKind = {
    .name = "game_object:Ring",
    .baseType = 114,
    .size = sizeof(zRing),
    .init = xDynObjectInit,
};

const xBaseKind zRingControlKind = {
    .name = "game_object:RingControl",
    .baseType = BT_RING_CONTROL,
    .size = sizeof(zRingControl),
    .init = xDynObjectInit,
    .update = [](xBase* b, xScene*, float dt) { xKindRecord<zRingControl>(b)->Update(dt); },
};
