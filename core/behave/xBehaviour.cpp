/*
 * Runs the goal-stack brain. A request (GoalSet, GoalPush, GoalPop, ...) records a pending
 * transition in pendgoal and pendtype and marks the active goal's state. TranGoal then carries the
 * transition out in three phases: the leaving goal's Exit or Suspend, the rearranging of goalstak,
 * and the new top's Enter or Resume. Timestep drives this each frame. It advances the top's timer,
 * runs pending transitions, and otherwise processes the active goal and turns its answer into a
 * new request. A request made outside Timestep runs one short immediate step when the brain allows
 * it.
 */
#include "core/behave/xBehaviour.h"

#include "core/behave/xBehaveMgr.h"

namespace {

// The most passes one Timestep makes: a chain of requests beyond it waits for the next frame.
constexpr int kMaxPasses = 16;
// The step a request from outside runs at once.
constexpr float kImmediateStep = 0.01f;

} // namespace

// ---- xGoal -----------------------------------------------------------------------------

xGoal::xGoal(int32_t goalID) {
    flg_travFilter = 0;
    next = nullptr;
    prev = nullptr;
    // itemType holds the id GetID reports; the goal starts unlinked, idle and without flags.
    itemType = goalID;
    nextprod = nullptr;
    prevprod = nullptr;
    flg_able = 0;
    stat = GOAL_STAT_IDLE;
}

void xGoal::Clear() {
    stat = GOAL_STAT_IDLE;
}

int32_t xGoal::Goal_Process(en_trantype* kind, float dt, void* data) {
    // Without a process callback the answer is 0 and kind keeps its preset value, so Timestep sees
    // no request.
    if (fun_process == nullptr)
        return 0;
    return fun_process(this, cbdata, kind, dt, data);
}

xBase* xGoal::GetOwner() const {
    return psyche != nullptr ? psyche->clt_owner : nullptr;
}

// ---- Building ----------------------------------------------------------------------------

void xPsyche::BrainBegin() {
    psystat = 1;
    xBehaveMgr* mgr = xBehaveMgr_GetSelf();
    if (mgr != nullptr && mgr->GetFactory() != nullptr)
        mgr->GetFactory()->GrowDataEnable(&fakebase, 0);
}

xGoal* xPsyche::AddGoal(int32_t gid, void* userData) {
    xBehaveMgr* mgr = xBehaveMgr_GetSelf();
    if (mgr == nullptr || mgr->GetFactory() == nullptr)
        return nullptr;
    xFactoryInst* item = mgr->GetFactory()->CreateItem(gid, userData, nullptr);
    if (item == nullptr)
        return nullptr;
    // Everything the behaviour factory makes is a goal.
    xGoal* goal = static_cast<xGoal*>(item);
    // The first goal becomes the head and each later one is linked right after it: adding A, B, C
    // gives the list A, C, B.
    if (goallist == nullptr)
        goallist = goal;
    else
        goal->Insert(goallist);
    goal->psyche = this;
    return goal;
}

void xPsyche::BrainEnd() {
    xBehaveMgr* mgr = xBehaveMgr_GetSelf();
    if (mgr != nullptr && mgr->GetFactory() != nullptr)
        mgr->GetFactory()->GrowDataDisable();
    psystat = 3;
}

// ---- Running -----------------------------------------------------------------------------

