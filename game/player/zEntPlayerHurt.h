// Hits, defeats and rewards in the player's animation tables: the hit reactions, the defeat
// poses, the goo defeat and the Virarov grab.
#pragma once

#include <cstdint>

struct xAnimTransition;
struct xAnimSingle;

// The number (1 to 5) of the first character's next hit reaction.
extern uint32_t player_hit_anim;
// Counts the defeats; picks the next defeat animation. Never reset.
extern uint32_t player_dead_anim;
// Set when the death happened on a bungee.
extern uint32_t gBungeeDeath;

// Hit0NCheck: a hit is asked for and reaction N is next. Hit0NCB: takes the hit and makes
// reaction N + 1 the next (after 5 comes 1).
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
// Any hit asked for; its callback only takes the hit.
uint32_t HitCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t HitCB(xAnimTransition* tran, xAnimSingle* single, void* data);
// Defeat0NCheck: no health left and the defeat counter modulo the transition's user flags
// (the number of defeat animations) is N - 1; the first one also holds on a bounce-back goo
// floor whatever the health.
uint32_t Defeated01Check(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t Defeated02Check(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t Defeated03Check(xAnimTransition* tran, xAnimSingle* single, void* data);
// No health left.
uint32_t DefeatedCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
// Counts the defeat; on a bounce-back floor it also ends health and control. The first
// character sometimes bursts into shrapnel (always on a bounce-back floor or a bungee).
uint32_t DefeatedCB(xAnimTransition* tran, xAnimSingle* single, void* data);
// Standing in goo, except during a cutscene or for the second character on a bounce-back
// floor.
uint32_t GooCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
// Ends health and control, stops the tide and the cartwheel loops.
uint32_t GooDeathCB(xAnimTransition* tran, xAnimSingle* single, void* data);
// The spatula reward: its pose starts when the pickup event asked for it and ends giving
// camera, music and control back and telling the dispatchers "Token Pickup Complete".
uint32_t VirarovGrabCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t VirarovGrabCB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t VirarovGrabStopCB(xAnimTransition* tran, xAnimSingle* single, void* data);
