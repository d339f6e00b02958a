// The robots' shared goals of surprise and awareness: the ambush (hidden until the scene
// tells it to jump out, then a leap to its first move point), the fright of a nearby yell
// (looking about for ten seconds), noticing the player, taunting him, and being carried,
// twirled and thrown by the second character.
#pragma once

#include "core/math/xVec3.h"
#include "game/enemy/goals/zNMEGoalGeneric.h"

#include <cstdint>

struct xParabola;
class zNMEStandard;

// Engine events the ambush answers.
constexpr uint32_t NME_EVENT_SCARE_BEGIN = 594; // "NPC Scare Begin"
constexpr uint32_t NME_EVENT_SCARE_SKIP = 595;  // "NPC Scare Skip"

namespace Scare {
// The leap: start velocity 4/3 of the way plus a lift, under gravity, landing at tym_land;
// the goal ends by tym_done; without a free parabola the robot walks at spd_walk.
constexpr float vel_lift = 13.125f;
constexpr float acc_gravity = 35.0f;
constexpr float tym_land = 0.75f;
constexpr float tym_done = 1.15f;
constexpr float spd_walk = 5.0f;
} // namespace Scare

// The robot's asset position (its bound centre when it has no asset).
xVec3 NMEGoal_AssetPos(const zNMECommon* nme);
// Whether the robot's enemy record asks it to start in ambush (flag bit 0x1); a record too
// short to hold the flag word before its links asks nothing.
bool NMEGoal_AmbushAsked(const zNMECommon* nme);
// The path restarted at the robot's first move point to follow: every point that one, no
// spline.
void NMEGoal_NavRestart(zNMECommon* nme);

// NGS5: hidden and inert at the asset position until "NPC Scare Begin" (the leap) or "NPC
// Scare Skip" (the normal goal at once, where it stood).
class zNMEGoalScareWait : public zNMEGoalDead {
  public:
    explicit zNMEGoalScareWait(int32_t id) : zNMEGoalDead(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t GoalHandleMail(NMEMsg* mail) override;
    // The event's answer; non-zero for the two events above.
    int32_t HandleEvent(uint32_t event);
};

// NGS6: the leap out to the next move point (a walk when no parabola is free), then aware.
class zNMEGoalScare : public zNMEGoalLoopAnim {
  public:
    explicit zNMEGoalScare(int32_t id) : zNMEGoalLoopAnim(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Exit(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;

    // Each true once the robot has arrived (or has nowhere to go).
    bool PathUpdate(float dt);
    bool PathDirect(float dt);
    bool PathParabola(float dt);

    xParabola* parabola = nullptr;
};

// NGS3: startled; looks in random directions for about ten seconds.
class zNMEGoalSpooked : public zNMEGoalCommon {
  public:
    explicit zNMEGoalSpooked(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
    // A new look timer (3 s +-12.5 %) and look direction.
    void NewLook();

    float tmr_look = -1.0f;
    float tmr_spook = -1.0f;
    xVec3 dir_look = {0.0f, 0.0f, 1.0f};
};

// NGS4: stands and turns to the player for its animation, then aware (or spooked).
class zNMEGoalNotice : public zNMEGoalCommon {
  public:
    explicit zNMEGoalNotice(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
};

// NGS7: loops the taunt facing the player; never ends while the player lies defeated.
class zNMEGoalTaunt : public zNMEGoalLoopAnim {
  public:
    explicit zNMEGoalTaunt(int32_t id) : zNMEGoalLoopAnim(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
};

namespace Carry {
// The player's heading on the last carry frame, shared by every robot.
extern float ang_plyrLast;
// The player model's heading now (0 without a player model).
float PlayerHeading();
} // namespace Carry

// NGP2: held by the second character; leans to the side he turns to.
class zNMEGoalQelCarry : public zNMEGoalCommon {
  public:
    explicit zNMEGoalQelCarry(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
    // The lean: the current single's first blend weight moves toward 1 (upright) under 5
    // degrees of turn a frame, toward 0 or 2 from 15 degrees on.
    static void TowerOfPisa(zNMEStandard* robot, float dt);
};

// NGP3: twirled.
class zNMEGoalQelTwirl : public zNMEGoalCommon {
  public:
    explicit zNMEGoalQelTwirl(int32_t id) : zNMEGoalCommon(id) {}
};

// NGP4: thrown; turned away from the player at once.
class zNMEGoalQelThrow : public zNMEGoalCommon {
  public:
    explicit zNMEGoalQelThrow(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t CollReview(void*) override { return 0; }
};
