#include "game/player/zPlayer.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

#include "game/zGlobals.h"

void zPlayerLoadMultipleVJPs(uint32_t) {
    for (uint32_t& id : globals.playerPacks)
        id = 0;
    globals.playerPacksLoaded = 1;
}

void zPlayerReset(xEnt*) {}

const xBaseKind zPlayerKind = {
    .name = "Player",
    .baseType = BT_PLAYER,
    .size = sizeof(zPlayerVQ),
    .flags = XKIND_ENTITY,
    .reset = [](xBase* b, xScene*) { xKindRecord<zPlayerVQ>(b)->Reset(); },
};
