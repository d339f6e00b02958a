// The first character's rolling-ball mode.
#pragma once

#include <cstdint>

struct xAnimTransition;
struct xAnimSingle;
struct xEnt;
struct xEntBoulder;
struct xEntFrame;
struct xScene;

// Requests to start and to end the rolling ball, and whether it is being played.
extern uint32_t boulderRollShouldStart;
extern uint32_t boulderRollShouldEnd;
extern uint32_t gTambBall;
// The boulder the first character rides as the rolling ball (null: the scene has none), and
// the time left before the ball counts as standing still.
extern xEntBoulder* boulderVehicle;
extern float bvTimeToIdle;

// The ball forms: the player hides inside the vehicle, which takes over the player's update,
// move and render. Without a vehicle it only clears the requests and answers 1.
uint32_t BoulderRollCB(xAnimTransition* tran, xAnimSingle* single, void* data);
// Checks and callbacks of the animation tables.
uint32_t BoulderRollCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t BoulderRollWindupCB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t BoulderRollMoveCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t BoulderRollIdleCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
// The ball bursts: the player is shown again with its own update, move and render, and the
// vehicle is killed.
void BoulderRollDoneCB();
// Does nothing yet. Once built: the player entity's update while it rolls as the ball (the
// player is in rolling-ball mode while this is its update).
void zEntPlayer_BoulderVehicleUpdate(xEnt* ent, xScene* scene, float dt);
// Do nothing yet. Once built: the player entity's move and drawing while it rolls.
void zEntPlayer_BoulderVehicleMove(xEnt* ent, xScene* scene, float dt, xEntFrame* frame);
void zEntPlayer_BoulderVehicleRender(xEnt* ent);
