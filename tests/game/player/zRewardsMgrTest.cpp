// The rewards manager: its INI keys and defaults, adding points with the upgrade levels, the
// scene range, pending defeats, combos and the reward pickups.
#include "game/player/zRewardsMgr.h"

#include "core/base/xBaseKind.h"
#include "core/ini/xIni.h"
#include "core/model/xModel.h"
#include "core/util/xUtil.h"
#include "game/entity/zEntPickup.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "../scene/zSceneLoadTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<uint32_t> gDispatched;

int32_t recordEvent(xBase*, xBase*, uint32_t event, const float*, xParamWidget, uint32_t) {
    gDispatched.push_back(event);
    return 1;
}

class zRewardsMgrTest : public ::testing::Test {
  protected:
    zScene scene{};
    xBase dispatcher{};
    xBase* objects[1] = {&dispatcher};
    zRewardsMgr* mgr = nullptr;
    // The reward pickups: five groups of 20, pooled.
    std::vector<zEntPickup> pickups = std::vector<zEntPickup>(100);
    std::vector<xModelInstance> models = std::vector<xModelInstance>(100);
    std::vector<xMat4x3> mats = std::vector<xMat4x3>(100);

    void SetUp() override {
        std::memset(&globals.player, 0, sizeof globals.player);
        globals.player.shinyMultiplier = 1;
        globals.player.g.ComboTimer = 1.0f;
        globals.player.g.ShinyValueRed = 1;
        globals.player.g.ShinyValueYellow = 5;
        globals.player.g.ShinyValueGreen = 10;
        globals.player.g.ShinyValueBlue = 25;
        globals.player.g.ShinyValuePurple = 100;
        zRewardsMgr::ParseValuesFromIni(nullptr);
        zRewardsMgrStartup();
        mgr = globals.player.rewardsMgr;
        dispatcher.baseType = BT_DISPATCHER;
        dispatcher.baseFlags = XBASE_ENABLED;
        dispatcher.eventFunc = recordEvent;
        scene.sceneID = xFourCC('H', 'B', '0', '1');
        scene.numObjects = 1;
        scene.objects = objects;
        globals.sceneCur = &scene;
        gDispatched.clear();
        for (int i = 0; i < 100; i++) {
            zEntPickup& pk = pickups[size_t(i)];
            pk.ent.ent.base.kind = &zEntPickupKind;
            pk.ent.ent.base.baseFlags = 0x40;
            pk.state = 0x88;
            mats[size_t(i)] = g_I3;
            models[size_t(i)].Mat = &mats[size_t(i)];
            pk.ent.ent.model = &models[size_t(i)];
            mgr->pickups[i / 20][i % 20] = &pk.ent.ent.base;
        }
    }
    void TearDown() override {
        for (auto& g : mgr->pickups)
            for (xBase*& b : g)
                b = nullptr;
        globals.sceneCur = nullptr;
        std::memset(&globals.player, 0, sizeof globals.player);
        zRewardsMgr::ParseValuesFromIni(nullptr);
    }
    void parse(std::string text) {
        xIniFile* ini = xIniParse(text.data(), int(text.size()));
        zRewardsMgr::ParseValuesFromIni(ini);
        xIniDestroy(ini);
    }
    // Waiting pickups of a group.
    int waiting(int group) {
        int n = 0;
        for (int i = 0; i < 20; i++)
            n += (pickups[size_t(group * 20 + i)].state & 0x40) != 0;
        return n;
    }
};

constexpr int32_t TIKI_WOOD = 48;
constexpr int32_t FOGGER_V1 = 67; // a robot: 10 points

} // namespace

