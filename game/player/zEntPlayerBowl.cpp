#include "game/player/zEntPlayerBowl.h"

// hook: until the bubble bowl
void zEntPlayerBowlReleaseOnLostControl() {}
// hook: until the bubble bowl
void zEntPlayerBowlUpdate(xEnt*, xScene*, float) {}

float sBowlBlastRadius = 0.0f;
float sGauntletBlastRadius = 0.0f;
xEnt* sGauntletHaz = nullptr;
// hook: until the bubble bowl
void zEntPlayerBowlTargetUpdate(float) {}
