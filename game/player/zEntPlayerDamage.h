// Harm to the player: every hit goes through zEntPlayer_Damage, which decides whether it counts.
#pragma once

#include <cstdint>

struct xBase;
struct xVec3;

// Does nothing yet and refuses the hit (0). Once built: takes `amount` health from the player
// (666 is special), reacts and handles death; 1 when the damage was taken.
int32_t zEntPlayer_Damage(xBase* source, uint32_t amount);
// As above; a taken hit with `knock` also sets the player's velocity to it.
int32_t zEntPlayer_Damage(xBase* source, uint32_t amount, const xVec3* knock);
