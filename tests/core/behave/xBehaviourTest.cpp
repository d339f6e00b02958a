// The goal-stack brain: which requests it takes and refuses, how a transition calls the
// leaving and arriving goals, the timers per level, immediate steps and the pass limit.
#include "core/behave/xBehaviour.h"

#include "core/behave/xBehaveMgr.h"
#include "core/behave/xFactory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// This log is shared by all script goals. Each call appends a space, the call's letter and the
// goal's letter, so " XD XC" means D exited and then C exited. SetUp and build clear it.
std::string gLog;

// A goal that logs its calls ("E" enter, "X" exit, "S" suspend, "R" resume, "P" process,
// then its letter) and answers "busy" from a call as often as it is told.
class scriptGoal : public xGoal {
  public:
    // The goal's letter is the low byte of its id: gid('B') is 0x54540000 | 'B', so name is 'B'.
    explicit scriptGoal(int32_t id) : xGoal(id), name(static_cast<char>(id & 0xFF)) {}
    void Clear() override { xGoal::Clear(); }
    int32_t Enter(float, void*) override { return call('E', enterBusy, onEnter); }
    int32_t Exit(float, void*) override { return call('X', exitBusy, onExit); }
    int32_t Suspend(float, void*) override { return call('S', suspendBusy, nullptr); }
    int32_t Resume(float, void*) override { return call('R', resumeBusy, nullptr); }
    // Process logs " P" and the letter, then runs the hook, then hands back askKind as the
    // transition kind and askGid as the target. The zero defaults ask for no transition.
    int32_t Process(en_trantype* kind, float, void*) override {
        processCalls++;
        gLog += std::string(" P") + name;
        if (onProcess != nullptr)
            onProcess(this);
        *kind = static_cast<en_trantype>(askKind);
        return askGid;
    }

    char name;
    // These count how many more calls of each kind answer busy (1) before they answer 0.
    int enterBusy = 0, exitBusy = 0, suspendBusy = 0, resumeBusy = 0;
    int processCalls = 0;
    // These are the transition kind and goal id that Process asks for on every call until they are
    // changed.
    int32_t askKind = 0, askGid = 0;
    void (*onEnter)(scriptGoal*) = nullptr;
    void (*onExit)(scriptGoal*) = nullptr;
    void (*onProcess)(scriptGoal*) = nullptr;

  private:
    // This is the shared body of Enter, Exit, Suspend and Resume. It logs before running the hook,
    // so a request made from the hook appears after the call that made it. It answers 1 while busy
    // is above 0, counting it down, and 0 afterwards.
    int32_t call(char what, int& busy, void (*hook)(scriptGoal*)) {
        gLog += std::string(" ") + what + name;
        if (hook != nullptr)
            hook(this);
        if (busy > 0) {
            busy--;
            return 1;
        }
        return 0;
    }
};

// Each letter gets its own goal id, and the letter can be read back from the low byte.
constexpr int32_t gid(char c) {
    return 0x54540000 | c;
}

// These factory hooks let the brain create script goals by id: the goal is placed with the
// grow-aware new, using its id as the item type, and destroyed through its xGoal type.
xFactoryInst* makeScript(int32_t type, RyzMemGrow* grow, void*) {
    return new (type, grow) scriptGoal(type);
}
void destroyScript(xFactoryInst* item) {
    delete static_cast<xGoal*>(item);
}

// Each notice is recorded as its number followed by the goal's letter. In the listener test, 1
// appears for entered goals and 0 for resumed ones.
struct noteLog : xPSYNote {
    std::string heard;
    void Notice(en_psynote note, xGoal* goal, void*) override {
        heard += std::to_string(note) + static_cast<scriptGoal*>(goal)->name + " ";
    }
};

