#include "game/player/zEntPlayerCar.h"

namespace {
zCar playerCar = {};
}

zCar* zEntPlayerCarGetCar() {
    return &playerCar;
}

// hook: until the driving mode
void zEntPlayerCarUpdate(xEnt*, xScene*, float) {}
