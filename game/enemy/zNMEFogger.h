// The fogger: a melee robot that stomps after the player inside its arena toward where he
// will be and, when he is close in front of it, breathes a cloud of fog that hurts him; after
// each breath it hops away to a point of its arena far from him.
//
// Built so far: the robot's frame values, configuration, bound, animation choice, antenna
// and the extras cheat's scale, and the battle's movement pieces (prediction, its revision,
// the way back into the arena, the evade point and the hop toward it, the attack test). The
// goals that drive them (aware with footstep dust, battle, breath) are still the goal table's
// plain rows.
#pragma once

#include "game/enemy/zNMEMelee.h"

#include <cstdint>

constexpr int32_t NME_GOAL_FOGAWARE = NMEGoalID('E', 0);
constexpr int32_t NME_GOAL_FOGBATTLE = NMEGoalID('E', 1);
constexpr int32_t NME_GOAL_FOGATTACK = NMEGoalID('E', 2);

// The fogger's bones: the breath's mouth and the feet.
constexpr uint32_t FOGGER_BONE_MOUTH = 4;
constexpr uint32_t FOGGER_BONE_LFOOT = 30;
constexpr uint32_t FOGGER_BONE_RFOOT = 33;

namespace Fogger::Config {
struct Record {
    int32_t hitPoints;
    float lookAhead;  // longest look-ahead of the prediction (s)
    float predScale;  // speed scale passed to the prediction
    int32_t predTurn; // the prediction follows the player's turning
    float chaseSpeed;
    float chaseAccel; // below 0 the common 3.0
    float chaseTurn;  // rad/s; 0 or less pi
    float evadeSpeed;
    float evadeMin; // shortest evade time (s)
    float evadeMax; // longest evade time (s)
};
static_assert(sizeof(Record) == 10 * 4);
extern const Record cfg_fogger_v1, cfg_fogger_v2, cfg_fogger_v3;
extern const Record* const cfg_fog[10]; // v1, v1, v2, v3, then null
} // namespace Fogger::Config

namespace Fogger::Aware {
extern const float wt_person_v1[3], wt_person_v2[3], wt_person_v3[3];
extern const float* const wt_person[10];
extern const int32_t choices[3];
} // namespace Fogger::Aware

// The cheat's scale, 0.55 each way, is the enemies' shared one (Fogger::Cheat::scl_cheat).
namespace Fogger::Cheat {
extern const xVec3 scl_normal; // 0: the model's own size
} // namespace Fogger::Cheat

namespace Fogger {
extern const NMEHelpBound::BndData bnd_info; // radius 1.15, 1.15 up
} // namespace Fogger

class zNMEFogger : public zNMEMelee {
  public:
    ~zNMEFogger() override = default;

    const zNMEMeleeMember& Member() const override;
    const int32_t* const* HitPointTable() const override;
    xGoalProcessCallback SeePlayerCallback() const override { return Fog_SeePlyr; }
    void CreateConfig(const char* name) override;

    // The frame's set-up; an antenna unless enemy type 68 or "IsBucketHead" is false.
    void Setup() override;
    void BUpdate(xVec3* pos) override;

    static int32_t Fog_SeePlyr(xGoal* goal, void* cbdata, en_trantype* kind, float dt, void* data);

    const Fogger::Config::Record* cfgFog = nullptr;

  protected:
    uint32_t KindAnimPick(int32_t gid, en_npcgspot spot) override;
    // Extras cheat 6: every chained model instance at 0.55, else the model's own size.
    void KindProcess(float dt) override;
};

// The battle's movement (the goal that runs it is to come): all of it turns and moves the
// robot directly through its matrix and its current speed.
namespace FogBattle {
// (target, direction, distance) toward where the player will be; within 0.2 of the robot
// the direction is its right axis at distance 1.0.
float PredictPlyrPos(zNMEFogger* robot, xVec3* target, xVec3* direction);
// A prediction beyond the player or behind the robot pulled onto the player's path;
// the new distance, or -1.0 when the distance stands.
float RevisePrediction(const zNMEFogger* robot, xVec3* target, xVec3* direction);
// One of four points round the arena centre (a random quarter turn), the farthest from the
// player (strictly) and not within sqrt 2 of the robot; 0 and the robot's position when
// none, or when the arena is too small (radius below 3).
int32_t CalcEvadePos(const zNMEFogger* robot, xVec3* point);
// The hop toward the point at the evade speed; 1 when within 1.0 of it (speed 0).
int32_t MoveEvadePos(zNMEFogger* robot, const xVec3* point, float dt);
// The walk back toward the arena centre at up to 2.5.
void GetInArena(zNMEFogger* robot, float dt);
// Turns along the prediction and moves (or, within 1.0, slows to 0.1 and only turns).
void ChasePlayer(zNMEFogger* robot, float dt, xVec3* target);
// The evade time for a travel time T = distance / evade speed, spread by r in [0, 1):
// T + T 0.25 (r - 0.5) within the shortest and longest evade times.
float EvadeTime(const Fogger::Config::Record* cfg, float travel, float r);
// Whether the breath starts for a target: level within 3.0, then within 0.3, never beyond
// 2.5, else faced within cos 0.86.
bool AttackTest(const zNMEFogger* robot, const xVec3& target);
} // namespace FogBattle
