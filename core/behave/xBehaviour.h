// Goals and the goal-stack brain. A brain (xPsyche) owns a list of goals and keeps up to five
// of them on a stack: the top one is active, the ones below it are suspended. Goals ask for
// changes of the stack (set, push, pop, ...) by the result of their Process or through the
// brain's request operations; a change is carried out as a transition in which the leaving
// goal exits or suspends and the arriving goal enters or resumes, each call free to ask for
// more time. The brain knows nothing of its owner beyond an xBase.
#pragma once

#include "core/base/xBase.h"
#include "core/behave/xFactory.h"

#include <cstdint>

class xPsyche;
class xGoal;

// The kind of change a goal asks for.
enum en_trantype : int32_t {
    GOAL_TRAN_NONE = 0,
    GOAL_TRAN_SET = 1,     // the given goal becomes the whole stack
    GOAL_TRAN_PUSH = 2,    // suspend the active goal, the given goal on top
    GOAL_TRAN_POP = 3,     // exit the active goal, resume the one below
    GOAL_TRAN_POPTO = 4,   // exit goals until the given one is on top, resume it
    GOAL_TRAN_POPALL = 5,  // exit every goal
    GOAL_TRAN_POPBASE = 6, // pop to the goal at level 0
    GOAL_TRAN_POPSAFE = 7, // pop to the highest suspended recovery point
    GOAL_TRAN_SWAP = 8,    // exit the active goal, the given goal in its place
};

// Where a goal stands.
enum en_GOALSTATE : int32_t {
    GOAL_STAT_IDLE = 0,
    GOAL_STAT_ACTIVE = 1,
    GOAL_STAT_ENTER = 2,
    GOAL_STAT_EXIT = 3,
    GOAL_STAT_SUSPEND = 4,
    GOAL_STAT_RESUME = 5,
    GOAL_STAT_SUSPENDED = 6,
    GOAL_STAT_EXITED = 7,
};

// Goal flags, fixed by the goal's class.
enum : uint32_t {
    GOAL_FLAG_PUSHABLE = 0x2,  // may be pushed
    GOAL_FLAG_COVERABLE = 0x4, // may be suspended by a push
    GOAL_FLAG_RECOVER = 0x8,   // a recovery point for pop to recovery
};

// What a listener hears.
enum en_psynote : int32_t {
    PSY_NOTE_RESUMED = 0,
    PSY_NOTE_ENTERED = 1,
};

// Selects a stack level relative to the top for TimerGet; 0 is the active level.
enum en_xpsytime : int32_t {
    XPSY_TIMER_ACTIVE = 0,
};

// The intrusive list part of a goal: flags (always 0), next and previous.
template <typename T> struct xListItem {
    int32_t flg_travFilter = 0;
    T* next = nullptr;
    T* prev = nullptr;

    // Links this item into a list right after `item`.
    void Insert(T* item) {
        xListItem<T>* after = item;
        prev = item;
        next = after->next;
        if (next != nullptr)
            static_cast<xListItem<T>*>(next)->prev = static_cast<T*>(this);
        after->next = static_cast<T*>(this);
    }
    // The first item of the list this item is in.
    T* Head() {
        T* h = static_cast<T*>(this);
        while (static_cast<xListItem<T>*>(h)->prev != nullptr)
            h = static_cast<xListItem<T>*>(h)->prev;
        return h;
    }
    // Takes the first item of the list that *list points into and points *list at the one
    // after it; the item's links become null. Null (and *list null) for an empty list.
    static T* RemHead(T** list) {
        if (*list == nullptr)
            return nullptr;
        T* head = static_cast<xListItem<T>*>(*list)->Head();
        xListItem<T>* h = head;
        *list = h->next;
        if (h->next != nullptr)
            static_cast<xListItem<T>*>(h->next)->prev = nullptr;
        h->next = nullptr;
        h->prev = nullptr;
        return head;
    }
};

// A goal's optional step: returns the requested goal id and writes the requested kind.
typedef int32_t (*xGoalProcessCallback)(xGoal* goal, void* cbdata, en_trantype* kind, float dt,
                                        void* data);

// The base of every goal; made only through the behaviour manager's goal factory. Enter,
// Exit, Suspend and Resume answer 0 when done, anything else to be called again next pass.
class xGoal : public xListItem<xGoal>, public xFactoryInst {
  public:
    explicit xGoal(int32_t goalID);
    virtual ~xGoal() = default;

    // Back to idle. Derived classes call this one.
    virtual void Clear() = 0;
    virtual int32_t Enter(float, void*) { return 0; }
    virtual int32_t Exit(float, void*) { return 0; }
    virtual int32_t Suspend(float, void*) { return 0; }
    virtual int32_t Resume(float, void*) { return 0; }
    // The requested goal id; the requested kind through `kind` (preset to none).
    virtual int32_t Process(en_trantype* kind, float dt, void* data) {
        return Goal_Process(kind, dt, data);
    }
    virtual int32_t SysEvent(xBase*, xBase*, uint32_t, const float*, xBase*, int32_t*) { return 1; }

