// The first character's rolling-ball mode.
#pragma once

#include "core/base/xBase.h"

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

// ---- The rolling-ball vehicle ----------------------------------------------------------------

struct xBase;
struct xEntBoulder;
struct xEntFrame;
struct zEnt;

// The boulder physics the vehicle runs each frame (xEntBoulder_Update); a test may give its
// own.
extern void (*zEntPlayer_BoulderVehiclePhysics)(xEnt* boulder, xScene* scene, float dt);

// The player entity's update while it rolls as the ball: the stick pushes the boulder
// relative to the camera, the player sits on it facing the push, breakaway platforms are
// mounted as the ball rolls over them, and a hurting boulder ends the mode with a knock-back.
void zEntPlayer_BoulderVehicleUpdate(xEnt* ent, xScene* scene, float dt);
// The move callback while rolling: the engine moves nothing.
void zEntPlayer_BoulderVehicleMove(xEnt* ent, xScene* scene, float dt, xEntFrame* frame);
// The render callback while rolling: only the ball's shadow (the ball draws itself).
void zEntPlayer_BoulderVehicleRender(xEnt* ent);
// The event callback while rolling: every event is ignored.
int32_t BoulderVEventCB(xBase* from, xBase* to, uint32_t event, const float* param,
                        xParamWidget widget, uint32_t widgetId);
// The stick's push on the ball, -1 to 1, for a stick x byte (positive right) and y byte
// (positive down) and the held buttons; the D-pad overrides the stick.
float zEntPlayer_BoulderVehicleStickX(int32_t x, uint32_t held);
float zEntPlayer_BoulderVehicleStickY(int32_t y, uint32_t held);
