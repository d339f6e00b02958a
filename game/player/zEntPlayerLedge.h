// Grabbing, hanging from and climbing ledges.
#pragma once

struct xEnt;
struct xScene;
struct zLedgeGrabParams;
struct xModelInstance;

// Does nothing yet. Once built: prepares a character's ledge grab for its model.
void PlayerLedgeInit(zLedgeGrabParams* params, xModelInstance* model);

// Does nothing yet. Once built: finds and holds ledges.
void PlayerLedgeUpdate(xEnt* player, xScene* scene, float dt);
