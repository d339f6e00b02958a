// The behaviour manager: the one owner of the goal-stack brains and of the factory that
// makes goals by id. Started once before the enemy managers; each enemy subscribes for one
// brain while it sets itself up and gives it back when it is destroyed.
#pragma once

#include "core/behave/xBehaviour.h"
#include "core/mem/xOrdArray.h"

#include <cstdint>

class xFactory;

// Room in the goal factory for this many goal types (types, not goals).
constexpr int32_t XBEHAVE_GOAL_TYPES = 250;
// The brain pool.
constexpr int32_t XBEHAVE_BRAINS = 370;

// The two generic goal types every brain may add.
constexpr int32_t XBEHAVE_GOAL_GENERIC = 0x47534D00; // 'G','S','M',0: xGoalGeneric
constexpr int32_t XBEHAVE_GOAL_EMPTY = 0x47534D01;   // 'G','S','M',1: xGoalEmpty

class xBehaveMgr : public RyzMemData {
  public:
    xFactory* GetFactory() const { return goalFactory; }
    // A cleared brain for the owner (null owner allowed): empty stack, nothing pending, all
    // timers 0, immediate steps allowed. The lowest free record of the pool; null when all
    // are in use.
    xPsyche* Subscribe(xBase* owner, int32_t unused);
    // Destroys the brain's goals and, when it was handed out, takes the record back.
    void UnSubscribe(xPsyche* brain);
    // Brains handed out and not given back.
    int32_t Count() const { return psylist.cnt; }

    xFactory* goalFactory = nullptr;
    xPsyche* psypool = nullptr;
    st_XORDEREDARRAY psylist{}; // brains in use, in the order they were handed out
    uint8_t inUse[XBEHAVE_BRAINS] = {};
};

// Counted: the first call builds the manager (the goal factory with the two generic types,
// the brain list and the pool); later calls only count.
void xBehaveMgr_Startup();
// Counted: the call that brings the count back to 0 releases the manager.
void xBehaveMgr_Shutdown();
// At power-on, before the start-up: forgets what a previous run of the program started.
void xBehaveMgr_PowerOn();
// The manager; null before start-up and after the last shut-down.
xBehaveMgr* xBehaveMgr_GetSelf();
