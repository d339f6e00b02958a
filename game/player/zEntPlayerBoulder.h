// The first character's rolling-ball mode.
#pragma once

#include <cstdint>

struct xAnimTransition;
struct xAnimSingle;

// A request to start the rolling ball, and whether it is being played.
extern uint32_t boulderRollShouldStart;
extern uint32_t gTambBall;

// Does nothing yet (1: there is no rolling-ball entity). Once built: starts the rolling ball;
// non-zero when the scene has no rolling-ball entity.
uint32_t BoulderRollCB(xAnimTransition* tran, xAnimSingle* single, void* data);

// Checks and callbacks of the animation tables. Until built each check answers 0 (its
// transition is never taken) and each callback does nothing.
uint32_t BoulderRollCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t BoulderRollWindupCB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t BoulderRollMoveCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t BoulderRollIdleCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
