// The non-player-character manager.
#pragma once

#include <cstdint>

class xFactory;

// Room for this many kinds of non-player character in the manager's factory.
constexpr int32_t ZNPCMGR_FACTORY_TYPES = 64;

// Makes the manager's factory (no kinds registered yet).
void zNPCMgr_Startup();
// Deletes the factory and forgets it.
void zNPCMgr_Shutdown();
// The factory that makes every non-player character; null before start-up.
xFactory* zNPCMgr_GetFactory();
// Sizes the enemy list for the scene's enemies, then starts the scene.
void zNPCMgr_scenePrepare(int32_t count);
void zNPCMgr_sceneInit();
void zNPCMgr_scenePostInit();
void zNPCMgr_sceneReset();
// At scene finish: destroys every character the factory made.
void zNPCMgr_sceneFinish();
