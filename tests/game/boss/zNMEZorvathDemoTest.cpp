// Zorvath in his arena DZ01 from the demo data, loaded and set up as the main loop does: the
// fight finds its scene objects, and the scene's frames (with the boss's pre-render hook, as
// the game loop calls it) bring his first fire attack 2.75 s after the reset.
#include "game/boss/zBoss.h"
#include "game/boss/zNMEZorvath.h"
#include "game/enemy/zNMECentral.h"
#include "game/npc/zNPCMgr.h"
#include "game/scene/zScene.h"
#include "game/scene/zSceneLoadTestUtil.h"
#include "game/zGame.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "host/dvd/hostDvd.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace zscenetest;

namespace {

class ZorvathDemoTest : public sceneLoadTest {
  protected:
    void SetUp() override {
        sceneLoadTest::SetUp();
        std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", QV27_DEMO_DIR);
        DVDInit();
        zNPCMgr_Startup();
        zNMECentral_Startup();
        zGameInit(code("DZ01"));
        zGameSetup();
    }
    void TearDown() override {
        if (globals.sceneCur != nullptr)
            zGameExit();
        zNMECentral_Shutdown();
        zNPCMgr_Shutdown();
        sceneLoadTest::TearDown();
    }
};

} // namespace

TEST_F(ZorvathDemoTest, TheBossFindsHisArenaAndFiresFirstAfterTwoPointSevenFiveSeconds) {
    zNMEZorvath* z = Zorvath::me;
    ASSERT_NE(z, nullptr) << "no final boss in DZ01";
    EXPECT_EQ(z->typeId, NPC_TYPE_ZORVATH);
    EXPECT_NE(z->wumb, nullptr);
    for (int i = 0; i < 5; i++)
        EXPECT_NE(z->deflectors[i], nullptr) << "deflector " << i;
    EXPECT_NE(z->breakable, nullptr);
    EXPECT_NE(z->beam_script, nullptr);
    EXPECT_NE(z->deflector_script, nullptr);
    EXPECT_NE(z->stage3_jsp, nullptr);
    EXPECT_EQ(zQV27_BossPreRender, &Zorvath::BossPreRender);
    EXPECT_EQ(z->state, ZORV_IDLE);
    EXPECT_EQ(z->stage, 0u);

    gGameMode = eGameMode_Game;
    gGameState = eGameState_Play;
    int frame = 0;
    for (; frame < 600 && z->state != ZORV_FIRE; frame++) {
        zSceneUpdate(1.0f / 60.0f);
        if (zQV27_BossPreRender != nullptr)
            zQV27_BossPreRender();
    }
    ASSERT_EQ(z->state, ZORV_FIRE) << "no fire within 10 s";
    EXPECT_GE(frame, 165);
    EXPECT_LE(frame, 200) << "he faces the player well within the idle time";
}

// A player who stands where the scene puts him misses nothing and is missed by every volley
// (the fire's effects are not part of this branch of the fight): after three volleys the
// boss taunts and runs the point-of-view phase's charges and shots in the real scene.
TEST_F(ZorvathDemoTest, ThreeMissedVolleysLeadToTheTauntAndThePointOfView) {
    zNMEZorvath* z = Zorvath::me;
    ASSERT_NE(z, nullptr);
    gGameMode = eGameMode_Game;
    gGameState = eGameState_Play;
    bool taunted = false, shot = false;
    for (int frame = 0; frame < 60 * 60 && !(taunted && shot); frame++) {
        zSceneUpdate(1.0f / 60.0f);
        if (zQV27_BossPreRender != nullptr)
            zQV27_BossPreRender();
        taunted = taunted || z->state == ZORV_TAUNT;
        shot = shot || z->state == ZORV_POV_SHOT;
    }
    EXPECT_TRUE(taunted);
    EXPECT_TRUE(shot);
}