TEST_F(zRewardsMgrTest, TheDefaultsAndTheIniKeys) {
    for (const auto& r : zRewardsMgr::comboManlinessPoints) {
        EXPECT_EQ(r.normal, 2u);
        EXPECT_EQ(r.below, 4u);
        EXPECT_EQ(r.above, 1u);
    }
    for (uint32_t n = 1; n <= 14; n++)
        EXPECT_EQ(zRewardsMgr::upgradeSlotsPoints[n - 1], 500 * n * (n - 1)) << n;
    EXPECT_EQ(zRewardsMgr::manlinessPointRewards[0].kind, 48);
    EXPECT_EQ(zRewardsMgr::manlinessPointRewards[0].normal, 2u);
    EXPECT_EQ(zRewardsMgr::manlinessPointRewards[33].kind, 94);
    EXPECT_EQ(zRewardsMgr::manlinessPointRewards[33].above, 300u);
    EXPECT_EQ(zRewardsMgr::manlinessPointRewards[37].kind, 84);
    EXPECT_EQ(zRewardsMgr::thresholdPoints[1].lower, 1001u);
    EXPECT_EQ(zRewardsMgr::thresholdPoints[15].upper, 16000u);
    EXPECT_EQ(zRewardsMgr::thresholdPoints[16].upper, 0u);

    parse("Upgrade1=10\nUpgrade2=20\nUpgrade3=30\nCombo4.Normal=40\nTIKI_WOOD.Below=7\n"
          "ThresholdPointsRange = hb01 100 900\n"
          "ThresholdPointsRange = JK01 500 500\n" // lower not below upper: no row used
          "ThresholdPointsRange = JK02 5 6\n"
          "ThresholdPointsRange = JK\n"          // short: skipped
          "ThresholdPointsRange = JK03 5\n"      // a number missing: skipped
          "ThresholdPointsRange = JK04 1x 9\n"); // no blank before the second number
    EXPECT_EQ(zRewardsMgr::upgradeSlotsPoints[0], 10u);
    EXPECT_EQ(zRewardsMgr::upgradeSlotsPoints[1], 30u);
    EXPECT_EQ(zRewardsMgr::upgradeSlotsPoints[2], 60u);
    EXPECT_EQ(zRewardsMgr::upgradeSlotsPoints[3], 60u + 3000u);
    EXPECT_EQ(zRewardsMgr::comboManlinessPoints[4].normal, 40u);
    EXPECT_EQ(zRewardsMgr::manlinessPointRewards[0].below, 7u);
    EXPECT_EQ(zRewardsMgr::manlinessPointRewards[0].normal, 2u);
    EXPECT_EQ(zRewardsMgr::thresholdPoints[0].sceneId, xFourCC('H', 'B', '0', '1'));
    EXPECT_EQ(zRewardsMgr::thresholdPoints[0].lower, 100u);
    EXPECT_EQ(zRewardsMgr::thresholdPoints[0].upper, 900u);
    EXPECT_EQ(zRewardsMgr::thresholdPoints[1].sceneId, xFourCC('J', 'K', '0', '2'));
    EXPECT_EQ(zRewardsMgr::thresholdPoints[2].sceneId, 0u); // the defaults from here on

    // At most 40 rows; the lines after them are not read.
    std::string many;
    for (int i = 0; i < 45; i++)
        many += "ThresholdPointsRange=R" + std::to_string(100 + i) + " 1 " +
                std::to_string(2 + i) + "\n";
    parse(many);
    EXPECT_EQ(zRewardsMgr::thresholdPoints[39].sceneId, xFourCC('R', '1', '3', '9'));
    EXPECT_EQ(zRewardsMgr::thresholdPoints[39].upper, 41u);
}

TEST_F(zRewardsMgrTest, AddingPointsRaisesLevels) {
    // With Upgrade1 at 0 the first add, even of nothing, reaches level 1 and tells the
    // dispatchers once.
    mgr->IncManlinessPoints(0, false);
    EXPECT_EQ(globals.player.upgradeLevel, 1u);
    EXPECT_EQ(globals.player.skillPointsLeft, 1);
    EXPECT_EQ(gDispatched, std::vector<uint32_t>{802});
    // Rising from 1 to 4 at once, and from 4 on: nothing more is sent.
    mgr->IncManlinessPoints(6000, false);
    EXPECT_EQ(globals.player.upgradeLevel, 4u);
    EXPECT_EQ(globals.player.skillPointsLeft, 4);
    EXPECT_EQ(gDispatched.size(), 1u);
    // A reset add never sends it and takes off the points spent.
    gDispatched.clear();
    globals.player.skillPointsUsed = 2;
    mgr->IncManlinessPoints(3000, true);
    EXPECT_EQ(globals.player.shinyPoints, 3000u);
    EXPECT_EQ(globals.player.upgradeLevel, 3u);
    EXPECT_EQ(globals.player.skillPointsLeft, 1);
    EXPECT_TRUE(gDispatched.empty());
    globals.player.skillPointsUsed = 9;
    mgr->IncManlinessPoints(0, true);
    EXPECT_EQ(globals.player.skillPointsLeft, 0); // never below 0
    EXPECT_TRUE(gDispatched.empty());
    // The cap.
    mgr->IncManlinessPoints(99990, true);
    mgr->IncManlinessPoints(25, false);
    EXPECT_EQ(globals.player.shinyPoints, 99999u);
    EXPECT_EQ(globals.player.upgradeLevel, 14u);
    EXPECT_EQ(mgr->GetUpgradeRangeUpper(), 99999u);
    EXPECT_EQ(mgr->GetUpgradeRangeLower(), 91000u);
}

