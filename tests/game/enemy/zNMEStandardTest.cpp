// The robot base: reset, the vulnerability table, the carry requests, adoption by a spawner,
// the collision pass's frequency and the default brain.
#include "robotFixture.h"

#include "core/math/xRand.h"
#include "core/str/xString.h"
#include "game/enemy/goals/zNMEGoalDefeat.h"
#include "game/enemy/goals/zNMEGoalGeneric.h"

namespace robottest {
namespace {

constexpr int32_t NGN0 = NMEGoalID('N', 0);
constexpr int32_t NGN1 = NMEGoalID('N', 1);
constexpr int32_t NGN2 = NMEGoalID('N', 2);

TEST_F(RobotTest, ResetGivesOneHitPointNoStunDefaultVulnerabilityAndRestartsThePath) {
    path p({{{0, 0, 0}}, {{4, 0, 0}}});
    brain();
    robot.hitPoints = 0;
    robot.stunTime = 2.5f;
    robot.flg_vuln = 0xFFFFFFFF;
    robot.navnet.current = &p.pts[1];
    robot.navnet.splineDist = 3.0f;
    robot.dflt = 0x21;
    robot.Reset();
    EXPECT_EQ(robot.hitPoints, 1);
    EXPECT_TRUE(robot.IsAlive());
    EXPECT_EQ(robot.stunTime, 0.0f);
    EXPECT_EQ(robot.flg_vuln, 0x21u);
    EXPECT_EQ(robot.dazedFX, nullptr);
    // No first move point in the record: the whole path is empty again.
    EXPECT_EQ(robot.navnet.current, nullptr);
    EXPECT_EQ(robot.navnet.next, nullptr);
    EXPECT_EQ(robot.navnet.splineDist, 0.0f);
    EXPECT_EQ(active(), NGN0);

    // A robot kind that keeps the base's flags is invulnerable to every kind.
    robot.dflt = 0;
    robot.Reset();
    for (int32_t kind = 0; kind <= 30; kind++)
        EXPECT_FALSE(robot.IsVulnerable(kind)) << kind;
}

TEST_F(RobotTest, VulnerabilityFollowsTheKindsBit) {
    struct row {
        int32_t kind;
        uint32_t bit;
    } rows[] = {{2, 0x20000},   {7, 0x8},        {12, 0x8},        {8, 0x4},
                {10, 0x1000000}, {11, 0x80000},   {14, 0x200000},   {15, 0x100000},
                {16, 0x2},       {23, 0x2},       {17, 0x10},       {19, 0x10},
                {18, 0x400000},  {20, 0x40000000}, {1, 0x40000}};
    for (const row& r : rows) {
        robot.flg_vuln = 0x1;
        EXPECT_FALSE(robot.IsVulnerable(r.kind)) << r.kind;
        robot.flg_vuln = 0x1 | r.bit;
        EXPECT_TRUE(robot.IsVulnerable(r.kind)) << r.kind;
        robot.flg_vuln = r.bit;
        EXPECT_FALSE(robot.IsVulnerable(r.kind)) << "bit 0x1 clear: " << r.kind;
    }
    robot.flg_vuln = 0x1;
    for (int32_t kind : {0, 3, 4, 5, 6, 9, 13, 21, 22, 24, 25, 40})
        EXPECT_TRUE(robot.IsVulnerable(kind)) << kind;
    // Kind 1 hurts whatever its bit says while another character is played.
    gCurrentPlayer = 1;
    EXPECT_TRUE(robot.IsVulnerable(1));
}

TEST_F(RobotTest, CarryRequestsSwapGoalsAndStateFourAsksCarriableAndStunned) {
    // Without a brain nothing is answered.
    EXPECT_EQ(robot.SetCarryState(1), 0);
    robot.SelfSetup();
    ASSERT_NE(robot.psyche, nullptr);
    // A brain of idle plus the stunned, carry, twirl, throw and afterlife goals.
    xPsyche* psy = robot.psyche;
    psy->BrainBegin();
    for (int32_t id : {NME_GOAL_STUNNED, NME_GOAL_CARRY, NME_GOAL_TWIRL, NME_GOAL_THROW,
                       NME_GOAL_AFTERLIFE})
        ASSERT_NE(psy->AddGoal(id, nullptr), nullptr);
    psy->BrainEnd();
    robot.Reset();
    ASSERT_EQ(active(), NGN0);

    robot.flg_vuln = NME_VULN_CARRIABLE;
    EXPECT_EQ(robot.SetCarryState(4), 0) << "carriable but not stunned";
    psy->GoalSet(NME_GOAL_STUNNED, 0);
    robot.flg_vuln = 0x1;
    EXPECT_EQ(robot.SetCarryState(4), 0) << "stunned but not carriable";
    robot.flg_vuln = NME_VULN_CARRIABLE;
    EXPECT_EQ(robot.SetCarryState(4), 1);
    EXPECT_EQ(active(), NME_GOAL_STUNNED) << "state 4 changes nothing";

    EXPECT_EQ(robot.SetCarryState(1), 1);
    EXPECT_EQ(active(), NME_GOAL_CARRY);
    EXPECT_EQ(robot.SetCarryState(2), 0);
    EXPECT_EQ(active(), NME_GOAL_TWIRL);
    EXPECT_EQ(robot.SetCarryState(3), 0);
    EXPECT_EQ(active(), NME_GOAL_THROW);
    EXPECT_EQ(robot.SetCarryState(0), 0);
    EXPECT_EQ(active(), NME_GOAL_AFTERLIFE);
}

TEST_F(RobotTest, AdoptionMovesOnlyARobotFartherThanTwentyFromItsSpawner) {
    testRobot owner;
    xrand_RandomInit();
    owner.asset.pos[0] = 100.0f;
    owner.asset.pos[1] = 5.0f;
    owner.asset.pos[2] = -50.0f;
    // Exactly 20 away: stays.
    robot.asset.pos[0] = 120.0f;
    robot.asset.pos[1] = 5.0f;
    robot.asset.pos[2] = -50.0f;
    robot.DuploOwner(&owner);
    EXPECT_EQ(robot.spawner, &owner);
    EXPECT_EQ(robot.asset.pos[0].get(), 120.0f);
    // Farther: beside the owner, each axis within [-9.75, 10.25).
    for (int i = 0; i < 50; i++) {
        robot.asset.pos[0] = 121.0f;
        robot.DuploOwner(&owner);
        const float own[3] = {100.0f, 5.0f, -50.0f};
        for (int a = 0; a < 3; a++) {
            const float off = robot.asset.pos[a].get() - own[a];
            EXPECT_GE(off, -9.75f - 1e-4f);
            EXPECT_LT(off, 10.25f + 1e-4f);
        }
    }
}

TEST_F(RobotTest, TheCollisionPassComesEveryFrequencyPlusTwoFrames) {
    robot.chk = 0x1;
    brain();
    for (int32_t n : {0, 1, 3}) {
        robot.freq = n;
        robot.collisionMark = -1;
        robot.freqCalls = 0;
        std::vector<int32_t> passes;
        for (int32_t frame = 0; frame < 3 * (n + 2) + 1; frame++) {
            const int32_t before = robot.freqCalls;
            robot.StdTyp_Process(1.0f / 60.0f);
            if (robot.freqCalls != before)
                passes.push_back(frame);
        }
        ASSERT_EQ(passes.size(), 4u) << n;
        for (size_t i = 1; i < passes.size(); i++)
            EXPECT_EQ(passes[i] - passes[i - 1], n + 2) << n;
    }
    // No collision check flags: never.
    robot.chk = 0;
    robot.Reset();
    robot.freqCalls = 0;
    run(0.5f);
    EXPECT_EQ(robot.freqCalls, 0);
}

TEST_F(RobotTest, TheBrainHoldsIdleWanderPatrolWithIdleSafe) {
    brain();
    xPsyche* psy = robot.psyche;
    ASSERT_NE(psy->FindGoal(NGN0), nullptr);
    ASSERT_NE(psy->FindGoal(NGN1), nullptr);
    ASSERT_NE(psy->FindGoal(NGN2), nullptr);
    EXPECT_EQ(psy->gid_safegoal, NGN0);
    EXPECT_NE(dynamic_cast<zNMEGoalIdle*>(psy->FindGoal(NGN0)), nullptr);
    // A set of a goal the brain lacks falls back to idle.
    psy->GoalSet(NMEGoalID('N', 4), 0);
    EXPECT_EQ(active(), NGN0);
    EXPECT_EQ(robot.AnimPick(NGN0, NME_GSPOT_START, nullptr), 0u) << "the test robot's";
    EXPECT_EQ(robot.zNMEStandard::AnimPick(NGN0, NME_GSPOT_START, nullptr), xStrHash("Idle"));
}

TEST_F(RobotTest, DriveDataOnlyWithTheRecordsFlag) {
    // A standard robot record: the 96-byte head, the first point to follow, the flags word,
    // then up to 124 bytes, one link.
    std::vector<uint8_t> rec(124 + 32, 0);
    auto putWord = [&](size_t at, uint32_t v) {
        rec[at] = uint8_t(v >> 24);
        rec[at + 1] = uint8_t(v >> 16);
        rec[at + 2] = uint8_t(v >> 8);
        rec[at + 3] = uint8_t(v);
    };
    for (uint32_t flags : {0x0u, 0x2u}) {
        testRobot r;
        putWord(104, flags);
        r.asset.base.linkCount = 1;
        r.dynAsset = rec.data();
        r.dynAssetSize = uint32_t(rec.size());
        r.Init(&r.asset);
        EXPECT_EQ(r.Gimme_DriveData() != nullptr, flags == 0x2) << flags;
        r.ent.model = &r.model;
    }
    // A generic record (96 bytes then its link): the link's bytes are not read as flags.
    testRobot g;
    std::vector<uint8_t> generic(96 + 32, 0xFF);
    g.asset.base.linkCount = 1;
    g.dynAsset = generic.data();
    g.dynAssetSize = uint32_t(generic.size());
    g.Init(&g.asset);
    EXPECT_EQ(g.Gimme_DriveData(), nullptr);
    EXPECT_EQ(g.MvptFirstFollow(), nullptr);
    g.ent.model = &g.model;
}

// The spawn ribbon's texture is the scene's: a scene without robots (the critters' yard, whose
// machine spawns jellies on it) forgets the texture a scene before found, its pack unloaded.
TEST(zNMEStandardScene, ASceneWithoutRobotsForgetsTheSpawnRibbonsTextureOfTheSceneBefore) {
    static int lastScenes = 0;
    Spawn::Ribbon::rib_emerge.raster = reinterpret_cast<RwRaster*>(&lastScenes);
    zNMEStandard_ScenePrepare();
    zNMEStandard_ScenePostInit();
    EXPECT_EQ(Spawn::Ribbon::rib_emerge.raster, nullptr);
}

} // namespace
} // namespace robottest
