// The player's jumps and landing, and the velocity corrections of the ground.
#include "game/player/zEntPlayerPhysics.h"

#include "core/util/xUtil.h"
#include "game/player/zEntPlayerFX.h"
#include "game/player/zEntPlayerSound.h"
#include "game/scene/zScene.h"
#include "game/sound/zStreamedSound.h"
#include "platform/pad/iPad.h"
#include "playerCollFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qv27test;

namespace {

// Fixture that puts a local pad into globals.pad[0], so each test drives the buttons by writing
// pad.held. TearDown puts the saved pad back before the base fixture tears down.
class zEntPlayerPhysicsTest : public playerCollFixture {
  protected:
    _tagxPad pad{};
    _tagxPad* savedPad = nullptr;
    void SetUp() override {
        playerCollFixture::SetUp();
        savedPad = globals.pad[0];
        globals.pad[0] = &pad;
    }
    void TearDown() override {
        globals.pad[0] = savedPad;
        playerCollFixture::TearDown();
    }
    // A jump launched this frame: jump gravity, hold time T, button window W.
    void launch(float T, float W) {
        zPlayerGlobals& p = globals.player;
        place({0, 2, 0});
        xEntBeginCollide(&player, &scene, 0.0f); // nothing under the player
        // The landing tests set this same state 2 before landing, and landing leaves 0. Setting
        // both fields keeps the frame from starting on a change of state.
        p.jumpState = p.lastJumpState = 2;
        // With this character data, jump gravity is 15 and full gravity is 30. So the first 0.1 s
        // frame takes 10 down to 10 - 15 × 0.1 = 8.5.
        p.airGravity = p.currentCharData->JumpGravity;
        p.gravBlendTime = T;
        p.jumpHoldTime = W;
        vel() = {0, 10, 0};
    }
    // One jump-update frame of dt seconds. Every expected value below comes from chaining these
    // frames.
    void step(float dt) { zEntPlayerJumpUpdate(&player, &scene, dt); }
};

// Releasing A at 0.2 s, inside the 0.4 s window, cuts gravity straight to 30 and zeroes both
// timers. The same frame already uses the new gravity: 8.5 - 30 × 0.1 = 5.5.
TEST_F(zEntPlayerPhysicsTest, LettingGoHalfwayThroughTheWindowCutsToFullGravity) {
    launch(0.7f, 0.4f);
    pad.held = XPAD_A;
    step(0.1f);
    EXPECT_FLOAT_EQ(globals.player.airGravity, 15.0f);
    EXPECT_NEAR(vel().y, 10.0f - 1.5f, 1e-5f);
    pad.held = 0;
    step(0.1f); // 0.2 s: halfway through the window
    EXPECT_FLOAT_EQ(globals.player.airGravity, 30.0f);
    EXPECT_EQ(globals.player.gravBlendTime, 0.0f);
    EXPECT_EQ(globals.player.jumpHoldTime, 0.0f);
    EXPECT_NEAR(vel().y, 8.5f - 3.0f, 1e-5f);
    step(0.1f);
    EXPECT_FLOAT_EQ(globals.player.airGravity, 30.0f);
}

// Held past both the 0.2 s window and the 0.3 s hold, gravity stays at 15 and then blends to 30
// over 0.2 s. At 0.1 s it is 15 + 15 × 0.5 = 22.5, and at 0.15 s it is 15 + 15 × 0.75 = 26.25. At
// 0.21 s it has passed the end, so it clamps to 30.
TEST_F(zEntPlayerPhysicsTest, HeldToTheEndTheGravityBlendsOverGravSmooth) {
    launch(0.3f, 0.2f);
    pad.held = XPAD_A;
    for (int i = 0; i < 3; i++)
        step(0.1f); // 0.3 s: the hold is over, the window long gone
    pad.held = 0;
    EXPECT_NEAR(globals.player.airGravity, 15.0f, 1e-3f);
    step(0.1f); // half of the 0.2 s blend
    EXPECT_NEAR(globals.player.airGravity, 22.5f, 1e-3f);
    step(0.05f);
    EXPECT_NEAR(globals.player.airGravity, 26.25f, 1e-3f);
    step(0.06f); // past -GravSmooth: over
    EXPECT_FLOAT_EQ(globals.player.airGravity, 30.0f);
    EXPECT_EQ(globals.player.gravBlendTime, 0.0f);
}

// With a zero or negative blend length, gravity must reach 30 as soon as the 0.2 s hold ends, with
// no blend frames in between.
TEST_F(zEntPlayerPhysicsTest, AGravSmoothOfZeroOrLessEndsTheBlendAtOnce) {
    for (float smooth : {0.0f, -1.0f}) {
        globals.player.tamblorData.GravSmooth = smooth;
        launch(0.2f, 0.0f);
        step(0.1f);
        EXPECT_FLOAT_EQ(globals.player.airGravity, 15.0f);
        step(0.1f);
        step(0.1f);
        EXPECT_FLOAT_EQ(globals.player.airGravity, 30.0f);
        EXPECT_EQ(globals.player.gravBlendTime, 0.0f);
        // A zero blend length must not give an infinite or NaN blend fraction that would leak into
        // the velocity.
        EXPECT_TRUE(std::isfinite(vel().y));
    }
}

// Walking off an edge with no jump started gives state 1, not 2.
TEST_F(zEntPlayerPhysicsTest, WalkingOffAnEdgeKeepsStateOneForHalfASecond) {
    place({0, 2, 0});
    xEntBeginCollide(&player, &scene, 0.0f);
    step(0.1f);
    EXPECT_EQ(globals.player.jumpState, 1);
    for (int i = 0; i < 4; i++)
        step(0.1f);
    // The frame that enters state 1 does not count its dt. After five frames only 0.4 s is
    // counted, and the sixth frame, reaching 0.5 s, moves the state to 2.
    EXPECT_EQ(globals.player.jumpState, 1); // 0.4 s of falling counted
    step(0.1f);
    EXPECT_EQ(globals.player.jumpState, 2);
}

// Wall state 4 with a stick timer above 0.4 zeroes the whole velocity, including the x and z
// parts.
TEST_F(zEntPlayerPhysicsTest, StuckToAWallThePlayerHangsThenSlidesSlowly) {
    launch(0.0f, 0.0f);
    globals.player.airGravity = 30.0f;
    globals.player.wallJumpState = 4;
    wallStickTimer = 0.8f;
    vel() = {1, 2, 3};
    step(0.1f);
    expectVec(vel(), {0, 0, 0});
    // 0.41 still hangs, so the hang lasts only while the timer is strictly above 0.4.
    wallStickTimer = 0.41f;
    step(0.1f);
    expectVec(vel(), {0, 0, 0});
    wallStickTimer = 0.4f;
    step(0.1f);
    // At 0.4 the slide starts: the speed becomes -(30 / 10) × 0.1 = -0.3.
    EXPECT_NEAR(vel().y, -0.3f, 1e-6f); // a tenth of the air gravity
    // Clears the stick timer so later tests do not start stuck to a wall.
    wallStickTimer = 0.0f;
}

TEST_F(zEntPlayerPhysicsTest, LandingStrengthFollowsTheFallingSpeed) {
    float e = 0.0f;
    // A fall of 10 gives strength 0.6 and writes 5 through the out-pointer. A null out-pointer is
    // accepted.
    EXPECT_NEAR(zEntPlayerLandStrength(10.0f, false, &e), 0.6f, 1e-6f);
    EXPECT_EQ(e, 5.0f);
    EXPECT_EQ(zEntPlayerLandStrength(5.0f, false, nullptr), 0.0f);
    EXPECT_EQ(zEntPlayerLandStrength(30.0f, false, nullptr), 1.0f);
    // With the flag set, 35 maps to 0.8 × 32 / 64 + 0.2 = 0.6.
    EXPECT_NEAR(zEntPlayerLandStrength(35.0f, true, nullptr), 0.8f * 32.0f / 64.0f + 0.2f, 1e-6f);
}

// Landing through a normal frame at 10 units a second gives strength 0.6 and no rumble. A fall of
// 20 gives full strength and 0.008 × 15 = 0.12 rumble.
TEST_F(zEntPlayerPhysicsTest, LandingAtTenASecondHasStrengthPointSixAndNoRumbleSilentInMNUS) {
    zScene sc{};
    sc.sceneID = xFourCC('D', 'M', '0', '1');
    zScene* savedCur = globals.sceneCur;
    globals.sceneCur = &sc;
    gCurrentPlayer = 0;
    place({0, 0, 0});
    collide();
    globals.player.jumpState = 2;
    vel() = {0, -10, 0};
    step(1.0f / 60.0f);
    EXPECT_EQ(globals.player.jumpState, 0);
    EXPECT_NEAR(sLastLandStrength, 0.6f, 1e-5f);
    EXPECT_EQ(sLastLandRumble, 0.0f);

    globals.player.jumpState = 2;
    vel() = {0, -20, 0};
    zEntPlayerJumpLand(&player);
    EXPECT_EQ(sLastLandStrength, 1.0f);
    EXPECT_NEAR(sLastLandRumble, 0.008f * 15.0f, 1e-6f);

    // In the MNUS scene, landing still clears jumpState but reports zero strength and zero rumble.
    sc.sceneID = xFourCC('M', 'N', 'U', 'S');
    vel() = {0, -20, 0};
    zEntPlayerJumpLand(&player);
    EXPECT_EQ(globals.player.jumpState, 0);
    EXPECT_EQ(sLastLandStrength, 0.0f);
    EXPECT_EQ(sLastLandRumble, 0.0f);
    // Puts the current scene back, since sc is a local that goes out of scope.
    globals.sceneCur = savedCur;
}

// On the ground with no knock-back, the velocity is zeroed. During a knock-back, x and z are
// scaled by 0.75 and y is still zeroed.
TEST_F(zEntPlayerPhysicsTest, OnQuietGroundTheSpeedStopsOrAKnockBackDampsIt) {
    place({0, 0, 0});
    collide();
    vel() = {4, 1, 2};
    zEntPlayerVelUpdate(&player, &scene, 0.1f);
    expectVec(vel(), {0, 0, 0});
    globals.player.knockBackTime = 0.3f;
    vel() = {4, 1, 2};
    zEntPlayerVelUpdate(&player, &scene, 0.1f);
    expectVec(vel(), {4 * 0.75f, 0, 2 * 0.75f});
}

// The wall-ahead slot is hit at an angle to the heading. At 0.2 rad the velocity stops. At 0.5 rad
// the part along the normal halves: from -cos 0.5 ≈ -0.878 to about -0.439.
TEST_F(zEntPlayerPhysicsTest, AWallNearlyHeadOnStopsAGlancingOneTakesHalfTheSpeedIntoIt) {
    globals.player.slipPushTime = 0.5f; // pushed: the wall pass runs
    auto wall = [&](float angle) {
        place({0, 1, 0});
        xEntBeginCollide(&player, &scene, 0.0f);
        xCollis& c = slot(XCOLLIS_SLOT_AHEAD);
        c.flags |= XCOLLIS_HIT;
        c.dist = 0.45f;
        c.hdng = {std::sin(angle), 0, std::cos(angle)};
        c.norm = -c.hdng;
        globals.player.jumpState = 2;
        vel() = {0, 0, 1};
        // The slip push's damping first: keep its effect out of the speeds compared.
        globals.player.slipPushTime = 1e9f;
        zEntPlayerVelUpdate(&player, &scene, 0.1f);
    };
    wall(0.2f); // 11.5 degrees off head-on
    expectVec(vel(), {0, 0, 0}, 1e-5f);
    wall(0.5f); // 28.6 degrees: half of the speed into the wall goes
    const xVec3 n = {-std::sin(0.5f), 0, -std::cos(0.5f)};
    EXPECT_NEAR(vel().x * n.x + vel().z * n.z, -0.5f * std::cos(0.5f), 1e-5f);
}

// Counts calls to the stubbed blur deactivation. Each landing must make exactly two.
int gBlursDeactivated = 0;

// Landing switches the motion blur off, both blurs deactivated; the duo landing faster than
// 17 units a second asks for its sliding landing line (row 4), when its table has one.
TEST_F(zEntPlayerPhysicsTest, LandingStopsTheMotionBlurAndTheDuoFallingFastSaysItsLandingLine) {
    zScene sc{};
    sc.sceneID = xFourCC('D', 'M', '0', '1');
    zScene* savedCur = globals.sceneCur;
    globals.sceneCur = &sc;
    // The kits, the line table and the current scene are saved here and restored at the end,
    // because the test replaces all three.
    const zEntPlayerFX::Kits savedKits = zEntPlayerFX::kits;
    zEntPlayerFX::kits.blurDeactivate = [](xModelBlur&) { gBlursDeactivated++; };
    zStreamedSound rows[5];
    for (zStreamedSound& row : rows)
        row = {"", 10.0f, 1u, 0.0f, nullptr}; // a delayed line waits where the test sees it
    const zStreamedSoundList savedRows = sPlayerSlideOneLiners;

    // Only player 3 falling strictly faster than 17 with a fifth row gets rows[4]. A fall of
    // exactly 17, a four-row table, and players 0 and 1 all get no line.
    const struct {
        int player;
        float fall;
        uint32_t rows;
        bool line;
    } cases[] = {
        {3, 17.5f, 5, true},  {3, 17.0f, 5, false}, {3, 30.0f, 4, false},
        {0, 30.0f, 5, false}, {1, 30.0f, 5, false},
    };
    for (const auto& c : cases) {
        gCurrentPlayer = c.player;
        sPlayerSlideOneLiners = {c.rows, rows};
        // Cleared on each case so one case's queued line cannot satisfy the next case.
        zStreamedSound::sDelayedSound = nullptr;
        // Blurring is switched back on each time, so every landing has to switch it off again.
        zEntPlayerFX::MotionBlur::Blurring = true;
        zEntPlayerFX::MotionBlur::EntToTrack = &player;
        gBlursDeactivated = 0;
        globals.player.jumpState = 2;
        vel() = {0, -c.fall, 0};
        zEntPlayerJumpLand(&player);
        EXPECT_FALSE(zEntPlayerFX::MotionBlur::Blurring) << c.player << " " << c.fall;
        EXPECT_EQ(zEntPlayerFX::MotionBlur::EntToTrack, nullptr);
        EXPECT_EQ(gBlursDeactivated, 2);
        EXPECT_EQ(zStreamedSound::sDelayedSound, c.line ? &rows[4] : nullptr)
            << "player " << c.player << " falling at " << c.fall << " rows " << c.rows;
    }
    zStreamedSound::sDelayedSound = nullptr;
    sPlayerSlideOneLiners = savedRows;
    zEntPlayerFX::kits = savedKits;
    globals.sceneCur = savedCur;
    gCurrentPlayer = 0;
}

} // namespace
