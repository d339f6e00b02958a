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

// hook: until the lasso swing
uint32_t LassoSwingGroundedBeginCheck(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the lasso swing
uint32_t LassoSwingGroundedBeginCB(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the lasso swing
uint32_t LassoSwingBeginCheck(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the lasso swing
uint32_t LassoSwingBeginCB(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the lasso swing
uint32_t LassoSwingTossCB(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the lasso swing
uint32_t LassoSwingCB(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the lasso swing
uint32_t LassoSwingGroundedCB(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the lasso swing
uint32_t LassoSwingReleaseCheck(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the lasso swing
uint32_t LassoSwingReleaseCB(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}