TEST_F(zRewardsMgrTest, TheSceneRangeChoosesThePoints) {
    parse("ThresholdPointsRange=HB01 100 900\nTIKI_WOOD.Normal=2\nTIKI_WOOD.Below=3\n"
          "TIKI_WOOD.Above=4\n");
    struct row {
        uint32_t total, points;
    } rows[] = {{99, 3}, {100, 2}, {900, 2}, {901, 4}};
    for (const row& r : rows) {
        globals.player.shinyPoints = r.total;
        EXPECT_EQ(mgr->PointsFor(TIKI_WOOD), r.points) << r.total;
    }
    EXPECT_EQ(mgr->PointsFor(1000), 0u); // no row
    // A scene without a row: 0..99999, so Normal.
    scene.sceneID = xFourCC('Z', 'Z', '0', '1');
    globals.player.shinyPoints = 99999;
    EXPECT_EQ(mgr->PointsFor(TIKI_WOOD), 2u);
}

TEST_F(zRewardsMgrTest, DefeatsWaitAndPayAtDeath) {
    const xVec3 at = {1, 2, 3};
    for (int i = 0; i < 21; i++)
        mgr->GiveReward(FOGGER_V1, at);
    int active = 0;
    for (const auto& p : mgr->pending)
        active += p.active;
    EXPECT_EQ(active, 20); // the 21st was dropped
    EXPECT_EQ(mgr->combo_others, 20u);
    // At death only the first pending reward is paid.
    mgr->IncManlinessPoints(1, true);
    const uint32_t before = globals.player.shinyPoints;
    mgr->GiveAllRewardsNow();
    EXPECT_EQ(globals.player.shinyPoints, before + 10);
    active = 0;
    for (const auto& p : mgr->pending)
        active += p.active;
    EXPECT_EQ(active, 19);
    // Dead: a defeat pays at once and the update does nothing.
    mgr->SetPlayerDead();
    mgr->GiveReward(TIKI_WOOD, at);
    EXPECT_EQ(globals.player.shinyPoints, before + 12);
    const float timer = mgr->combo_timer;
    mgr->Update(5.0f);
    EXPECT_EQ(mgr->combo_timer, timer);
    EXPECT_EQ(waiting(2), 0);
}

TEST_F(zRewardsMgrTest, CombosPayByTheirRow) {
    parse("Combo4.Normal=44\nCombo15.Normal=150\nCombo2.Normal=20\n");
    globals.player.shinyPoints = 5000;
    struct row {
        const char* what;
        int tikis, robots;
        uint32_t paid, index;
    } rows[] = {
        {"one robot alone", 0, 1, 0, 2},
        {"two tikis and a robot", 2, 1, 44, 4},
        {"six robots", 0, 6, 150, 15},
    };
    const xVec3 at = {0, 0, 0};
    for (const row& r : rows) {
        for (auto& p : mgr->pending)
            p.active = 0;
        for (int i = 0; i < r.tikis; i++)
            mgr->GiveReward(TIKI_WOOD, at);
        for (int i = 0; i < r.robots; i++)
            mgr->GiveReward(FOGGER_V1, at);
        const uint32_t before = globals.player.shinyPoints;
        mgr->Update(1.01f);
        EXPECT_EQ(mgr->GetLastComboManlinessPoints(), r.paid) << r.what;
        EXPECT_EQ(mgr->GetLastComboIndex(), r.index) << r.what;
        EXPECT_EQ(globals.player.shinyPoints, before + r.paid) << r.what;
        EXPECT_EQ(mgr->combo_timer, -1.0f) << r.what;
        mgr->ResetLastComboManlinessPoints();
        mgr->ResetLastComboIndex();
        EXPECT_EQ(mgr->GetLastComboManlinessPoints(), 0u);
        EXPECT_EQ(mgr->GetLastComboIndex(), 0u);
    }
}

