// The demo's world table and scene logic: the menu scene's dispatcher allows attract mode
// when the scene is prepared; DM01 sits in world 2; two seconds into DM01 its room
// conditional has the dispatcher store a check point at the check-point marker.
#include "core/entity/xEnt.h"
#include "core/event/xEvent.h"
#include "core/ini/xIni.h"
#include "core/model/xModel.h"
#include "game/camera/zCamera.h"
#include "game/event/zEvent.h"
#include "game/menu/zMenu.h"
#include "game/zDispatcher.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "game/zVar.h"
#include "zSceneLoadTestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace zscenetest;

namespace {

// Reads the demo's main INI file into the world table and the task defaults, as start-up
// does.
void readDemoIni(const char* text = nullptr) {
    std::string s;
    if (text != nullptr) {
        s = text;
    } else {
        std::ifstream in(std::string(QV27_DEMO_DIR) + "/QV27.INI", std::ios::binary);
        s.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<char> buf(s.begin(), s.end());
    xIniFile* ini = xIniParse(buf.data(), static_cast<int>(buf.size()));
    zDispatcherParseINI(ini);
    zMenuVQ_InitTaskDefaults(ini);
    xIniDestroy(ini);
}

class zDemoDispatchTest : public demoSceneTest {
  protected:
    void SetUp() override {
        demoSceneTest::SetUp();
        readDemoIni();
        zVarInit(zVarEntryTable);
        zMenuAllowAtract(false);
    }
    void TearDown() override {
        zMenuAllowAtract(false);
        readDemoIni("");
        demoSceneTest::TearDown();
    }
};

} // namespace

TEST_F(zDemoDispatchTest, TheMenuScenesDispatcherAllowsAttractWhenPrepared) {
    zSceneInit(code("MNUS"), 0);
    zSceneSetup();
    ASSERT_NE(find("DISPATCH MENU"), nullptr);
    EXPECT_FALSE(zMenuIsAttractAllowed());
    zEntEventAll(nullptr, 0, XEVENT_SCENE_PREPARE, nullptr);
    EXPECT_TRUE(zMenuIsAttractAllowed());
}

TEST_F(zDemoDispatchTest, TheDemoSceneIsInTheSecondWorld) {
    enter("DM01");
    int32_t world = 0, task = 0;
    EXPECT_TRUE(zDispatcher_FindWorldTask(code("DM01"), &world, &task));
    EXPECT_EQ(world, 2);
    EXPECT_EQ(task, 1);
    EXPECT_EQ(zSceneGetLevelIndex(), 1u);
    // The first world is locked: a way into it leads to the demo scene.
    EXPECT_EQ(zDispatcher_FindNextValidWorld(code("QV02")), code("DM01"));
}

// The run: two seconds after the scene is prepared the check point stands at the marker,
// facing 180 degrees; before that it is where the scene load left it.
TEST_F(zDemoDispatchTest, TwoSecondsInTheRoomConditionalStoresTheCheckPoint) {
    enter("DM01");
    ASSERT_NE(find("COND ROOM"), nullptr);
    ASSERT_NE(find("DISPATCH DM01"), nullptr);
    gGameMode = eGameMode_Game;
    gGameState = eGameState_Play;
    globals.player.checkpointPos = {0, 0, 0};
    zEntEventAll(nullptr, 0, XEVENT_SCENE_PREPARE, nullptr);
    int stored = -1;
    for (int f = 1; f <= 200 && stored < 0; f++) {
        zSceneUpdate(1.0f / 60.0f);
        if (globals.player.checkpointPos.x != 0.0f)
            stored = f;
    }
    gGameMode = eGameMode_None;
    gGameState = 0;

    EXPECT_NEAR(stored, 120, 1);
    EXPECT_FLOAT_EQ(globals.player.checkpointPos.x, -4.0f);
    EXPECT_FLOAT_EQ(globals.player.checkpointPos.y, 1.0f);
    EXPECT_FLOAT_EQ(globals.player.checkpointPos.z, 2.0f);
    EXPECT_NEAR(globals.player.checkpointYaw, 3.14159265f, 1e-5f);
    EXPECT_EQ(globals.player.checkpointId, 0u);
}

// Set Camera Start Orientation reads three numbers at byte 28 of the asset its widget names,
// and only from an asset that holds them: the 32-byte marker does not, the portal does.
TEST_F(zDemoDispatchTest, TheStartOrientationIsReadOnlyFromAnAssetThatHoldsIt) {
    enter("DM01");
    xBase* d = find("DISPATCH DM01");
    ASSERT_NE(d, nullptr);
    zcam_startOrientationSet = false;
    const float p[4] = {};
    zEntEvent(nullptr, 0, d, 592, p, zEventFindWidget(xStrHash("MARKER CHECK")),
              xStrHash("MARKER CHECK"), FORCE_EVENT_IF_ENABLED);
    EXPECT_FALSE(zcam_startOrientationSet);
    zEntEvent(nullptr, 0, d, 592, p, zEventFindWidget(xStrHash("PORTAL DM01")),
              xStrHash("PORTAL DM01"), FORCE_EVENT_IF_ENABLED);
    EXPECT_TRUE(zcam_startOrientationSet);
    // The spark trail needs 32 bytes: the marker holds them.
    zEntEvent(nullptr, 0, d, 785, p, zEventFindWidget(xStrHash("MARKER CHECK")),
              xStrHash("MARKER CHECK"), FORCE_EVENT_IF_ENABLED);
    zcam_startOrientationSet = false;
}
