// The straight shots: turret balls (their path traced once, the blast they turn into, the
// player contact and the bubble trail), popper rocks (their line past the aim point, the
// tumble, the burst of an impact and 35 gas puffs) and the reflected projectile (homing on an
// enemy owner, straight flight without one, what it strikes, its rings).
#include "game/enemy/zNMEHazReflect.h"
#include "game/enemy/zNMEHazRock.h"
#include "game/enemy/zNMEHazTurret.h"

#include "core/base/xBase.h"
#include "core/base/xBaseKind.h"
#include "core/collision/xCollide.h"
#include "core/collision/xSweptSphere.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "game/enemy/zNMECommon.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerAttack.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "tests/core/collision/collideFixture.h"
#include "tests/game/enemy/hazardFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace haztest;

// One update's time step. Every `frameStep` advances by this much, so ages in these tests count in
// sixtieths of a second.
constexpr float kDt = 1.0f / 60.0f;
// `kKeg` and `kKeg + 1` both turn into `kTurBoom`. `kAcidRock` and `kAcidRock + 2` behave as
// rocks, and a rock's burst starts a `kImpact` record.
constexpr int32_t kKeg = 39, kTurBoom = 42, kAcidRock = 26, kImpact = 2;

// One record per bubble-trail call, stamped with the update it happened in, so tests can check
// timing as well as position.
struct bubbles {
    xVec3 from, to;
    uint32_t n;
    int32_t update;
};
struct gas {
    const PopGasEmitter* e;
    xVec3 at, dir;
    int32_t update;
};
struct ring {
    const OrientEmitter* e;
    xVec3 at, axis;
    int32_t update;
};
// Capture lists filled by the hooks below and emptied in each SetUp.
std::vector<bubbles> gBubbles;
std::vector<gas> gGas;
std::vector<ring> gRings;
// Incremented by `frameStep` before each module step, so anything captured during update k carries
// k.
int32_t gUpdate = 0;

// Installed in SetUp as `TurBall::BubbleTrail`, `PopRock::GasPuff` and `Reflect::Ring`. They only
// record their arguments and create no effects.
void noteBubbles(const xVec3& from, const xVec3& to, uint32_t n) {
    gBubbles.push_back({from, to, n, gUpdate});
}
void noteGas(const PopGasEmitter& e, const xVec3& at, const xVec3& dir) {
    gGas.push_back({&e, at, dir, gUpdate});
}
void noteRing(const OrientEmitter& e, const xVec3& at, const xVec3& axis) {
    gRings.push_back({&e, at, axis, gUpdate});
}

struct received {
    uint32_t id, event;
};
std::vector<received> gEvents;
// Event function for the test entities. It records the target's id and the event, and reports it
// handled.
int32_t noteEvent(xBase*, xBase* to, uint32_t event, const float*, xParamWidget, uint32_t) {
    gEvents.push_back({to->id, event});
    return 1;
}

// Records the last damage kind and source, the update it came in, and how many hits it took, so
// tests can check who struck the enemy and when.
class fakeEnemy : public zNMECommon {
  public:
    int32_t kind = -1, count = 0, update = -1;
    const xBase* source = nullptr;
    void Damage(int32_t k, const xBase* src, const xVec3*, int32_t, int32_t) override {
        kind = k;
        source = src;
        count++;
        update = gUpdate;
    }
};

// Registered as a type's configure step so that turning into that type fails and the record is
// discarded.
int32_t failConfigure(zNMEHazard&) {
    return 0;
}

