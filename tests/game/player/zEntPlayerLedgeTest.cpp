// The ledge climb: who may grab, the hop without root motion, moving ledges.
#include "game/player/zEntPlayerLedge.h"

#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "game/player/zEntPlayer.h"
#include "game/zGlobals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class zEntPlayerLedgeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved = globals.player;
        globals.player.ent = &player;
        globals.player.currentCharData = &data;
        player.frame = &frame;
        player.model = &model;
        model.Mat = &mat;
        mat.right = {1, 0, 0};
        mat.up = {0, 1, 0};
        mat.at = {0, 0, 1};
        frame.transform = mat;
        frame.rotation.axis = {0, 1, 0};
        PlayerLedgeInit(&data.ledge, nullptr); // no grab animation: the hop
    }
    void TearDown() override { globals.player = saved; }
    // A climb from (0, 0, 0) to (0, 1, 1) facing +x, begun by the animation table.
    void beginClimb() {
        zLedgeGrabParams& l = data.ledge;
        l.startPos = {0, 0, 0};
        l.ledgePos = {0, 1, 0.9f};
        l.endPos = {0, 1, 1};
        l.endYaw = 0.0f;
        frame.rotation.angle = 1.0f;
        l.timer = -1.0f;
        LedgeGrabCB(nullptr, nullptr, &player);
    }

    zPlayerGlobals saved;
    zPlayerCharData data = {};
    xEnt player = {};
    xEntFrame frame = {};
    xModelInstance model = {};
    xMat4x3 mat = {};
};

} // namespace

TEST_F(zEntPlayerLedgeTest, WithoutAGrabAnimationTheClimbIsAHalfSecondHop) {
    EXPECT_EQ(data.ledge.tranCount, 0);
    EXPECT_FLOAT_EQ(data.ledge.animTime, 0.5f);
    EXPECT_FLOAT_EQ(data.ledge.zdist, 0.1f);
    EXPECT_FLOAT_EQ(data.ledge.turnTime, 0.2f);
    EXPECT_EQ(data.ledge.timer, 0.0f);
}

TEST_F(zEntPlayerLedgeTest, ARisingOrStandingPlayerNeverGrabs) {
    for (float vy : {2.0f, 0.0f}) {
        frame.velocity = {0.0f, vy, 0.0f};
        data.ledge.timer = -1.0f; // a request left over lapses as well
        PlayerLedgeUpdate(&player, nullptr, 1.0f / 60.0f);
        EXPECT_EQ(data.ledge.timer, 0.0f) << vy;
        EXPECT_EQ(LedgeGrabCheck(nullptr, nullptr, &player), 0u);
    }
}

TEST_F(zEntPlayerLedgeTest, TheHopRisesOneUnitHalfwayAndTurnsWithinTheTurnTime) {
    beginClimb();
    const float dt = 0.025f;
    // 0.125 s in (a quarter of the climb).
    for (int i = 0; i < 5; i++)
        PlayerLedgeUpdate(&player, nullptr, dt);
    EXPECT_GT(frame.rotation.angle, 0.0f); // still turning
    // Halfway: on the line between the ends, one unit up.
    for (int i = 0; i < 5; i++)
        PlayerLedgeUpdate(&player, nullptr, dt);
    const xVec3 half = frame.transform.pos;
    EXPECT_NEAR(half.x, 0.0f, 1e-5f);
    EXPECT_NEAR(half.z, 0.5f, 1e-3f);
    EXPECT_NEAR(half.y, 0.5f + 1.0f, 1e-3f);
    EXPECT_FLOAT_EQ(frame.rotation.angle, 0.0f); // turned fully within 0.2 s
    EXPECT_EQ(frame.velocity.y, 0.0f);
    for (int i = 0; i < 12; i++)
        PlayerLedgeUpdate(&player, nullptr, dt);
    EXPECT_EQ(data.ledge.timer, 0.0f); // over
    EXPECT_NEAR(frame.transform.pos.y, 1.0f, 1e-4f);
    EXPECT_NEAR(frame.transform.pos.z, 1.0f, 1e-4f);
}

TEST_F(zEntPlayerLedgeTest, ASingleMotionSampleClimbsAsAHopWithoutReadingBeforeTheTable) {
    data.ledge.tranCount = 1; // as a grab animation with one translation key would give
    data.ledge.tranTable[0] = {5, 5, 5};
    beginClimb();
    for (int i = 0; i < 10; i++)
        PlayerLedgeUpdate(&player, nullptr, 0.025f);
    EXPECT_NEAR(frame.transform.pos.y, 1.5f, 1e-3f);
    EXPECT_NEAR(frame.transform.pos.z, 0.5f, 1e-3f);
}

TEST_F(zEntPlayerLedgeTest, AMovingLedgeCarriesTheClimb) {
    xEnt ledge = {};
    xModelInstance lm = {};
    xMat4x3 lmat = mat;
    lm.Mat = &lmat;
    ledge.model = &lm;
    beginClimb();
    data.ledge.ledgeEnt = &ledge;
    data.ledge.ledgeMat = lmat;
    lmat.pos = {2.0f, 0.0f, 0.0f}; // the platform moved 2 along x
    for (int i = 0; i < 10; i++)
        PlayerLedgeUpdate(&player, nullptr, 0.025f);
    EXPECT_NEAR(frame.transform.pos.x, 2.0f, 1e-4f);
    EXPECT_NEAR(data.ledge.endPos.x, 2.0f, 1e-4f);
    lmat.pos.y = 1.0f; // and rises
    PlayerLedgeUpdate(&player, nullptr, 0.025f);
    EXPECT_NEAR(data.ledge.endPos.y, 2.0f, 1e-4f);
    EXPECT_GT(frame.transform.pos.y, 2.0f);
}
