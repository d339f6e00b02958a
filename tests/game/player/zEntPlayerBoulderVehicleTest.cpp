// The rolling-ball vehicle on a small fixture: the stick's push, the motion blur's speed,
// a hurting boulder ending the mode, and breakaway platforms under the ball. The boulder's
// physics is the test's: it reports the contacts the test gives.
#include "game/player/zEntPlayerBoulder.h"

#include "core/anim/xAnim.h"
#include "core/collision/xCollide.h"
#include "core/debug/xTrace.h"
#include "core/entity/xEnt.h"
#include "core/entity/xEntBoulder.h"
#include "core/fx/xModelBlur.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "game/camera/zCamera.h"
#include "game/entity/zPlatform.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerFX.h"
#include "game/player/zEntPlayerMove.h"
#include "game/player/zEntPlayerRide.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "platform/pad/iPad.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<xEnt*> gContacts;
void reportContacts(xEnt* boulder, xScene*, float) {
    xEntCollis* c = boulder->collis;
    c->dyn_start = 6;
    c->dyn_end = static_cast<uint8_t>(6 + gContacts.size());
    for (size_t i = 0; i < gContacts.size(); i++) {
        c->colls[6 + i].flags = XCOLLIS_HIT;
        c->colls[6 + i].optr = gContacts[i];
    }
}

std::vector<std::string> gSteps;
bool gHitBeforeUpdate = false;
uint32_t gEndRequestedInUpdate = 0;
void watch(const char* step) {
    if (std::string(step) == "player slide effect") {
        gSteps.emplace_back(step);
        // The end request stands while the normal update runs (its character switch takes it).
        gEndRequestedInUpdate = boulderRollShouldEnd;
        // The normal update runs before the knock-back.
        gHitBeforeUpdate = globals.player.lastDamageSource != nullptr;
    }
}

class zEntPlayerBoulderVehicleTest : public ::testing::Test {
  protected:
    zPlayerGlobals saved = {};
    _tagxPad* savedPad = nullptr;
    xMat4x3 savedCam = {};
    // The ride points the game camera at the test's own player matrix: put back on tear-down.
    xMat4x3* savedTarget = nullptr;
    xMat4x3* savedTargetPrev = nullptr;
    _tagxPad pad = {};
    xEnt ent = {};
    xEntFrame frame = {};
    xEntCollis collis = {};
    xModelInstance model = {};
    xMat4x3 mat = {};
    xEntBoulder ball = {};
    xEntFrame ballFrame = {};

    void SetUp() override {
        saved = globals.player;
        savedPad = globals.pad[0];
        savedCam = *zCamGetMatrix();
        savedTarget = globals.camera.target_mat;
        savedTargetPrev = globals.camera.target_prev_mat;
        *zCamGetMatrix() = g_I3;
        globals.pad[0] = &pad;
        mat = g_I3;
        model.Mat = &mat;
        frame.transform = g_I3;
        frame.prevTransform = g_I3;
        ent.model = &model;
        ent.frame = &frame;
        ent.collis = &collis;
        ent.move = zEntPlayer_Move;
        ent.bound.sph.r = 0.5f;
        collis.chk_flags = 0x2E;
        collis.pen_flags = 0x2E;
        ball.ent.frame = &ballFrame;
        ball.ent.bound.sph.center = {0.0f, 1.0f, 0.0f};
        boulderVehicle = &ball;
        zEntPlayer_BoulderVehiclePhysics = reportContacts;
        gContacts.clear();
        zPlayerGlobals& p = globals.player;
        p.ent = &ent;
        p.controlOwner = 0;
        p.controlOnPending = 0;
        p.controlGraceTime = 0.0f;
        p.damageTimer = 0.0f;
        p.frozen = 0;
        p.lassoTarget = nullptr;
        p.g.AnalogMin = 32;
        p.g.AnalogMax = 110;
        p.g.DamageEnabled = 1;
        p.currentCharData = &p.tamblorData;
        p.tamblorData.Health = 3;
        p.lastDamageSource = nullptr;
        gCurrentPlayer = 0;
        sMountObject = nullptr;
        zEntPlayerFX::MotionBlur::Stop();
    }
    void TearDown() override {
        xTraceSet(nullptr);
        zEntPlayerFX::MotionBlur::Stop();
        boulderVehicle = nullptr;
        zEntPlayer_BoulderVehiclePhysics = xEntBoulder_Update;
        sMountObject = nullptr;
        boulderRollShouldEnd = 0;
        gTambBall = 0;
        globals.player = saved;
        globals.pad[0] = savedPad;
        *zCamGetMatrix() = savedCam;
        globals.camera.target_mat = savedTarget;
        globals.camera.target_prev_mat = savedTargetPrev;
        gCurrentPlayer = 0;
    }
    void update() { zEntPlayer_BoulderVehicleUpdate(&ent, nullptr, 1.0f / 60.0f); }
};

} // namespace