float len(const xVec3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
float dot(const xVec3& a, const xVec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Runs every hazard type with its real handler and the ball model, a current scene, and recording
// hooks. The player is swapped out so each test controls contact.
class zNMEHazShotsTest : public fixture {
  protected:
    zPlayerGlobals savedPlayer{};
    int32_t savedCurrent = 0;
    xEnt player{};
    xEntFrame frame{};
    xModelInstance playerModel{};
    xMat4x3 playerMat{};
    xBase owner{};
    listener heard;
    zScene scene{};

    // Each handler is re-prepared with `ball->atomic` as its model, so every shot gets a model
    // matrix to check. Clearing `globals.player.ent` means no shot meets the player until
    // `placePlayer`.
    void SetUp() override {
        fixture::SetUp();
        for (int32_t t = 0; t < HAZ_TYPE_COUNT; t++) {
            GlobalData::haztypeHandlers[t] = saved[t];
            saved[t]->ScenePrepare();
            saved[t]->model = ball->atomic;
        }
        savedPlayer = globals.player;
        savedCurrent = gCurrentPlayer;
        globals.player.ent = nullptr;
        gBubbles.clear();
        gGas.clear();
        gRings.clear();
        gEvents.clear();
        gUpdate = 0;
        TurBall::BubbleTrail = noteBubbles;
        PopRock::GasPuff = noteGas;
        Reflect::Ring = noteRing;
        owner.id = 77;
        globals.sceneCur = &scene;
    }
    // Undoes SetUp in reverse order: it frees all records, removes configure overrides, detaches
    // the scene and its level, strips the models, then restores the player globals.
    void TearDown() override {
        HAZ_Reset();
        HAZ_RegisterConfigure(kTurBoom, nullptr);
        HAZ_RegisterConfigure(kImpact, nullptr);
        globals.sceneCur = nullptr;
        scene.env = nullptr;
        for (int32_t t = 0; t < HAZ_TYPE_COUNT; t++) {
            saved[t]->model = nullptr;
            saved[t]->ScenePrepare();
        }
        globals.player = savedPlayer;
        gCurrentPlayer = savedCurrent;
        fixture::TearDown();
    }

    // Places a player with axis-aligned facing, a sphere bound of radius 0.5 and health 3 of 3,
    // with its damage and control timers cleared. `frame.velocity` starts at zero so knock-back
    // shows as a non-zero speed.
    void placePlayer(const xVec3& at) {
        playerMat = {};
        playerMat.right = {1, 0, 0};
        playerMat.up = {0, 1, 0};
        playerMat.at = {0, 0, 1};
        playerMat.pos = at;
        playerModel.Mat = &playerMat;
        player.model = &playerModel;
        player.frame = &frame;
        frame.velocity = {0, 0, 0};
        player.bound.type = XBOUND_TYPE_SPHERE;
        player.bound.sph = {at, 0.5f};
        zPlayerGlobals& p = globals.player;
        p.ent = &player;
        p.currentCharData = &p.tamblorData;
        p.tamblorData.Health = 3;
        p.tamblorData.MaxHealth = 3;
        p.damageTimer = 0.0f;
        p.controlGraceTime = 0.0f;
        p.controlOwner = 0;
        p.g.DamageTimeHit = 0.5f;
        gCurrentPlayer = 0;
    }
    int32_t health() const { return globals.player.tamblorData.Health; }

    // Bumps the update counter before the step, so hooks fired inside it carry the new number.
    void frameStep() {
        gUpdate++;
        zMODHazard_Timestep(kDt);
    }
    // A shot of the type from `from` at `target` over the flight time, as a launcher starts it.
    zNMEHazard* shoot(int32_t type, const xVec3& from, const xVec3& target, float flight) {
        zNMEHazard* h = HAZ_Acquire();
        if (h == nullptr || h->ConfigHelper(type) == 0)
            return h;
        HAZLobber::TargetSet(h, target);
        h->Start(&from, flight);
        return h;
    }
    // Frames until the record has the type (or is free), at most `most`.
    int32_t framesUntilType(zNMEHazard* h, int32_t type, int32_t most = 400) {
        int32_t n = 0;
        while (h->flags != 0 && h->type != type && n < most) {
            frameStep();
            n++;
        }
        return n;
    }
};

// ---- Turret balls -----------------------------------------------------------------------------

TEST_F(zNMEHazShotsTest, ATurretBallFliesStraightAndMeetingNothingBurstsAtItsTargetFacingUp) {
    // From (0,1,0) to (6,1,0) in 0.5 s: 6 / 0.5 gives a speed of 12 along x.
    zNMEHazard* h = shoot(kKeg, {0, 1, 0}, {6, 1, 0}, 0.5f);
    h->notify = &heard;
    ASSERT_NE(h->flags & HAZ_FLAG_STARTED, 0u);
    EXPECT_NE(h->flags & HAZ_FLAG_REFLECTABLE, 0u) << "the player's spin can send it back";
    EXPECT_EQ(h->typdata.stagClasses, 7);
    frameStep();
    EXPECT_NEAR(h->typdata.vel.x, 12.0f, 1e-4f) << "(target - position) / flight time";
    EXPECT_NEAR(h->typdata.vel.y, 0.0f, 1e-6f);
    EXPECT_NEAR(h->life, 0.5f, 1e-6f) << "no level met: the flight time stays";
    EXPECT_EQ(h->flags & HAZ_FLAG_LOBBED, 0u);
    for (int i = 0; i < 11; i++)
        frameStep();
    // Update 12 is at age 11/60.
    EXPECT_NEAR(h->pos.x, 12.0f * 11.0f / 60.0f, 1e-4f);
    EXPECT_NEAR(h->pos.y, 1.0f, 1e-6f);
    // Counts the further updates until the ball turns into the blast.
    const int32_t n = framesUntilType(h, kTurBoom);
    ASSERT_EQ(h->type, kTurBoom);
    // 30 frames of flight, the grace frame turns it.
    EXPECT_NEAR(12 + n, 31, 1);
    // Where its last flight frame left it: the target, or a frame's flight short of it when
    // the life ran out before that frame.
    EXPECT_GE(h->pos.x, 6.0f - 12.0f / 60.0f - 1e-3f);
    EXPECT_LE(h->pos.x, 6.0f + 1e-3f);
    ASSERT_NE(h->model, nullptr);
    EXPECT_NEAR(h->model->Mat->up.y, 1.0f, 1e-6f) << "meeting nothing, the blast stands upright";
    EXPECT_FLOAT_EQ(h->model->Mat->pos.x, h->pos.x);
    // On turning, the life resets to the blast's 0.5, whatever was left of the flight.
    EXPECT_FLOAT_EQ(h->life, 0.5f) << "the turret blast's own life";
    EXPECT_NE(h->flags & HAZ_FLAG_FIRSTFRAME, 0u);
    ASSERT_EQ(heard.notes.size(), 1u);
    // Exactly one note, carrying the new type.
    EXPECT_EQ(heard.notes[0], std::make_pair(int32_t(HAZ_NOTE_RECONFIGURE), kTurBoom));
    // Detached so that the reset in TearDown does not report to a listener the test no longer
    // checks.
    h->notify = nullptr;
}

TEST_F(zNMEHazShotsTest, AZeroFlightTimeCountsAsATenThousandthOfAMillisecond) {
    zNMEHazard* h = shoot(kKeg, {0, 1, 0}, {6, 1, 0}, 0.5f);
    h->remaining = 0.0f;
    h->life = 0.0f;
    frameStep();
    // With a zero flight time, the divisor becomes 0.00001 s, so the speed is 6 / 0.00001 =
    // 600000.
    EXPECT_NEAR(h->typdata.vel.x, 6.0f / 0.00001f, 1.0f);
}

TEST_F(zNMEHazShotsTest, APathMeetingTheLevelCutsTheFlightAndTheBlastFacesAwayFromTheWall) {
    qv27test::testLevel lv;
    // A wall at x = 3 facing −x, across the ball's path.
    lv.add({qv27test::planeTri({3.0f, 1, 0}, {-1, 0, 0}, 1, 0x04, 5.0f)});
    scene.env = &lv.env;
    zNMEHazard* h = shoot(kKeg + 1, {0, 1, 0}, {6, 1, 0}, 0.5f);
    frameStep();
    EXPECT_NE(h->flags & HAZ_FLAG_LOBBED, 0u);
    // The level test's sphere (0.1) meets the wall at 2.9.
    EXPECT_NEAR(h->life, 2.9f / 12.0f, 1e-4f) << "the time of the hit";
    EXPECT_NEAR(h->typdata.parabola->maxTime, 2.9f / 12.0f, 1e-4f);
    framesUntilType(h, kTurBoom);
    ASSERT_EQ(h->type, kTurBoom);
    // At the impact point, or where the last flight frame left it when a staggered sweep met
    // the wall first (its response marks a solid hit).
    EXPECT_LE(h->pos.x, 2.9f + 1e-3f);
    EXPECT_GE(h->pos.x, 2.9f - 12.0f / 60.0f - 1e-3f);
    // The blast's up follows the wall normal, with `at` perpendicular to it and `right` of unit
    // length.
    EXPECT_NEAR(h->model->Mat->up.x, -1.0f, 1e-5f);
    EXPECT_NEAR(dot(h->model->Mat->at, h->model->Mat->up), 0.0f, 1e-5f);
    EXPECT_NEAR(len(h->model->Mat->right), 1.0f, 1e-5f);
    // A target short of the wall: the hit lies beyond the flight, which stays.
    HAZ_Reset();
    NMEC_SharedPoolsReset();
    zNMEHazard* g = shoot(kKeg, {0, 1, 0}, {2, 1, 0}, 0.5f);
    frameStep();
    // A 2-unit sweep toward x = 2 never reaches the wall at 2.9, so no hit cuts the 0.5 s flight.
    EXPECT_NEAR(g->life, 0.5f, 1e-6f);
}

TEST_F(zNMEHazShotsTest, TheRadiusGrowsFromStartToEndOverTheFirstTenthOfTheLife) {
    zNMEHazard* h = shoot(kKeg, {0, 50, 0}, {6, 50, 0}, 1.0f);
    EXPECT_FLOAT_EQ(h->typdata.radius, 0.35f);
    h->typdata.kindF[0] = 0.1f;
    // `kindF[0]` and `kindF[1]` are the start and end radius the growth runs between.
    h->typdata.kindF[1] = 0.6f;
    // Update k sees the fraction (k - 1) / 60.
    const float want[] = {0.1f, 0.1f + 10.0f * (1.0f / 60.0f) * 0.5f,
                          0.1f + 10.0f * (3.0f / 60.0f) * 0.5f};
    const int32_t at[] = {1, 2, 4};
    int32_t k = 0;
    for (int32_t i = 0; i < 3; i++) {
        while (k < at[i]) {
            frameStep();
            k++;
        }
        EXPECT_NEAR(h->typdata.radius, want[i], 1e-4f) << "update " << k;
    }
    // By update 20 the fraction is 19/60, well past a tenth.
    for (; k < 20; k++)
        frameStep();
    EXPECT_FLOAT_EQ(h->typdata.radius, 0.6f) << "past a tenth: the end radius";
}

TEST_F(zNMEHazShotsTest, ABallTouchingThePlayerHurtsOnceAndBecomesABlastAtOnce) {
    // Run once with an owner and once without, to show that the hurt and the blast do not depend
    // on having one.
    for (bool withOwner : {true, false}) {
        SCOPED_TRACE(withOwner);
        HAZ_Reset();
        NMEC_SharedPoolsReset();
        heard.notes.clear();
        placePlayer({3, 1, 0});
        zNMEHazard* h = shoot(kKeg, {0, 1, 0}, {6, 1, 0}, 0.5f);
        h->owner = withOwner ? &owner : nullptr;
        h->notify = &heard;
        int32_t k = 0;
        // Steps until the type changes, at most 40 updates.
        while (h->type == kKeg && k < 40) {
            frameStep();
            k++;
        }
        ASSERT_EQ(h->type, kTurBoom);
        EXPECT_LT(k, 20) << "in flight, not at its end";
        // Exactly one point of health lost, from 3 to 2, even though the ball and then the blast
        // stay near the player.
        EXPECT_EQ(health(), 2);
        EXPECT_EQ(h->owner, withOwner ? &owner : nullptr);
        // The blast sits where the ball touched, short of the player's centre at x = 3.
        EXPECT_LT(h->pos.x, 3.0f);
        ASSERT_EQ(heard.notes.size(), 1u);
        EXPECT_EQ(heard.notes[0].first, HAZ_NOTE_RECONFIGURE);
        // The capsule test's normal, from the player back to the ball.
        EXPECT_LT(h->model->Mat->up.x, -0.9f);
        // Knock-back (kind 2) on behalf of an owner only.
        EXPECT_EQ(len(frame.velocity) > 0.0f, withOwner);
        h->notify = nullptr;
    }
}

TEST_F(zNMEHazShotsTest, BubblesTrailBehindTheBallEveryFiveFrames) {
    // 12 units in 1 s, so 12 per second along x at height 20.
    zNMEHazard* h = shoot(kKeg, {0, 20, 0}, {12, 20, 0}, 1.0f);
    for (int i = 0; i < 20; i++)
        frameStep();
    std::vector<int32_t> at;
    for (const bubbles& b : gBubbles)
        at.push_back(b.update);
    // The countdown is reloaded with five frames and must fall below 0.
    EXPECT_EQ(at, (std::vector<int32_t>{1, 7, 13, 19}));
    const bubbles& b = gBubbles[1]; // update 7, age 6/60
    // Each trail call asks for 3 bubbles.
    EXPECT_EQ(b.n, 3u);
    EXPECT_NEAR(b.from.x, 12.0f * 6.0f / 60.0f, 1e-4f);
    EXPECT_NEAR(b.to.x, b.from.x - 12.0f * 5.0f * kDt, 1e-4f) << "five frames of flight back";
    (void)h;
}

TEST_F(zNMEHazShotsTest, ABallWhoseBlastFailsLeavesItsLastBubblesWhereItWasNotAtTheOrigin) {
    // Makes the ball's turn into the blast fail.
    HAZ_RegisterConfigure(kTurBoom, failConfigure);
    // The player overlaps the start point, so the ball touches on its first update.
    placePlayer({10.5f, 1, 4});
    zNMEHazard* h = shoot(kKeg, {10, 1, 4}, {16, 1, 4}, 0.5f);
    h->notify = &heard;
    frameStep();
    ASSERT_EQ(gBubbles.size(), 1u);
    // The bubbles come from the ball's own position at (10, _, 4).
    EXPECT_NEAR(gBubbles[0].from.x, 10.0f, 1e-4f);
    EXPECT_NEAR(gBubbles[0].from.z, 4.0f, 1e-4f);
    // The player is still hurt even though the blast never forms.
    EXPECT_EQ(health(), 2);
    EXPECT_EQ(h->flags, 0u) << "discarded";
    ASSERT_EQ(heard.notes.size(), 1u);
    EXPECT_EQ(heard.notes[0].first, HAZ_NOTE_DISCARD) << "the listener still hears the discard";
}

// Each normal is fed straight to `ReconBoom`. `up` takes the normal as given, including the
// non-unit (−2,−2,−2), and `at` must still come out finite, of unit length and perpendicular to
// it.
TEST_F(zNMEHazShotsTest, ABlastFacesAlongAnyNormalEvenOneWithThreeEqualComponents) {
    const xVec3 normals[] = {
        {0, 1, 0}, {-1, 0, 0}, {0.57735f, 0.57735f, 0.57735f}, {-2, -2, -2}, {0.6f, 0.8f, 0.0f}};
    for (const xVec3& n : normals) {
        SCOPED_TRACE(testing::Message() << n.x << "," << n.y << "," << n.z);
        HAZ_Reset();
        NMEC_SharedPoolsReset();
        zNMEHazard* h = shoot(kKeg, {0, 1, 0}, {6, 1, 0}, 0.5f);
        h->typdata.normal = n;
        // Cast to reach `ReconBoom`, which the generic handler pointer does not expose.
        auto* ball = static_cast<TurBall::HAZTurBall*>(GlobalData::haztypeHandlers[kKeg]);
        ASSERT_EQ(ball->ReconBoom(h), 1);
        const xMat4x3& m = *h->model->Mat;
        EXPECT_FLOAT_EQ(m.up.x, n.x);
        EXPECT_FLOAT_EQ(m.up.z, n.z);
        EXPECT_TRUE(std::isfinite(m.at.x) && std::isfinite(m.at.y) && std::isfinite(m.at.z));
        EXPECT_NEAR(len(m.at), 1.0f, 1e-5f);
        EXPECT_NEAR(dot(m.at, n), 0.0f, 1e-5f);
        EXPECT_TRUE(std::isfinite(m.right.x) && std::isfinite(m.right.y));
        EXPECT_NEAR(dot(m.right, m.at), 0.0f, 1e-5f);
    }
}

// ---- Popper rocks -----------------------------------------------------------------------------

TEST_F(zNMEHazShotsTest, ARockFliesOnPastItsAimPointUntilTheLevelOrFiveSecondsMore) {
    // No level: 0.5 s of flight and 5 more.
    zNMEHazard* h = shoot(kAcidRock, {0, 30, 0}, {5, 30, 0}, 0.5f);
    // A rock hurts the player and has a radius of 0.3.
    EXPECT_NE(h->flags & HAZ_FLAG_HURTS_PLAYER, 0u);
    EXPECT_FLOAT_EQ(h->typdata.radius, 0.3f);
    frameStep();
    // 5 / 0.5 gives a speed of 10.
    EXPECT_NEAR(h->typdata.vel.x, 10.0f, 1e-4f) << "5 units in 0.5 s";
    // The flight time plus 5 more seconds: 0.5 + 5 = 5.5.
    EXPECT_NEAR(h->life, 5.5f, 1e-4f);
    for (int i = 0; i < 59; i++)
        frameStep();
    // 10 × 59 / 60 ≈ 9.83, well past the aim point at x = 5.
    EXPECT_NEAR(h->pos.x, 10.0f * 59.0f / 60.0f, 1e-3f) << "past the aim point";
    HAZ_Reset();
    NMEC_SharedPoolsReset();
    // A wall 8 away: 0.8 s.
    qv27test::testLevel lv;
    // A wall at x = 8 facing −x. At 10 units a second it is reached at about 0.8 s, which cuts the
    // life.
    lv.add({qv27test::planeTri({8.0f, 1, 0}, {-1, 0, 0}, 1, 0x04, 5.0f)});
    scene.env = &lv.env;
    zNMEHazard* g = shoot(kAcidRock + 2, {0, 1, 0}, {5, 1, 0}, 0.5f);
    frameStep();
    EXPECT_NE(g->flags & HAZ_FLAG_LOBBED, 0u);
    EXPECT_NEAR(g->life, 0.8f, 1e-3f);
}

TEST_F(zNMEHazShotsTest, ARockTumblesFourTimesASecondAboutItsRightAxis) {
    zNMEHazard* h = shoot(kAcidRock, {0, 30, 0}, {5, 30, 0}, 0.5f);
    frameStep();
    // Cast to call `Update` directly with a zero step.
    auto* rock = static_cast<PopRock::HAZPopRock*>(GlobalData::haztypeHandlers[kAcidRock]);
    const xVec3 right0 = h->model->Mat->right;
    EXPECT_NEAR(h->model->Mat->at.x, 1.0f, 1e-5f) << "age 0: looking along the flight";
    // A sixteenth of a second is a quarter turn, an eighth a half turn.
    const float ages[] = {1.0f / 16.0f, 1.0f / 8.0f};
    const float along[] = {0.0f, -1.0f};
    for (int i = 0; i < 2; i++) {
        // Setting `remaining` to life minus the age makes `Update` with zero time see exactly that
        // age. At 4 turns a second, 1/16 s is a quarter turn and 1/8 s a half turn.
        h->remaining = h->life - ages[i];
        rock->Update(h, 0.0f);
        EXPECT_NEAR(h->model->Mat->at.x, along[i], 1e-4f) << "age " << ages[i];
        EXPECT_NEAR(dot(h->model->Mat->right, right0), 1.0f, 1e-4f) << "about its right axis";
    }
}

TEST_F(zNMEHazShotsTest, ARockTouchingThePlayerBurstsAtOnceAndIsGoneAfterThatPass) {
    placePlayer({1, 1, 0});
    zNMEHazard* h = shoot(kAcidRock, {0, 1, 0}, {5, 1, 0}, 0.5f);
    h->owner = &owner;
    frameStep(); // the gas trail's first emission; no contact yet
    ASSERT_EQ(gGas.size(), 1u);
    EXPECT_EQ(health(), 3);
    const float modelX = h->model->Mat->pos.x; // placed by the module after update 1
    frameStep();
    EXPECT_EQ(health(), 2);
    EXPECT_EQ(h->flags, 0u) << "marked for discard: removed at the end of the pass";
    const float rockX = 10.0f / 60.0f; // age 1/60
    // 35 emissions in the contact's update: five points of seven directions, the first the
    // flight's velocity, then the world axes.
    std::vector<gas> burst;
    for (const gas& g : gGas)
        if (g.update == 2)
            burst.push_back(g);
    ASSERT_EQ(burst.size(), 35u);
    const xVec3 axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int p = 0; p < 5; p++) {
        // The first emission of each group of seven gives the point, and its six followers share
        // it.
        const xVec3 c = burst[7 * p].at;
        // The five points scatter around the rock: up to 0.75 in x and z, and 0.5 in y.
        EXPECT_LE(std::fabs(c.x - rockX), 0.75f);
        EXPECT_LE(std::fabs(c.y - 1.0f), 0.5f);
        EXPECT_LE(std::fabs(c.z), 0.75f);
        EXPECT_NEAR(burst[7 * p].dir.x, 10.0f, 1e-4f);
        for (int a = 0; a < 6; a++) {
            EXPECT_EQ(burst[7 * p + 1 + a].at.x, c.x);
            EXPECT_FLOAT_EQ(burst[7 * p + 1 + a].dir.y, axes[a].y);
            EXPECT_FLOAT_EQ(burst[7 * p + 1 + a].dir.z, axes[a].z);
        }
    }
    // The impact started at the rock's model position.
    zNMEHazard* impact = nullptr;
    for (zNMEHazard& o : GlobalData::hazards)
        if ((o.flags & HAZ_FLAG_INUSE) && o.type == kImpact)
            impact = &o;
    ASSERT_NE(impact, nullptr);
    EXPECT_NE(impact->flags & HAZ_FLAG_STARTED, 0u);
    // The impact carries the rock's owner.
    EXPECT_EQ(impact->owner, &owner);
    EXPECT_NEAR(impact->pos.x, modelX, 1e-5f);
}

TEST_F(zNMEHazShotsTest, AFullPoolSkipsTheImpactButNotTheGas) {
    placePlayer({1, 1, 0});
    zNMEHazard* h = shoot(kAcidRock, {0, 1, 0}, {5, 1, 0}, 0.5f);
    frameStep();
    // Takes every free record, so the burst's impact cannot get one.
    while (HAZ_Acquire() != nullptr) {
    }
    frameStep();
    EXPECT_EQ(health(), 2);
    int32_t n = 0;
    for (const gas& g : gGas)
        n += g.update == 2 ? 1 : 0;
    // All 35 puffs still come in the contact update.
    EXPECT_EQ(n, 35);
    for (const zNMEHazard& o : GlobalData::hazards)
        EXPECT_NE(o.type, kImpact);
    (void)h;
}

TEST_F(zNMEHazShotsTest, ARockEndingOnTheFloorLeadsAlongItsNormalAndInTheAirBackAlongItsPath) {
    for (bool floor : {true, false}) {
        SCOPED_TRACE(floor);
        HAZ_Reset();
        NMEC_SharedPoolsReset();
        gGas.clear();
        qv27test::testLevel lv;
        lv.add({qv27test::planeTri({2, 0, 0}, {0, 1, 0}, 1, 0x04, 20.0f)});
        scene.env = floor ? &lv.env : nullptr;
        // Down at 45 degrees: meets the floor at (2, 0, 0) after 0.2 s.
        zNMEHazard* h = shoot(kAcidRock, {0, 2, 0}, {1, 1, 0}, 0.1f);
        int32_t k = 0;
        // Steps until the rock is freed, at most 400 updates.
        while (h->flags != 0 && k < 400) {
            frameStep();
            k++;
        }
        ASSERT_EQ(h->flags, 0u);
        std::vector<gas> burst;
        // Keeps only the puffs from the final update, the one in which the rock burst.
        for (const gas& g : gGas)
            if (g.update == gUpdate)
                burst.push_back(g);
        ASSERT_EQ(burst.size(), 35u);
        const float s = std::sqrt(0.5f);
        // On the floor the lead direction is the floor normal. In the air it is the flight
        // direction (s,−s) reversed.
        const xVec3 lead = floor ? xVec3{0, 1, 0} : xVec3{-s, s, 0};
        EXPECT_NEAR(burst[0].dir.x, lead.x, 1e-4f);
        EXPECT_NEAR(burst[0].dir.y, lead.y, 1e-4f);
        if (floor) {
            // The level test's sphere (0.1) meets the floor at height 0.1.
            EXPECT_NEAR(h->pos.x, 1.9f, 1e-3f) << "at the end of its line";
        }
        // The level is detached before `lv` goes out of scope at the end of the loop body.
        scene.env = nullptr;
    }
}

// ---- The reflected projectile -----------------------------------------------------------------

class zNMEHazReflectTest : public zNMEHazShotsTest {
  protected:
    fakeEnemy enemy;
    // The enemy kind carries both the entity and NPC flags, and the plain kind only the entity
    // flag. The tests below use this to tell an enemy owner from another entity.
    static constexpr xBaseKind kEnemyKind = {.name = "test enemy",
                                             .flags = XKIND_ENTITY | XKIND_NPC};
    static constexpr xBaseKind kThingKind = {.name = "test thing", .flags = XKIND_ENTITY};

    // The enemy sits 30 units along +x from the shots, with a sphere bound of radius 1.
    void SetUp() override {
        zNMEHazShotsTest::SetUp();
        enemy.ent.base.id = 500;
        enemy.ent.base.baseType = BT_ENEMY;
        enemy.ent.base.kind = &kEnemyKind;
        xBoundMakeSphere(enemy.ent.bound, {30, 1, 0}, 1.0f);
    }
    // A keg in flight the player's spin sends back.
    zNMEHazard* reflected(xBase* by, const xVec3& at = {0, 1, 0}) {
        zNMEHazard* h = shoot(kKeg, at, {-6, 1, 0}, 0.5f);
        h->owner = by;
        h->notify = &heard;
        frameStep();
        h->pos = at;
        h->PosSet(nullptr);
        ReturnTheFavor(h);
        return h;
    }
};

TEST_F(zNMEHazReflectTest, TheSpinTurnsAShotIntoAnUnseenReflectionKeepingItsPlaceOwnerAndListener) {
    zNMEHazard* h = reflected(&enemy.ent.base);
    EXPECT_EQ(h->type, HAZ_TYPE_REFLECTED);
    EXPECT_EQ(h->owner, &enemy.ent.base);
    EXPECT_EQ(h->notify, &heard);
    EXPECT_FLOAT_EQ(h->pos.x, 0.0f);
    EXPECT_NE(h->flags & HAZ_FLAG_STARTED, 0u);
    EXPECT_EQ(h->flags & HAZ_FLAG_VISIBLE, 0u) << "not drawn";
    EXPECT_EQ(h->flags & HAZ_FLAG_HURTS_PLAYER, 0u);
    EXPECT_EQ(h->flags & HAZ_FLAG_REFLECTABLE, 0u) << "not sent back twice";
    // 0.35 s of flight and a size of 0.75.
    EXPECT_FLOAT_EQ(h->remaining, 0.35f);
    EXPECT_FLOAT_EQ(h->typdata.radius, 0.75f);
    EXPECT_EQ(HAZLobber::TargetGet(h).x, 30.0f) << "the owner's bound centre";
    ASSERT_FALSE(heard.notes.empty());
    EXPECT_EQ(heard.notes.back(),
              std::make_pair(int32_t(HAZ_NOTE_RECONFIGURE), int32_t(HAZ_TYPE_REFLECTED)));
    h->notify = nullptr;
}

TEST_F(zNMEHazReflectTest, AHomingReflectionClosesAtSeventyFiveAndStrikesItsOwnerInAboutPointFour) {
    placePlayer({-5, 1, 0});
    zNMEHazard* h = reflected(&enemy.ent.base);
    h->notify = nullptr;
    // The count restarts so updates and rings are numbered from the reflection.
    gUpdate = 0;
    gRings.clear();
    frameStep();
    // 75 × (1/60) = 1.25 units in one update.
    EXPECT_NEAR(h->pos.x, 75.0f * kDt, 1e-4f);
    EXPECT_NEAR(h->typdata.vel.x, 75.0f, 1e-4f);
    EXPECT_EQ(h->flags & HAZ_FLAG_TIMED, 0u) << "it never times out";
    int32_t k = 1;
    while (h->flags != 0 && k < 200) {
        frameStep();
        k++;
        if (k == 10) {
            EXPECT_FLOAT_EQ(h->remaining, 0.5f - kDt) << "held at 0.5 of 1.0";
        }
    }
    // Exactly one strike, of kind 13, credited to the player's entity.
    EXPECT_EQ(enemy.count, 1);
    EXPECT_EQ(enemy.kind, 13);
    EXPECT_EQ(enemy.source, &player.base) << "the player's entity";
    // 30 units at 75 a second: 24 frames to arrive, the strike in the next.
    EXPECT_NEAR(enemy.update, 25, 1);
    EXPECT_EQ(k, enemy.update) << "removed in the update of the strike";
    EXPECT_EQ(health(), 3);
    int32_t stream = 0, burst = 0;
    // Counts the rings left along the flight apart from the rings of the final burst.
    for (const ring& r : gRings) {
        stream += r.e == &Reflect::FX_Par::machRings ? 1 : 0;
        burst += r.e == &Reflect::FX_Boom::boomRings ? 1 : 0;
        if (r.e == &Reflect::FX_Boom::boomRings) {
            EXPECT_EQ(r.update, enemy.update);
        }
    }
    // The ring countdown is reloaded with one frame and must fall below 0: a ring every
    // second update in flight (1, 3, 5 ...).
    EXPECT_EQ(stream, enemy.update / 2);
    EXPECT_EQ(burst, 6) << "six where it ends";
}

TEST_F(zNMEHazReflectTest, WithoutAnEnemyOwnerItFliesStraightToItsTargetAndDamagesNobody) {
    xEnt thing{};
    thing.base.kind = &kThingKind;
    thing.base.baseType = BT_ENEMY; // says enemy, but its kind does not
    xBoundMakeSphere(thing.bound, {0, 1, 12}, 1.0f);
    fakeEnemy notReally;
    notReally.ent.base.baseType = BT_ENEMY; // no kind row at all
    xBoundMakeSphere(notReally.ent.bound, {0, 1, 12}, 1.0f);
    struct row {
        xBase* owner;
        xVec3 target;
    };
    // Without a launching entity the target is 20 units from the player (at z = -1) through
    // the shot; a launching entity's bound centre otherwise.
    const row rows[] = {
        {nullptr, {0, 1, 19}}, {&thing.base, {0, 1, 12}}, {&notReally.ent.base, {0, 1, 19}}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.owner != nullptr ? "an owner that is no enemy" : "no owner");
        HAZ_Reset();
        NMEC_SharedPoolsReset();
        placePlayer({0, 1, -1});
        // Fired from z = 0.6 with the player at z = −1, so the shot travels along +z. 20 units
        // from the player gives a target at z = 19.
        zNMEHazard* h = reflected(r.owner, {0, 1, 0.6f});
        h->notify = nullptr;
        // Without a launching entity: 20 units from the player through the shot.
        EXPECT_NEAR(HAZLobber::TargetGet(h).z, r.target.z, 1e-3f);
        int32_t k = 0;
        // Stops when the record is freed or its life has run out.
        while (h->flags != 0 && (h->flags & HAZ_FLAG_LIFE_OUT) == 0 && k < 100) {
            frameStep();
            k++;
        }
        // 0.35 × 60 = 21 updates.
        EXPECT_EQ(k, 21) << "0.35 s at 60 updates a second";
        // Straight at its target, the last update a frame's flight short of it.
        const float frameFlight = (r.target.z - 0.6f) / 0.35f / 60.0f;
        EXPECT_NEAR(h->pos.z, r.target.z - frameFlight, 0.1f);
        EXPECT_NEAR(h->pos.x, 0.0f, 1e-5f);
        // A `BT_ENEMY` base with no kind is never treated as an enemy to damage.
        EXPECT_EQ(notReally.count, 0);
    }
}

