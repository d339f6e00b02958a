#include "game/fx/zFlameEmitter.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

const xBaseKind zFlameEmitterKind = {
    .name = "game_object:flame_emitter",
    .baseType = 78,
    .size = sizeof(zFlameEmitter),
    .init = xDynObjectInit,
};