// A run switched off while he rolled leaves its ball in memory the next power-on lays out anew:
// the next run's first player reset must not clear the flags of, and kill, whatever object now
// lies there. The power-on forgets the ball and the roll.
TEST_F(zEntPlayerBoulderVehicleTest, APowerOnForgetsTheBallOfTheRunBefore) {
    gTambBall = 1;
    boulderRollShouldEnd = 1;
    OSInit();
    EXPECT_EQ(boulderVehicle, nullptr);
    EXPECT_EQ(gTambBall, 0u);
    EXPECT_EQ(boulderRollShouldStart, 0u);
    EXPECT_EQ(boulderRollShouldEnd, 0u);
}

TEST_F(zEntPlayerBoulderVehicleTest, TheStickPushesFromOutsideItsDeadZoneAndTheDPadOverrides) {
    const struct {
        int32_t x, y;
        uint32_t held;
        float wantX, wantY;
    } rows[] = {
        {100, 100, 0, 55.0f / 95.0f, 55.0f / 82.0f},
        {110, 0, 0, 1.0f, 0.0f},
        {127, -127, 0, 1.0f, -1.0f},
        {45, -45, 0, 0.0f, 0.0f},
        {-100, -100, 0, -55.0f / 95.0f, -55.0f / 82.0f},
        {0, 0, 0x20 | 0x80, -1.0f, 0.0f}, // right and left: left is tested last
        {0, 0, 0x40 | 0x10, 0.0f, -1.0f}, // down and up: up last
    };
    for (const auto& r : rows) {
        EXPECT_FLOAT_EQ(zEntPlayer_BoulderVehicleStickX(r.x, r.held), r.wantX) << r.x;
        EXPECT_FLOAT_EQ(zEntPlayer_BoulderVehicleStickY(r.y, r.held), r.wantY) << r.y;
    }
}

TEST_F(zEntPlayerBoulderVehicleTest, ThePlayerSitsOnTheBallAndTheStickPushesIt) {
    pad.analogRaw[0] = 127; // full right
    update();
    // Pushed along the camera's right row at 18 a second, the other way from the stick's x.
    EXPECT_NEAR(ball.vel.x, -18.0f / 60.0f, 1e-5f);
    EXPECT_FLOAT_EQ(mat.pos.y, 0.5f); // the ball's centre less the player's radius
    EXPECT_EQ(gTambBall, 1u);
    EXPECT_EQ(frame.requestBits, 0u);
    EXPECT_EQ(ent.move, zEntPlayer_BoulderVehicleMove);
    // The player's own collision checks are back after the update.
    EXPECT_EQ(collis.chk_flags, 0x2E);
}

TEST_F(zEntPlayerBoulderVehicleTest, TheBlurStartsOnlyAboveNineUnitsASecond) {
    const struct {
        float speed;
        bool blur;
    } rows[] = {{9.0f, false}, {9.01f, true}, {5.0f, false}};
    for (const auto& r : rows) {
        ball.vel = {0.0f, 0.0f, r.speed};
        update();
        EXPECT_EQ(zEntPlayerFX::MotionBlur::Blurring, r.blur) << r.speed;
    }
}

