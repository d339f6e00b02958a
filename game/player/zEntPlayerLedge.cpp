#include "game/player/zEntPlayerLedge.h"

// hook: until the ledge grab
void PlayerLedgeInit(zLedgeGrabParams*, xModelInstance*) {}

// hook: until the ledge grab
void PlayerLedgeUpdate(xEnt*, xScene*, float) {}
