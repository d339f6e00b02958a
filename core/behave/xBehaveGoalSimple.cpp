/*
 * Each xGoalGeneric call is passed to its optional callback along with the goal and its usrData.
 * The same creator and destroyer make and destroy both generic goal types for the goal factory.
 */
#include "core/behave/xBehaveGoalSimple.h"

#include "core/behave/xBehaveMgr.h"

int32_t xGoalGeneric::Enter(float dt, void* data) {
    return fun_enter != nullptr ? fun_enter(this, usrData, dt, data) : 0;
}

int32_t xGoalGeneric::Exit(float dt, void* data) {
    return fun_exit != nullptr ? fun_exit(this, usrData, dt, data) : 0;
}

int32_t xGoalGeneric::Suspend(float dt, void* data) {
    return fun_suspend != nullptr ? fun_suspend(this, usrData, dt, data) : 0;
}

int32_t xGoalGeneric::Resume(float dt, void* data) {
    return fun_resume != nullptr ? fun_resume(this, usrData, dt, data) : 0;
}

int32_t xGoalGeneric::SysEvent(xBase* from, xBase* to, uint32_t event, const float* params,
                               xBase* widget, int32_t* handled) {
    // With no event callback the answer is 1, the same as the xGoal default, so the event counts
    // as not taken.
    if (fun_sysevent == nullptr)
        return 1;
    return fun_sysevent(this, usrData, from, to, event, params, widget, handled);
}

// The class is chosen by id, so one creator serves both registered types; any other id gives null.
xFactoryInst* GOALCreate_Generic(int32_t type, RyzMemGrow* grow, void*) {
    xGoal* goal = nullptr;
    if (type == XBEHAVE_GOAL_EMPTY)
        goal = new (type, grow) xGoalEmpty(type);
    else if (type == XBEHAVE_GOAL_GENERIC)
        goal = new (type, grow) xGoalGeneric(type);
    return goal;
}

void GOALDestroy_Generic(xFactoryInst* item) {
    if (item != nullptr)
        delete static_cast<xGoal*>(item);
}
