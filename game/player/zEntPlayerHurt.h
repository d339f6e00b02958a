// Hits, defeats and rewards in the player's animation tables: the hit reactions, the defeat
// poses, the goo defeat and the Virarov grab.
#pragma once

#include <cstdint>

struct xAnimTransition;
struct xAnimSingle;

// Until built each check answers 0 (its transition is never taken) and each callback does
// nothing.
uint32_t Hit01Check(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t Hit02Check(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t Hit03Check(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t Hit04Check(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t Hit05Check(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t Hit01CB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t Hit02CB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t Hit03CB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t Hit04CB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t Hit05CB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t HitCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t HitCB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t Defeated01Check(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t Defeated02Check(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t Defeated03Check(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t DefeatedCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t DefeatedCB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t GooCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t GooDeathCB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t VirarovGrabCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t VirarovGrabCB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t VirarovGrabStopCB(xAnimTransition* tran, xAnimSingle* single, void* data);
