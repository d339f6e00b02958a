#include "game/player/zEntPlayerCarry.h"

// hook: until carrying and throwing
void zEntPlayerCarryUpdate(xEnt*, xScene*, float) {}
// hook: until carrying and throwing
void zEntPlayer_PredictionUpdate(xEnt*, float) {}
// hook: until the knock to safety
int32_t zEntPlayerKnockToSafety(xEnt*) {
    return 0;
}
