#include "game/player/zEntPlayerBoulder.h"

uint32_t boulderRollShouldStart = 0;
uint32_t boulderRollShouldEnd = 0;
uint32_t gTambBall = 0;

// hook: until the rolling ball
uint32_t BoulderRollCB(xAnimTransition*, xAnimSingle*, void*) {
    return 1;
}

// hook: until the rolling ball
uint32_t BoulderRollCheck(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the rolling ball
uint32_t BoulderRollWindupCB(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the rolling ball
uint32_t BoulderRollMoveCheck(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the rolling ball
uint32_t BoulderRollIdleCheck(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}
// hook: until attack hit tests and the two characters' attacks
void BoulderRollDoneCB() {}
// hook: until the rolling ball
void zEntPlayer_BoulderVehicleUpdate(xEnt*, xScene*, float) {}
