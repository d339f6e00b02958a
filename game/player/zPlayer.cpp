#include "game/player/zPlayer.h"

#include "game/zGlobals.h"

void zPlayerLoadMultipleVJPs(uint32_t) {
    for (uint32_t& id : globals.playerPacks)
        id = 0;
    globals.playerPacksLoaded = 1;
}

void zPlayerReset(xEnt*) {}
