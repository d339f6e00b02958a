// The sea module in a scene without Korvish's second fight: the demo's DM01 set up as the main
// loop sets it up leaves "Swim" switched off. (Its particle kinds are not looked at here: the
// scene's own effects register some of them.)
#include "game/boss/zMODSwimmer.h"
#include "game/boss/enemySceneFixture.h"

#include "game/enemy/zNMECentral.h"
#include "game/npc/zNPCMgr.h"
#include "game/zGame.h"
#include "game/zGlobals.h"
#include "host/dvd/hostDvd.h"
#include "platform/system/iSystem.h"
#include "game/scene/zSceneLoadTestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace zscenetest;

namespace {

class zMODSwimmerDemoTest : public enemySceneTest {};

} // namespace

TEST_F(zMODSwimmerDemoTest, TheSeaModuleIsOffInTheDemoScene) {
    loadScene("DM01");
    ASSERT_NE(globals.sceneCur, nullptr);
    ASSERT_NE(g_mod_swimmer, nullptr);
    EXPECT_EQ(g_mod_swimmer->flg_mod & ZMOD_DISABLED, ZMOD_DISABLED);
    EXPECT_EQ(g_mod_swimmer->active, 0);
}
