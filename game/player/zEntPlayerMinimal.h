// The reduced player update and critter contact.
#pragma once

struct xEnt;

// Does nothing yet. Once built: critters the player touches.
void zEntPlayer_CheckCritterContact(xEnt* ent, float dt);
