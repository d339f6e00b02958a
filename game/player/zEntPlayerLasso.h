// Targets, reticles, hitches, the lasso and the lasso swing.
#pragma once

#include "core/math/xVec3.h"

#include <cstdint>

struct xAnimTransition;
struct xAnimSingle;

struct xEnt;
struct xScene;

// 1 while the lasso camera lingers after a swing.
extern unsigned int sLassoCamLinger;

// The two target slots (0 the grab or throw target, 1 the lasso target; the targets and the
// reticle opacities are `gReticleTarget` and `sReticleAlpha`, zEntPlayer.h): how each target
// was chosen (1 a hitch, 2 a thing to pick up, 3 a throw target), seconds until it is chosen
// again, and the reticle's spin.
extern int32_t sTypeOfTarget[2];
extern float sTimeToRetarget[2];
extern float sReticleRot[2];
// 1 while the throw arrow shows, and the fade of its decal.
extern float sShowThrowArrow;
extern float sThrowDecalFactor;
// What this frame's pick-up takes (null: none), and 1 when the pick-up was refused.
extern xEnt* sGrabFound;
extern int32_t sGrabFailed;
// Where the rope pulls: its swing point, and the swing offset from the player.
extern xVec3 sLassoSwingPoint;
extern xVec3 sLassoSwingOffset;
// Seconds spent swinging.
extern float sSwingTimeElapsed;
// The swing sound at an end of the arc (the player's sound, unless a test puts its own).
extern void (*zEntPlayerSwingSound)();

// On the scene's exit: both target slots empty and chosen at once in the next scene, the
// reticles, arrow, pick-up and swing as at power-on, so a scene entered again aims as the
// first time did.
void zEntPlayerLassoSceneExit();
// Spins both reticles at 8 radians a second and fades them in at 3 a second.
void zEntPlayerReticleUpdate(float dt);
// The second character's grab or throw target every quarter second, the throw arrow, and the
// pick-up asked for with R.
void zEntPlayerDorrelTargetUpdate(xEnt* ent, xScene* scene, float dt);
// Spins the hitches together and fades each by its distance along the camera's view.
void zEntPlayer_Update_HitchSpinAndFade(float dt);
// Points the rope at its hitch, chooses the lasso target, and starts the lasso with Y.
void zEntPlayerLassoUpdate(xEnt* ent, xScene* scene, float dt);
// The swing on the lasso: a pendulum on a rope settling at 4 units under gravity 15, pumped
// by the stick (deflection 0 to 1, direction `angle` about the vertical).
void PlayerSwingUpdate(xEnt* player, float stick, float angle, float dt);

// Checks and callbacks of the second character's swing in the animation tables. The swing
// begins on the lasso target (from the ground with a half-height jump), the rope is tossed,
// then the swing runs until the player lands or lets go; the jump button lets go only after
// half a second, losing the target or its going out of sight ends the swing at once.
uint32_t LassoSwingGroundedBeginCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t LassoSwingGroundedBeginCB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t LassoSwingBeginCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t LassoSwingBeginCB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t LassoSwingTossCB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t LassoSwingCB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t LassoSwingGroundedCB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t LassoSwingReleaseCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t LassoSwingReleaseCB(xAnimTransition* tran, xAnimSingle* single, void* data);
