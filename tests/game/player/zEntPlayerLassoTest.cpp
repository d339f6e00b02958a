// Targets and the lasso: the reticles, the hitch chosen as the lasso target, the hitches'
// spin and fade, the pick-up request, and the swing on the rope.
#include "game/player/zEntPlayerLasso.h"

#include "game/camera/zCamera.h"
#include "bowlCarryFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qv27test;

namespace {

// Counts calls of the swing-sound hook that the fixture installs; it is zeroed in each SetUp, so
// the counts checked in TheSwingSoundPlaysOncePerEndOfTheArc start from nothing.
int32_t gSwingSounds = 0;
void countSwingSound() {
    gSwingSounds++;
}

// Builds on bowlCarryFixture and swaps the global swing-sound hook for the counter for the length
// of each test, putting the earlier hook back in TearDown before the base fixture tears down.
class zEntPlayerLassoTest : public bowlCarryFixture {
  protected:
    void SetUp() override {
        bowlCarryFixture::SetUp();
        gSwingSounds = 0;
        zEntPlayerSwingSound = countSwingSound;
    }
    void TearDown() override {
        zEntPlayerSwingSound = savedSound;
        bowlCarryFixture::TearDown();
    }
    // The initializer runs when the fixture is constructed, before SetUp replaces the hook, so it
    // holds the hook that was in place before the test.
    void (*savedSound)() = zEntPlayerSwingSound;

