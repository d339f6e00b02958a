#include "game/player/zEntPlayerBowl.h"

// hook: until the bubble bowl
void zEntPlayerBowlReleaseOnLostControl() {}
// hook: until the bubble bowl
void zEntPlayerBowlUpdate(xEnt*, xScene*, float) {}