int32_t xPsyche::Timestep(float dt, void* data) {
    // The immediate flag is cleared for the whole step, so requests made by goals inside it start
    // no nested step. It is restored only if it was set on entry.
    const int32_t allowed = flg_psyche & PSY_FLAG_IMMEDIATE;
    flg_psyche &= ~PSY_FLAG_IMMEDIATE;
    // Only the active level's timer advances; suspended levels keep theirs.
    if (staktop >= 0)
        tmr_stack[staktop] += dt;
    for (int pass = 0; pass < kMaxPasses; pass++) {
        // A non-zero answer means a callback asked for more time or the transition is still
        // pending, so the step ends here and continues next frame.
        if (pendtype != PSY_PEND_NONE && TranGoal(dt, data) != 0)
            break;
        if (pendtype == PSY_PEND_NONE) {
            if (staktop < 0)
                break;
            en_trantype kind = GOAL_TRAN_NONE;
            // The active goal is processed only when nothing is pending. Its answer becomes a
            // request if it gave either a kind or an id.
            const int32_t gid = goalstak[staktop]->Process(&kind, dt, data);
            if (kind != GOAL_TRAN_NONE || gid != 0)
                ParseTranRequest(kind, gid);
        }
        // A transition still pending after a 0 from TranGoal (one level of a set, clear or pop-to)
        // or just recorded by ParseTranRequest gets another pass. Each pass handles one level.
        if (pendtype == PSY_PEND_NONE)
            break;
    }
    if (allowed)
        flg_psyche |= PSY_FLAG_IMMEDIATE;
    return 0;
}

int32_t xPsyche::TranGoal(float dt, void* data) {
    // Start from empty: the pending goal goes to level 0 as it is (its timer unchanged).
    if (staktop < 0 && pendgoal != nullptr) {
        staktop = 0;
        goalstak[0] = pendgoal;
        pendgoal->stat = GOAL_STAT_ENTER;
        pendgoal = nullptr;
        pendtype = PSY_PEND_ENTERING;
    }
    if (staktop < 0) {
        // Nothing to leave or to arrive at.
        pendtype = PSY_PEND_NONE;
        return 0;
    }

    bool arranged = false;
    // ENTERING skips leaving and rearranging: the stack is already arranged and only the top's
    // Enter or Resume remains.
    if (pendtype != PSY_PEND_NONE && pendtype != PSY_PEND_ENTERING) {
        // Leave.
        xGoal* cur = goalstak[staktop];
        if (cur->stat == GOAL_STAT_SUSPEND) {
            const int32_t rc = cur->Suspend(dt, data);
            // On a non-zero answer the state stays SUSPEND (or EXIT), so the next pass calls the
            // same method again.
            if (rc != 0)
                return rc;
            cur->stat = GOAL_STAT_SUSPENDED;
        } else if (cur->stat == GOAL_STAT_EXIT) {
            const int32_t rc = cur->Exit(dt, data);
            if (rc != 0)
                return rc;
            cur->stat = GOAL_STAT_EXITED;
        }

        // Rearrange.
        arranged = true;
        switch (pendtype) {
        case PSY_PEND_SET:
            // A set pops one level per pass. Each goal below is marked to exit and the pass
            // returns 0 with the set still pending. With three goals stacked, three passes exit
            // them and the last places pendgoal at level 0.
            goalstak[staktop--] = nullptr;
            if (staktop >= 0) {
                goalstak[staktop]->stat = GOAL_STAT_EXIT;
                return 0;
            }
            staktop = 0;
            goalstak[0] = pendgoal;
            if (pendgoal != nullptr)
                pendgoal->stat = GOAL_STAT_ENTER;
            else
                staktop = -1;
            pendgoal = nullptr;
            pendtype = PSY_PEND_ENTERING;
            break;
        case PSY_PEND_PUSH:
            // A push with no room or no goal is dropped and nothing arrives.
            if (staktop + 1 >= XPSY_STACK_DEPTH || pendgoal == nullptr) {
                pendgoal = nullptr;
                pendtype = PSY_PEND_NONE;
                return 0;
            }
            goalstak[++staktop] = pendgoal;
            pendgoal->stat = GOAL_STAT_ENTER;
            pendgoal = nullptr;
            pendtype = PSY_PEND_ENTERING;
            break;
        case PSY_PEND_POP:
            // The goal exposed below is marked to resume in the arrive phase.
            goalstak[staktop--] = nullptr;
            if (staktop >= 0)
                goalstak[staktop]->stat = GOAL_STAT_RESUME;
            pendtype = PSY_PEND_ENTERING;
            break;
        case PSY_PEND_POPTO:
            // Like a set, this pops one level per pass until the top is the target, which then
            // resumes. For a target at level 0 under two goals, this takes two passes.
            goalstak[staktop--] = nullptr;
            if (staktop < 0) {
                // The goal popped to was no longer on the stack.
                pendgoal = nullptr;
                pendtype = PSY_PEND_ENTERING;
            } else if (goalstak[staktop] == pendgoal) {
                pendgoal->stat = GOAL_STAT_RESUME;
                pendgoal = nullptr;
                pendtype = PSY_PEND_ENTERING;
            } else {
                goalstak[staktop]->stat = GOAL_STAT_EXIT;
                return 0;
            }
            break;
        case PSY_PEND_CLEAR:
            // Exits every level, top down, one per pass; nothing arrives.
            goalstak[staktop--] = nullptr;
            if (staktop >= 0) {
                goalstak[staktop]->stat = GOAL_STAT_EXIT;
                return 0;
            }
            pendgoal = nullptr;
            pendtype = PSY_PEND_ENTERING;
            break;
        case PSY_PEND_SWAP:
            if (pendgoal == nullptr) {
                pendtype = PSY_PEND_NONE;
                return 0;
            }
            // The new goal takes the active goal's level and enters with that level's timer reset.
            goalstak[staktop] = pendgoal;
            pendgoal->stat = GOAL_STAT_ENTER;
            pendgoal = nullptr;
            pendtype = PSY_PEND_ENTERING;
            break;
        default:
            pendtype = PSY_PEND_NONE;
            return 0;
        }
    }

    // Arrive.
    int32_t rc = 0;
    if (staktop >= 0) {
        xGoal* cur = goalstak[staktop];
        if (cur->stat == GOAL_STAT_RESUME) {
            rc = cur->Resume(dt, data);
            if (rc == 0) {
                cur->stat = GOAL_STAT_ACTIVE;
                if (cb_notice != nullptr)
                    cb_notice->Notice(PSY_NOTE_RESUMED, cur, nullptr);
            }
        } else if (cur->stat == GOAL_STAT_ENTER) {
            // The timer restarts only when this pass rearranged the stack. A goal placed from
            // empty, or an Enter retried on a later pass, keeps its time.
            if (arranged)
                tmr_stack[staktop] = 0.0f;
            rc = cur->Enter(dt, data);
            if (rc == 0) {
                cur->stat = GOAL_STAT_ACTIVE;
                if (cb_notice != nullptr)
                    cb_notice->Notice(PSY_NOTE_ENTERED, cur, nullptr);
            }
        }
    }
    // A non-zero Enter or Resume answer leaves the transition pending, and the caller gets 2
    // rather than that answer.
    if (rc == 0)
        pendtype = PSY_PEND_NONE;
    return pendtype != PSY_PEND_NONE ? 2 : 0;
}

