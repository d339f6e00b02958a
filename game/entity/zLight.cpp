#include "game/entity/zLight.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

const xBaseKind zLightKind = {
    .name = "Light",
    .baseType = BT_LIGHT,
    .size = sizeof(_zLight),
    .init = xKindInit<zLightInit>,
    .save = [](xBase* b, xSerial* s) { zLightSave(xKindRecord<_zLight>(b), s); },
    .load = [](xBase* b, xSerial* s) { zLightLoad(xKindRecord<_zLight>(b), s); },
    .update = zLightUpdate,
};
