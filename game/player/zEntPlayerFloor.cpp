#include "game/player/zEntPlayerFloor.h"

float surfSlickRatio = 0.0f;
float surfSlipTimer = 0.0f;

// hook: until the player's collision, floor and jumps
void zEntPlayerFloorUpdate(xEnt*, xScene*, float) {}
// hook: until the player's collision, floor and jumps
void zEntPlayerSurfDamageUpdate(xEnt*, xScene*, float) {}
// hook: until the player's collision, floor and jumps
void zEntPlayerEGenUpdate(xEnt*, xScene*, float) {}
