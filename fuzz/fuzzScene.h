// Shared by the scene fuzz targets: the scene "DM01" played from whatever pack the disc
// holds for it, through load, set-up, reset, some frames and exit, as the game runs it.
#pragma once

#include "core/behave/xBehaveMgr.h"
#include "core/pack/xST.h"
#include "core/save/xSerial.h"
#include "core/util/xUtil.h"
#include "fuzz/fuzzHost.h"
#include "game/enemy/zNMECentral.h"
#include "game/menu/zMenu.h"
#include "game/npc/zNPCMgr.h"
#include "game/scene/zScene.h"
#include "game/zAssetTypes.h"
#include "game/zGlobals.h"
#include "platform/file/iFile.h"

namespace qv27fuzz {

inline void playScene() {
    static const st_SERIAL_PERCID_SIZE sizes[] = {{xFourCC('P', 'L', 'Y', 'R'), 328}, {0, 0}};
    globals.player.ent = nullptr;
    globals.playerTag = 0;
    globals.playerPacksLoaded = 0;
    globals.sceneCur = nullptr;
    gSceneLevels = {-1, -1, -1};
    SCENE_ID_MNU_START = xFourCC('M', 'N', 'U', 'S');
    SCENE_ID_MNU_INGAME = xFourCC('M', 'N', 'U', 'I');
    xSTSetLocalizationCode("US");
    xSerialStartup(128, sizes);
    zAssetStartup();
    // The enemies' managers as the game's start-up makes them (the memory of the input
    // before went with it): the goals, the factory of the enemy kinds, and the modules
    // that prepare, set up and run the scene's enemies.
    xBehaveMgr_PowerOn();
    zNPCMgr_PowerOn();
    zNMECentral_PowerOn();
    xBehaveMgr_Startup();
    zNPCMgr_Startup();
    zNMECentral_Startup();
    zSceneInit(xFourCC('D', 'M', '0', '1'), 0);
    if (globals.sceneCur != nullptr) {
        zSceneSetup();
        zSceneReset();
        for (int frame = 0; frame < 8; frame++)
            zSceneUpdate(1.0f / 60.0f);
        zSceneReset();
        zSceneExit(0);
    }
    zNMECentral_Shutdown();
    zNPCMgr_Shutdown();
    xBehaveMgr_Shutdown();
    zAssetShutdown();
    xSerialShutdown();
    iFileAsyncService();
    globals.player.ent = nullptr;
    globals.sceneCur = nullptr;
    hostPowerOff();
}

// Plays the scene from a scene pack of these bytes.
inline void playScenePack(const uint8_t* data, size_t size) {
    powerOn();
    putFile("DM/DM01.VJP", data, size);
    runConsole(playScene);
}

} // namespace qv27fuzz
