// Locomotion checks and callbacks of the player's animation tables: standing, idling,
// walking, running, slipping on slick floors, running while the out-of-bounds rescue counts
// down, falling off an edge, landing, and the speed changes of the duo's slide.
//
// Every check and callback takes (transition, single, data) and answers an unsigned value;
// a check answers non-zero to allow its transition, a callback answers 0. The checks read
// the movement state that the update, the movement controller and the jump update leave in
// the player block and change nothing.
#pragma once

#include <cstdint>

struct xAnimTransition;
struct xAnimSingle;

// Counter (0..15) that picks the next inactive animation.
extern uint32_t player_idle_anim;

// On the ground (jump state 0 or 1), standing, on an ordinary floor.
uint32_t IdleCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t IdleStoicCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
// On the ground, standing, on a slick floor.
uint32_t IdleSlipCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
// On the ground, walking, on an ordinary floor, no rescue countdown.
uint32_t WalkCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t WalkStoicCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
// On the ground, running, on an ordinary floor, no rescue countdown.
uint32_t RunStoicCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t RunAnyCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
// On the ground, moving, on an ordinary floor, while the rescue counts down (0 or more).
uint32_t RunOutOfWorldCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
// On the ground, moving, on a slick floor.
uint32_t RunSlipCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
// Any speed class but 0 (a negative one too) / speed class 0.
uint32_t AnyMoveCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t AnyStopCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
// Not on the ground.
uint32_t FallCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
// Idle for 5 s or more, and the transition's index (low 16 bits of its user flags) equals
// the idle-animation counter modulo the transition's count (high 16 bits).
uint32_t InactiveCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
// Landings: jump state 0, and the named condition.
uint32_t LandCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t LandHighCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t LandRunCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t LandSlipIdleCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t LandSlipRunCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t LandTrackCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t LandNoTrackCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t LandNoTrackWalkCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t LandNoTrackFastCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t LandNoTrackSlipIdleCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t LandNoTrackSlipRunCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
// The duo's slide speed: no blend running, the pad free and no button held, and the stick
// pushed back (slower), forward (faster) or inside the analog limit (cruising). The stick
// comparisons are strict.
uint32_t SlideDecelerateCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t SlideAccelerateCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t SlideCruisingCheck(xAnimTransition* tran, xAnimSingle* single, void* data);

// Stops the slip loop and restarts the idle time.
uint32_t IdleCB(xAnimTransition* tran, xAnimSingle* single, void* data);
// Stops the slip loop.
uint32_t NoSlipCB(xAnimTransition* tran, xAnimSingle* single, void* data);
// Starts the slip loop with its rumble.
uint32_t SlipRunCB(xAnimTransition* tran, xAnimSingle* single, void* data);
// Advances the idle-animation counter and restarts the idle time.
uint32_t InactiveCB(xAnimTransition* tran, xAnimSingle* single, void* data);
// A landing ends any wall jump: the camera tracks again and leaves its wall view; the bash
// bubble is no longer shown.
uint32_t LandCallback(xAnimTransition* tran, xAnimSingle* single, void* data);
// As LandCallback, starting the slip loop and leaving the bash bubble alone.
uint32_t LandSlipRunCallback(xAnimTransition* tran, xAnimSingle* single, void* data);
// The duo's speed changes need nothing done.
uint32_t SlideDecelerateCB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t SlideAccelerateCB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t SlideCruisingCB(xAnimTransition* tran, xAnimSingle* single, void* data);
