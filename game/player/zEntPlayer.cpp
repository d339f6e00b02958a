#include "game/player/zEntPlayer.h"

int32_t gCurrentPlayer = 0;
