// Changing the played character in the middle of the player update.
#pragma once

#include <cstdint>

struct xEnt;
struct xScene;

// Set when the switch to the first character asks the player update to run once more in the
// same frame; the update clears it.
extern uint32_t g_doPlayerUpdateAgainDueToPlayerSwitch;

// Applies a change of `gCurrentPlayer` since the last call: the entity's model becomes the
// new character's chain, placed where the entity's model stood (where its motion frame
// stands while it has none), the per-character record follows and both reticle targets are
// dropped. The first character without its model starts the rolling ball instead; when
// that cannot start the character stays the previous one. A car without its model falls
// back to the first character. `lastgCurrentPlayer` is the current character afterwards.
void zEntPlayer_UpdateCharacterSwitchingInMidPlayerUpdate(xEnt* ent, xScene* scene, float dt);
