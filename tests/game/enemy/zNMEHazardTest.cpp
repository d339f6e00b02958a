// The hazard module's per-frame pass and the player's gauntlet charge (hazard type 70): lives
// counted down, discards, the charge following what it sticks to, its fuse, explosion, blast
// and end.
#include "game/enemy/zNMEHazard.h"

#include "core/entity/xEnt.h"
#include "core/fx/xFX.h"
#include "core/model/xModel.h"
#include "game/enemy/zNMEHazPlyrBang.h"
#include "game/player/zEntPlayerAttack.h"
#include "game/player/zEntPlayerBowl.h"
#include "game/player/zEntPlayerFX.h"
#include "game/zGlobals.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr float kDt = 1.0f / 60.0f;

class zNMEHazardTest : public ::testing::Test {
  protected:
    zGlobalSettings savedSettings = {};
    void SetUp() override {
        HAZ_Reset();
        for (xFXRing& r : ringlist)
            r.time = 0.0f;
        savedSettings = globals.player.g;
        globals.player.g.BBashGauntletBlastRadius = 4.0f;
        zEntPlayerKillGauntlet();
    }
    void TearDown() override {
        zEntPlayerKillGauntlet();
        globals.player.g = savedSettings;
        HAZ_Reset();
    }
    int activeRings() const {
        int n = 0;
        for (const xFXRing& r : ringlist)
            n += r.time > 0.0f ? 1 : 0;
        return n;
    }
};

TEST_F(zNMEHazardTest, StartedHazardsCountDownToMinusOneAndMarkedOnesAreGivenBack) {
    zNMEHazard* started = HAZ_Acquire();
    ASSERT_NE(started, nullptr);
    ASSERT_EQ(started->ConfigHelper(HAZ_TYPE_THROWN), 1); // no handler: stored as it is
    started->Start(nullptr, 0.02f);
    zNMEHazard* waiting = HAZ_Acquire();
    waiting->remaining = 2.0f; // not started: left alone
    zNMEHazard* marked = HAZ_Acquire();
    marked->flags = HAZ_FLAG_DISCARD;

    zMODHazard_Timestep(0.5f);
    EXPECT_FLOAT_EQ(started->remaining, -0.48f);
    EXPECT_FLOAT_EQ(waiting->remaining, 2.0f);
    EXPECT_FALSE(marked->acquired);
    zMODHazard_Timestep(0.75f);
    EXPECT_FLOAT_EQ(started->remaining, -1.0f);
    EXPECT_TRUE(started->acquired) << "a hazard without a timed life stays";
}

TEST_F(zNMEHazardTest, ThePoolHolds128HazardsAndAFreedRecordIsTheFirstTakenAgain) {
    std::vector<zNMEHazard*> taken;
    for (int i = 0; i < 128; i++) {
        zNMEHazard* h = HAZ_Acquire();
        ASSERT_NE(h, nullptr) << "request " << i + 1;
        taken.push_back(h);
    }
    EXPECT_EQ(HAZ_Acquire(), nullptr) << "the 129th request";
    taken[5]->remaining = 3.0f;
    taken[5]->flags = HAZ_FLAG_DISCARD;
    taken[9]->flags = HAZ_FLAG_DISCARD;
    zMODHazard_Timestep(kDt);
    zNMEHazard* again = HAZ_Acquire();
    EXPECT_EQ(again, taken[5]) << "the lowest free record first";
    EXPECT_FLOAT_EQ(again->remaining, 0.0f) << "cleared when taken";
    EXPECT_EQ(HAZ_Acquire(), taken[9]);
    EXPECT_EQ(HAZ_Acquire(), nullptr);
}

TEST_F(zNMEHazardTest, TheGauntletChargeConfiguresWithUpdatesAndFiveSeconds) {
    zNMEHazard* h = HAZ_Acquire();
    ASSERT_EQ(h->ConfigHelper(HAZ_TYPE_GAUNTLET), 1);
    EXPECT_EQ(h->flags & 0x8380u, 0x8380u);
    EXPECT_FLOAT_EQ(h->remaining, 5.0f);
    EXPECT_EQ(h->gauntlet.state, 0);
}

