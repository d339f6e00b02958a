// Driving: the stick mapping, the car's steps per frame and the third hit's lost chance, with
// a car of the test's own in place of the drivable car.
#include "game/player/zEntPlayerCar.h"

#include "core/anim/xAnim.h"
#include "core/entity/xEnt.h"
#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "game/player/zEntPlayer.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "platform/pad/iPad.h"
#include "platform/system/iSystem.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct testCar : zCar {
    std::vector<float> steps;
    std::vector<float> steers;
    int healed = 0;
    void CarUpdate(float dt, float steer, bool, bool, bool) override {
        steps.push_back(dt);
        steers.push_back(steer);
        mat.pos.z += 1.0f; // one unit forward per step
    }
    void SetFullHealth() override {
        zCar::SetFullHealth();
        healed++;
    }
};

class zEntPlayerCarTest : public ::testing::Test {
  protected:
    zPlayerGlobals saved = {};
    _tagxPad* savedPad = nullptr;
    int32_t savedState = 0;
    eGameMode savedMode = eGameMode_Game;
    _tagxPad pad = {};
    testCar car{}; // value-initialised: no stale sound handles from the stack
    xEnt ent = {};
    xEntFrame frame = {};
    xModelInstance model = {};
    xMat4x3 mat = {};

    void SetUp() override {
        saved = globals.player;
        savedPad = globals.pad[0];
        savedState = gGameState;
        savedMode = gGameMode;
        gGameMode = eGameMode_Game;
        globals.pad[0] = &pad;
        zEntPlayerCarUse(&car);
        // The repaired car sends up bubbles at random points.
        xrand_RandomInit();
        car.mat = car.lastMat = g_I3;
        car.damage = 0;
        mat = g_I3;
        model.Mat = &mat;
        frame.transform = g_I3;
        ent.frame = &frame;
        ent.model = &model;
        zPlayerGlobals& p = globals.player;
        p.currentCharData = &p.tambqelData;
        p.tambqelData.Health = 3;
        p.tambqelData.MaxHealth = 3;
        p.controlOwner = 0;
        p.controlOnPending = 0;
        p.damageTimer = 0.0f;
        p.carryEnt = nullptr;
        gCurrentPlayer = 2;
    }
    void TearDown() override {
        zEntPlayerCarUse(nullptr);
        globals.player = saved;
        globals.pad[0] = savedPad;
        gGameState = savedState;
        gGameMode = savedMode;
        gCurrentPlayer = 0;
    }
};

} // namespace

TEST_F(zEntPlayerCarTest, TheStickSteersOutsideItsDeadZoneAndEndsAtOne) {
    const struct {
        int32_t v;
        float steer;
    } rows[] = {{40, 0.0f},  {-40, 0.0f},   {83, 43.0f / 87.0f}, {-84, -0.5f},
                {127, 1.0f}, {-128, -1.0f}, {41, 1.0f / 87.0f},  {0, 0.0f}};
    for (const auto& r : rows)
        EXPECT_FLOAT_EQ(zEntPlayerCarStick(r.v), r.steer) << r.v;
}

TEST_F(zEntPlayerCarTest, TheCarRunsOneStepPerVideoFrameTheFrameTimeHolds) {
    const float step = 1.0f / VBLANKS_PER_SEC;
    const struct {
        float dt;
        size_t steps;
    } rows[] = {{step, 1}, {1.5f * step, 1}, {2.6f * step, 3}, {4.0f * step, 4}};
    for (const auto& r : rows) {
        car.steps.clear();
        frame.transform.pos = {0.0f, 0.0f, 0.0f};
        zEntPlayerCarUpdate(&ent, nullptr, r.dt);
        ASSERT_EQ(car.steps.size(), r.steps) << r.dt / step;
        for (float s : car.steps)
            EXPECT_FLOAT_EQ(s, r.dt / static_cast<float>(r.steps));
        // Each step starts from where the last one left the car.
        EXPECT_FLOAT_EQ(car.mat.pos.z - car.lastMat.pos.z, 1.0f);
    }
}

TEST_F(zEntPlayerCarTest, ThePadSteersOnlyWhileThePlayerHasControl) {
    pad.analogRaw[0] = -84; // left: the car steers by the negated byte
    zEntPlayerCarUpdate(&ent, nullptr, 1.0f / VBLANKS_PER_SEC);
    ASSERT_EQ(car.steers.size(), 1u);
    EXPECT_FLOAT_EQ(car.steers[0], 84.0f);
    globals.player.controlOwner = ZCONTROL_OWNER_FLYTHROUGH;
    zEntPlayerCarUpdate(&ent, nullptr, 1.0f / VBLANKS_PER_SEC);
    EXPECT_FLOAT_EQ(car.steers[1], 0.0f);
}

TEST_F(zEntPlayerCarTest, TheThirdHitFadesToBlackAndLosesAChanceWithARepairedCar) {
    zPlayerGlobals& p = globals.player;
    const float dt = 0.05f;
    car.damage = 2;
    zEntPlayerCarUpdate(&ent, nullptr, dt);
    EXPECT_EQ(p.tambqelData.Health, 1);
    EXPECT_EQ(p.controlOwner, 0u);

    car.damage = 3;
    zEntPlayerCarUpdate(&ent, nullptr, dt);
    EXPECT_EQ(p.tambqelData.Health, 0);
    EXPECT_EQ(p.controlOwner & ZCONTROL_OWNER_DEATH, ZCONTROL_OWNER_DEATH);
    // Ten seconds, counted down once at the end of that frame.
    EXPECT_NEAR(p.damageTimer, 10.0f - dt, 1e-4f);

    // The timer falls twice a frame; at 0.3 or less the fade starts and holds it at 0.3.
    gGameState = 1;
    bool faded = false;
    int frames = 0;
    while (gGameState != 2 && frames < 200) {
        const float before = p.damageTimer;
        zEntPlayerCarUpdate(&ent, nullptr, dt);
        frames++;
        if (!faded && before - dt <= 0.3f) {
            faded = true;
            EXPECT_NEAR(p.damageTimer, 0.3f - dt, 1e-4f);
        }
    }
    EXPECT_TRUE(faded);
    // 9.95 s at 0.1 a frame down to 0.3, then 0.3 s more.
    EXPECT_NEAR(frames, 97 + 3, 1);
    EXPECT_EQ(gGameState, 2);
    EXPECT_EQ(p.tambqelData.Health, 3);
    EXPECT_EQ(car.damage, 0);
    EXPECT_EQ(car.healed, 1);
}

// A run switched off in the car: the next run starts with no damage models, emitters or brake
// light texture of the run before, and its first scene exit frees none of them.
TEST(zEntPlayerCarPowerOn, APowerOnForgetsTheCarOfTheRunBefore) {
    static xModelInstance stale[4] = {};
    for (int i = 0; i < 4; i++)
        sDamageModelInstances[i] = &stale[i];
    zCarEmitters[0] = reinterpret_cast<xParEmitter*>(&stale[0]);
    zCarBrakeLightTexture = &stale[1];
    zEntPlayerCarGetCar()->ent = reinterpret_cast<xEnt*>(&stale[2]);

    OSInit();
    for (xModelInstance* m : sDamageModelInstances)
        EXPECT_EQ(m, nullptr);
    EXPECT_EQ(zCarEmitters[0], nullptr);
    EXPECT_EQ(zCarBrakeLightTexture, nullptr);
    EXPECT_EQ(zEntPlayerCarGetCar()->ent, nullptr);
    zEntPlayerCarExit(); // the scene exit of the next run: nothing to free
}
