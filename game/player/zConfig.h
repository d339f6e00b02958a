// Per-scene configuration of the player characters.
#pragma once

#include <cstdint>

// Add one code to a scene's entry of the scene-to-players and scene-to-pointers maps (a
// "?" in the scene code matches any character when the map is searched).
void zConfig_setScenePlayer_MapEntry(uint32_t scene, uint32_t code);
void zConfig_setPointerPlayer_MapEntry(uint32_t scene, uint32_t code);

// The four-character tag of the index-th player of a scene. Until the scene-to-players
// table is built every scene plays the first tag of the tag table, "PLS1".
uint32_t zConfig_getPlayerTag(uint32_t sceneID, int index);
// The player kind (0..26) of a tag; a value outside that range for a tag the table does not
// hold.
int zConfig_getPlayerEnumIdx(uint32_t tag);
// The number of player characters of a scene.
int zConfig_getPlayerCount(uint32_t sceneId);
// A replacement tag for a costume, or 0.
uint32_t zConfig_getAlternateCostume(uint32_t tag);
// The name of the model information of a player tag.
const char* zConfig_getPlayerModelInfoString(uint32_t tag);