// A charge stuck 0.5 above the middle of an entity turned a quarter about the vertical and
// standing at (2, 1, 3), on a 1 s fuse, stepped in 64ths of a second (exact in floats).
TEST_F(zNMEHazardTest, AStuckChargeFollowsItsEntityGoesOffAtTheEndOfItsFuseAndEndsHalfASecondOn) {
    constexpr float dt = 1.0f / 64.0f;
    xMat4x3 ownerMat = g_I3;
    ownerMat.right = {0, 0, -1};
    ownerMat.at = {1, 0, 0};
    ownerMat.pos = {2, 1, 3};
    xModelInstance ownerModel{};
    ownerModel.Mat = &ownerMat;
    xEnt owner{};
    owner.model = &ownerModel;

    ASSERT_EQ(zEntPlayerGauntletSetup(&owner), 1u);
    zNMEHazard* h = sGauntletHaz;
    h->gauntlet.offset = {1, 0.5f, 0};
    h->Start(&ownerMat.pos, 1.0f);

    int frames = 0;
    while (zEntPlayerFX::GauntletExplosion::Exploding == 0 && frames < 120) {
        zMODHazard_Timestep(dt);
        frames++;
        // Its local (1, 0.5, 0) is along the entity's right row, (0, 0, -1).
        EXPECT_NEAR(h->pos.x, 2.0f, 1e-5f);
        EXPECT_NEAR(h->pos.y, 1.5f, 1e-5f);
        EXPECT_NEAR(h->pos.z, 2.0f, 1e-5f);
        EXPECT_EQ(sGauntletBlastRadius, 0.0f);
    }
    // The first update with 0.05 s or less left goes off: 1 - 61/64 (the 62nd).
    EXPECT_EQ(frames, 62);
    EXPECT_EQ(activeRings(), 2);

    // Its life runs out: half a second with the blast live, then it is gone and the player's
    // gauntlet with it.
    int blastFrames = 0;
    while (h->acquired && frames < 240) {
        zMODHazard_Timestep(dt);
        frames++;
        blastFrames += sGauntletBlastRadius == 4.0f ? 1 : 0;
    }
    EXPECT_FALSE(h->acquired);
    EXPECT_EQ(sGauntletHaz, nullptr);
    EXPECT_EQ(sGauntletBlastRadius, 0.0f);
    EXPECT_EQ(zEntPlayerFX::GauntletExplosion::Exploding, 0u);
    EXPECT_NEAR(blastFrames, 32, 1);
    // 64 frames of fuse, 32 of blast and the one that gives it back.
    EXPECT_EQ(frames, 97);
}

TEST_F(zNMEHazardTest, AChargeWithoutAnEntityNeverGoesOffButStillEndsAfterItsBlast) {
    ASSERT_EQ(zEntPlayerGauntletSetup(nullptr), 1u);
    zNMEHazard* h = sGauntletHaz;
    const xVec3 at = {0, 2, 0};
    h->Start(&at, 0.1f);
    int frames = 0;
    bool blastSeen = false;
    while (h->acquired && frames < 120) {
        zMODHazard_Timestep(kDt);
        frames++;
        blastSeen = blastSeen || sGauntletBlastRadius == 4.0f;
        EXPECT_EQ(zEntPlayerFX::GauntletExplosion::Exploding, 0u);
    }
    EXPECT_FALSE(h->acquired);
    EXPECT_TRUE(blastSeen);
    EXPECT_EQ(activeRings(), 0);
    EXPECT_GE(frames, 36); // 0.1 s, then 0.5 s
    EXPECT_LE(frames, 39);
}

TEST_F(zNMEHazardTest, AFuseShorterThanTheExplosionWindowGoesOffOnTheFirstUpdate) {
    xMat4x3 ownerMat = g_I3;
    xModelInstance ownerModel{};
    ownerModel.Mat = &ownerMat;
    xEnt owner{};
    owner.model = &ownerModel;
    ASSERT_EQ(zEntPlayerGauntletSetup(&owner), 1u);
    sGauntletHaz->Start(&ownerMat.pos, 0.04f);
    zMODHazard_Timestep(kDt);
    EXPECT_EQ(zEntPlayerFX::GauntletExplosion::Exploding, 1u);
}

// With a model: the charge blinks red, faster as its fuse runs out.
TEST_F(zNMEHazardTest, TheChargesRedFallsAt125ASecondWithTwoSecondsLeft) {
    xMat4x3 ownerMat = g_I3;
    xModelInstance ownerModel{};
    ownerModel.Mat = &ownerMat;
    xEnt owner{};
    owner.model = &ownerModel;
    xMat4x3 chargeMat = g_I3;
    xModelInstance charge{};
    charge.Mat = &chargeMat;
    charge.RedMultiplier = 1.0f;
    ASSERT_EQ(zEntPlayerGauntletSetup(&owner), 1u);
    sGauntletHaz->model = &charge;
    sGauntletHaz->Start(&ownerMat.pos, 2.0f);
    zMODHazard_Timestep(0.1f);
    EXPECT_NEAR(charge.RedMultiplier, 1.0f - 1.25f * 0.1f, 1e-5f);
    EXPECT_EQ(charge.GreenMultiplier, 0.0f);
    EXPECT_EQ(charge.BlueMultiplier, 0.0f);
    // Faded below 0.4, it ticks and comes back to full red.
    charge.RedMultiplier = 0.3f;
    zMODHazard_Timestep(0.1f);
    EXPECT_EQ(charge.RedMultiplier, 1.0f);
}

} // namespace
