#include "game/player/zEntPlayerPhysics.h"

// hook: until the player's collision, floor and jumps
void zEntPlayerJumpUpdate(xEnt*, xScene*, float) {}
// hook: until the player's collision, floor and jumps
void zEntPlayerVelUpdate(xEnt*, xScene*, float) {}
