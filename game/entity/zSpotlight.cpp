#include "game/entity/zSpotlight.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

const xBaseKind zSpotlightKind = {
    .name = "effect:spotlight",
    .baseType = BT_SPOTLIGHT,
    .size = sizeof(zSpotlight),
    .init = xDynObjectInit,
};
