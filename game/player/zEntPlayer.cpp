

#include "game/player/zEntPlayer.h"

void zEntPlayer_InitPlayerDefaultValues(xIniFile*) {}

int32_t gCurrentPlayer = 0;