// A brain owning goals A to G: A and G may be neither pushed nor covered, B to F may be both,
// D and E are recovery points.
class xBehaviourTest : public ::testing::Test {
  protected:
    // Table-driven tests call SetUp again after UnSubscribe, so each row starts with a new brain,
    // a fresh goal set and an empty log.
    void SetUp() override {
        gLog.clear();
        xBehaveMgr_PowerOn();
        xBehaveMgr_Startup();
        mgr = xBehaveMgr_GetSelf();
        ASSERT_NE(mgr, nullptr);
        for (char c = 'A'; c <= 'G'; c++)
            ASSERT_EQ(mgr->GetFactory()->RegItemType(gid(c), makeScript, destroyScript), 1);
        owner.id = 0x1234;
        owner.baseType = 43;
        psy = mgr->Subscribe(&owner, 0);
        ASSERT_NE(psy, nullptr);
        psy->BrainBegin();
        for (char c = 'A'; c <= 'G'; c++) {
            scriptGoal* g = static_cast<scriptGoal*>(psy->AddGoal(gid(c), nullptr));
            ASSERT_NE(g, nullptr);
            // A and G lack both flags, so rows can check a push of a goal that may not be pushed
            // and a push onto a goal that may not be covered.
            if (c >= 'B' && c <= 'F')
                g->flg_able = GOAL_FLAG_PUSHABLE | GOAL_FLAG_COVERABLE;
            if (c == 'D' || c == 'E')
                g->flg_able |= GOAL_FLAG_RECOVER;
        }
        psy->BrainEnd();
    }
    void TearDown() override {
        mgr->UnSubscribe(psy);
        xBehaveMgr_Shutdown();
    }
    scriptGoal* goal(char c) { return static_cast<scriptGoal*>(psy->FindGoal(gid(c))); }
    // Reads goalstak from index 0 up to staktop, bottom first. An empty stack yields "", as the
    // clear rows expect.
    std::string stack() {
        std::string s;
        for (int i = 0; i <= psy->staktop; i++)
            s += goal(static_cast<char>(psy->goalstak[i]->GetID() & 0xFF))->name;
        return s;
    }
    // Builds a stack from the bottom up: a set of the first letter, pushes of the rest.
    void build(const std::string& letters) {
        // The first letter is set, which also makes it the safe goal; the rest are pushed. Each
        // request must answer 1, and the log is cleared afterwards so tests see only their own
        // calls.
        for (size_t i = 0; i < letters.size(); i++) {
            const int32_t rc =
                i == 0 ? psy->GoalSet(gid(letters[i]), 0) : psy->GoalPush(gid(letters[i]), 0);
            ASSERT_EQ(rc, 1) << letters;
        }
        ASSERT_EQ(stack(), letters);
        gLog.clear();
    }

    xBehaveMgr* mgr = nullptr;
    xPsyche* psy = nullptr;
    xBase owner{};
};

