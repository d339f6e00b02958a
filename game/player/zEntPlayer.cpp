

#include "game/player/zEntPlayer.h"

#include "game/zGlobals.h"

void zEntPlayer_InitPlayerDefaultValues(xIniFile*) {}

int32_t gCurrentPlayer = 0;

void zEntPlayerControlOn(uint32_t owner) {
    globals.player.controlOwner &= ~owner;
}