TEST_F(zEntPlayerBoulderVehicleTest, TheRollingBallLeavesABlurTrail) {
    OSInit();
    xMemInit();
    xMemPushBase();
    xModelBlur::scene_enter();
    // The power-on forgot the ball the set-up gave him; this run's roll is on it again.
    boulderVehicle = &ball;
    // 12 units a second along z: 0.2 a frame.
    ball.vel = {0.0f, 0.0f, 12.0f};
    constexpr float dt = 1.0f / 60.0f;
    for (int f = 0; f < 20; f++) {
        ballFrame.transform.pos.z += 12.0f * dt;
        update();
        // The player's effects feed the blur the ball's place, as the player's update does.
        zEntPlayerFX::MotionBlur::Update(dt);
        xModelBlur::update_all(dt);
    }
    ASSERT_TRUE(zEntPlayerFX::MotionBlur::Blurring);
    const xModelBlur::point_data* p = nullptr;
    // The normal blur: spacing 0.1, at most 8 points, weighing 0.1 x 0.8 / 0.3 a second of
    // lifetime left (0.08 at the ball), falling along the trail behind the ball.
    ASSERT_EQ(zEntPlayerFX::MotionBlur::NormalBlur.points(&p), 8);
    const float z = ballFrame.transform.pos.z;
    for (int i = 0; i < 8; i++) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(p[i].loc.z, z - 0.1f * static_cast<float>(i + 1), 1e-4f);
        EXPECT_NEAR(p[i].loc.x, 0.0f, 1e-6f);
        EXPECT_LE(p[i].weight, i == 0 ? 0.08f : p[i - 1].weight);
        EXPECT_GT(p[i].weight, 0.06f);
    }
    EXPECT_LT(p[7].weight, p[0].weight);
    zEntPlayerFX::MotionBlur::Stop();
    xModelBlur::scene_exit();
    xMemPopBase(-1);
}

TEST_F(zEntPlayerBoulderVehicleTest, AHurtingBoulderEndsTheModeRunsTheUpdateThenKnocksBack) {
    xEntBoulderAsset hurtingAsset = {};
    hurtingAsset.flags = XBOULDER_HURTS_PLAYER;
    xEntBoulder rock = {};
    rock.ent.base.kind = &xEntBoulderKind;
    rock.basset = &hurtingAsset;
    rock.ent.bound.sph.center = {3.0f, 1.0f, 0.0f};
    gContacts = {&rock.ent};
    gSteps.clear();
    gHitBeforeUpdate = true;
    xTraceSet(watch);
    gEndRequestedInUpdate = 0;
    update();
    EXPECT_EQ(gEndRequestedInUpdate, 1u);
    ASSERT_EQ(gSteps.size(), 1u); // the normal update ran this frame
    EXPECT_FALSE(gHitBeforeUpdate);
    EXPECT_EQ(globals.player.lastDamageSource, &rock.ent.base);
    EXPECT_EQ(globals.player.tamblorData.Health, 2);
}

TEST_F(zEntPlayerBoulderVehicleTest,
       ABreakawayIsMountedOnlyInStateZeroAndLeftAtTheNextWalkWithout) {
    zPlatformAsset breakaway = {};
    breakaway.type = 9;
    zPlatformAsset springboard = {};
    springboard.type = 10;
    zPlatform plat = {};
    plat.ent.ent.base.baseType = 6;
    plat.ent.ent.base.kind = &zPlatformKind;
    plat.passet = &breakaway;
    gContacts = {&plat.ent.ent};
    update();
    EXPECT_EQ(sMountObject, &plat.ent.ent.base);
    EXPECT_EQ(plat.state, 1);
    // Still under the ball, but mounted already: this walk mounts none and leaves it.
    update();
    EXPECT_EQ(sMountObject, nullptr);
    EXPECT_EQ(plat.state, 0);
    // A platform of another kind is never mounted.
    plat.passet = &springboard;
    update();
    EXPECT_EQ(sMountObject, nullptr);
}
