

#include "game/player/zEntPlayer.h"

#include "game/zGlobals.h"

void zEntPlayer_InitPlayerDefaultValues(xIniFile*) {}

int32_t gCurrentPlayer = 0;

void zEntPlayerControlOn(uint32_t owner) {
    globals.player.controlOwner &= ~owner;
}

void zEntPlayerHealthResetAll() {
    zPlayerGlobals& p = globals.player;
    p.tamblorData.Health = p.tamblorData.MaxHealth;
    p.dorrelData.Health = p.dorrelData.MaxHealth;
}

int32_t zEntPlayerHealth() {
    const zPlayerGlobals& p = globals.player;
    return gCurrentPlayer == 1 ? p.dorrelData.Health : p.tamblorData.Health;
}
