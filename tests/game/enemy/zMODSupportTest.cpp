// The support modules: "NSPR" resolving the enemies' sound tables, "MSUP" freeing the shared
// pools, puffing slip gas and keeping the stingers on the player, and the shrapnel table.
#include "game/enemy/zMODSupport.h"

#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "game/enemy/zNMEShrapnel.h"
#include "game/enemy/zNMESupport.h"
#include "game/entity/zLightning.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "platform/system/iSystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Rows are indexed by type minus 46, so type 70 reads row 24 and type 46 row 0. Row -1 and row 58
// give null, not a table.
TEST(zMODSupport, TheListHoldsATablePerTypeAndPostInitResolvesThem) {
    for (int32_t row = 0; row < NME_SND_TYPES; row++)
        ASSERT_NE(zNMESoundTable(row), nullptr) << row;
    EXPECT_EQ(zNMESoundTable(-1), nullptr);
    EXPECT_EQ(zNMESoundTable(58), nullptr);
    // Each row pairs a type with a slot of its row. Types 46, 66 and 103 all name
    // DefaultSoundGroup in slot 0.
    struct row {
        int32_t type, slot;
        const char* name;
    } rows[] = {{46, 0, "DefaultSoundGroup"},     {66, 0, "DefaultSoundGroup"},
                {103, 0, "DefaultSoundGroup"},    {47, 4, "TikiDeathGroup"},
                {48, 7, "TikiStackGroup"},        {50, 9, "TikiShrinkGrowGroup"},
                {51, 8, "TikiExplodeFuseGroup"},  {55, 2, "JellyAttackGroup"},
                {65, 5, "TurretHitGroup"},        {70, 5, "SlammerHitGroup"},
                {72, 6, "SlammerStunRecoverGroup"}, {84, 9, "ZapperAttackZapGroup"},
                {85, 2, "QuorvinAttackBombGroup"}, {94, 8, "BotDefeatStartGroup"},
                {96, 9, "KorvishGasGroup"},       {97, 9, "KorvishHitPlayerGroup"}};
    for (const row& r : rows)
        EXPECT_STREQ(zNMESoundTable(r.type - 46)->names[r.slot], r.name) << r.type;
    // These flag words and the slammer's -1.0 minimum in slot 0 are read from the static rows
    // before any post-init has run.
    EXPECT_EQ(zNMESoundTable(70 - 46)->flags[2], 0x8000u);
    EXPECT_EQ(zNMESoundTable(67 - 46)->flags[4], 0x2000u);
    EXPECT_EQ(zNMESoundTable(85 - 46)->flags[3], 0x8000u);
    EXPECT_EQ(zNMESoundTable(70 - 46)->tym_min[0], -1.0f);

    // The slammer row is kept by pointer because post-init works on these same rows. Its slot 5
    // timer is set to 12.0 here and must read 0.0 afterwards.
    NMESndTable* slammer = zNMESoundTable(70 - 46);
    slammer->tym_next[5] = 12.0f;
    zMODSupport nspr;
    nspr.ScenePostInit();
    EXPECT_EQ(slammer->tym_next[5], 0.0f);
    // No name, no group: an empty name is not looked up.
    for (int32_t slot : {0, 1, 3, 4, 7, 8, 9})
        EXPECT_EQ(slammer->handles[slot], nullptr) << slot;
    // Types 48 to 52 (rows 2 to 6) hold a 0.075 minimum in slot 4 and 0.15 in slot 7 after
    // post-init.
    for (int32_t type = 48; type <= 52; type++) {
        EXPECT_FLOAT_EQ(zNMESoundTable(type - 46)->tym_min[4], 0.075f) << type;
        EXPECT_FLOAT_EQ(zNMESoundTable(type - 46)->tym_min[7], 0.15f) << type;
    }
}

