#include "game/player/zEntPlayerMinimal.h"

// hook: until critter contact
void zEntPlayer_CheckCritterContact(xEnt*, float) {}