TEST_F(zNMEHazReflectTest, AStraightReflectionTouchingThePlayerIsRemovedWithoutHarm) {
    placePlayer({0, 1, 3});
    // Started directly with no owner, so it flies straight at about 6 / 0.35 ≈ 17 units a second.
    zNMEHazard* h = shoot(HAZ_TYPE_REFLECTED, {0, 1, 0}, {0, 1, 6}, 0.35f);
    int32_t k = 0;
    while (h->flags != 0 && k < 40) {
        frameStep();
        k++;
    }
    // 17 units a second, size 0.75: in touch once past z = 1.75, in the 7th update.
    EXPECT_EQ(k, 7);
    EXPECT_EQ(health(), 3);
    for (const ring& r : gRings)
        EXPECT_NE(r.e, &Reflect::FX_Boom::boomRings) << "removed, not burst";
}

TEST_F(zNMEHazReflectTest, AStraightReflectionMeetingTheLevelEndsAtTheHit) {
    qv27test::testLevel lv;
    // A wall at z = 4 facing −z.
    lv.add({qv27test::planeTri({0, 1, 4}, {0, 0, -1}, 1, 0x04, 5.0f)});
    scene.env = &lv.env;
    zNMEHazard* h = shoot(HAZ_TYPE_REFLECTED, {0, 1, 0}, {0, 1, 20}, 0.35f);
    frameStep();
    EXPECT_NE(h->flags & HAZ_FLAG_LOBBED, 0u);
    // The hit at 3.9 of 20 units gives 0.35 × 3.9 / 20 ≈ 0.068 s.
    EXPECT_NEAR(h->life, 0.35f * 3.9f / 20.0f, 1e-4f)
        << "the level test's sphere (0.1) meets it at 3.9";
    EXPECT_NEAR(h->typdata.normal.z, -1.0f, 1e-5f);
}