// Row 0 is type 56 and the last row, at NME_SHRAPNEL_ROWS - 1, is the steel crate. Post-init finds
// none of the names loaded, so each row's asset and lookup stay null.
TEST(zMODSupport, TheShrapnelTableHasItsRowsAndMissingAssetsGiveNothing) {
    EXPECT_EQ(g_nmeShrapnelTable[0].type, 56);
    EXPECT_STREQ(g_nmeShrapnelTable[0].name, "shrap_bucketjelly_death");
    EXPECT_STREQ(g_nmeShrapnelTable[NME_SHRAPNEL_ROWS - 1].name, "shrap_crate_steel");
    // No pack has any of them here: every row is left empty.
    zNMEShrapnelScenePostInit();
    for (const zNMEShrapnelRow& r : g_nmeShrapnelTable) {
        EXPECT_EQ(r.asset, nullptr) << r.name;
        EXPECT_EQ(zNMEShrapnelRetrieveShrapnel(r.type), nullptr) << r.type;
    }
    // Type 47 matches no row, so it gives null whatever is loaded.
    EXPECT_EQ(zNMEShrapnelRetrieveShrapnel(47), nullptr) << "no row";
}

// Each test gets a player entity whose model points at 40 identity matrices, with slip and hurt
// timers at zero and two bolts marked in use with sound -1. TearDown restores the saved global
// player and zeroes both timers, so no test leaks them into the next.
class zMODSuppleTest : public ::testing::Test {
  protected:
    zMODSupple msup;
    xEnt player{};
    xModelInstance model{};
    xMat4x3 mats[40] = {};
    zLightning bolts[2] = {};
    xEnt* savedPlayer = nullptr;
    void SetUp() override {
        OSInit();
        xMemInit();
        xMemPushBase();
        savedPlayer = globals.player.ent;
        for (xMat4x3& m : mats)
            m = g_I3;
        model.Mat = mats;
        player.model = &model;
        globals.player.ent = &player;
        globals.player.slipTime = 0.0f;
        globals.player.damageTimer = 0.0f;
        gGameMode = eGameMode_Game;
        for (zLightning& b : bolts) {
            b.flags = ZLIGHTNING_IN_USE;
            b.sound = -1;
        }
    }
    void TearDown() override {
        globals.player.ent = savedPlayer;
        globals.player.slipTime = 0.0f;
        globals.player.damageTimer = 0.0f;
        xMemPopBase(-1);
    }
};

// Both passes first set one slot in each of the five in-use arrays. This shows that ScenePrepare
// and SceneReset each clear all five on their own.
TEST_F(zMODSuppleTest, PrepareAndResetFreeTheFivePools) {
    for (int pass = 0; pass < 2; pass++) {
        g_parabInUseFlags[7] = 1;
        g_simpShadsInUseFlags[3] = 1;
        g_shadCachesInUseFlags[1] = 1;
        g_entShadsInUseFlags[63] = 1;
        g_dustInUseFlags[15] = 1;
        if (pass == 0)
            msup.ScenePrepare();
        else
            msup.SceneReset();
        EXPECT_EQ(g_parabInUseFlags[7], 0);
        EXPECT_EQ(g_simpShadsInUseFlags[3], 0);
        EXPECT_EQ(g_shadCachesInUseFlags[1], 0);
        EXPECT_EQ(g_entShadsInUseFlags[63], 0);
        EXPECT_EQ(g_dustInUseFlags[15], 0);
    }
}

// SceneReset drops both stinger pointers and takes the in-use flag off the bolts, yet
// NME_SUPPLE_STINGERS stays set. Timestep keeps the flag while the hurt timer is 1.0 and clears it
// once the timer is down to 0.05.
TEST_F(zMODSuppleTest, AResetKillsTheStingersAtOnceAndTheFlagWaitsForTheHurtTime) {
    msup.stingers[0] = &bolts[0];
    msup.stingers[1] = &bolts[1];
    msup.flg_supple = NME_SUPPLE_STINGERS;
    msup.SceneReset();
    EXPECT_EQ(msup.stingers[0], nullptr);
    EXPECT_EQ(msup.stingers[1], nullptr);
    EXPECT_EQ(bolts[0].flags & ZLIGHTNING_IN_USE, 0u);
    EXPECT_EQ(bolts[1].flags & ZLIGHTNING_IN_USE, 0u);
    EXPECT_EQ(msup.flg_supple, NME_SUPPLE_STINGERS);
    globals.player.damageTimer = 1.0f;
    for (int i = 0; i < 20; i++)
        msup.Timestep(1.0f / 60.0f); // moving missing bolts does nothing
    EXPECT_EQ(msup.flg_supple, NME_SUPPLE_STINGERS);
    globals.player.damageTimer = 0.05f;
    msup.Timestep(1.0f / 60.0f);
    EXPECT_EQ(msup.flg_supple, 0);
    // Prepare clears the flag too.
    msup.flg_supple = NME_SUPPLE_STINGERS | NME_SUPPLE_SLIPGAS;
    msup.ScenePrepare();
    EXPECT_EQ(msup.flg_supple, 0);
}