// Each row builds its starting stack, optionally locks the brain, makes one request, and checks
// the return code and the resulting stack. The rows show that the stack holds at most five goals,
// that a pop needs something left below it, and that a recovery pop looks only below the top goal.
TEST_F(xBehaviourTest, RequestsTakenAndRefused) {
    enum op { SET, PUSH, POP, POPTO, SWAP, NONE, RECOVER };
    struct row {
        const char* what;
        const char* before; // the stack, bottom first
        bool locked;
        op request;
        char target;
        int32_t want;
        const char* after;
    } rows[] = {
        {"push onto five goals", "BCDEF", false, PUSH, 'B', 0, "BCDEF"},
        {"push onto a goal that cannot be covered", "A", false, PUSH, 'B', 0, "A"},
        {"push of a goal that cannot be pushed", "B", false, PUSH, 'G', 0, "B"},
        {"push onto four goals", "BCDE", false, PUSH, 'F', 1, "BCDEF"},
        {"pop with one goal", "B", false, POP, 0, 0, "B"},
        {"pop with two", "BC", false, POP, 0, 1, "B"},
        {"pop to the active goal", "BCD", false, POPTO, 'D', 0, "BCD"},
        {"pop to a goal not on the stack", "BCD", false, POPTO, 'E', 0, "BCD"},
        {"pop to the bottom goal", "BCD", false, POPTO, 'B', 1, "B"},
        {"clear", "BCD", false, NONE, 0, 1, ""},
        {"clear of an empty stack", "", false, NONE, 0, 1, ""},
        {"pop to recovery", "BDCF", false, RECOVER, 0, 1, "BD"},
        {"pop to recovery without one below the top", "BCD", false, RECOVER, 0, 0, "BCD"},
        {"set of an unowned id enters the safe goal", "BC", false, SET, 'Z', 1, "B"},
        {"swap of an unowned id", "BC", false, SWAP, 'Z', 0, "BC"},
        {"swap", "BC", false, SWAP, 'E', 1, "BE"},
        {"set while locked", "BC", true, SET, 'D', 0, "BC"},
        {"push while locked", "BC", true, PUSH, 'D', 0, "BC"},
        {"pop while locked", "BC", true, POP, 0, 0, "BC"},
        {"swap while locked", "BC", true, SWAP, 'D', 0, "BC"},
        {"clear while locked", "BC", true, NONE, 0, 0, "BC"},
        {"pop to recovery while locked", "BDC", true, RECOVER, 0, 0, "BDC"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // Starting from a new brain keeps the lock flag, the safe goal and the log from leaking
        // from one row into the next.
        mgr->UnSubscribe(psy);
        SetUp();
        build(r.before);
        if (r.locked)
            psy->flg_psyche |= PSY_FLAG_LOCKED;
        // rc starts at -1, so a request that never reaches a case fails every want value in the
        // table.
        int32_t rc = -1;
        switch (r.request) {
        case SET:
            rc = psy->GoalSet(gid(r.target), 0);
            break;
        case PUSH:
            rc = psy->GoalPush(gid(r.target), 0);
            break;
        case POP:
            rc = psy->GoalPop(0, 0);
            break;
        case POPTO:
            rc = psy->GoalPop(gid(r.target), 0);
            break;
        case SWAP:
            rc = psy->GoalSwap(gid(r.target), 0);
            break;
        case NONE:
            rc = psy->GoalNone(0, 0);
            break;
        case RECOVER:
            rc = psy->GoalPopRecover(0);
            break;
        }
        EXPECT_EQ(rc, r.want);
        EXPECT_EQ(stack(), r.after);
        // Every request is carried out at once or not at all: nothing waits.
        EXPECT_EQ(psy->pendtype, PSY_PEND_NONE);
        EXPECT_EQ(psy->GIDOfPending(), 0);
        if (r.locked) {
            EXPECT_EQ(gLog, "") << "a refused request calls no goal";
        }
    }
}

TEST_F(xBehaviourTest, TheFirstSetNamesTheSafeGoal) {
    EXPECT_EQ(psy->gid_safegoal, 0);
    // Only the first successful set records the safe goal; the set of D afterwards changes the
    // active goal but not the safe goal.
    ASSERT_EQ(psy->GoalSet(gid('C'), 0), 1);
    EXPECT_EQ(psy->gid_safegoal, gid('C'));
    ASSERT_EQ(psy->GoalSet(gid('D'), 0), 1);
    EXPECT_EQ(psy->gid_safegoal, gid('C'));
    EXPECT_EQ(psy->GIDOfActive(), gid('D'));
    // An id the brain does not own falls back to it, for a set and for a push.
    ASSERT_EQ(psy->GoalSet(gid('Z'), 0), 1);
    EXPECT_EQ(stack(), "C");
    // An unowned id in a push also falls back to the safe goal, so C is pushed onto itself.
    ASSERT_EQ(psy->GoalPush(gid('Z'), 0), 1);
    EXPECT_EQ(stack(), "CC");
}

// The set exits the goals from the top down, then enters E and processes it once within the same
// call.
TEST_F(xBehaviourTest, ASetOverThreeGoalsExitsThemTopDownThenEnters) {
    build("BCD");
    ASSERT_EQ(psy->GoalSet(gid('E'), 0), 1);
    EXPECT_EQ(gLog, " XD XC XB EE PE");
    EXPECT_EQ(stack(), "E");
    EXPECT_EQ(goal('B')->stat, GOAL_STAT_EXITED);
    EXPECT_EQ(goal('D')->stat, GOAL_STAT_EXITED);
    EXPECT_EQ(goal('E')->stat, GOAL_STAT_ACTIVE);
}

TEST_F(xBehaviourTest, PopToTwoLevelsDownResumesTheGoalWithItsTimerGoingOn) {
    ASSERT_EQ(psy->GoalSet(gid('B'), 0), 1);
    psy->Timestep(0.5f, nullptr);
    ASSERT_EQ(psy->GoalPush(gid('C'), 0), 1); // the immediate step adds 0.01 to B's level
    psy->Timestep(0.25f, nullptr);
    ASSERT_EQ(psy->GoalPush(gid('D'), 0), 1);
    psy->Timestep(0.125f, nullptr);
    EXPECT_FLOAT_EQ(psy->TimerGet(XPSY_TIMER_ACTIVE), 0.125f);
    gLog.clear();

    ASSERT_EQ(psy->GoalPop(gid('B'), 0), 1);
    EXPECT_EQ(gLog, " XD XC RB PB");
    EXPECT_EQ(stack(), "B");
    EXPECT_FLOAT_EQ(psy->TimerGet(XPSY_TIMER_ACTIVE), 0.51f);
    psy->Timestep(0.25f, nullptr);
    EXPECT_FLOAT_EQ(psy->TimerGet(XPSY_TIMER_ACTIVE), 0.76f);
}

// The first Enter of C happens inside the push (3 busy left, then 2). The next two steps retry it
// (2 to 1, then 1 to 0), and the third step's try answers 0, so C is processed, giving four ECs in
// the log. C's timer counts all three 0.1 steps: 0.3.
TEST_F(xBehaviourTest, ABusyEnterIsRetriedOnceAStepAndItsLevelTimerCountsFromTheFirstTry) {
    build("B");
    psy->Timestep(1.0f, nullptr);
    goal('C')->enterBusy = 3;
    gLog.clear();
    ASSERT_EQ(psy->GoalPush(gid('C'), 0), 1);
    EXPECT_EQ(gLog, " SB EC");
    for (int step = 0; step < 2; step++) {
        psy->Timestep(0.1f, nullptr);
        EXPECT_EQ(goal('C')->processCalls, 0);
        EXPECT_EQ(goal('C')->stat, GOAL_STAT_ENTER);
    }
    psy->Timestep(0.1f, nullptr);
    EXPECT_EQ(gLog, " SB EC EC EC EC PC");
    EXPECT_EQ(goal('C')->processCalls, 1);
    EXPECT_EQ(goal('C')->stat, GOAL_STAT_ACTIVE);
    EXPECT_FLOAT_EQ(psy->TimerGet(XPSY_TIMER_ACTIVE), 0.3f);
    // The covered goal's level kept its time, with the immediate step's 0.01.
    EXPECT_FLOAT_EQ(psy->tmr_stack[0], 1.01f);
}

// The build enters B and then C (1B 1C), the pop resumes B (0B), and the swap enters D (1D). The
// exits and the suspension of B add no notices.
TEST_F(xBehaviourTest, TheListenerHearsEnteredAndResumed) {
    noteLog notes;
    psy->cb_notice = &notes;
    build("BC");
    psy->GoalPop(0, 0);
    psy->GoalSwap(gid('D'), 0);
    EXPECT_EQ(notes.heard, "1B 1C 0B 1D ");
}

// A second argument of 1 to GoalNone locks the brain for that step. The set of E that C's exit
// hook asks for is refused, so C and then B exit and the stack stays empty. Without the lock, the
// hook's request is taken and E ends up on the stack.
TEST_F(xBehaviourTest, ALockedClearLetsNoExitingGoalStartAnother) {
    auto requestE = [](scriptGoal* g) { g->psyche->GoalSet(gid('E'), 0); };
    for (int lock : {1, 0}) {
        SCOPED_TRACE(lock);
        mgr->UnSubscribe(psy);
        SetUp();
        build("BC");
        goal('C')->onExit = requestE;
        EXPECT_EQ(psy->GoalNone(0, lock), 1);
        if (lock) {
            EXPECT_EQ(stack(), "");
            EXPECT_EQ(gLog, " XC XB");
            EXPECT_EQ(psy->flg_psyche & PSY_FLAG_LOCKED, 0) << "the lock lasts the step only";
        } else {
            EXPECT_EQ(stack(), "E");
        }
    }
}

// A push from outside runs an immediate step, including one Process of C, which also adds 0.01 to
// B's level (0.5 becomes 0.51). A request made inside Process is held until Process returns and is
// then carried out in the same Timestep, so the hook saw only " PC".
TEST_F(xBehaviourTest, AnOutsideRequestStepsAtOnceAndOneFromProcessWaitsForTheRunningStep) {
    build("B");
    psy->Timestep(0.5f, nullptr);
    gLog.clear();
    ASSERT_EQ(psy->GoalPush(gid('C'), 0), 1);
    EXPECT_EQ(gLog, " SB EC PC") << "entered and processed within the request";
    EXPECT_FLOAT_EQ(psy->tmr_stack[0], 0.51f);

    static std::string seenInProcess;
    seenInProcess = "none";
    goal('C')->onProcess = [](scriptGoal* g) {
        // The hook clears itself, so the swap is asked for only once.
        g->onProcess = nullptr;
        g->psyche->GoalSwap(gid('D'), 0);
        seenInProcess = gLog;
    };
    gLog.clear();
    psy->Timestep(0.1f, nullptr);
    EXPECT_EQ(seenInProcess, " PC") << "nothing carried out inside Process";
    EXPECT_EQ(gLog, " PC XC ED PD");
    EXPECT_EQ(stack(), "BD");
}

// B and C each ask to set the other on every Process call, so every pass produces a request. One
// Timestep stops after 16 Process calls, and the request from the last pass stays pending; the
// next step runs another 16, for 32 in all.
TEST_F(xBehaviourTest, RequestsFromProcessRunAtMostSixteenPassesAStep) {
    build("B");
    // B and C ask for each other every time they run.
    goal('B')->askKind = GOAL_TRAN_SET;
    goal('B')->askGid = gid('C');
    goal('C')->askKind = GOAL_TRAN_SET;
    goal('C')->askGid = gid('B');
    goal('B')->processCalls = goal('C')->processCalls = 0;
    psy->Timestep(0.1f, nullptr);
    EXPECT_EQ(goal('B')->processCalls + goal('C')->processCalls, 16);
    // The last request waits for the next step.
    EXPECT_NE(psy->pendtype, PSY_PEND_NONE);
    psy->Timestep(0.1f, nullptr);
    EXPECT_EQ(goal('B')->processCalls + goal('C')->processCalls, 32);
}

TEST_F(xBehaviourTest, GoalRequestsByKind) {
    struct row {
        const char* before;
        en_trantype kind;
        char target;
        const char* after;
    } rows[] = {
        {"BC", GOAL_TRAN_NONE, 0, "BC"},    {"BC", GOAL_TRAN_SET, 'D', "D"},
        {"BC", GOAL_TRAN_PUSH, 'D', "BCD"}, {"BCD", GOAL_TRAN_POP, 0, "BC"},
        {"BCD", GOAL_TRAN_POPTO, 'B', "B"}, {"BCD", GOAL_TRAN_POPALL, 0, ""},
        {"BCD", GOAL_TRAN_POPBASE, 0, "B"}, {"BDCF", GOAL_TRAN_POPSAFE, 0, "BD"},
        {"BC", GOAL_TRAN_SWAP, 'E', "BE"},  {"BC", GOAL_TRAN_PUSH, 0, "BC"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.before) + " kind " + std::to_string(r.kind));
        mgr->UnSubscribe(psy);
        SetUp();
        build(r.before);
        // The last letter of before is the top goal, and its Process runs on the step and makes
        // the row's request.
        scriptGoal* top = goal(r.before[std::string(r.before).size() - 1]);
        top->askKind = r.kind;
        top->askGid = r.target != 0 ? gid(r.target) : 0;
        psy->Timestep(0.1f, nullptr);
        top->askKind = 0;
        top->askGid = 0;
        EXPECT_EQ(stack(), r.after);
    }
}

