// Check points, the player's place after a scene reset, and the scene load's snow tank, on
// the demo scene as the game loads it.
#include "core/entity/xEnt.h"
#include "core/math/xMath3.h"
#include "core/pad/xRumble.h"
#include "core/str/xString.h"
#include "game/fx/zParPTank.h"
#include "game/player/zEntPlayer.h"
#include "game/zGlobals.h"
#include "zSceneLoadTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace zscenetest;

namespace {

class zSceneCheckPointTest : public sceneLoadTest {
  protected:
    void SetUp() override {
        sceneLoadTest::SetUp();
        std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", QV27_DEMO_DIR);
        DVDInit();
        zSceneInit(code("DM01"), 0);
        zSceneSetup();
        // The demo's player has no motion frame until the player module gives it one.
        ASSERT_NE(player(), nullptr);
        if (player()->frame == nullptr)
            player()->frame = &frame;
    }
    xEnt* player() { return globals.player.ent; }
    xMat4x3& place() { return player()->frame->transform; }
    // Puts the player at `pos`, its forward axis along `at`.
    void stand(xVec3 pos, xVec3 at) {
        xMat4x3& m = place();
        m = xMat4x3{};
        m.right = {at.z, 0.0f, -at.x};
        m.up = {0.0f, 1.0f, 0.0f};
        m.at = at;
        m.pos = pos;
    }
    xEntFrame frame{};
};

} // namespace

TEST_F(zSceneCheckPointTest, StoringKeepsPlaceFacingTagAndMakesTheNodeBufferOnce) {
    globals.player.checkpointNodes = nullptr;
    zSceneStoreCheckPoint(xVec3{1.0f, 2.0f, 3.0f}, 0.5f, 77);
    EXPECT_EQ(globals.player.checkpointPos.x, 1.0f);
    EXPECT_EQ(globals.player.checkpointPos.y, 2.0f);
    EXPECT_EQ(globals.player.checkpointPos.z, 3.0f);
    EXPECT_EQ(globals.player.checkpointYaw, 0.5f);
    EXPECT_EQ(globals.player.checkpointId, 77u);
    uint8_t* nodes = globals.player.checkpointNodes;
    EXPECT_NE(nodes, nullptr);
    zSceneStoreCheckPoint(xVec3{0.0f, 0.0f, 0.0f}, 0.0f, 0);
    EXPECT_EQ(globals.player.checkpointNodes, nodes) << "made once";
}

// The short form takes the player's own place; facing is the yaw its forward axis points at,
// in 0..2pi.
TEST_F(zSceneCheckPointTest, StoringAtThePlayerTakesItsPositionAndYaw) {
    struct c {
        xVec3 at;
        float yaw;
    } cases[] = {
        {{0.0f, 0.0f, 1.0f}, 0.0f},
        {{1.0f, 0.0f, 0.0f}, 1.5707964f},
        {{0.0f, 0.0f, -1.0f}, 3.1415927f},
        {{-1.0f, 0.0f, 0.0f}, 4.712389f},
    };
    for (const c& k : cases) {
        stand({3.0f, 0.5f, -4.0f}, k.at);
        zSceneStoreCheckPoint(9);
        EXPECT_EQ(globals.player.checkpointPos.x, 3.0f);
        EXPECT_EQ(globals.player.checkpointPos.z, -4.0f);
        EXPECT_NEAR(globals.player.checkpointYaw, k.yaw, 1e-5f) << k.at.x << " " << k.at.z;
        EXPECT_EQ(globals.player.checkpointId, 9u);
    }
}

// A reset puts the player back where the check point was stored, turned to its facing, with
// nothing left over that would read as motion; and it stops every rumble.
TEST_F(zSceneCheckPointTest, AResetPutsThePlayerAtTheCheckPointAndStopsRumble) {
    stand({2.0f, 0.0f, 6.0f}, {1.0f, 0.0f, 0.0f});
    zSceneStoreCheckPoint(1);
    stand({-30.0f, 5.0f, 12.0f}, {0.0f, 0.0f, 1.0f});
    frame.prevTransform = place();
    static xRumble::emitterBase fake{};
    xRumble::Manager::Get().slots[3].emitter = &fake;

    zSceneReset();

    EXPECT_NEAR(place().pos.x, 2.0f, 1e-6f);
    EXPECT_NEAR(place().pos.y, 0.0f, 1e-6f);
    EXPECT_NEAR(place().pos.z, 6.0f, 1e-6f);
    // Facing +x: the forward axis is (1, 0, 0) again.
    EXPECT_NEAR(place().at.x, 1.0f, 1e-5f);
    EXPECT_NEAR(place().at.z, 0.0f, 1e-5f);
    EXPECT_NEAR(frame.prevTransform.pos.x, 2.0f, 1e-6f);
    EXPECT_NEAR(frame.prevTransform.at.x, 1.0f, 1e-5f);
    EXPECT_EQ(xRumble::Manager::Get().slots[3].emitter, nullptr);
}

// The reset is the respawn after a lost life: whatever held the pad, the death above all,
// lets go of it, so the player plays on from the check point.
TEST_F(zSceneCheckPointTest, AResetGivesThePadBackToThePlayer) {
    stand({2.0f, 0.0f, 6.0f}, {1.0f, 0.0f, 0.0f});
    zSceneStoreCheckPoint(1);
    for (uint32_t owners :
         {uint32_t(ZCONTROL_OWNER_DEATH), uint32_t(ZCONTROL_OWNER_DEATH | ZCONTROL_OWNER_BOSS),
          uint32_t(ZCONTROL_OWNER_EVENT | ZCONTROL_OWNER_FLYTHROUGH)}) {
        globals.player.controlOwner = owners;
        zSceneReset();
        EXPECT_EQ(globals.player.controlOwner, 0u) << owners;
    }
}

// Each scene load builds the five atomic tanks, then appends the snow tank: 1024 flakes with
// their records from the scene's heap.
TEST_F(zSceneCheckPointTest, TheSceneLoadRegistersTheSnowTank) {
    ASSERT_EQ(gNumParPTank, 6u);
    const zParPTank& t = gParPTank[5];
    EXPECT_EQ(sSnowPTank, &t);
    EXPECT_EQ(t.update, zParPTankSnowUpdate);
    EXPECT_EQ(t.flags, 0u);
    EXPECT_EQ(t.ptank, nullptr);
    EXPECT_EQ(t.capacity, 1024u);
    EXPECT_NE(zParPTankSnowFlakes(), nullptr);
    EXPECT_EQ(gParPTank[0].update, zParPTankSparkleUpdate);
    EXPECT_EQ(gParPTank[2].update, zParPTankBubbleUpdate);
}
