// Targets, reticles, hitches, the lasso and the lasso swing.
#pragma once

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
