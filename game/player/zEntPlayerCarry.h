// Carrying and throwing: the carried item's pose, the hammer throw, the grab search, the
// throw launch, the knock to safety and the motion prediction.
#pragma once

#include "core/math/xVec3.h"

#include <cstdint>

struct xAnimState;
struct xEnt;
struct xMat4x3;
struct xScene;
struct zScene;
class zNMECommon;

// The throw state: the R press of the throw still counts, the hammer spin started, its first
// loop runs, the hammer throw is released; the spin's last time, the charge (0 to 2.2 s) and
// the throw power (0 to 1).
extern uint32_t hammer_button;
extern uint32_t hammer_start;
extern uint32_t hammer_first;
extern uint32_t hammer_throw;
extern float sLastHammerTime;
extern float sThrowChargeTime;
extern float gThrowPower;

// What the carrying asks of the thrown objects (the thrown-object module's functions, unless
// a test puts its own).
struct zEntPlayerThrownCalls {
    int32_t (*isFruit)(xEnt* ent, float* height);
    int32_t (*isStacked)(xEnt* ent);
    void (*launchDir)(xEnt* ent, const xVec3* dir);
    int32_t (*launchPos)(xEnt* ent, const xVec3* target, const xVec3* dir);
    void (*launchStack)(xEnt* fruit, xEnt* stack);
    void (*dorrelLauncher)(xEnt* ent, xEnt* platform);
};
extern zEntPlayerThrownCalls zEntPlayerThrown;

// The carried item's pose from the "Item" twin of the current state, and the throw and the
// hammer throw from the carry states.
void zEntPlayerCarryUpdate(xEnt* ent, xScene* scene, float dt);
// Turns the rotation of `mat` back toward none at one turn a second, for a standard robot in
// "Carry_PickupItem"; the position stays.
void CarriedNME_RemoveSpin(xMat4x3* mat, float dt, const zNMECommon* nme, const xAnimState* state);
// The first thing in front of the player that the second character can lift, or null. With
// `kind` given: 0 when something was found, 1 when something in reach cannot be lifted.
xEnt* zEntPlayer_FindGrabEnt(xEnt* player, zScene* scene, int32_t* kind);
// Launches the carried item at the throw target or along the facing, and empties the hands.
void StartThrow();
// Throws the player in an arc back to the last safe floor position; 1 when it started.
int32_t zEntPlayerKnockToSafety(xEnt* player);
// The smoothed heading, speed and turning of the player.
void zEntPlayer_PredictionUpdate(xEnt* player, float dt);
// Where the player will be `time` seconds on (the speed scaled by `scale`), along the turning
// circle when `useTurning` is set and the player turns.
void zEntPlayer_PredictPos(xVec3* out, float time, float scale, int32_t useTurning);
