// Character switching.
#pragma once

struct xEnt;
struct xScene;

// Does nothing yet. Once built: switches characters in the middle of the player update.
void zEntPlayer_UpdateCharacterSwitchingInMidPlayerUpdate(xEnt* ent, xScene* scene, float dt);
