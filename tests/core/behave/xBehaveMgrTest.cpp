// The behaviour manager: counted start-up, brains handed out and given back, the two generic
// goal types.
#include "core/behave/xBehaveMgr.h"

#include "core/behave/xBehaveGoalSimple.h"
#include "core/behave/xFactory.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// Each test gets a manager built by one PowerOn and one Startup; the single Shutdown in TearDown
// balances that Startup, which the counted start-up test shows is what releases the manager.
class xBehaveMgrTest : public ::testing::Test {
  protected:
    void SetUp() override {
        xBehaveMgr_PowerOn();
        xBehaveMgr_Startup();
        mgr = xBehaveMgr_GetSelf();
        ASSERT_NE(mgr, nullptr);
    }
    void TearDown() override { xBehaveMgr_Shutdown(); }
    xBehaveMgr* mgr = nullptr;
};

// Startup and Shutdown are counted: a second Startup returns the same manager, the first Shutdown
// keeps it, and only the second clears GetSelf to null. A Shutdown at a count of zero changes
// nothing, and a later Startup builds a manager again.
TEST(xBehaveMgr, StartingTwiceBuildsOneAndTheSecondShutDownReleasesIt) {
    xBehaveMgr_PowerOn();
    EXPECT_EQ(xBehaveMgr_GetSelf(), nullptr);
    xBehaveMgr_Startup();
    xBehaveMgr* first = xBehaveMgr_GetSelf();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->GetFactory(), nullptr);
    xBehaveMgr_Startup();
    EXPECT_EQ(xBehaveMgr_GetSelf(), first);
    xBehaveMgr_Shutdown();
    EXPECT_EQ(xBehaveMgr_GetSelf(), first);
    xBehaveMgr_Shutdown();
    EXPECT_EQ(xBehaveMgr_GetSelf(), nullptr);
    // A shut-down too many does nothing.
    xBehaveMgr_Shutdown();
    xBehaveMgr_Startup();
    EXPECT_NE(xBehaveMgr_GetSelf(), nullptr);
    xBehaveMgr_Shutdown();
    EXPECT_EQ(xBehaveMgr_GetSelf(), nullptr);
}

TEST_F(xBehaveMgrTest, AFreshBrainIsEmptyAndTakesAnImmediateSet) {
    xBase owner{};
    owner.id = 0xCAFE;
    owner.baseType = 43;
    // The brain keeps the owner as its client and copies it into fakebase, keeping the id and
    // adding 128 to the base type (43 becomes 171).
    xPsyche* psy = mgr->Subscribe(&owner, 0);
    ASSERT_NE(psy, nullptr);
    EXPECT_EQ(psy->GIDOfActive(), 0);
    // An empty brain reports 0 as the active goal id and -1 as the active timer, which tells "no
    // goal" apart from a goal that has just started at 0.
    EXPECT_EQ(psy->TimerGet(XPSY_TIMER_ACTIVE), -1.0f);
    EXPECT_EQ(psy->flg_psyche, PSY_FLAG_IMMEDIATE);
    EXPECT_EQ(psy->GetClient(), &owner);
    EXPECT_EQ(psy->fakebase.id, 0xCAFEu);
    EXPECT_EQ(psy->fakebase.baseType, 43 + 128);

    // Goals are added between BrainBegin and BrainEnd; psystat reads 1 inside that bracket and 3
    // once it is closed.
    psy->BrainBegin();
    EXPECT_EQ(psy->psystat, 1);
    ASSERT_NE(psy->AddGoal(XBEHAVE_GOAL_EMPTY, nullptr), nullptr);
    EXPECT_EQ(psy->AddGoal(0x12345678, nullptr), nullptr) << "an id the factory does not know";
    psy->BrainEnd();
    EXPECT_EQ(psy->psystat, 3);
    // A new brain carries the immediate flag, so the set completes inside the call: the goal is
    // active at once and its timer reads 0.
    EXPECT_EQ(psy->GoalSet(XBEHAVE_GOAL_EMPTY, 0), 1);
    EXPECT_EQ(psy->GIDOfActive(), XBEHAVE_GOAL_EMPTY);
    EXPECT_EQ(psy->TimerGet(XPSY_TIMER_ACTIVE), 0.0f);
    mgr->UnSubscribe(psy);
}

