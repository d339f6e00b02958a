#include "game/player/zBungeeState.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

const xBaseKind zBungeeHookKind = {
    .name = "game_object:bungee_hook",
    .baseType = 61,
    .size = sizeof(bungee_state::hook_type),
    .init = xDynObjectInit,
};
