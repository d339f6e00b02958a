#include "game/entity/zLightning.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

const xBaseKind zLightningKind = {
    .name = "effect:Lightning",
    .baseType = 101,
    .size = sizeof(zLightningWidget),
    .init = xDynObjectInit,
};
