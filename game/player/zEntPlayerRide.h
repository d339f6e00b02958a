// Riding and springboard launches.
#pragma once

struct xEnt;
struct xScene;

// Does nothing yet. Once built: mounts and leaves what the player stands on, and launches.
void zEntPlayerDriveUpdate(xEnt* ent, xScene* scene, float dt);
