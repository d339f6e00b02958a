#include "game/player/zEntPlayerBowl.h"

// hook: until the bubble bowl
void zEntPlayerBowlReleaseOnLostControl() {}
// hook: until the bubble bowl
void zEntPlayerBowlUpdate(xEnt*, xScene*, float) {}
// hook: until bubble bowl, grab targets, carrying, throwing and the lasso swing
void zEntPlayerExplodeGauntlet() {}
