// The player's vertical motion: jumps, gravity, landing and the velocity update.
#pragma once

struct xEnt;
struct xScene;

// Does nothing yet. Once built: jump state, jump gravity and landing.
void zEntPlayerJumpUpdate(xEnt* ent, xScene* scene, float dt);
// Does nothing yet. Once built: the frame velocity from the ground, air and slide rules.
void zEntPlayerVelUpdate(xEnt* ent, xScene* scene, float dt);
