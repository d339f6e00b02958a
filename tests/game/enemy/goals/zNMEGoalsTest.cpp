// The enemy goal table and the goal base: ids and flags of the 107 types, role ids that no
// owner maps, animations started on entering and resuming, the step flags, Clear.
#include "game/enemy/goals/zNMEGoals.h"

#include "core/anim/xAnim.h"
#include "core/behave/xBehaveMgr.h"
#include "core/entity/xEnt.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/mem/xMemPool.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "game/enemy/zNMECommon.h"
#include "tools/lib/skbWriter.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// The id of family 'N', index 0 (the idle goal), in the same byte layout the assertion below
// checks for NMEGoalID('E', 28). It is also the safe goal of the animation fixture.
constexpr int32_t NGN0 = 0x4E474E00;

TEST(zNMEGoals, TheTableHas107IdsOfTheirFamilies) {
    // A goal id packs 0x4E47 in its top half, the family letter in bits 8 to 15 and the index in
    // the low byte: 'E' is 0x45 and 28 is 0x1C, which gives 0x4E47451C.
    EXPECT_EQ(NMEGoalID('E', 28), 0x4E47451C);
    std::set<int32_t> ids;
    std::string families;
    for (int i = 0; i < NME_GOAL_TYPES; i++) {
        const zNMEGoalRow& r = g_nmeGoalTable[i];
        ids.insert(r.id);
        EXPECT_EQ(static_cast<uint32_t>(r.id) >> 16, 0x4E47u) << std::hex << r.id;
        // Takes the family letter back out of bits 8 to 15. For 0x4E47451C, shifting right by 8
        // and masking with 0xFF gives 0x45, which is 'E'.
        const char family = static_cast<char>((r.id >> 8) & 0xFF);
        // Letters are appended only on their first sight, so the string compared below records the
        // order in which families first appear in the table, not just which ones are there.
        if (families.find(family) == std::string::npos)
            families += family;
        EXPECT_NE(r.creator, nullptr);
    }
    EXPECT_EQ(ids.size(), 107u);
    EXPECT_EQ(families, "CGNDTSPE");
    // The row just past the last type has id 0 and ends the table.
    EXPECT_EQ(g_nmeGoalTable[NME_GOAL_TYPES].id, 0);
    // Ids with no row in the table, whether a role id or an index past the rows a family has, give
    // nullptr instead of a row.
    EXPECT_EQ(zNMEGoals_Row(NMEGoalID('X', 3)), nullptr) << "role ids have no row";
    EXPECT_EQ(zNMEGoals_Row(NMEGoalID('E', 56)), nullptr);
    EXPECT_EQ(zNMEGoals_Row(NMEGoalID('N', 8)), nullptr);
}

class zNMEGoalsTest : public ::testing::Test {
  protected:
    // The memory base is pushed before the behaviour manager powers on, so TearDown can shut it
    // down and then pop the base. The first registration returns 1; a second one returns -1, as
    // the end of the next test shows.
    void SetUp() override {
        xMemPushBase();
        xBehaveMgr_PowerOn();
        xBehaveMgr_Startup();
        factory = xBehaveMgr_GetSelf()->GetFactory();
        ASSERT_EQ(zNMEGoals_RegisterTypes(factory), 1);
    }
    void TearDown() override {
        xBehaveMgr_Shutdown();
        xMemPopBase(-1);
    }
    xFactory* factory = nullptr;
};

TEST_F(zNMEGoalsTest, GoalsAreMadeWithTheirClassesFlags) {
    // One expected row per goal class: goalFlags is compared with flg_able, animFlags with
    // flg_anim and review with flg_review.
    struct row {
        char family;
        int index;
        uint32_t goalFlags;
        uint8_t animFlags;
        uint8_t review;
    } rows[] = {
        {'N', 0, 0xC, 0, 0},  // idle: cover, recover
        {'G', 0, 0x4, 6, 0},  // turret idle: cover
        {'S', 2, 0x0, 0, 1},  // wound: collision review
        {'P', 4, 0x0, 6, 1},  // thrown: collision review
        {'C', 2, 0x0, 6, 0},  // critter dying
        {'E', 45, 0x8, 0, 0}, // recover only
        {'E', 28, 0xC, 0, 0}, // quorvin normal
        {'N', 4, 0x2, 0, 0},  // waiting: push
        {'E', 55, 0x6, 0, 0}, // bat dead: push, cover
        {'T', 0, 0x0, 6, 0},  // tiki idle
    };
    // A psyche with no owner entity is enough here, since the test only builds goals. Goals are
    // added between BrainBegin and BrainEnd.
    xPsyche* psy = xBehaveMgr_GetSelf()->Subscribe(nullptr, 0);
    psy->BrainBegin();
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(1, r.family) + std::to_string(r.index));
        auto* g = static_cast<zNMEGoalCommon*>(psy->AddGoal(NMEGoalID(r.family, r.index), nullptr));
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->GetID(), NMEGoalID(r.family, r.index));
        EXPECT_EQ(g->flg_able, r.goalFlags);
        EXPECT_EQ(g->flg_anim, r.animFlags);
        EXPECT_EQ(g->flg_review, r.review);
        EXPECT_EQ(g->flg_info, 0);
        EXPECT_EQ(g->stat, GOAL_STAT_IDLE);
    }
    // A role id has no table row, so AddGoal makes nothing for it.
    EXPECT_EQ(psy->AddGoal(NMEGoalID('X', 3), nullptr), nullptr);
    psy->BrainEnd();
    xBehaveMgr_GetSelf()->UnSubscribe(psy);
    // Registered once: a second registration meets its first id.
    EXPECT_EQ(zNMEGoals_RegisterTypes(factory), -1);
}