    // The process callback with its data, when one is set; else 0.
    int32_t Goal_Process(en_trantype* kind, float dt, void* data);
    // The owner of the goal's brain; null without a brain.
    xBase* GetOwner() const;
    int32_t GetID() const { return itemType; }
    xPsyche* GetPsyche() const { return psyche; }
    int32_t GetState() const { return stat; }
    void SetState(int32_t s) { stat = s; }
    uint32_t GetFlags() const { return flg_able; }
    void SetFlags(uint32_t f) { flg_able = f; }
    void SetCallbacks(xGoalProcessCallback fn, void* data) {
        fun_process = fn;
        cbdata = data;
    }

    xPsyche* psyche = nullptr;
    int32_t stat = GOAL_STAT_IDLE;
    uint32_t flg_able = 0;
    xGoalProcessCallback fun_process = nullptr;
    void* cbdata = nullptr;
};

// A brain's listener: hears that a goal has entered or resumed (data is always null).
class xPSYNote {
  public:
    virtual ~xPSYNote() = default;
    virtual void Notice(en_psynote, xGoal*, void*) {}
};

// Brain flags.
enum : int32_t {
    PSY_FLAG_IMMEDIATE = 0x1, // immediate steps allowed
    PSY_FLAG_IN_IMMEDIATE = 0x2,
    PSY_FLAG_LOCKED = 0x4, // requests are refused
};

// The brain's own transitions (not en_trantype).
enum : int32_t {
    PSY_PEND_NONE = 0,
    PSY_PEND_SET = 1,
    PSY_PEND_PUSH = 2,
    PSY_PEND_POP = 3,
    PSY_PEND_POPTO = 4,
    PSY_PEND_CLEAR = 5,
    PSY_PEND_SWAP = 6,
    PSY_PEND_ENTERING = 7, // arranged; the new top still has to finish Enter or Resume
};

constexpr int32_t XPSY_STACK_DEPTH = 5;

// The goal-stack brain; records are pooled by the behaviour manager.
class xPsyche : public RyzMemData {
  public:
    // ---- building (between Subscribe and the first GoalSet) ----
    void BrainBegin();
    // A goal of that id from the behaviour factory, linked after the list's head; null when
    // the factory knows no such id (nothing is added then).
    xGoal* AddGoal(int32_t gid, void* userData);
    void BrainEnd();

    // Once per frame; always 0.
    int32_t Timestep(float dt, void* data);

    // ---- requests: 1 when a transition was recorded, 0 when refused ----
    int32_t GoalSet(int32_t gid, int32_t tag);
    int32_t GoalPush(int32_t gid, int32_t tag);
    // gid 0: a plain pop; else pop to the lowest stack goal with that id.
    int32_t GoalPop(int32_t gid, int32_t tag);
    int32_t GoalPopRecover(int32_t tag);
    int32_t GoalSwap(int32_t gid, int32_t tag);
    // Clears the stack; with `lock` no goal exited by it can start a transition.
    int32_t GoalNone(int32_t unused, int32_t lock);
    int32_t ParseTranRequest(en_trantype kind, int32_t gid);

    // ---- queries ----
    xGoal* FindGoal(int32_t gid) const;
    xGoal* HasGoal(int32_t gid) const { return FindGoal(gid); }
    xGoal* GetCurGoal() const { return staktop >= 0 ? goalstak[staktop] : nullptr; }
    int32_t GIDOfActive() const;
    int32_t GIDOfPending() const;
    xGoal* GIDInStack(int32_t gid) const;
    int32_t IndexInStack(int32_t gid) const;
    // -1.0 with an empty stack; else the timer of level top + which.
    float TimerGet(en_xpsytime which) const;
    xBase* GetClient() const { return clt_owner; }

    xBase* clt_owner = nullptr;
    xPSYNote* cb_notice = nullptr;
    int32_t flg_psyche = 0;
    xGoal* goallist = nullptr;
    xGoal* goalstak[XPSY_STACK_DEPTH] = {};
    float tmr_stack[XPSY_STACK_DEPTH] = {};
    int32_t staktop = -1;
    xGoal* pendgoal = nullptr;
    int32_t pendtype = PSY_PEND_NONE;
    int32_t gid_safegoal = 0;
    void* userContext = nullptr; // the data of immediate steps
    int32_t psystat = 0;         // 0 handed out, 1 building, 3 built
    xBase fakebase{};            // tags the memory the goals are made in

  private:
    friend class xBehaveMgr;
    // One pass of a transition: 0, a callback's non-zero answer, or 2 while still pending.
    int32_t TranGoal(float dt, void* data);
    // The immediate step of a request made from outside a Timestep.
    void ImmTranStep();
    void MarkActive(int32_t state);
};
