#include "game/fx/zSmoke.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

const xBaseKind zSmokeEmitterKind = {
    .name = "effect:smoke_emitter",
    .baseType = 105,
    .size = sizeof(zSmokeEmitter),
    .linksAt = 128,
    .init = xDynObjectInit,
};
