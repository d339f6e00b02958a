#include "game/player/zEntPlayerRide.h"

// hook: until riding
void zEntPlayerDriveUpdate(xEnt*, xScene*, float) {}

xBase* sMountObject = nullptr;
