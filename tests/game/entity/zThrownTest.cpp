// Thrown fruit: which models are fruit, the fruit's lifetime and flashing, its burst and
// return home, and its growing back once the player has stepped away.
#include "game/entity/zThrown.h"

#include "core/entity/xEnt.h"
#include "core/math/xMath3.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "game/player/zEntPlayer.h"
#include "game/zGlobals.h"

#include <gtest/gtest.h>

namespace {

// One 60 Hz frame. run() steps in frames of this size, so run(8.0f) makes about 480 updates; float
// accumulation can add one more.
constexpr float kDt = 1.0f / 60.0f;

// Builds one fruit lying at (2, 0, 0) whose asset home is (5, 0, 5), and a player at (-10, 0, 0)
// installed as globals.player.ent. The player global and the fruit lifetime are saved in SetUp and
// restored in TearDown.
class zThrownTest : public ::testing::Test {
  protected:
    xEntAsset asset = {};
    xEnt fruit = {};
    xModelInstance model = {};
    xMat4x3 mat = {};
    xEnt player = {};
    xModelInstance playerModel = {};
    xMat4x3 playerMat = {};
    xEnt* savedPlayer = nullptr;
    float savedLifetime = 0.0f;

    void SetUp() override {
        // Resetting first empties the thrown list, so no fruit left over from an earlier test is
        // updated or counted.
        zThrown_Reset();
        savedPlayer = globals.player.ent;
        savedLifetime = globals.player.carry.fruitLifetime;
        // A 15 s lifetime makes the second test's steps add up: 8 + 5.5 + 1.45 = 14.95 s, leaving
        // about 0.05 s before the burst.
        globals.player.carry.fruitLifetime = 15.0f;
        zThrown_Setup(nullptr);
        // The fruit lies at (2, 0, 0), away from its home at (5, 0, 5).
        asset.flags = XENT_VISIBLE;
        asset.base.baseFlags = 1;
        asset.pos[0] = 5.0f;
        asset.pos[2] = 5.0f;
        for (int i = 0; i < 3; i++)
            asset.scale[i] = 1.0f;
        // The second test relies on this model counting as fruit so that zThrown_AddFruit takes
        // it. The first test overwrites the hash for each case.
        asset.modelInfoID = xStrHash("fruit_glow_red");
        asset.redMult = asset.greenMult = asset.blueMult = asset.seeThru = 1.0f;
        fruit.asset = &asset;
        fruit.base.baseType = BT_SIMPLE_OBJECT;
        // XBASE_KEEP is set so the second test can watch it cleared at the burst and restored
        // after the regrowth.
        fruit.base.baseFlags = XBASE_ENABLED | XBASE_IS_ENTITY | XBASE_KEEP;
        fruit.flags = XENT_VISIBLE;
        // The 0x10 bit in this mask is the one the tests watch go off at the burst and come back
        // during the regrowth.
        fruit.collCheckMask = 0x18;
        mat = g_I3;
        mat.pos = {2.0f, 0.0f, 0.0f};
        model.Mat = &mat;
        fruit.model = &model;
        // A no-op update, so the tests can check that AddFruit swaps it for zFruit_Update and that
        // the regrowth puts it back.
        fruit.update = ownUpdate;
        playerMat = g_I3;
        // The player starts far from both the fruit and its home, so nothing holds back the
        // regrowth until the test moves him.
        playerMat.pos = {-10.0f, 0.0f, 0.0f};
        playerModel.Mat = &playerMat;
        player.model = &playerModel;
        globals.player.ent = &player;
    }
    void TearDown() override {
        zThrown_Reset();
        globals.player.ent = savedPlayer;
        globals.player.carry.fruitLifetime = savedLifetime;
    }
    // Calls whatever update the fruit holds at each step. Once ownUpdate is back, further steps
    // change nothing.
    void run(float seconds) {
        for (float t = 0.0f; t < seconds; t += kDt)
            fruit.update(&fruit, nullptr, kDt);
    }
    static void ownUpdate(xEnt*, xScene*, float) {}
};

} // namespace

