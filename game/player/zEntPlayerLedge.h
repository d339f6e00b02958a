// Ledge grab.
#pragma once

struct xEnt;
struct xScene;

// Does nothing yet. Once built: finds and holds ledges.
void PlayerLedgeUpdate(xEnt* player, xScene* scene, float dt);
