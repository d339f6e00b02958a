// The drivable car.
#pragma once

struct xEnt;
struct xScene;

// Does nothing yet. Once built: the player's update in the car.
void zEntPlayerCarUpdate(xEnt* ent, xScene* scene, float dt);
