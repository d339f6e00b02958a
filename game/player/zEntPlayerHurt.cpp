#include "game/player/zEntPlayerHurt.h"

// hook: until the player's hurt, defeat and reward callbacks
uint32_t Hit01Check(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's hurt, defeat and reward callbacks
uint32_t Hit02Check(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's hurt, defeat and reward callbacks
uint32_t Hit03Check(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's hurt, defeat and reward callbacks
uint32_t Hit04Check(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's hurt, defeat and reward callbacks
uint32_t Hit05Check(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's hurt, defeat and reward callbacks
uint32_t Hit01CB(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's hurt, defeat and reward callbacks
uint32_t Hit02CB(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's hurt, defeat and reward callbacks
uint32_t Hit03CB(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's hurt, defeat and reward callbacks
uint32_t Hit04CB(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's hurt, defeat and reward callbacks
uint32_t Hit05CB(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's hurt, defeat and reward callbacks
uint32_t HitCheck(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's hurt, defeat and reward callbacks
uint32_t HitCB(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's hurt, defeat and reward callbacks
uint32_t Defeated01Check(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's hurt, defeat and reward callbacks
uint32_t Defeated02Check(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's hurt, defeat and reward callbacks
uint32_t Defeated03Check(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's hurt, defeat and reward callbacks
uint32_t DefeatedCheck(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's hurt, defeat and reward callbacks
uint32_t DefeatedCB(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's hurt, defeat and reward callbacks
uint32_t GooCheck(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's hurt, defeat and reward callbacks
uint32_t GooDeathCB(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's hurt, defeat and reward callbacks
uint32_t VirarovGrabCheck(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's hurt, defeat and reward callbacks
uint32_t VirarovGrabCB(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's hurt, defeat and reward callbacks
uint32_t VirarovGrabStopCB(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}
