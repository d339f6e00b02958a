// The first character's rolling-ball mode.
#pragma once

#include <cstdint>

struct xAnimTransition;
struct xAnimSingle;

// Requests to start and to end the rolling ball, and whether it is being played.
extern uint32_t boulderRollShouldStart;
extern uint32_t boulderRollShouldEnd;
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
struct xEnt;
struct xScene;
// Does nothing yet. Once built: ends the rolling ball and gives the first character back.
void BoulderRollDoneCB();
// Does nothing yet. Once built: the player entity's update while it rolls as the ball (the
// player is in rolling-ball mode while this is its update).
void zEntPlayer_BoulderVehicleUpdate(xEnt* ent, xScene* scene, float dt);
