// The generic enemy goals: the looping and one-shot animation goals, limbo's mail, the dead
// goal's announcements, idle leaving for patrol or wander, and the waiting goal's time.
#include "game/enemy/goals/zNMEGoalGeneric.h"

#include "../robotFixture.h"

#include "core/anim/xAnim.h"
#include "core/math/xRand.h"
#include "core/mem/xMemPool.h"
#include "core/str/xString.h"
#include "tools/lib/skbWriter.h"

#include <string>

namespace robottest {
namespace {

// The brain's safe goal in every test here; pushed goals pop back to it.
constexpr int32_t NGN0 = NMEGoalID('N', 0);
// A step that never lands on a pass's end exactly, so each end is seen in one frame.
constexpr float kStep = 0.015f;
// Test goals made of the bases: a looping goal and a one-shot goal (pushable, coverable).
constexpr int32_t LOOPGOAL = NMEGoalID('Z', 1);
constexpr int32_t PUSHGOAL = NMEGoalID('Z', 2);
constexpr int32_t OTHERGOAL = NMEGoalID('E', 42); // covers the one-shot goal (a plain goal yet)

// Factory callback for the test-only goal types: builds a T with the id and the grow pool, then
// marks it pushable and coverable, as the push and cover cases below need.
template <typename T> xFactoryInst* make(int32_t id, RyzMemGrow* grow, void*) {
    T* g = new (id, grow) T(id);
    g->flg_able = GOAL_FLAG_PUSHABLE | GOAL_FLAG_COVERABLE;
    return g;
}

// A robot with an animation player over "Intro", "Loop", "Outro" and "Other" (one second
// each, playing once); its AnimPick answers by spot from a table the test sets.
class GenericGoalTest : public RobotTest {
  protected:
    struct animRobot : testRobot {
        uint32_t pick[40] = {};
        uint32_t AnimPick(int32_t, en_npcgspot spot, xGoal*) override {
            spots.push_back(spot);
            // Every spot asked for is recorded in order; spots outside 0..39 and unset entries
            // answer 0.
            return spot >= 0 && spot < 40 ? pick[spot] : 0;
        }
    };

    void SetUp() override {
        RobotTest::SetUp();
        // The looping and one-shot bases as goals of their own.
        xFactory* f = xBehaveMgr_GetSelf()->GetFactory();
        // A zero-terminated table of extra types; RegItemType returning 1 is taken as success.
        XGOFTypeInfo extra[] = {{LOOPGOAL, make<zNMEGoalLoopAnim>, zNME::GoalDestroy},
                                {PUSHGOAL, make<zNMEGoalPushAnim>, zNME::GoalDestroy},
                                {0, nullptr, nullptr}};
        ASSERT_EQ(f->RegItemType(extra), 1);
        xAnimInit();
        xrand_RandomInit();
        xAnimTempStateInit(4);
        xAnimTempTransitionInit(8);
        table = xAnimTableNew("T", 0);
        // One dense clip for the model's 3 bones with keys at 0 and 1 s, written to raw and loaded
        // as the file every state plays, which is why each state lasts one second.
        skbAnim a = skbDense(3, {0.0f, 1.0f});
        std::string error;
        ASSERT_TRUE(skbWrite(a, &raw, &error)) << error;
        file = xAnimFileNew(raw.data(), "ONE", 0, nullptr);
        // All four states play once; while it runs, the loop goal switches Loop's mode to looping,
        // and it puts the mode back on exit, as the first test checks.
        for (const char* name : {"Intro", "Loop", "Outro", "Other"})
            xAnimTableNewState(table, name, XANIM_STATE_ONCE, 0, 1.0f, nullptr, nullptr, 0.0f,
                               nullptr, nullptr, nullptr, nullptr, nullptr)
                ->Data = file;
        mats[0] = g_I3;
        nme.model.BoneCount = 3;
        nme.model.Mat = mats;
        // The pool supplies the one animation player used; the allocation ties it to the table and
        // the robot's model, so current() reads what this robot plays.
        xAnimPoolInit(&pool, 1, 1, 1, 4);
        play = xAnimPoolAlloc(&pool, &nme, table, &nme.model);
        ASSERT_NE(play, nullptr);
        nme.model.Anim = play;
        // The brain is built between BrainBegin and BrainEnd with the safe goal and the three test
        // goals, then the safe goal is made active so each test starts from it.
        psy = xBehaveMgr_GetSelf()->Subscribe(&nme.ent.base, 0);
        psy->BrainBegin();
        for (int32_t id : {NGN0, LOOPGOAL, PUSHGOAL, OTHERGOAL})
            ASSERT_NE(psy->AddGoal(id, nullptr), nullptr);
        psy->BrainEnd();
        psy->gid_safegoal = NGN0;
        nme.psyche = psy;
        psy->GoalSet(NGN0, 0);
    }
    void TearDown() override {
        nme.SelfDestroy();
        RobotTest::TearDown();
    }
    // State ID of the first single, or 0 when nothing plays; compared against the name hashes kept
    // below.
    uint32_t current() { return play->Single[0].State != nullptr ? play->Single[0].State->ID : 0; }
    // One frame: the animation, then the brain.
    void frame(float dt) {
        // Animation first, so the brain sees in the same frame a pass that has just ended.
        xAnimPlayUpdate(play, dt);
        psy->Timestep(dt, nullptr);
    }