// IsFruit, AddFruit and KillFruit must agree for each model. A fruit reports its height, enters
// the list once and can be killed. A non-fruit leaves h at -1, is not added, and KillFruit returns
// 0.
TEST_F(zThrownTest, OnlyTheFruitModelsAreFruit) {
    const struct {
        const char* model;
        int32_t fruit;
        float height;
    } cases[] = {{"fruit_throw", 1, 0.92f},  {"fruit_throw_bind.MINF", 1, 0.92f},
                 {"fruit_freezy", 1, 0.77f}, {"crate_wood_bind", 0, 0.0f},
                 {"__default__", 0, 0.0f},   {"somethingelse", 0, 0.0f}};
    for (const auto& c : cases) {
        asset.modelInfoID = xStrHash(c.model);
        float h = -1.0f;
        EXPECT_EQ(zThrown_IsFruit(&fruit, &h), c.fruit) << c.model;
        // The -1 sentinel shows that IsFruit writes no height for a model that is not fruit.
        EXPECT_FLOAT_EQ(h, c.fruit != 0 ? c.height : -1.0f) << c.model;
        zThrown_AddFruit(&fruit);
        EXPECT_EQ(zThrownCount, static_cast<uint32_t>(c.fruit)) << c.model;
        EXPECT_EQ(zThrown_KillFruit(&fruit), c.fruit) << c.model;
        zThrown_Reset();
    }
}

TEST_F(zThrownTest, AnIdleFruitFlashesAsItsTimeRunsOutThenBurstsAndGrowsBackAtHome) {
    zThrown_AddFruit(&fruit);
    ASSERT_EQ(fruit.update, zFruit_Update);
    EXPECT_NE(fruit.base.baseFlags & 0x80, 0) << "never left out of the update";
    run(8.0f);
    EXPECT_FLOAT_EQ(model.RedMultiplier, 1.0f) << "7 s left: not tinted";
    run(5.5f); // about 1.5 s left: between (2.0, 1.0) and (1.2, 0.3)
    EXPECT_GT(model.RedMultiplier, 0.3f);
    EXPECT_LT(model.RedMultiplier, 1.0f);
    run(1.45f); // about 0.05 s left
    EXPECT_LT(model.RedMultiplier, 0.25f);
    EXPECT_GE(model.RedMultiplier, 0.15f);
    // This spot is about 0.7 away from the home at (5, 0, 5), close enough that the regrowth has
    // to wait.
    playerMat.pos = {5.5f, 0.0f, 5.5f}; // the player waits at its home
    // 14.95 + 0.1 s passes the 15 s lifetime, so the fruit bursts during this step.
    run(0.1f);
    // Burst: home again, tiny, not collidable, colours back to 1.
    EXPECT_FLOAT_EQ(mat.pos.x, 5.0f);
    EXPECT_FLOAT_EQ(mat.pos.z, 5.0f);
    // The scale is tiny rather than 0, because 0 means scaling is off, as checked at the end of
    // this test.
    EXPECT_FLOAT_EQ(model.Scale.x, 1e-5f);
    EXPECT_FLOAT_EQ(model.RedMultiplier, 1.0f);
    EXPECT_EQ(fruit.collCheckMask & 0x10, 0);
    EXPECT_EQ(fruit.base.baseFlags & XBASE_KEEP, 0);

    // It waits while the player stands at its home ...
    run(2.0f);
    EXPECT_FLOAT_EQ(model.Scale.x, 1e-5f);
    EXPECT_EQ(fruit.collCheckMask & 0x10, 0);
    // ... and grows back in half a second once he has left, then is given back its update.
    playerMat.pos = {-10.0f, 0.0f, 0.0f};
    // Half of the half-second regrowth, so the scale should lie near 0.5.
    run(0.25f);
    EXPECT_NE(fruit.collCheckMask & 0x10, 0);
    EXPECT_GT(model.Scale.x, 0.4f);
    EXPECT_LT(model.Scale.x, 0.6f);
    // 0.25 + 0.3 = 0.55 s, past the 0.5 s regrowth, so the fruit is finished and taken out of the
    // list.
    run(0.3f);
    EXPECT_FLOAT_EQ(model.Scale.x, 0.0f) << "full size: scaling off";
    EXPECT_EQ(zThrownCount, 0u);
    EXPECT_EQ(fruit.update, ownUpdate);
    EXPECT_NE(fruit.base.baseFlags & XBASE_KEEP, 0) << "its reset flag restored";
}

// Killing does not burst the fruit at once; the next update does. That burst also clears the
// player's carried entity and the reticle target that pointed at it.
TEST_F(zThrownTest, AKilledFruitBurstsOnItsNextUpdateAndACarriedOneIsDropped) {
    EXPECT_EQ(zThrown_KillFruit(&fruit), 0) << "not in the list";
    zThrown_AddFruit(&fruit);
    globals.player.carryEnt = &fruit;
    gReticleTarget[1] = &fruit;
    EXPECT_EQ(zThrown_KillFruit(&fruit), 1);
    run(kDt);
    EXPECT_FLOAT_EQ(mat.pos.x, 5.0f);
    EXPECT_EQ(globals.player.carryEnt, nullptr);
    EXPECT_EQ(gReticleTarget[1], nullptr);
}
