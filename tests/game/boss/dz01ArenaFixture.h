// The final boss's arena as the program plays it: DZ01 loaded from the demo data with the
// managers the program starts before its main loop (the enemies' brains, which the minion
// robots think with, and the rewards, which pay for his "Death"), a pad on port 0, in play.
#pragma once

#include "core/behave/xBehaveMgr.h"
#include "core/entity/xEnt.h"
#include "core/math/xMath3.h"
#include "game/boss/zBoss.h"
#include "game/boss/zNMEZorvath.h"
#include "game/camera/zCamera.h"
#include "game/enemy/zNMECentral.h"
#include "game/npc/zNPCMgr.h"
#include "game/player/zRewardsMgr.h"
#include "game/scene/zScene.h"
#include "game/scene/zSceneLoadTestUtil.h"
#include "game/zGame.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "host/dvd/hostDvd.h"
#include "host/os/hostOS.h"
#include "platform/file/iFile.h"
#include "platform/pad/iPad.h"

#include <gtest/gtest.h>

#include <cstdio>

class dz01Arena : public zscenetest::sceneLoadTest {
  protected:
    _tagxPad pad{};

    void SetUp() override {
        sceneLoadTest::SetUp();
        std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", QV27_DEMO_DIR);
        DVDInit();
        xBehaveMgr_Startup();
        zNPCMgr_Startup();
        zNMECentral_Startup();
        zRewardsMgrStartup();
        zGameInit(zscenetest::code("DZ01"));
        zGameSetup();
        globals.pad[0] = &pad;
        gGameMode = eGameMode_Game;
        gGameState = eGameState_Play;
    }
    void TearDown() override {
        gGameMode = eGameMode_None;
        gGameState = 0;
        globals.pad[0] = nullptr;
        if (globals.sceneCur != nullptr)
            zGameExit();
        zNMECentral_Shutdown();
        zNPCMgr_Shutdown();
        xBehaveMgr_Shutdown();
        globals.player.rewardsMgr = nullptr;
        sceneLoadTest::TearDown();
    }

    static zNMEZorvath* boss() { return Zorvath::me; }

    // One frame of `dt` as the game loop plays it, up to the boss's pre-render hook.
    static void playFrame(float dt) {
        iFileAsyncService();
        zSceneUpdate(dt);
        if (xEnt* p = globals.player.ent; p != nullptr && p->update != nullptr)
            p->update(p, globals.sceneCur, dt);
        zCamUpdate(dt);
        if (zQV27_BossPreRender != nullptr)
            zQV27_BossPreRender();
    }

    // Puts the player at `pos` (his model and both positions of his motion frame), at rest.
    static void placePlayer(const xVec3& pos) {
        xEnt* p = globals.player.ent;
        ASSERT_NE(p, nullptr);
        p->model->Mat->pos = pos;
        if (p->frame != nullptr) {
            p->frame->transform.pos = pos;
            p->frame->prevTransform.pos = pos;
            p->frame->velocity = {0.0f, 0.0f, 0.0f};
        }
    }
};