TEST_F(zNMEHazReflectTest, WhatItStrikesEndsItsFlightAndIsHitOrDamaged) {
    // A simple-object kind and a kind with another base type, to show that only simple objects are
    // not solid hits.
    static constexpr xBaseKind kSimple = {
        .name = "simple", .baseType = BT_SIMPLE_OBJECT, .flags = XKIND_ENTITY};
    static constexpr xBaseKind kOther = {.name = "other", .baseType = 6, .flags = XKIND_ENTITY};
    xEnt simple{}, other{};
    simple.base.kind = &kSimple;
    simple.base.id = 601;
    other.base.kind = &kOther;
    other.base.id = 602;
    // Both are enabled entities, and their events land in `gEvents`.
    for (xEnt* e : {&simple, &other}) {
        e->base.baseFlags = XBASE_IS_ENTITY | XBASE_ENABLED;
        e->base.eventFunc = noteEvent;
    }
    struct row {
        int32_t cls;
        xEnt* ent;
        bool solid;
        uint32_t hitId; // 0: no Hit
        int32_t damaged;
        bool cut;
    };
    // Class 2 with a simple object sends it one event and is not solid. Class 1 sends an event and
    // counts as solid, and still counts as solid with no entity. Class 4 with the enemy damages it
    // instead of sending an event. Class 16 changes nothing.
    const row rows[] = {
        {2, &simple, false, 601, 0, true}, {1, &other, true, 602, 0, true},
        {1, nullptr, true, 0, 0, true},    {4, &enemy.ent, true, 0, 1, true},
        {16, &simple, false, 0, 0, false}, // the capsule test's hits are ignored
    };
    auto* kind = static_cast<Reflect::HAZReflect*>(GlobalData::haztypeHandlers[HAZ_TYPE_REFLECTED]);
    for (const row& r : rows) {
        SCOPED_TRACE(r.cls);
        HAZ_Reset();
        NMEC_SharedPoolsReset();
        gEvents.clear();
        enemy.count = 0;
        zNMEHazard* h = shoot(HAZ_TYPE_REFLECTED, {0, 1, 0}, {0, 1, 20}, 0.35f);
        h->owner = &owner;
        // Two updates, so the age is 2/60 when the response comes.
        frameStep();
        frameStep();
        xSweptSphere sweep{};
        sweep.hit_ent = r.ent;
        sweep.hit_norm = {0, 0, -1};
        // The hit is placed 0.05 s into the sweep.
        kind->CollideResponse(h, r.cls, &sweep, 0.05f);
        EXPECT_EQ((h->flags & HAZ_FLAG_HIT_SOLID) != 0, r.solid);
        EXPECT_EQ(gEvents.size(), r.hitId != 0 ? 1u : 0u);
        if (r.hitId != 0) {
            EXPECT_EQ(gEvents[0].id, r.hitId);
            EXPECT_EQ(gEvents[0].event, 58u);
        }
        EXPECT_EQ(enemy.count, r.damaged);
        if (r.damaged != 0) {
            EXPECT_EQ(enemy.kind, 13);
        }
        if (r.cut) {
            // 2/60 + 0.05 ≈ 0.0833.
            EXPECT_NEAR(h->life, 2.0f * kDt + 0.05f, 1e-4f) << "age + time of the hit";
            EXPECT_EQ(h->typdata.stagClasses, 0) << "no further sweeps";
        } else {
            EXPECT_NEAR(h->life, 0.35f, 1e-5f);
        }
    }
}

} // namespace
