#include "game/entity/zVent.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

const xBaseKind zVentTypeKind = {
    .name = "game_object:VentType",
    .baseType = 106,
    .size = sizeof(zVentType),
    .init = xDynObjectInit,
};

const xBaseKind zVentKind = {
    .name = "game_object:Vent",
    .baseType = BT_VENT,
    .size = sizeof(zVent),
    .init = xDynObjectInit,
};
