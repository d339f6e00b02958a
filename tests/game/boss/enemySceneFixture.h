// Shared by the tests that load a scene of the demo data through the game and set it up as the
// main loop does, its enemies made and set up: the scene-load fixture reading the demo's disc,
// with the NPC manager and the enemy central manager started; after the test the scene is
// left and both are shut down.
#pragma once

#include "game/enemy/zNMECentral.h"
#include "game/npc/zNPCMgr.h"
#include "game/scene/zSceneLoadTestUtil.h"
#include "game/zGame.h"
#include "game/zGlobals.h"
#include "host/dvd/hostDvd.h"

#include <cstdio>

namespace zscenetest {

class enemySceneTest : public sceneLoadTest {
  protected:
    void SetUp() override {
        sceneLoadTest::SetUp();
        std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", QV27_DEMO_DIR);
        DVDInit();
        zNPCMgr_Startup();
        zNMECentral_Startup();
    }
    void TearDown() override {
        if (globals.sceneCur != nullptr)
            zGameExit();
        // The modules' factory lies in the test's memory: start afresh next time.
        zNMECentral_Shutdown();
        zNPCMgr_Shutdown();
        sceneLoadTest::TearDown();
    }
    // Loads the demo scene of that four-letter id and sets it up.
    static void loadScene(const char* id) {
        zGameInit(code(id));
        zGameSetup();
    }
};

} // namespace zscenetest
