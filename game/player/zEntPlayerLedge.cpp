#include "game/player/zEntPlayerLedge.h"

// hook: until the ledge grab
void PlayerLedgeInit(zLedgeGrabParams*, xModelInstance*) {}

// hook: until the ledge grab
void PlayerLedgeUpdate(xEnt*, xScene*, float) {}

// hook: until the ledge grab
uint32_t LedgeGrabCheck(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the ledge grab
uint32_t LedgeGrabCB(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the ledge grab
uint32_t LedgeFinishCB(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}