// An enemy whose brain owns idle (NGN0, the safe goal), two critter goals (NGC0 and NGC1,
// animation on entering and resuming, pushable and coverable) and the quorvin's normal goal
// (NGE28, no animation) and the waiting goal (NGN4, pushable, no animation); its model plays a
// table of "Idle01", "Walk01" and "Spin01". Its AnimPick answers Walk01 for entering and Spin01 for
// resuming.
class zNMEGoalAnimTest : public zNMEGoalsTest {
  protected:
    // Counts each AnimPick call. It answers Walk01's hash for the start spot, Spin01's for the
    // resume spot and 0 for any other spot.
    struct testEnemy : zNMECommon {
        xEntAsset asset{};
        uint32_t AnimPick(int32_t, en_npcgspot spot, xGoal*) override {
            picks++;
            if (spot == NME_GSPOT_START)
                return xStrHash("Walk01");
            if (spot == NME_GSPOT_RESUME)
                return xStrHash("Spin01");
            return 0;
        }
        int picks = 0;
    };

    // The animation system and its temporary pools are set up before the table is made. One
    // animation file backs all three looping states, and the play is allocated from a pool before
    // the enemy is initialised. The play starts on Idle01, as the first animation test asserts.
    void SetUp() override {
        zNMEGoalsTest::SetUp();
        xAnimInit();
        xrand_RandomInit();
        xAnimTempStateInit(4);
        xAnimTempTransitionInit(8);
        table = xAnimTableNew("T", 0);
        skbAnim a = skbDense(3, {0.0f, 1.0f});
        std::string error;
        ASSERT_TRUE(skbWrite(a, &raw, &error)) << error;
        file = xAnimFileNew(raw.data(), "ONE", 0, nullptr);
        for (const char* name : {"Idle01", "Walk01", "Spin01"})
            xAnimTableNewState(table, name, XANIM_STATE_LOOP, 0, 1.0f, nullptr, nullptr, 0.0f,
                               nullptr, nullptr, nullptr, nullptr, nullptr)
                ->Data = file;
        mats[0] = g_I3;
        model.BoneCount = 3;
        model.Mat = mats;
        xAnimPoolInit(&pool, 1, 1, 1, 4);
        play = xAnimPoolAlloc(&pool, &nme, table, &model);
        ASSERT_NE(play, nullptr);

        nme.asset.base.id = 0x77;
        nme.asset.base.baseType = 43;
        nme.typeId = 46;
        nme.Init(&nme.asset);
        nme.ent.base.kind = &zNMECommonKind;
        nme.ent.asset = &nme.asset;
        nme.ent.model = &model;
        psy = xBehaveMgr_GetSelf()->Subscribe(&nme.ent.base, 0);
        psy->BrainBegin();
        for (int32_t id :
             {NGN0, NMEGoalID('C', 0), NMEGoalID('C', 1), NMEGoalID('E', 0), NMEGoalID('N', 4)})
            ASSERT_NE(psy->AddGoal(id, nullptr), nullptr);
        psy->BrainEnd();
        // The safe goal is set after BrainEnd; it is where the role fallback test below lands.
        psy->gid_safegoal = NGN0;
        nme.psyche = psy;
    }
    // The enemy is destroyed while the behaviour manager is still running; only then does the base
    // TearDown shut it down.
    void TearDown() override {
        nme.SelfDestroy();
        nme.ent.model = nullptr;
        zNMEGoalsTest::TearDown();
    }
    zNMEGoalCommon* goal(int32_t id) { return static_cast<zNMEGoalCommon*>(psy->FindGoal(id)); }
    // The id of the state playing in the play's first single slot, compared against xStrHash of a
    // state name.
    uint32_t current() { return play->Single[0].State->ID; }

    testEnemy nme;
    xPsyche* psy = nullptr;
    xAnimTable* table = nullptr;
    std::vector<uint8_t> raw;
    xAnimFile* file = nullptr;
    xMemPool pool = {};
    xAnimPlay* play = nullptr;
    xModelInstance model = {};
    xMat4x3 mats[4] = {};
};