    animRobot nme;
    xPsyche* psy = nullptr;
    xAnimTable* table = nullptr;
    std::vector<uint8_t> raw;
    xAnimFile* file = nullptr;
    xMemPool pool = {};
    xAnimPlay* play = nullptr;
    xMat4x3 mats[4] = {};
    const uint32_t intro = xStrHash("Intro"), loop = xStrHash("Loop"), outro = xStrHash("Outro");
};

TEST_F(GenericGoalTest, ALoopGoalWithCountThreePlaysTheLoopFourTimesThenItsOutroThenPops) {
    nme.pick[32] = intro;
    nme.pick[34] = loop;
    nme.pick[35] = outro;
    // The same goal object runs twice: with the keep-count option a count of 3 gives four passes
    // of Loop, without it only one.
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "option 0x10, count 3" : "no option");
        auto* g = static_cast<zNMEGoalLoopAnim*>(psy->FindGoal(LOOPGOAL));
        g->cnt_loop = 3;
        g->options = keep ? NME_LOOP_KEEP_COUNT : 0;
        ASSERT_EQ(psy->GoalPush(LOOPGOAL, 0), 1);
        ASSERT_EQ(current(), intro);
        EXPECT_EQ(xAnimTableGetStateID(table, loop)->Flags & XANIM_STATE_MODE, XANIM_STATE_LOOP)
            << "the loop animation loops while the goal runs";
        float inIntro = 0, inLoop = 0, inOutro = 0;
        const float dt = kStep;
        int frames = 0;
        // The cap of 1200 frames (18 s at 0.015) ends the loop if the goal never pops.
        while (psy->GIDOfActive() == LOOPGOAL && frames++ < 1200) {
            const uint32_t c = current();
            (c == intro ? inIntro : c == loop ? inLoop : inOutro) += dt;
            frame(dt);
        }
        EXPECT_EQ(psy->GIDOfActive(), NGN0) << "popped";
        EXPECT_NEAR(inIntro, 1.0f, 3 * dt);
        EXPECT_NEAR(inLoop, keep ? 4.0f : 1.0f, 3 * dt);
        EXPECT_NEAR(inOutro, 1.0f, 3 * dt);
        // Read after the pop, so this shows the exit restoring the state's once mode.
        EXPECT_EQ(xAnimTableGetStateID(table, loop)->Flags & XANIM_STATE_MODE, XANIM_STATE_ONCE)
            << "the loop state's flags return on exit";
    }
}

