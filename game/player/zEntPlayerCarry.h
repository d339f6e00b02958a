// Carrying, throwing, the grab search and the motion prediction.
#pragma once

#include <cstdint>

struct xEnt;
struct xScene;

// Does nothing yet. Once built: the carried item's pose and the throw.
void zEntPlayerCarryUpdate(xEnt* ent, xScene* scene, float dt);
// Does nothing yet. Once built: the smoothed heading, speed and turning of the player.
void zEntPlayer_PredictionUpdate(xEnt* player, float dt);
// Answers 0 (the knock failed) yet. Once built: knocks the player back to its last safe
// position; nonzero when it did.
int32_t zEntPlayerKnockToSafety(xEnt* player);