    // Each call appends to sHitch and bumps sNumHitches, so hitches are indexed in creation order;
    // the fade test relies on sHitch[i] matching rows[i].
    xEnt& hitch(const xVec3& at) {
        xEnt& h = thing(11, at);
        h.model->Alpha = 1.0f;
        sHitch[sNumHitches++] = &h;
        return h;
    }
    // Runs the lasso step until the lasso target is chosen again.
    void retarget() {
        // With the slot-1 timer at zero, the next update chooses a target at once; the tests read
        // index 1 for the hitch target.
        sTimeToRetarget[1] = 0.0f;
        zEntPlayerLassoUpdate(&player, &scene, 1.0f / 60.0f);
    }
};

TEST_F(zEntPlayerLassoTest, AHitchBelowIsChosenOnlyOnceThePlayerJumps) {
    xEnt& low = hitch({0, -1, 3}); // 1 below, in front
    retarget();
    EXPECT_EQ(gReticleTarget[1], nullptr);
    // With jumpState 2 the same hitch one unit below becomes eligible, and its target type reads
    // 1.
    globals.player.jumpState = 2;
    retarget();
    EXPECT_EQ(gReticleTarget[1], &low);
    EXPECT_EQ(sTypeOfTarget[1], 1);
}

TEST_F(zEntPlayerLassoTest, AHitchBehindThePlayerIsNeverChosen) {
    hitch({0, 2, -1}); // near, high, behind
    xEnt& far = hitch({0, 2, 8});
    globals.player.jumpState = 2;
    retarget();
    EXPECT_EQ(gReticleTarget[1], &far);
    // Clearing the flags hides the far hitch, and resetting the target keeps the earlier choice
    // from carrying over, so only the hidden-or-behind rule decides.
    far.flags = 0; // hidden: no hitch left in front
    gReticleTarget[1] = nullptr;
    retarget();
    EXPECT_EQ(gReticleTarget[1], nullptr);
}

TEST_F(zEntPlayerLassoTest, TheNearestHitchInFrontWithinTenIsTaken) {
    hitch({0, 2, 9.9f});
    xEnt& near = hitch({1, 2, 5});
    hitch({0, 2, 10.5f}); // beyond reach
    retarget();
    EXPECT_EQ(gReticleTarget[1], &near);
    // The reticle alpha of a newly chosen target starts at 0.
    EXPECT_EQ(sReticleAlpha[1], 0.0f); // a new target fades in from nothing
}

TEST_F(zEntPlayerLassoTest, YStartsTheLassoOnTheHitch) {
    xEnt& h = hitch({0, 3, 4});
    retarget();
    padFrame(XPAD_Y, XPAD_Y);
    zEntPlayerLassoUpdate(&player, &scene, 1.0f / 60.0f);
    EXPECT_EQ(globals.player.lassoTarget, &h);
    // The hitch at (0, 3, 4) lies 5 from the origin, and the expected rope start is a quarter of
    // that, 1.25.
    EXPECT_FLOAT_EQ(globals.player.lassoStartDist, 0.25f * 5.0f);
}

TEST_F(zEntPlayerLassoTest, AReticleFadesInAtThreeASecondAndSpinsAtEight) {
    xEnt& t = thing(11, {0, 0, 2});
    gReticleTarget[0] = &t;
    // One 0.1 s step gives alpha 3 × 0.1 = 0.3 and rotation 8 × 0.1 = 0.8.
    zEntPlayerReticleUpdate(0.1f);
    EXPECT_FLOAT_EQ(sReticleAlpha[0], 0.3f);
    EXPECT_FLOAT_EQ(sReticleRot[0], 0.8f);
    for (int i = 0; i < 7; i++)
        zEntPlayerReticleUpdate(0.1f);
    EXPECT_FLOAT_EQ(sReticleAlpha[0], 1.0f);
    // After eight steps alpha would be 2.4 but stays at 1, and rotation 6.4 has 2π taken off once.
    EXPECT_NEAR(sReticleRot[0], 6.4f - 6.2831855f, 1e-5f); // wrapped once
    EXPECT_EQ(sReticleAlpha[1], 0.0f);                     // no target: untouched
}

TEST_F(zEntPlayerLassoTest, HitchesNearerThan45AlongTheViewFadeOutFartherOnesFadeIn) {
    globals.frameTime = 0.1f; // the camera at the origin looks along +z
    struct row {
        xVec3 at;
        float alpha;
        float want;
    } rows[] = {
        {{0, 0, 4.0f}, 1.0f, 0.7f},
        {{3, 0, 4.5f}, 0.5f, 0.8f},
        {{0, 0, 8.0f}, 0.0f, 0.3f},
        {{0, 0, -8.0f}, 0.2f, 0.0f}, // behind the camera
    };
    for (const row& r : rows) {
        xEnt& h = hitch(r.at);
        h.model->Alpha = r.alpha;
    }
    // Every alpha moves by 0.3, three times the 0.1 frameTime, and is held in [0, 1]: row four's
    // 0.2 falls to 0, not −0.1. The 0.5 passed in turns each hitch to an angle of 1.57 about y,
    // while its position is left as it was.
    zEntPlayer_Update_HitchSpinAndFade(0.5f);
    for (int32_t i = 0; i < 4; i++) {
        EXPECT_NEAR(sHitch[i]->model->Alpha, rows[i].want, 1e-6f) << i;
        expectVec(sHitch[i]->model->Mat->pos, rows[i].at);
        expectVec(sHitch[i]->model->Mat->at, {std::sin(1.57f), 0, std::cos(1.57f)});
    }
}

TEST_F(zEntPlayerLassoTest, WithoutTheThrowPowerUpRPicksNothingUp) {
    xEnt& box = thing(11, {0, 0, 1.2f});
    box.collCheckMask = 0x10;
    box.extraFlags = 0x8;
    xEnt* list[] = {&box};
    zscene.ents = list;
    zscene.numEnts = 1;
    zPlayerGlobals& p = globals.player;
    p.carry = {};
    p.carry.minDist = 0.675f;
    p.carry.maxDist = 1.9f;
    p.carry.minHeight = -0.2f;
    p.carry.maxHeight = 0.4f;
    p.carry.maxCosAngle = 0.7071f;
    // The same R press is read by both updates: the first finds nothing, and the second finds the
    // box once the throw power-up is set.
    padFrame(XPAD_R, XPAD_R);
    zEntPlayerDorrelTargetUpdate(&player, &zscene, 1.0f / 60.0f);
    EXPECT_EQ(sGrabFound, nullptr);
    p.powerUp[ZPLAYER_POWERUP_THROW] = 1;
    zEntPlayerDorrelTargetUpdate(&player, &zscene, 1.0f / 60.0f);
    EXPECT_EQ(sGrabFound, &box);
}

class zEntPlayerSwingTest : public zEntPlayerLassoTest {
  protected:
    xEnt* anchor = nullptr;
    void SetUp() override {
        zEntPlayerLassoTest::SetUp();
        anchor = &thing(11, {0, 6, 0});
        globals.player.lassoTarget = anchor;
        player.bound.sph.r = 0.5f;
    }
    // The body (0.5 above the feet) at `body`, moving with `v`.
    void hang(const xVec3& body, const xVec3& v) {
        // The feet sit 0.5 below the body, so the frame is placed half a unit under `body`.
        place(body - xVec3{0, 0.5f, 0});
        globals.player.swingVel = v;
    }
    xVec3 body() const { return frame.transform.pos + xVec3{0, 0.5f, 0}; }
    void swing(float stick, float angle, float dt) {
        PlayerSwingUpdate(&player, stick, angle, dt);
        // The model matrix is copied from the frame so that the next step reads the moved
        // position.
        modelMat.pos = frame.transform.pos; // the model follows the frame
    }
};

TEST_F(zEntPlayerSwingTest, AtRestThePlayerSwingsAsAPendulumOnARopeOfFour) {
    const float a0 = 0.2f;
    // The body starts 0.2 rad off vertical on a rope of 4 below the anchor at (0, 6, 0).
    hang({4.0f * std::sin(a0), 6.0f - 4.0f * std::cos(a0), 0}, {0, 0, 0});
    const float dt = 1.0f / 240.0f;
    float halfPeriod = -1.0f;
    for (int i = 1; i <= 2400; i++) {
        const float vx = globals.player.swingVel.x;
        swing(0, 0, dt);
        // The body swings from +x toward −x, so the first change of vx from negative to
        // non-negative marks the far end, half a period in; π·√(4/15) ≈ 1.62 s.
        if (i > 1 && halfPeriod < 0.0f && vx < 0.0f && globals.player.swingVel.x >= 0.0f)
            halfPeriod = static_cast<float>(i) * dt; // at the far end of the arc
        const xVec3 r = body() - xVec3{0, 6, 0};
        EXPECT_NEAR(xVec3Length(&r), 4.0f, 0.05f);
    }
    // Half a period of a pendulum of length 4 under gravity 15: pi * sqrt(4 / 15).
    EXPECT_NEAR(halfPeriod, 3.1415927f * std::sqrt(4.0f / 15.0f), 0.05f);
}

TEST_F(zEntPlayerSwingTest, PushingAgainstTheSwingStillSpeedsItUpOnlySidewaysIsDamped) {
    const float dt = 0.01f;
    for (float angle : {1.5707964f, -1.5707964f}) { // along +x, then against it
        hang({0, 2, 0}, {2, 0, 1});
        swing(1.0f, angle, dt);
        // In both directions x grows by 2 per second, from 2 to 2.02, and z falls by 1.5 per
        // second, from 1 to 0.985.
        EXPECT_NEAR(globals.player.swingVel.x, 2.0f + 2.0f * dt, 1e-5f) << angle;
        EXPECT_NEAR(globals.player.swingVel.z, 1.0f - 1.5f * dt, 1e-5f) << angle;
    }
}

TEST_F(zEntPlayerSwingTest, AWallTakesOnlyTheVelocityIntoIt) {
    hang({0, 2, 0}, {3, 0, 2});
    xCollis& wall = coll.colls[XCOLLIS_SLOT_AHEAD];
    // A hit in the ahead slot with normal −x removes the x velocity of 3 and keeps the z velocity
    // of 2.
    wall.flags = XCOLLIS_HIT;
    wall.norm = {-1, 0, 0};
    swing(0, 0, 0.01f);
    EXPECT_NEAR(globals.player.swingVel.x, 0.0f, 1e-6f);
    EXPECT_NEAR(globals.player.swingVel.z, 2.0f, 1e-6f);
    wall.flags = 0;
}

TEST_F(zEntPlayerSwingTest, ReleasedBeyondTheRopeThePlayerIsDrawnBack) {
    // A body 5 below the anchor on a rope of 4 is pulled back to 4.95 in one 1/60 s step.
    hang({0, 1, 0}, {0, 0, 0}); // 5.0 below the anchor
    swing(0, 0, 1.0f / 60.0f);
    const xVec3 r = body() - xVec3{0, 6, 0};
    EXPECT_NEAR(xVec3Length(&r), 4.95f, 1e-5f);
    expectVec(globals.player.modelUp, {0, 1, 0});
}

TEST_F(zEntPlayerSwingTest, TheSwingSoundPlaysOncePerEndOfTheArc) {
    // The swing animation starts at 1.7 s. Pushing against the swing drives the time to its end
    // near 2, which plays one sound; pushing along it drives the time to 0, which plays the
    // second.
    inState("LassoSwing", 1.7f);
    for (int i = 0; i < 60; i++) { // pushing against the swing: the time heads for 2
        hang({0, 2, 0}, {2, 0, 0});
        swing(1.0f, -1.5707964f, 1.0f / 60.0f);
    }
    EXPECT_GT(animSingle.Time, 1.99f);
    EXPECT_EQ(gSwingSounds, 1);
    for (int i = 0; i < 120; i++) { // pushing along it: the time heads for 0
        hang({0, 2, 0}, {2, 0, 0});
        swing(1.0f, 1.5707964f, 1.0f / 60.0f);
    }
    EXPECT_LT(animSingle.Time, 0.01f);
    EXPECT_EQ(gSwingSounds, 2);
}

} // namespace