TEST_F(zRewardsMgrTest, WindowsOfZeroOrLessPayNoCombo) {
    const xVec3 at = {0, 0, 0};
    // A window of 0: each defeat's window ends at once with raw -1, paying nothing, and each
    // end turns one pending reward into pickups.
    mgr->combo_window = 0.0f;
    for (int i = 0; i < 3; i++)
        mgr->GiveReward(FOGGER_V1, at);
    EXPECT_EQ(mgr->combo_tikis + mgr->combo_others, 0u);
    const uint32_t before = globals.player.shinyPoints;
    mgr->Update(0.01f);
    EXPECT_EQ(globals.player.shinyPoints, before);
    EXPECT_EQ(mgr->GetLastComboIndex(), 0u);
    EXPECT_EQ(waiting(2), 1); // one pending reward of 10: one green pickup
    int active = 0;
    for (const auto& p : mgr->pending)
        active += p.active;
    EXPECT_EQ(active, 2);
    // No window runs: no pending reward becomes pickups, but the waiting green one is shown,
    // the release timer having run out.
    mgr->Update(0.01f);
    EXPECT_EQ(waiting(2), 0);
    EXPECT_EQ(pickups[40].state & 0x7F, 4u);
    active = 0;
    for (const auto& p : mgr->pending)
        active += p.active;
    EXPECT_EQ(active, 2);

    // A negative window never runs: pending rewards are never shown.
    for (auto& p : mgr->pending)
        p.active = 0;
    mgr->combo_window = -1.0f;
    mgr->GiveReward(FOGGER_V1, at);
    for (int i = 0; i < 10; i++)
        mgr->Update(0.5f);
    EXPECT_EQ(waiting(2), 0);
    EXPECT_EQ(pickups[41].state, 0x88u); // still pooled
    EXPECT_EQ(mgr->pending[0].active, 1);
}

TEST_F(zRewardsMgrTest, PickupsThatStartWaitingAfterAnIdleSpellAreStillShown) {
    // Long idle updates with nothing waiting: the release timer runs out and stays out.
    for (int i = 0; i < 5; i++)
        mgr->Update(0.5f);
    const xVec3 at = {1, 2, 3};
    mgr->SpawnRewards(2, at); // two red pickups waiting
    EXPECT_EQ(waiting(0), 2);
    mgr->Update(0.01f);
    EXPECT_EQ(pickups[0].state & 0x7F, 4u);
    EXPECT_NE(pickups[0].ent.ent.flags & 1, 0);
    EXPECT_EQ(pickups[1].state & 0x7F, 0x40u);
    // The next of the group follows 0.1 s later.
    mgr->Update(0.05f);
    EXPECT_EQ(pickups[1].state & 0x7F, 0x40u);
    mgr->Update(0.06f);
    EXPECT_EQ(pickups[1].state & 0x7F, 4u);
    EXPECT_NE(pickups[1].ent.ent.flags & 1, 0);

    // So does a defeat's reward paid out by a later combo window, seconds after the last.
    for (int i = 0; i < 5; i++)
        mgr->Update(0.5f);
    mgr->GiveReward(FOGGER_V1, at); // 10 points: one green pickup
    mgr->Update(0.01f);             // the window runs: the pending reward starts waiting
    mgr->Update(0.01f);
    EXPECT_EQ(pickups[40].state & 0x7F, 4u);
    EXPECT_NE(pickups[40].ent.ent.flags & 1, 0);
}

