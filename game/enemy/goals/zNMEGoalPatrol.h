// The generic movement goals: wander (NGN2) strolls around a home position in random legs
// until its time is used up; patrol (NGN1) walks the enemy's path of move points, straight,
// along the path's spline or on a smoothed curve through the points, waiting or wandering
// where a point asks for it.
#pragma once

#include "core/math/xVec3.h"
#include "game/enemy/goals/zNMEGoalCommon.h"

#include <cstdint>

class zNMEGoalWander : public zNMEGoalCommon {
  public:
    explicit zNMEGoalWander(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Enter(float dt, void* data) override;
    // Pops once the wander time is used up at a point the path goes on from.
    int32_t Process(en_trantype* kind, float dt, void* data) override;
    // A new leg: away from home, toward a point beside it; at home, away from the player.
    void CalcNewDir(zNMECommon* nme);

    float tmr_wander = 0.0f; // seconds left
    float rad_leg = 0.0f;
    xVec3 home = {};
    float tmr_leg = 0.0f; // seconds left of the current leg
    xVec3 dir = {};
};

// Patrol flags.
enum : uint32_t {
    NME_PATROL_ARRIVED = 0x1,
    NME_PATROL_WAITING = 0x2,
    NME_PATROL_WANDERED = 0x4, // a wander was pushed from here
    NME_PATROL_SMOOTH = 0x8,   // follow the smoothed curve
    NME_PATROL_NEWCURVE = 0x10,
};

class zNMEGoalPatrol : public zNMEGoalCommon {
  public:
    explicit zNMEGoalPatrol(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Exit(float dt, void* data) override;
    int32_t Resume(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;

    void MoveNormal(zNMECommon* nme, float dt);
    void MoveSpline(zNMECommon* nme, float dt);
    void MoveAutoSmooth(zNMECommon* nme, float dt);
    // Tells the point, steps the path, and waits or rounds the next corner.
    void DoOnArriveStuff(zNMECommon* nme);

    uint32_t flg_patrol = 0;
    float tmr_wait = 0.0f;
    xVec3 curve[4] = {};
    int32_t idx_curve = 0;

  private:
    void SmoothCheck(zNMECommon* nme);
};
