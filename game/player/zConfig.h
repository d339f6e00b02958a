// Per-scene configuration of the player characters.
#pragma once

#include <cstdint>

// Add one code to a scene's entry of the scene-to-players and scene-to-pointers maps (a
// "?" in the scene code matches any character when the map is searched).
void zConfig_setScenePlayer_MapEntry(uint32_t scene, uint32_t code);
void zConfig_setPointerPlayer_MapEntry(uint32_t scene, uint32_t code);
