// The enemies' ordinary goals: standing idle (and leaving it for a patrol or a wander), being
// dead or inactive, doing nothing, waiting, fidgeting, and two developer goals that hold an
// enemy in its animation or turn it to face +Z.
#pragma once

#include "game/enemy/goals/zNMEGoalLoopAnim.h"

#include <cstdint>

struct zNMENavNet;

// The enemy's path, when its class keeps one; its current move speed, when it has one.
zNMENavNet* NMEGoal_Nav(zNMECommon* nme);
void NMEGoal_SetSpeed(zNMECommon* nme, float speed);
float NMEGoal_Speed(zNMECommon* nme);

// NGN0: stands; pushes patrol when the path goes on, wander at a wander point.
class zNMEGoalIdle : public zNMEGoalCommon {
  public:
    explicit zNMEGoalIdle(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Resume(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
    int32_t Suspend(float dt, void* data) override;
    int32_t Exit(float dt, void* data) override;
};

// NGN6: nothing at all.
class zNMEGoalNoManLand : public zNMEGoalCommon {
  public:
    explicit zNMEGoalNoManLand(int32_t id) : zNMEGoalCommon(id) {}
};

// NGN5 and the base of the dead and inactive goals: hidden, untouchable, the spawner and the
// links told by the mode.
class zNMEGoalDead : public zNMEGoalCommon {
  public:
    explicit zNMEGoalDead(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Exit(float dt, void* data) override;
    // The dead goal's entry and exit, for the derived goals.
    void DeadEnter(zNMECommon* nme);
    void DeadExit(zNMECommon* nme);

    // What the entry announces: 0 nothing, 1 the spawner's child is available, 2 it died
    // and is available and "Death" is sent, 4 and 5 as 2 with the reward; 5 after entering.
    int32_t mode = 0;
    uint16_t savedEntWord = 0;
};

// NGN7: an enemy waiting to be activated.
class zNMEGoalLimbo : public zNMEGoalDead {
  public:
    explicit zNMEGoalLimbo(int32_t id) : zNMEGoalDead(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t GoalHandleMail(NMEMsg* mail) override;
    // The mail of a kind (1 a wrapped event, 2 respawn, 3 damage) with its event: "NPC Set
    // Active On" sets the safe goal; the others named are swallowed. Non-zero: consumed.
    int32_t HandleMailOf(int32_t kind, uint32_t event);
};

// NGN4: waits its time (the current point's, else 10 s, spread +-12.5 %).
class zNMEGoalWaiting : public zNMEGoalLoopAnim {
  public:
    explicit zNMEGoalWaiting(int32_t id) : zNMEGoalLoopAnim(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Resume(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
    int32_t Exit(float dt, void* data) override;

    float tmr_wait = 0.0f;
};

// NGN3: one animation, standing still.
class zNMEGoalFidget : public zNMEGoalPushAnim {
  public:
    explicit zNMEGoalFidget(int32_t id) : zNMEGoalPushAnim(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Exit(float dt, void* data) override;
};

// NGD0: holds the current animation, looping.
class zNMEGoalDEVAnimView : public zNMEGoalCommon {
  public:
    explicit zNMEGoalDEVAnimView(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
    int32_t Exit(float dt, void* data) override;

    uint32_t savedStateFlags = 0;
    uint32_t savedStateID = 0;
    float heading = 0.0f;
};

// NGD1: stands and turns to face +Z at pi rad/s.
class zNMEGoalDEVHero : public zNMEGoalCommon {
  public:
    explicit zNMEGoalDEVHero(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Process(en_trantype* kind, float dt, void* data) override;
};