TEST_F(GenericGoalTest, OneAnimationForEverySpotMeansNoIntroAndNoOutro) {
    // With the same animation for all three spots, the goal keeps no intro or outro and plays just
    // the loop.
    nme.pick[32] = nme.pick[34] = nme.pick[35] = loop;
    ASSERT_EQ(psy->GoalPush(LOOPGOAL, 0), 1);
    auto* g = static_cast<zNMEGoalLoopAnim*>(psy->FindGoal(LOOPGOAL));
    EXPECT_EQ(g->anid_intro, 0u);
    EXPECT_EQ(g->anid_outro, 0u);
    EXPECT_EQ(g->flg_loop & (NME_LOOP_INTRO | NME_LOOP_OUTRO), 0u);
    EXPECT_EQ(current(), loop);
    int frames = 0;
    while (psy->GIDOfActive() != NGN0 && frames++ < 600)
        frame(kStep);
    // About 67 steps of 0.015 s make the single one-second pass before the safe goal is active
    // again.
    EXPECT_NEAR(frames * kStep, 1.0f, 3 * kStep) << "one pass, then pop";
}

TEST_F(GenericGoalTest, AOneShotGoalPopsAtItsEndOrOnceResumed) {
    nme.pick[32] = xStrHash("Other");
    auto* g = static_cast<zNMEGoalPushAnim*>(psy->FindGoal(PUSHGOAL));
    // Plays "Other" on entry, through pick[32].
    g->flg_anim = NME_GOAL_ANIM_ENTER;
    ASSERT_EQ(psy->GoalPush(PUSHGOAL, 0), 1);
    EXPECT_EQ(current(), xStrHash("Other"));
    int frames = 0;
    while (psy->GIDOfActive() != NGN0 && frames++ < 600)
        frame(kStep);
    EXPECT_NEAR(frames * kStep, 1.0f, 3 * kStep);

    // Covered by a push, it pops as soon as it is resumed.
    ASSERT_EQ(psy->GoalPush(PUSHGOAL, 0), 1);
    // At 0.1 s into its animation it is covered by OTHERGOAL; popping that resumes it, and one
    // 0.01 s frame later it has popped as well, some 0.9 s before its animation would end.
    frame(0.1f);
    ASSERT_EQ(psy->GoalPush(OTHERGOAL, 0), 1);
    ASSERT_EQ(psy->GoalPop(0, 0), 1);
    frame(0.01f);
    EXPECT_EQ(psy->GIDOfActive(), NGN0) << "popped on resuming, long before its end";
}

TEST_F(RobotTest, LimboSwallowsDamageAndRespawnAndActivationSetsTheSafeGoal) {
    brain();
    xPsyche* psy = robot.psyche;
    psy->BrainBegin();
    ASSERT_NE(psy->AddGoal(NMEGoalID('N', 7), nullptr), nullptr);
    psy->BrainEnd();
    psy->GoalSet(NMEGoalID('N', 7), 0);
    auto* limbo = static_cast<zNMEGoalLimbo*>(psy->FindGoal(NMEGoalID('N', 7)));
    EXPECT_FALSE(robot.ent.flags & XENT_VISIBLE) << "hidden";
    EXPECT_TRUE(robot.notes.empty()) << "limbo announces nothing";
    EXPECT_TRUE(robot.events.empty());
    struct row {
        int32_t kind;
        uint32_t event;
        int32_t consumed;
    } rows[] = {{2, 0, 1}, {3, 0, 1}, {1, 473, 1}, {1, 50, 1}, {1, 10, 0}, {4, 0, 0}};
    for (const row& r : rows) {
        EXPECT_EQ(limbo->HandleMailOf(r.kind, r.event), r.consumed) << r.kind << " " << r.event;
        EXPECT_EQ(active(), NMEGoalID('N', 7));
    }
    // Only this event ends limbo here, making the safe goal NGN0 active and showing the robot.
    EXPECT_EQ(limbo->HandleMailOf(1, 472), 1);
    EXPECT_EQ(active(), NGN0);
    EXPECT_TRUE(robot.ent.flags & XENT_VISIBLE) << "shown again on exit";
}