// With no callbacks installed, both generic goal types answer 0 from Enter, Exit, Suspend, Resume
// and Process, ask for no transition, and answer 1 from SysEvent.
TEST_F(xBehaveMgrTest, GenericGoalsWithoutCallbacksFinishAtOnce) {
    xPsyche* psy = mgr->Subscribe(nullptr, 0);
    ASSERT_NE(psy, nullptr);
    psy->BrainBegin();
    xGoal* generic = psy->AddGoal(XBEHAVE_GOAL_GENERIC, nullptr);
    xGoal* empty = psy->AddGoal(XBEHAVE_GOAL_EMPTY, nullptr);
    psy->BrainEnd();
    ASSERT_NE(generic, nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_NE(dynamic_cast<xGoalGeneric*>(generic), nullptr);
    EXPECT_NE(dynamic_cast<xGoalEmpty*>(empty), nullptr);
    for (xGoal* g : {generic, empty}) {
        EXPECT_EQ(g->psyche, psy);
        EXPECT_EQ(g->Enter(0.1f, nullptr), 0);
        EXPECT_EQ(g->Exit(0.1f, nullptr), 0);
        EXPECT_EQ(g->Suspend(0.1f, nullptr), 0);
        EXPECT_EQ(g->Resume(0.1f, nullptr), 0);
        en_trantype kind = GOAL_TRAN_NONE;
        EXPECT_EQ(g->Process(&kind, 0.1f, nullptr), 0);
        EXPECT_EQ(kind, GOAL_TRAN_NONE);
        int32_t handled = 0;
        EXPECT_EQ(g->SysEvent(nullptr, nullptr, 10, nullptr, nullptr, &handled), 1);
    }
    // The goal list: the first goal added stays the head.
    EXPECT_EQ(psy->goallist, generic);
    // Goals are linked in the order they are added, so the second goal follows the head and points
    // back to it.
    EXPECT_EQ(generic->next, empty);
    EXPECT_EQ(empty->prev, generic);
    mgr->UnSubscribe(psy);
}

TEST_F(xBehaveMgrTest, GenericCallbacksGetTheirUserData) {
    xPsyche* psy = mgr->Subscribe(nullptr, 0);
    psy->BrainBegin();
    auto* g = dynamic_cast<xGoalGeneric*>(psy->AddGoal(XBEHAVE_GOAL_GENERIC, nullptr));
    psy->BrainEnd();
    ASSERT_NE(g, nullptr);
    // The counter is static because captureless lambdas convert to plain function pointers; state
    // reaches them only through usrData.
    static int counter;
    counter = 0;
    g->usrData = &counter;
    g->fun_enter = [](xGoal*, void* u, float, void*) -> int32_t { return ++*static_cast<int*>(u); };
    g->fun_sysevent = [](xGoal*, void* u, xBase*, xBase*, uint32_t ev, const float*, xBase*,
                         int32_t* handled) -> int32_t {
        *handled = 1;
        return static_cast<int32_t>(ev) + *static_cast<int*>(u);
    };
    // Each Enter increments the counter reached through usrData, so the first call returns 1 and
    // the second returns 2.
    EXPECT_EQ(g->Enter(0.0f, nullptr), 1);
    EXPECT_EQ(g->Enter(0.0f, nullptr), 2);
    int32_t handled = 0;
    // The callback returns the event plus the counter: 40 + 2 = 42. It also sets the handled flag
    // itself.
    EXPECT_EQ(g->SysEvent(nullptr, nullptr, 40, nullptr, nullptr, &handled), 42);
    EXPECT_EQ(handled, 1);
    mgr->UnSubscribe(psy);
}

// UnSubscribe destroys the goals through the manager's factory. The goal list empties, FindGoal
// finds neither id, the factory's product list is empty, and Count drops from 1 to 0.
TEST_F(xBehaveMgrTest, UnSubscribeDestroysTheGoals) {
    xPsyche* psy = mgr->Subscribe(nullptr, 0);
    psy->BrainBegin();
    psy->AddGoal(XBEHAVE_GOAL_GENERIC, nullptr);
    psy->AddGoal(XBEHAVE_GOAL_EMPTY, nullptr);
    psy->BrainEnd();
    psy->GoalSet(XBEHAVE_GOAL_GENERIC, 0);
    ASSERT_NE(mgr->GetFactory()->Products(), nullptr);
    EXPECT_EQ(mgr->Count(), 1);
    mgr->UnSubscribe(psy);
    EXPECT_EQ(psy->goallist, nullptr);
    EXPECT_EQ(psy->FindGoal(XBEHAVE_GOAL_GENERIC), nullptr);
    EXPECT_EQ(psy->FindGoal(XBEHAVE_GOAL_EMPTY), nullptr);
    EXPECT_EQ(mgr->GetFactory()->Products(), nullptr) << "the factory's list holds none of them";
    EXPECT_EQ(mgr->Count(), 0);
}

TEST_F(xBehaveMgrTest, ABrainGivenBackOutOfOrderIsNeverHandedOutWhileInUse) {
    std::vector<xPsyche*> held;
    for (int i = 0; i < 4; i++)
        held.push_back(mgr->Subscribe(nullptr, 0));
    // This frees a slot in the middle of the held records, so reuse must pick that slot and none
    // of the others.
    mgr->UnSubscribe(held[1]);
    xPsyche* again = mgr->Subscribe(nullptr, 0);
    ASSERT_NE(again, nullptr);
    for (int i : {0, 2, 3})
        EXPECT_NE(again, held[i]) << "record " << i << " is still in use";
    // A brain that was never handed out, or is given back twice, frees nothing.
    mgr->UnSubscribe(held[1]);
    mgr->UnSubscribe(again);
    mgr->UnSubscribe(again);
    xPsyche* next = mgr->Subscribe(nullptr, 0);
    xPsyche* after = mgr->Subscribe(nullptr, 0);
    for (xPsyche* p : {next, after})
        for (int i : {0, 2, 3})
            EXPECT_NE(p, held[i]);
    EXPECT_NE(next, after);
}

// XBEHAVE_BRAINS records are handed out, each a different pointer, 370 in all. After that
// Subscribe answers null until one is given back.
TEST_F(xBehaveMgrTest, The371stSubscribeAnswersNull) {
    std::set<xPsyche*> seen;
    for (int i = 0; i < XBEHAVE_BRAINS; i++) {
        xPsyche* p = mgr->Subscribe(nullptr, 0);
        ASSERT_NE(p, nullptr) << i;
        seen.insert(p);
    }
    EXPECT_EQ(seen.size(), 370u);
    EXPECT_EQ(mgr->Subscribe(nullptr, 0), nullptr);
    // One given back is the one handed out next.
    xPsyche* some = *std::next(seen.begin(), 100);
    mgr->UnSubscribe(some);
    // With the pool otherwise exhausted, the freed record is the only one available, so it comes
    // back, and the following call is null again.
    EXPECT_EQ(mgr->Subscribe(nullptr, 0), some);
    EXPECT_EQ(mgr->Subscribe(nullptr, 0), nullptr);
}

} // namespace