void xPsyche::ImmTranStep() {
    // This runs only with something pending and immediate steps allowed. Because Timestep clears
    // the flag while it runs, requests from inside a step are handled by that step's own passes.
    if (pendtype == PSY_PEND_NONE || (flg_psyche & PSY_FLAG_IMMEDIATE) == 0)
        return;
    flg_psyche |= PSY_FLAG_IN_IMMEDIATE;
    // The step passes the brain's userContext as data and adds its fixed step to the top's timer.
    Timestep(kImmediateStep, userContext);
    flg_psyche &= ~PSY_FLAG_IN_IMMEDIATE;
}

void xPsyche::MarkActive(int32_t state) {
    if (staktop >= 0)
        goalstak[staktop]->stat = state;
}

// ---- Requests ----------------------------------------------------------------------------

int32_t xPsyche::ParseTranRequest(en_trantype kind, int32_t gid) {
    // Nothing asked: answer 1.
    if (kind == GOAL_TRAN_NONE && gid == 0)
        return 1;
    switch (kind) {
    // Kinds that need no id are handled first; the rest need a non-zero id, else 0.
    case GOAL_TRAN_POP:
        return GoalPop(0, 0);
    case GOAL_TRAN_POPALL:
        if (flg_psyche & PSY_FLAG_LOCKED)
            return 0;
        pendgoal = nullptr;
        if (staktop >= 0) {
            pendtype = PSY_PEND_CLEAR;
            MarkActive(GOAL_STAT_EXIT);
        } else {
            pendtype = PSY_PEND_NONE;
        }
        ImmTranStep();
        return 1;
    case GOAL_TRAN_POPBASE:
        // At least two levels are needed. GoalPop already ran its own immediate step, so the
        // second one runs only if the first left the transition pending.
        if ((flg_psyche & PSY_FLAG_LOCKED) || staktop < 1)
            return 0;
        GoalPop(goalstak[0]->GetID(), 0);
        ImmTranStep();
        return 1;
    case GOAL_TRAN_POPSAFE:
        return GoalPopRecover(0);
    default:
        break;
    }
    if (gid == 0)
        return 0;
    switch (kind) {
    case GOAL_TRAN_PUSH:
        return GoalPush(gid, 1);
    case GOAL_TRAN_POPTO:
        return GoalPop(gid, 1);
    case GOAL_TRAN_SWAP:
        return GoalSwap(gid, 1);
    case GOAL_TRAN_SET:
        return GoalSet(gid, 1);
    default:
        return 0;
    }
}

