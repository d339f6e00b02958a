#include "game/player/zEntPlayerCar.h"

// hook: until the driving mode
void zEntPlayerCarUpdate(xEnt*, xScene*, float) {}