// A push onto an empty stack puts the goal at level 0, then enters and processes it as a set
// would.
TEST_F(xBehaviourTest, APushOntoAnEmptyStackEntersTheGoalAtLevelZero) {
    EXPECT_EQ(psy->TimerGet(XPSY_TIMER_ACTIVE), -1.0f);
    EXPECT_EQ(psy->GIDOfActive(), 0);
    ASSERT_EQ(psy->GoalPush(gid('C'), 0), 1);
    EXPECT_EQ(gLog, " EC PC");
    EXPECT_EQ(stack(), "C");
    EXPECT_EQ(psy->staktop, 0);
}

// With C at levels 1 and 3, IndexInStack answers 1, the lowest level. GIDInStack searches only the
// stack, while HasGoal also finds G, which is owned but not stacked. GetOwner returns the owner
// given to Subscribe.
TEST_F(xBehaviourTest, StackQueries) {
    build("BCDC");
    EXPECT_EQ(psy->GIDOfActive(), gid('C'));
    EXPECT_EQ(psy->IndexInStack(gid('C')), 1);
    EXPECT_EQ(psy->IndexInStack(gid('E')), -1);
    EXPECT_EQ(psy->GIDInStack(gid('D')), goal('D'));
    EXPECT_EQ(psy->GIDInStack(gid('E')), nullptr);
    EXPECT_EQ(psy->GetCurGoal(), goal('C'));
    EXPECT_EQ(psy->HasGoal(gid('G')), goal('G'));
    EXPECT_EQ(psy->FindGoal(gid('Z')), nullptr);
    EXPECT_EQ(goal('B')->GetOwner(), &owner);
}

} // namespace
