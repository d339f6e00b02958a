#include "game/player/zEntPlayerLasso.h"

unsigned int sLassoCamLinger = 0;

// hook: until the lasso and targets
void zEntPlayerReticleUpdate(float) {}
// hook: until the lasso and targets
void zEntPlayerDorrelTargetUpdate(xEnt*, xScene*, float) {}
// hook: until the lasso and targets
void zEntPlayer_Update_HitchSpinAndFade(float) {}
// hook: until the lasso and targets
void zEntPlayerLassoUpdate(xEnt*, xScene*, float) {}
// hook: until the lasso and targets
void PlayerSwingUpdate(xEnt*, float, float, float) {}
