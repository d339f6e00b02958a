/*
 * Keeps the single behaviour manager behind a start-up count. The first xBehaveMgr_Startup builds
 * it with its goal factory, ordered brain list and brain pool, and the last xBehaveMgr_Shutdown
 * drops them. Subscribe hands out the lowest unused pool record, clears it and appends it to the
 * list. UnSubscribe gives the brain's goals back to the factory and frees the record. PowerOn
 * resets the count and pointer without touching memory.
 */
#include "core/behave/xBehaveMgr.h"

#include "core/behave/xBehaveGoalSimple.h"
#include "core/behave/xFactory.h"
#include "core/mem/xMemMgr.h"
#include "core/util/xUtil.h"

#include <new>

namespace {

constexpr int32_t kTag = static_cast<int32_t>(xFourCC('B', 'M', 'G', 'R'));

xBehaveMgr* sSelf = nullptr;
int32_t sStartups = 0;

} // namespace

void xBehaveMgr_Startup() {
    // The post-increment counts every call, so only the first one builds.
    if (sStartups++ != 0)
        return;
    xBehaveMgr* mgr = new (kTag, nullptr) xBehaveMgr;
    if (mgr == nullptr)
        return;
    sSelf = mgr;
    mgr->goalFactory = new (kTag, nullptr) xFactory(XBEHAVE_GOAL_TYPES);
    if (mgr->goalFactory != nullptr) {
        // Both generic ids map to GOALCreate_Generic, which picks the class from the id it is
        // given.
        mgr->goalFactory->RegItemType(XBEHAVE_GOAL_GENERIC, GOALCreate_Generic,
                                      GOALDestroy_Generic);
        mgr->goalFactory->RegItemType(XBEHAVE_GOAL_EMPTY, GOALCreate_Generic, GOALDestroy_Generic);
    }
    XOrdInit(&mgr->psylist, XBEHAVE_BRAINS, 0);
    // Raw memory from the active heap with each record built in place; while psypool stays null,
    // Subscribe refuses every owner.
    void* pool =
        xMemAlloc(gActiveHeap, static_cast<unsigned int>(sizeof(xPsyche) * XBEHAVE_BRAINS), 0);
    if (pool != nullptr) {
        mgr->psypool = static_cast<xPsyche*>(pool);
        for (int32_t i = 0; i < XBEHAVE_BRAINS; i++)
            ::new (&mgr->psypool[i]) xPsyche;
    }
}

void xBehaveMgr_Shutdown() {
    // A shut-down with nothing started does nothing, so the count never goes below 0.
    if (sStartups <= 0)
        return;
    if (--sStartups != 0)
        return;
    if (sSelf != nullptr) {
        delete sSelf->goalFactory;
        sSelf->goalFactory = nullptr;
        XOrdDone(&sSelf->psylist, 0);
        sSelf->psypool = nullptr;
    }
    // The record's memory goes with its level.
    sSelf = nullptr;
}

void xBehaveMgr_PowerOn() {
    // The previous run's manager went with its memory: nothing of it is touched.
    sSelf = nullptr;
    sStartups = 0;
}

xBehaveMgr* xBehaveMgr_GetSelf() {
    return sSelf;
}

xPsyche* xBehaveMgr::Subscribe(xBase* owner, int32_t) {
    if (psypool == nullptr || psylist.list == nullptr)
        return nullptr;
    // The lowest record not in use: brains given back in any order are never handed out
    // twice, and a full pool answers null rather than a record past its end.
    int32_t index = -1;
    for (int32_t i = 0; i < XBEHAVE_BRAINS; i++) {
        if (inUse[i] == 0) {
            index = i;
            break;
        }
    }
    // The ordered list can also be full, so both limits are checked before a record is marked in
    // use.
    if (index < 0 || psylist.cnt >= psylist.max)
        return nullptr;
    inUse[index] = 1;
    xPsyche* psy = &psypool[index];
    XOrdAppend(&psylist, psy);

    for (int32_t i = 0; i < XPSY_STACK_DEPTH; i++) {
        psy->goalstak[i] = nullptr;
        psy->tmr_stack[i] = 0.0f;
    }
    psy->staktop = -1;
    psy->pendgoal = nullptr;
    psy->pendtype = PSY_PEND_NONE;
    psy->gid_safegoal = 0;
    psy->clt_owner = owner;
    psy->cb_notice = nullptr;
    psy->userContext = nullptr;
    psy->psystat = 0;
    psy->flg_psyche = PSY_FLAG_IMMEDIATE;
    psy->fakebase = {};
    if (owner != nullptr) {
        psy->fakebase.id = owner->id;
        // The owner's type is shifted by 128 and wraps as a byte: type 5 gives 133, type 200 gives
        // 72.
        psy->fakebase.baseType = static_cast<uint8_t>(owner->baseType + 128);
    }
    return psy;
}

void xBehaveMgr::UnSubscribe(xPsyche* brain) {
    if (brain == nullptr)
        return;
    // Goals come off the head one at a time and go back to the factory; if RemHead yields nothing,
    // the loop stops.
    while (brain->goallist != nullptr) {
        xGoal* goal = xListItem<xGoal>::RemHead(&brain->goallist);
        if (goal == nullptr)
            break;
        if (goalFactory != nullptr)
            goalFactory->DestroyItem(goal);
    }
    // A brain not in the list (never handed out, or already given back) leaves inUse untouched.
    if (XOrdRemove(&psylist, brain, -1) == nullptr)
        return;
    // The pool index is the pointer's offset: a brain at psypool + 3 frees inUse[3].
    if (psypool != nullptr && brain >= psypool && brain < psypool + XBEHAVE_BRAINS)
        inUse[brain - psypool] = 0;
}