// Each step pairs a transition with a goal whose animation flags differ. E0 asks for nothing; C0
// asks for a pick on entering and again on resuming.
TEST_F(zNMEGoalAnimTest, EnterAndResumeStartTheirPicksByTheAnimationFlags) {
    ASSERT_EQ(current(), xStrHash("Idle01"));
    // No animation flags: nothing is asked, nothing starts.
    ASSERT_EQ(psy->GoalSet(NMEGoalID('E', 0), 0), 1);
    EXPECT_EQ(nme.picks, 0);
    EXPECT_EQ(current(), xStrHash("Idle01"));
    EXPECT_EQ(goal(NMEGoalID('E', 0))->anid, 0u);

    ASSERT_EQ(psy->GoalSet(NMEGoalID('C', 0), 0), 1);
    EXPECT_EQ(current(), xStrHash("Walk01")) << "spot 32 on entering";
    EXPECT_EQ(goal(NMEGoalID('C', 0))->anid, xStrHash("Walk01"));

    ASSERT_EQ(psy->GoalPush(NMEGoalID('C', 1), 0), 1);
    play->Single[0].Time = 0.4f;
    ASSERT_EQ(psy->GoalPop(0, 0), 1);
    EXPECT_EQ(current(), xStrHash("Spin01")) << "spot 33 on resuming";
    EXPECT_EQ(goal(NMEGoalID('C', 0))->anid, xStrHash("Spin01"));

    // A running animation of the same id is left alone.
    play->Single[0].Time = 0.3f;
    ASSERT_EQ(psy->GoalPush(NMEGoalID('N', 4), 0), 1);
    ASSERT_EQ(psy->GoalPop(0, 0), 1);
    EXPECT_EQ(current(), xStrHash("Spin01"));
    EXPECT_EQ(play->Single[0].Time, 0.3f) << "not restarted";
}

// The callback records flg_info on each Process of C0. That gives one entry from the step GoalSet
// runs, one from the Timestep, one from the step after the pop and one from the last Timestep. So
// ENTERED and RESUMED each last a single Process before going back to 0.
TEST_F(zNMEGoalAnimTest, TheEnteredFlagLivesOneProcess) {
    static std::vector<uint8_t> seen;
    seen.clear();
    zNMEGoalCommon* g = goal(NMEGoalID('C', 0));
    g->SetCallbacks(
        [](xGoal* goal, void*, en_trantype*, float, void*) -> int32_t {
            seen.push_back(static_cast<zNMEGoalCommon*>(goal)->flg_info);
            return 0;
        },
        nullptr);
    ASSERT_EQ(psy->GoalSet(NMEGoalID('C', 0), 0), 1); // the immediate step runs one Process
    psy->Timestep(0.1f, nullptr);
    ASSERT_EQ(psy->GoalPush(NMEGoalID('C', 1), 0), 1);
    ASSERT_EQ(psy->GoalPop(0, 0), 1);
    psy->Timestep(0.1f, nullptr);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], NME_GOAL_STEP_ENTERED);
    EXPECT_EQ(seen[1], 0);
    EXPECT_EQ(seen[2], NME_GOAL_STEP_RESUMED);
    EXPECT_EQ(seen[3], 0);
    EXPECT_EQ(g->flg_info, 0);
}

// Clear zeroes options and returns the goal to idle. The base's mail and collision review handlers
// both answer 0, and NME() returns the enemy that owns the psyche.
TEST_F(zNMEGoalAnimTest, ClearDropsTheOptions) {
    zNMEGoalCommon* g = goal(NMEGoalID('C', 1));
    g->options = 0x30;
    g->stat = GOAL_STAT_EXITED;
    g->Clear();
    EXPECT_EQ(g->options, 0);
    EXPECT_EQ(g->stat, GOAL_STAT_IDLE);
    EXPECT_EQ(g->GoalHandleMail(nullptr), 0);
    EXPECT_EQ(g->CollReview(nullptr), 0);
    EXPECT_EQ(g->NME(), &nme);
}

// The callback asks for the aware role with a set transition. No owner maps that role, so the set
// falls back to the safe goal NGN0. A swap or pop naming the role returns 0 and leaves the active
// goal as it was.
TEST_F(zNMEGoalAnimTest, ARoleNoOwnerMapsFallsBackToTheSafeGoalOnSetAndIsRefusedOnSwap) {
    ASSERT_EQ(psy->GoalSet(NMEGoalID('C', 0), 0), 1);
    // The critter goal asks for the aware role; the common class maps no role.
    goal(NMEGoalID('C', 0))
        ->SetCallbacks(
            [](xGoal* goal, void*, en_trantype* kind, float, void*) -> int32_t {
                int32_t id = NME_GOAL_ROLE_AWARE;
                *kind = GOAL_TRAN_SET;
                // The callback hands GoalPick the role id and returns it as the goal to move to;
                // the Timestep below shows where that request ends up.
                static_cast<zNMEGoalCommon*>(goal)->NME()->GoalPick(goal, id, *kind);
                return id;
            },
            nullptr);
    psy->Timestep(0.1f, nullptr);
    EXPECT_EQ(psy->GIDOfActive(), NGN0);
    EXPECT_EQ(psy->GoalSwap(NME_GOAL_ROLE_AWARE, 0), 0);
    EXPECT_EQ(psy->GIDOfActive(), NGN0);
    EXPECT_EQ(psy->GoalPop(NME_GOAL_ROLE_AWARE, 0), 0);
}

} // namespace
