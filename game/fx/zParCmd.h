// Custom particle commands.
#pragma once

#include <cstdint>

class xVolume;

// Fills the engine's particle-command table; the game's own rows are not registered yet.
void zParCmdInit();

// The particle clip volumes of the scene: particles inside any of them die. Collected by the
// scene load.
constexpr int32_t ZPARCMD_CLIP_VOLUME_MAX = 32;
extern xVolume* sClipVolume[ZPARCMD_CLIP_VOLUME_MAX];
extern int32_t sClipVolumeTotal;