TEST_F(RobotTest, ADeadGoalInModeFourAnnouncesTheDeathAndAgainOnReentry) {
    testRobot spawner;
    robot.spawner = &spawner;
    brain();
    xPsyche* psy = robot.psyche;
    psy->BrainBegin();
    ASSERT_NE(psy->AddGoal(NMEGoalID('N', 5), nullptr), nullptr);
    psy->BrainEnd();
    auto* dead = static_cast<zNMEGoalDead*>(psy->FindGoal(NMEGoalID('N', 5)));
    robot.ent.flags |= XENT_VISIBLE;
    robot.ent.extraFlags = 0x1234;
    // In mode 4, entering tells the spawner notes 0 then 1 and sends the robot event 36, after
    // which the mode reads 5; the second pass shows that re-entry announces the same way.
    dead->mode = 4;
    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass);
        spawner.notes.clear();
        robot.events.clear();
        psy->GoalSet(NMEGoalID('N', 5), 0);
        EXPECT_FALSE(robot.ent.flags & XENT_VISIBLE);
        EXPECT_EQ(robot.ent.extraFlags, 0);
        EXPECT_EQ(spawner.notes, (std::vector<int32_t>{0, 1}));
        EXPECT_EQ(robot.events, std::vector<uint32_t>{36}) << "\"Death\"";
        EXPECT_EQ(dead->mode, 5);
        // Leaving the dead goal shows the robot and puts back the extra-flag word saved on entry.
        psy->GoalSet(NGN0, 0);
        EXPECT_TRUE(robot.ent.flags & XENT_VISIBLE);
        EXPECT_EQ(robot.ent.extraFlags, 0x1234) << "the saved word back";
    }
    // In mode 1, entry tells the spawner only note 1 and sends no event.
    dead->mode = 1;
    spawner.notes.clear();
    robot.events.clear();
    psy->GoalSet(NMEGoalID('N', 5), 0);
    EXPECT_EQ(spawner.notes, std::vector<int32_t>{1});
    EXPECT_TRUE(robot.events.empty());
}

TEST_F(RobotTest, IdlePushesPatrolWithANextPointAndWanderAtAWanderPoint) {
    // A two-point path with a next point set: Idle's first process pushes Patrol.
    path p({{{0, 0, 0}}, {{5, 0, 0}}});
    brain();
    robot.navnet.current = &p.pts[0];
    robot.navnet.next = &p.pts[1];
    robot.StdTyp_Process(1.0f / 60.0f);
    EXPECT_EQ(active(), NME_GOAL_PATROL);

    // A single point with two extra values and no next point: Idle pushes Wander instead.
    path w({{{0, 0, 0}, 4.0f, 3.0f}});
    robot.Reset();
    robot.navnet.current = &w.pts[0];
    robot.navnet.next = nullptr;
    robot.StdTyp_Process(1.0f / 60.0f);
    EXPECT_EQ(active(), NME_GOAL_WANDER);
}

TEST_F(RobotTest, WaitingWithoutAPathWaitsTenSecondsSpread) {
    brain();
    xPsyche* psy = robot.psyche;
    psy->BrainBegin();
    ASSERT_NE(psy->AddGoal(NMEGoalID('N', 4), nullptr), nullptr);
    psy->BrainEnd();
    xrand_RandomInit();
    auto* w = static_cast<zNMEGoalWaiting*>(psy->FindGoal(NMEGoalID('N', 4)));
    for (int i = 0; i < 20; i++) {
        psy->GoalSet(NMEGoalID('N', 4), 0);
        // Without a path point the wait is 10 s spread by ±12.5%, from 8.75 up to but not
        // including 11.25, checked over 20 fresh draws.
        EXPECT_GE(w->tmr_wait, 10.0f * 0.875f);
        EXPECT_LT(w->tmr_wait, 10.0f * 1.125f);
        psy->GoalSet(NGN0, 0);
    }
    // With a current point holding 2.0 and the options cleared, the wait is based on that 2.0 and
    // spread the same way: 1.75 up to 2.25.
    path p({{{0, 0, 0}, 2.0f}});
    robot.navnet.current = &p.pts[0];
    w->options = 0;
    w->Enter(0.0f, nullptr);
    EXPECT_GE(w->tmr_wait, 2.0f * 0.875f);
    EXPECT_LT(w->tmr_wait, 2.0f * 1.125f);
}

} // namespace
} // namespace robottest
