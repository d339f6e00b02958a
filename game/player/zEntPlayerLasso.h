// Targets, reticles, hitches, the lasso and the lasso swing.
#pragma once

#include <cstdint>

struct xAnimTransition;
struct xAnimSingle;

struct xEnt;
struct xScene;

// 1 while the lasso camera lingers after a swing.
extern unsigned int sLassoCamLinger;

// Does nothing yet. Once built: animates the two target reticles.
void zEntPlayerReticleUpdate(float dt);
// Does nothing yet. Once built: the second character's grab target and throw arrow.
void zEntPlayerDorrelTargetUpdate(xEnt* ent, xScene* scene, float dt);
// Does nothing yet. Once built: spins and fades the hitches.
void zEntPlayer_Update_HitchSpinAndFade(float dt);
// Does nothing yet. Once built: the lasso rope, the lasso target and the lasso start.
void zEntPlayerLassoUpdate(xEnt* ent, xScene* scene, float dt);
// Does nothing yet. Once built: the lasso swing from the stick.
void PlayerSwingUpdate(xEnt* player, float stick, float angle, float dt);

// Checks and callbacks of the animation tables. Until built each check answers 0 (its
// transition is never taken) and each callback does nothing.
uint32_t LassoSwingGroundedBeginCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t LassoSwingGroundedBeginCB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t LassoSwingBeginCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t LassoSwingBeginCB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t LassoSwingTossCB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t LassoSwingCB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t LassoSwingGroundedCB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t LassoSwingReleaseCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t LassoSwingReleaseCB(xAnimTransition* tran, xAnimSingle* single, void* data);
