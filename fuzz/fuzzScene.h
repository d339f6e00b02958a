// Shared by the scene fuzz targets: the scene "DM01" played from whatever pack the disc
// holds for it, through load, set-up, reset, some frames and exit, as the game runs it; and,
// for a target that asks, drawn: the rendering kit started as the game starts it, the scene's
// cameras, and after the frames one small picture through the game's own frame drawing (the
// software renderer on one thread), so the drawing's readers of pack records run too.
#pragma once

#include "core/behave/xBehaveMgr.h"
#include "core/entity/xEnt.h"
#include "core/fx/xFX.h"
#include "core/fx/xShadow.h"
#include "core/math/xMath3.h"
#include "core/pack/xST.h"
#include "core/save/xSerial.h"
#include "core/str/xString.h"
#include "core/util/xAssetView.h"
#include "core/util/xUtil.h"
#include "fuzz/fuzzHost.h"
#include "game/camera/zCamera.h"
#include "game/enemy/zNMECentral.h"
#include "game/menu/zMenu.h"
#include "game/npc/zNPCMgr.h"
#include "game/scene/zScene.h"
#include "game/zAssetTypes.h"
#include "game/zGame.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwEngine.h"
#include "host/video/hostVideo.h"
#include "platform/file/iFile.h"
#include "platform/system/iSystem.h"

namespace qv27fuzz {

// The picture's size: small, so an input costs little more than its load.
constexpr uint32_t kPictureWidth = 64;
constexpr uint32_t kPictureHeight = 48;

// The rendering kit as the game's start-up brings it up (its memory in the console's, the
// plugins, then the second half: opened and started, the shadows and effects started), on a
// small frame.
inline void startKit() {
    FB_XRES = kPictureWidth;
    FB_YRES = kPictureHeight;
    hostEditOptions().drawThreads = 1;
    iSystemInitHooks hooks{};
    hooks.shadowInit = xShadowInit;
    hooks.fxInit = xFXInit;
    hooks.strHash = static_cast<uint32_t (*)(const char*)>(xStrHash);
    hooks.findAsset = xSTFindAsset;
    iSystemSetInitHooks(hooks);
    VIInit();
    iSystemStartKit();
    iSystemInitGraphics();
    if (RwEngineGetStatus() != rwENGINESTATUSSTARTED)
        std::abort();
}

// Where the game's camera starts: behind the player's place and facing in the scene's last
// player record (the one the game plays), or at the origin without one.
inline xMat4x3 playerStart() {
    const uint32_t player = xFourCC('P', 'L', 'Y', 'R');
    xMat4x3 start = g_I3;
    const int32_t count = xSTAssetCountByType(player);
    uint32_t size = 0;
    void* data = count > 0 ? xSTFindAssetByType(player, count - 1, &size) : nullptr;
    if (const xEntAsset* a = xAssetView(data, size).at<xEntAsset>(0)) {
        xMat3x3Euler(&start, a->ang[0], a->ang[1], a->ang[2]);
        start.pos = {a->pos[0], a->pos[1], a->pos[2]};
    }
    return start;
}

inline void playScene(bool draw) {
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
    if (draw)
        startKit();
    zSceneInit(xFourCC('D', 'M', '0', '1'), 0);
    if (globals.sceneCur != nullptr) {
        const float dt = 1.0f / 60.0f;
        if (draw)
            zCamSceneEnter(*globals.sceneCur, playerStart());
        // Drawn, the scene is prepared as the game prepares it for play: its models and effects
        // entered into the world, the sky, the scene's first events.
        if (draw)
            zGameSetup();
        else
            zSceneSetup();
        zSceneReset();
        for (int frame = 0; frame < 8; frame++) {
            zSceneUpdate(dt);
            if (draw)
                zCamUpdate(dt);
        }
        if (draw)
            zGameDrawFrame(dt);
        zSceneReset();
        if (draw)
            zCamSceneExit();
        zSceneExit(0);
    }
    // The shadow camera's pixels are not the console's memory: given back before power-off.
    if (draw)
        xShadowShutdown();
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

// Plays the scene from a scene pack of these bytes, drawing it when `draw` is set.
inline void playScenePack(const uint8_t* data, size_t size, bool draw = false) {
    powerOn();
    putFile("DM/DM01.VJP", data, size);
    runConsole([draw] { playScene(draw); });
}

} // namespace qv27fuzz