TEST_F(zRewardsMgrTest, RewardsBecomePickupsShownOneAGroupAtATime) {
    const xVec3 at = {4, 5, 6};
    mgr->SpawnRewards(37, at);
    EXPECT_EQ(waiting(4), 0);
    EXPECT_EQ(waiting(3), 1);
    EXPECT_EQ(waiting(2), 1);
    EXPECT_EQ(waiting(1), 0);
    EXPECT_EQ(waiting(0), 2);
    const zEntPickup& blue = pickups[60];
    EXPECT_EQ(blue.state & 0x7F, 0x40u);
    EXPECT_EQ(blue.ent.ent.base.baseFlags & 0xC0, 0x80);
    EXPECT_EQ(mats[60].pos.x, 4.0f);
    EXPECT_EQ(blue.droppos.z, 6.0f);
    EXPECT_EQ(pickups[61].state, 0x88u); // the next stays pooled

    // A group short of pooled pickups shows fewer.
    for (int i = 3; i < 20; i++)
        mgr->pickups[0][i] = nullptr;
    mgr->SpawnRewards(3, at);
    EXPECT_EQ(waiting(0), 3);

    // The update shows at most one waiting pickup per group every 0.1 s.
    mgr->release_timer = 0.0f;
    mgr->Update(0.01f);
    EXPECT_EQ(pickups[0].state & 0x7F, 4u);
    EXPECT_NE(pickups[0].ent.ent.flags & 1, 0);
    EXPECT_EQ(pickups[1].state & 0x40, 0x40u);
    EXPECT_EQ(pickups[60].state & 0x7F, 4u);
    EXPECT_EQ(pickups[40].state & 0x7F, 4u);
    mgr->Update(0.05f);
    EXPECT_EQ(pickups[1].state & 0x40, 0x40u);
    mgr->Update(0.06f);
    EXPECT_EQ(pickups[1].state & 0x7F, 4u);
    EXPECT_EQ(pickups[2].state & 0x40, 0x40u);
}

TEST_F(zRewardsMgrTest, ColourValuesBelowOneTakeNoPartInTheSplit) {
    globals.player.g.ShinyValueRed = 0;
    globals.player.g.ShinyValueYellow = -5;
    const xVec3 at = {0, 0, 0};
    mgr->SpawnRewards(37, at); // ends: nothing fits the last 2
    EXPECT_EQ(waiting(3), 1);
    EXPECT_EQ(waiting(2), 1);
    EXPECT_EQ(waiting(0), 0);
    EXPECT_EQ(waiting(1), 0);
}

// ---- The demo scene's reward pickups ----------------------------------------------------

namespace {
class zRewardsMgrDemoTest : public zscenetest::demoSceneTest {};
} // namespace

TEST_F(zRewardsMgrDemoTest, TheDemoScenePoolsItsHundredRewardPickups) {
    zRewardsMgrStartup();
    enter("DM01");
    zRewardsMgr* mgr = globals.player.rewardsMgr;
    ASSERT_NE(mgr, nullptr);
    for (int group = 0; group < 5; group++) {
        for (int i = 0; i < 20; i++) {
            xBase* b = mgr->pickups[group][i];
            ASSERT_NE(b, nullptr) << group << " " << i;
            const zEntPickup* pk = reinterpret_cast<const zEntPickup*>(b);
            EXPECT_EQ(pk->state, 0x88u);
            EXPECT_EQ(pk->ent.ent.flags & 1, 0);
        }
    }
    // The groups take their colours' names in order: the first blue is number 61.
    EXPECT_EQ(mgr->pickups[3][0], find("ENEMY_MANLINESS_POINT61"));
    // A defeat's points become pickups of the scene (the colours' default values).
    zGlobalSettings& g = globals.player.g;
    g.ShinyValueRed = 1;
    g.ShinyValueYellow = 5;
    g.ShinyValueGreen = 10;
    g.ShinyValueBlue = 25;
    g.ShinyValuePurple = 100;
    mgr->SpawnRewards(25, xVec3{1, 2, 3});
    EXPECT_EQ(reinterpret_cast<const zEntPickup*>(mgr->pickups[3][0])->state & 0x7F, 0x40u);
}
