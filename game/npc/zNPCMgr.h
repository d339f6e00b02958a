// The non-player-character manager.
#pragma once

#include <cstdint>

void zNPCMgr_Startup();
// Sizes the enemy list for the scene's enemies, then starts the scene.
void zNPCMgr_scenePrepare(int32_t count);
void zNPCMgr_sceneInit();
void zNPCMgr_scenePostInit();
void zNPCMgr_sceneReset();