int32_t xPsyche::GoalSet(int32_t gid, int32_t) {
    if (flg_psyche & PSY_FLAG_LOCKED)
        return 0;
    // The first id ever set becomes the safe goal, the fallback when a later set or push names an
    // id the brain lacks.
    if (gid_safegoal == 0)
        gid_safegoal = gid;
    xGoal* goal = FindGoal(gid);
    if (goal == nullptr)
        goal = FindGoal(gid_safegoal);
    if (goal != nullptr) {
        pendgoal = goal;
        pendtype = PSY_PEND_SET;
        // On an empty stack MarkActive does nothing and TranGoal places the goal straight at level
        // 0.
        MarkActive(GOAL_STAT_EXIT);
    }
    ImmTranStep();
    return goal != nullptr ? 1 : 0;
}

int32_t xPsyche::GoalPush(int32_t gid, int32_t) {
    if (flg_psyche & PSY_FLAG_LOCKED)
        return 0;
    // The goal would take level staktop + 1, which must stay below XPSY_STACK_DEPTH, so a stack
    // with top 4 refuses.
    if (staktop >= XPSY_STACK_DEPTH - 1)
        return 0;
    // An empty stack has no active goal to refuse the push: the goal enters at level 0.
    if (staktop >= 0 && (goalstak[staktop]->flg_able & GOAL_FLAG_COVERABLE) == 0)
        return 0;
    xGoal* goal = FindGoal(gid);
    if (goal == nullptr)
        goal = FindGoal(gid_safegoal);
    // The goal must be pushable even when it is the safe-goal fallback.
    if (goal == nullptr || (goal->flg_able & GOAL_FLAG_PUSHABLE) == 0)
        return 0;
    pendgoal = goal;
    pendtype = PSY_PEND_PUSH;
    // The active goal is marked to suspend rather than exit, so it stays on the stack beneath.
    MarkActive(GOAL_STAT_SUSPEND);
    ImmTranStep();
    return 1;
}

int32_t xPsyche::GoalPop(int32_t gid, int32_t) {
    // At least two levels are needed, so the base goal is never popped here.
    if ((flg_psyche & PSY_FLAG_LOCKED) || staktop < 1)
        return 0;
    if (gid == 0) {
        pendgoal = nullptr;
        pendtype = PSY_PEND_POP;
        MarkActive(GOAL_STAT_EXIT);
    } else {
        // Popping to the active goal's own id is refused; the search from level 0 takes the lowest
        // match below the top.
        if (goalstak[staktop]->GetID() == gid)
            return 0;
        xGoal* found = nullptr;
        for (int32_t i = 0; i < staktop; i++) {
            if (goalstak[i]->GetID() == gid) {
                found = goalstak[i];
                break;
            }
        }
        if (found == nullptr)
            return 0;
        pendgoal = found;
        pendtype = PSY_PEND_POPTO;
        MarkActive(GOAL_STAT_EXIT);
    }
    ImmTranStep();
    return 1;
}

