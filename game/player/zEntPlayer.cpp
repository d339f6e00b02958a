#include "game/player/zEntPlayer.h"

void zEntPlayer_InitPlayerDefaultValues(xIniFile*) {}
