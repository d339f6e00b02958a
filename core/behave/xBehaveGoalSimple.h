// The two generic goal types of the behaviour manager: a goal whose every call is an
// optional callback, and a goal with no behaviour of its own.
#pragma once

#include "core/behave/xBehaviour.h"

typedef int32_t (*xGoalGenericCB)(xGoal* goal, void* userData, float dt, void* data);
typedef int32_t (*xGoalGenericEventCB)(xGoal* goal, void* userData, xBase* from, xBase* to,
                                       uint32_t event, const float* params, xBase* widget,
                                       int32_t* handled);

// Everything is the xGoal default except Clear, which does nothing.
class xGoalEmpty : public xGoal {
  public:
    explicit xGoalEmpty(int32_t id) : xGoal(id) {}
    void Clear() override {}
};

// Enter, Exit, Suspend and Resume answer their callback (0 without one); SysEvent its
// callback (1 without one); Process is the xGoal default.
class xGoalGeneric : public xGoal {
  public:
    explicit xGoalGeneric(int32_t id) : xGoal(id) {}
    void Clear() override {}
    int32_t Enter(float dt, void* data) override;
    int32_t Exit(float dt, void* data) override;
    int32_t Suspend(float dt, void* data) override;
    int32_t Resume(float dt, void* data) override;
    int32_t SysEvent(xBase* from, xBase* to, uint32_t event, const float* params, xBase* widget,
                     int32_t* handled) override;

    xGoalGenericCB fun_enter = nullptr;
    xGoalGenericCB fun_exit = nullptr;
    xGoalGenericCB fun_suspend = nullptr;
    xGoalGenericCB fun_resume = nullptr;
    xGoalGenericEventCB fun_sysevent = nullptr;
    void* usrData = nullptr;
};

// Creator of both generic types (null for any other id) and their destroyer.
xFactoryInst* GOALCreate_Generic(int32_t type, RyzMemGrow* grow, void* userData);
void GOALDestroy_Generic(xFactoryInst* item);