// Bone i sits at x = i and model matrix 0 is moved to y = 100, so a bone's world position is (i,
// 100, 0). The bolts start zeroed, so the first placement always counts as a move.
TEST_F(zMODSuppleTest, StingersFollowThePlayersBonesEverySeventhCall) {
    model.BoneCount = 30;
    for (int i = 1; i <= 30; i++)
        mats[i].pos = {static_cast<float>(i), 0.0f, 0.0f};
    model.Mat[0].pos = {0.0f, 100.0f, 0.0f};
    player.bound.sph.center = {0.0f, 50.0f, 0.0f};
    msup.stingers[0] = &bolts[0];
    msup.stingers[1] = &bolts[1];
    msup.flg_supple = NME_SUPPLE_STINGERS;
    globals.player.damageTimer = 1.0f;
    int moves = 0;
    xVec3 last = bolts[0].start;
    // Twenty-one calls at one update per seven calls give three moves.
    for (int i = 0; i < 21; i++) {
        msup.StingerUpdate(1.0f / 60.0f);
        if (bolts[0].start.x != last.x || bolts[0].start.y != last.y) {
            moves++;
            last = bolts[0].start;
            // The start sits on a bone in the world, the second bolt seven bones on.
            EXPECT_EQ(bolts[0].start.y, 100.0f);
            EXPECT_EQ(bolts[1].start.x, bolts[0].start.x + 7.0f);
            // The end within 0.75 of the bound's centre on each axis.
            EXPECT_NEAR(bolts[0].end.y, 50.0f, 0.75f);
        }
    }
    EXPECT_EQ(moves, 3);

    // A model of no bones: the bolts stay where they are.
    model.BoneCount = 0;
    const xVec3 before = bolts[0].start;
    for (int i = 0; i < 14; i++)
        msup.StingerUpdate(1.0f / 60.0f);
    EXPECT_EQ(bolts[0].start.x, before.x);
}

// The video mode is forced to 0 and restored at the end. A puff counts whenever tmr_gas rises
// between frames. Sixty frames of 1/60 while the slip time runs down from 1.0 should give about
// one puff per two frames. The range 29 to 31 allows for float drift.
TEST_F(zMODSuppleTest, ASecondOfSlippingPuffsAboutThirtyRings) {
    int32_t savedVid = gVidMode;
    gVidMode = 0;
    msup.flg_supple = NME_SUPPLE_SLIPGAS;
    msup.tmr_gas = -1.0f;
    globals.player.slipTime = 1.0f;
    int puffs = 0;
    float prev = msup.tmr_gas;
    for (int f = 0; f < 60; f++) {
        msup.Timestep(1.0f / 60.0f);
        if (msup.tmr_gas > prev)
            puffs++;
        prev = msup.tmr_gas;
        globals.player.slipTime -= 1.0f / 60.0f;
    }
    EXPECT_GE(puffs, 29);
    EXPECT_LE(puffs, 31);
    // Once the slip time runs out the gas is off.
    globals.player.slipTime = 0.0f;
    msup.Timestep(1.0f / 60.0f);
    EXPECT_EQ(msup.flg_supple & NME_SUPPLE_SLIPGAS, 0);
    gVidMode = savedVid;
}

} // namespace
