// The player's collision with the world and other entities, and its trigger pass.
#pragma once

struct xEnt;
struct xScene;

// Does nothing yet. Once built: gathers the player's contacts into its collision record,
// sorts them into the direction slots and pushes the player out of what it overlaps.
void zEntPlayerCollide(xEnt* ent, xScene* scene, float dt);
// Sends the scene's triggers the player's enter, exit and action events for this frame's
// path (the player object's trigger test).
void zEntPlayerCollTrigger(xEnt* ent, xScene* scene);