int32_t xPsyche::GoalPopRecover(int32_t tag) {
    if ((flg_psyche & PSY_FLAG_LOCKED) || staktop < 1)
        return 0;
    // The search runs downward from just below the top, so the highest recovery point is chosen.
    for (int32_t i = staktop - 1; i >= 0; i--) {
        if (goalstak[i]->flg_able & GOAL_FLAG_RECOVER) {
            // GoalPop by id takes the lowest goal with that id, which is this point only if no
            // lower goal shares its id.
            GoalPop(goalstak[i]->GetID(), tag);
            ImmTranStep();
            return 1;
        }
    }
    return 0;
}

int32_t xPsyche::GoalSwap(int32_t gid, int32_t) {
    if (flg_psyche & PSY_FLAG_LOCKED)
        return 0;
    // Unlike set and push, a swap has no safe-goal fallback: an unknown id records nothing and
    // answers 0.
    xGoal* goal = FindGoal(gid);
    if (goal != nullptr) {
        pendgoal = goal;
        pendtype = PSY_PEND_SWAP;
        MarkActive(GOAL_STAT_EXIT);
    }
    ImmTranStep();
    return goal != nullptr ? 1 : 0;
}

int32_t xPsyche::GoalNone(int32_t, int32_t lock) {
    if (flg_psyche & PSY_FLAG_LOCKED)
        return 0;
    pendgoal = nullptr;
    if (staktop >= 0) {
        pendtype = PSY_PEND_CLEAR;
        MarkActive(GOAL_STAT_EXIT);
    } else {
        pendtype = PSY_PEND_NONE;
    }
    // With lock, the brain stays locked through the immediate step, so requests from the exiting
    // goals are refused; a lock already held is kept. Without immediate steps the clear waits for
    // Timestep and lock has no effect.
    if (pendtype != PSY_PEND_NONE && (flg_psyche & PSY_FLAG_IMMEDIATE)) {
        const int32_t wasLocked = flg_psyche & PSY_FLAG_LOCKED;
        if (lock != 0)
            flg_psyche |= PSY_FLAG_LOCKED;
        ImmTranStep();
        if (lock != 0 && !wasLocked)
            flg_psyche &= ~PSY_FLAG_LOCKED;
    }
    return 1;
}

// ---- Queries -----------------------------------------------------------------------------

xGoal* xPsyche::FindGoal(int32_t gid) const {
    // The first match in list order wins: the head, then the later goals newest first.
    for (xGoal* g = goallist; g != nullptr; g = g->next)
        if (g->GetID() == gid)
            return g;
    return nullptr;
}

int32_t xPsyche::GIDOfActive() const {
    return staktop >= 0 ? goalstak[staktop]->GetID() : 0;
}

int32_t xPsyche::GIDOfPending() const {
    return pendgoal != nullptr ? pendgoal->GetID() : 0;
}

xGoal* xPsyche::GIDInStack(int32_t gid) const {
    const int32_t i = IndexInStack(gid);
    return i >= 0 ? goalstak[i] : nullptr;
}

int32_t xPsyche::IndexInStack(int32_t gid) const {
    // Searched from level 0 up, so the lowest level with that id is found.
    for (int32_t i = 0; i <= staktop; i++)
        if (goalstak[i]->GetID() == gid)
            return i;
    return -1;
}

float xPsyche::TimerGet(en_xpsytime which) const {
    if (staktop < 0)
        return -1.0f;
    // which is added to the top level: with top 2 and which 0 this reads tmr_stack[2]; a level
    // outside the stack array gives -1.
    const int32_t level = staktop + which;
    if (level < 0 || level >= XPSY_STACK_DEPTH)
        return -1.0f;
    return tmr_stack[level];
}
