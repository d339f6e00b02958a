// The floor under the player and what its surface does.
#pragma once

struct xEnt;
struct xScene;

// Slickness of the floor: 0 on an ordinary floor.
extern float surfSlickRatio;
// Seconds since the player left a slick surface (1e-5 while on one).
extern float surfSlipTimer;

// Does nothing yet. Once built: takes the floor from the collision record: floor normal,
// surface, slickness, slides and riding.
void zEntPlayerFloorUpdate(xEnt* ent, xScene* scene, float dt);
// Does nothing yet. Once built: damage from the surface under the player.
void zEntPlayerSurfDamageUpdate(xEnt* ent, xScene* scene, float dt);
// Does nothing yet. Once built: contact with electric-generator beams.
void zEntPlayerEGenUpdate(xEnt* ent, xScene* scene, float dt);
