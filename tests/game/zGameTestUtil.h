// A scene of plain objects that record the events they receive, and the game's module state
// put back to power-on values, for the game-loop and game-state tests.
#pragma once

#include "core/base/xBase.h"
#include "core/debug/xTrace.h"
#include "core/scene/xScene.h"
#include "core/trc/xTRC.h"
#include "game/boss/zBoss.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zPlayer.h"
#include "game/entity/zEntPickup.h"
#include "game/scene/zScene.h"
#include "game/zCutsceneMgr.h"
#include "game/zGame.h"
#include "game/zGameExtras.h"
#include "game/zGameState.h"
#include "game/zAssetTypes.h"
#include "game/zGlobals.h"
#include "host/dvd/hostDvd.h"
#include "host/os/hostOS.h"
#include "platform/system/iSystem.h"
#include "platform/trc/iTRC.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace zgametest {

// What loading DM01 reports before "scene DM01 loaded": nothing, now that its two animation
// tables have their creator.
#define ZGAMETEST_DM01_TABLE_LINES ""

struct received {
    uint32_t to;
    uint32_t event;
};

inline std::vector<received>& eventLog() {
    static std::vector<received> log;
    return log;
}

inline int32_t recordEvent(xBase*, xBase* to, uint32_t event, const float*, xParamWidget,
                           uint32_t) {
    eventLog().push_back({to->id, event});
    return 1;
}

// Objects with ids 1, 2, ... in list order, each of the given base type; installed as the
// current scene, with an object hash table, until destroyed.
struct testScene {
    zScene scene{};
    std::vector<std::unique_ptr<xBase>> objects;
    std::vector<xBase*> list;
    std::vector<zSceneObjSlot> slots = std::vector<zSceneObjSlot>(64);

    explicit testScene(const std::vector<uint8_t>& baseTypes, uint32_t sceneId = 0x44543031) {
        zSceneObjHashtableInit(slots.data(), static_cast<int32_t>(slots.size()));
        for (size_t i = 0; i < baseTypes.size(); i++) {
            auto b = std::make_unique<xBase>();
            b->id = static_cast<uint32_t>(i + 1);
            b->baseType = baseTypes[i];
            b->baseFlags = XBASE_ENABLED;
            b->eventFunc = recordEvent;
            zSceneObjHashtableAdd(b->id, b.get());
            list.push_back(b.get());
            objects.push_back(std::move(b));
        }
        scene.sceneID = sceneId;
        scene.numObjects = static_cast<int32_t>(list.size());
        scene.objects = list.empty() ? nullptr : list.data();
        scene.ready = 1;
        globals.sceneCur = &scene;
        g_xSceneCur = &scene;
        eventLog().clear();
    }
    ~testScene() {
        if (globals.sceneCur == &scene)
            globals.sceneCur = nullptr;
        if (g_xSceneCur == &scene)
            g_xSceneCur = nullptr;
        zSceneObjHashtableExit();
    }
    testScene(const testScene&) = delete;
    testScene& operator=(const testScene&) = delete;
};

// The events the object with that id received, in order.
inline std::vector<uint32_t> eventsOf(uint32_t id) {
    std::vector<uint32_t> r;
    for (const received& e : eventLog())
        if (e.to == id)
            r.push_back(e.event);
    return r;
}

inline std::vector<std::string>& steps() {
    static std::vector<std::string> s;
    return s;
}

inline void recordStep(const char* step) {
    steps().push_back(step);
}

// While in scope the demo data is the disc and the asset service runs, so that scenes load
// from their real packs.
struct demoDisc {
    demoDisc() {
        std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", QV27_DEMO_DIR);
        DVDInit();
        zAssetStartup();
    }
    ~demoDisc() {
        zAssetShutdown();
        // A player made from the disc's scenes lay in this test's memory.
        zPlayerForget();
        hostResetOptions();
        DVDInit();
    }
    demoDisc(const demoDisc&) = delete;
    demoDisc& operator=(const demoDisc&) = delete;
};

// The game's module state as a fresh boot leaves it.
inline void resetGame() {
    std::memset(&globals, 0, sizeof(globals));
    // A test's object table and pickups lie in its own memory.
    zSceneObjHashtableExit();
    zEntPickup_UpdateInit(nullptr, 0);
    gGameMode = eGameMode_None;
    gGameState = 0;
    gGameOstrich = eGameOstrich_Loading;
    startPressed = 0;
    gBashButton = gBowlButton = gCartwheelButton = 0;
    gLevelChanged = false;
    g_vjphopReloadVJP = g_vjphopForcePortal = false;
    gCurrentPlayer = 0;
    gWasDiskError = false;
    sPlayerMarkerStartID = 0;
    sGameOverTimer = 0.0f;
    zCutsceneMgrSetPlayer(nullptr);
    zCutsceneMgrResetModule();
    xTRCSetResetHook(zGameTRCReset);
    zQV27_BossPreRender = nullptr;
    std::memset(gTrcPad, 0, sizeof(gTrcPad));
    VBLANKS_PER_SEC = 60.0f;
    SECS_PER_VBLANK = 1.0f / 60.0f;
    xTraceSet(nullptr);
    zGameSetAssetFuncs(nullptr);
    eventLog().clear();
    steps().clear();
}

} // namespace zgametest
