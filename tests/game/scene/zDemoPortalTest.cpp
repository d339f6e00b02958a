// The demo scene's portal: its timer's expiry sends Teleport Player, and the player arrives at
// the marker, turned to the marker's facing.
#include "core/entity/xEnt.h"
#include "core/event/xEvent.h"
#include "core/model/xModel.h"
#include "game/event/zEvent.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "game/zPortal.h"
#include "game/zVolume.h"
#include "zSceneLoadTestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace zscenetest;

namespace {

class zDemoPortalTest : public demoSceneTest {
  protected:
    void SetUp() override {
        demoSceneTest::SetUp();
        enter("DM01");
    }
};

} // namespace

TEST_F(zDemoPortalTest, TheTimersExpiryTakesThePlayerToTheMarker) {
    xBase* timer = find("TIMER PORTAL");
    ASSERT_NE(timer, nullptr);
    ASSERT_NE(find("PORTAL DM01"), nullptr);
    zEntEventAll(nullptr, 0, XEVENT_SCENE_PREPARE, nullptr);
    EXPECT_NEAR(frame.transform.pos.x, 0.0f, 1e-6f);

    // What the timer sends its links when its four seconds run out.
    zEntEvent(timer, XEVENT_EXPIRED);

    EXPECT_EQ(scene().pendingPortal, nullptr);
    EXPECT_EQ(globals.player.checkpointId, 7u);
    for (const xMat4x3* m : {&frame.transform, &modelMat}) {
        EXPECT_NEAR(m->pos.x, 4.0f, 1e-5f);
        EXPECT_NEAR(m->pos.y, 1.0f, 1e-5f);
        EXPECT_NEAR(m->pos.z, 3.0f, 1e-5f);
        // Facing 90 degrees: the at-row points along +x.
        EXPECT_NEAR(m->at.x, 1.0f, 1e-5f);
        EXPECT_NEAR(m->at.z, 0.0f, 1e-5f);
    }
}

// The run: preparing the scene starts the portal's timer; four seconds of frames later the
// player stands at the marker, facing along +x, and the game plays on in the same scene.
TEST_F(zDemoPortalTest, FourSecondsInThePlayerArrivesAtTheMarker) {
    gGameMode = eGameMode_Game;
    gGameState = eGameState_Play;
    zEntEventAll(nullptr, 0, XEVENT_SCENE_PREPARE, nullptr);
    int arrived = -1;
    for (int f = 1; f <= 300 && arrived < 0; f++) {
        zSceneUpdate(1.0f / 60.0f);
        if (frame.transform.pos.x != 0.0f)
            arrived = f;
    }
    const int state = gGameState;
    gGameMode = eGameMode_None;
    gGameState = 0;

    EXPECT_NEAR(arrived, 240, 1);
    EXPECT_EQ(state, eGameState_Play);
    EXPECT_EQ(scene().pendingPortal, nullptr);
    EXPECT_NEAR(frame.transform.pos.x, 4.0f, 1e-5f);
    EXPECT_NEAR(frame.transform.pos.y, 1.0f, 1e-5f);
    EXPECT_NEAR(frame.transform.pos.z, 3.0f, 1e-5f);
    EXPECT_NEAR(frame.transform.at.x, 1.0f, 1e-5f);
    EXPECT_NEAR(modelMat.at.x, 1.0f, 1e-5f);
    EXPECT_NEAR(modelMat.pos.z, 3.0f, 1e-5f);
}

TEST_F(zDemoPortalTest, TheStartVolumeIsABoxAroundTheStart) {
    auto* v = reinterpret_cast<zVolume*>(find("VOLUME START"));
    ASSERT_NE(v, nullptr);
    const xBound b = v->GetBound();
    EXPECT_EQ(b.type, XBOUND_TYPE_BOX);
    EXPECT_FLOAT_EQ(b.box.box.upper.x, 3.0f);
    EXPECT_FLOAT_EQ(b.box.box.lower.y, -1.0f);
}
