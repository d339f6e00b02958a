// Riding and springboard launches.
#pragma once

struct xBase;
struct xEnt;
struct xScene;

// Does nothing yet. Once built: mounts and leaves what the player stands on, and launches.
void zEntPlayerDriveUpdate(xEnt* ent, xScene* scene, float dt);
// The platform the player (or the rolling ball) is mounted on, held for its dismount; null
// when none.
extern xBase* sMountObject;
