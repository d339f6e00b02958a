// The fogger: a melee robot that stomps after the player inside its arena toward where he
// will be and, when he is close in front of it, breathes a cloud of fog that hurts him; after
// each breath it hops away to a point of its arena far from him.
//
// Its goals: the aware goal raises dust at its stomping feet, the battle goal keeps it in its
// arena, chases and hops away, and the breath goal sprays the fog while its loop plays.
#pragma once

#include "game/enemy/goals/zNMEGoalLoopAnim.h"
#include "game/enemy/zNMEMelee.h"
#include "game/enemy/zNMEParFX.h"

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

namespace FogAttack {
extern const FogBreathEmitter foggyPain;   // the breath that hurts
extern const FogBreathEmitter foggyChunks; // the thicker cloud about it
extern const xVec3 vec_boneOffset;         // in the mouth bone's frame
} // namespace FogAttack

namespace FogAware {
extern const PuffEmitter puffFeet;
extern const float tym_footstep[4]; // two windows of the animation time (s)
extern const int32_t footdown[2];   // the foot landing in each window: 1 left, 2 right
extern const xVec3 vec_leftFootBoneOffset, vec_rightFootBoneOffset;
} // namespace FogAware

namespace FogBattle {
extern const PuffEmitter puffBounding; // the chase's footsteps
extern const PuffEmitter puffHopping;  // the hop's landing
} // namespace FogBattle
// The fogger's emissions go through these (the emitters' own operations); a test may watch.
namespace FogFX {
extern void (*Footstroke)(const PuffEmitter& e, const xVec3& at, const xVec3& dir);
extern void (*ImpactRing)(const PuffEmitter& e, const xVec3& at, const xVec3* vel);
extern void (*Spew)(const FogBreathEmitter& e, const xVec3& at, const xMat3x3& mat);
} // namespace FogFX

namespace FogBattle::Bound {
extern const float tym_footstep[4];
extern const int32_t footdown[2];
extern const xVec3 vec_leftFootBoneOffset, vec_rightFootBoneOffset;
} // namespace FogBattle::Bound
namespace FogBattle::Hop {
extern const float tym_footstep[2];
extern const xVec3 vec_emitOffset;
} // namespace FogBattle::Hop

class zNMEFogger : public zNMEMelee {
  public:
    ~zNMEFogger() override = default;

    const zNMEMeleeMember& Member() const override;
    const int32_t* const* HitPointTable() const override;
    xGoalProcessCallback SeePlayerCallback() const override { return Fog_SeePlyr; }
    void CreateConfig(const char* name) override;
    // The frame's init; the fog and dust particle systems made on first use.
    void Init(xEntAsset* asset) override;
    // Twenty-five states "zNMEFogger" ("Attack_Done" among them), six end-of-animation
    // transitions.
    xAnimTable* CreateAnimTable(xAnimTable* table) override;

    // The frame's set-up; an antenna unless enemy type 68 or "IsBucketHead" is false.
    void Setup() override;
    void BUpdate(xVec3* pos) override;

    static int32_t Fog_SeePlyr(xGoal* goal, void* cbdata, en_trantype* kind, float dt, void* data);

    // Whether the model has the bone (its matrix is there to read).
    bool HasBone(uint32_t bone) const;
    // The offset through the bone's matrix and the root's; false (out untouched) without it.
    bool BonePoint(uint32_t bone, const xVec3& offset, xVec3* out) const;
    // Whether the animation is blending from one state into another.
    bool Blending() const;
    // The squared distance from the camera.
    float CameraDist2() const;
    // Whether the current animation state is the named one.
    bool InState(const char* name) const;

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

// The foot whose window holds the animation time t (1 left, 2 right), 0 outside both.
int32_t FogFootAt(const float windows[4], const int32_t feet[2], float t);

// The aware goal: the frame's, with the footstep dust of "Idle_Alert".
class zNMEGoalFogAware : public zNMEGoalMeleeAware {
  public:
    explicit zNMEGoalFogAware(int32_t id) : zNMEGoalMeleeAware(id) {}
    int32_t Process(en_trantype* kind, float dt, void* data) override;
    // One puff burst each time a foot lands, within 10 of the camera and not while blending.
    void FeetFXUpdate(zNMEFogger* robot);

    int32_t lastFoot = 0; // 0 none, 1 left, 2 right
};

// The fight: get into the arena (0), chase (1), evade by hopping away (2).
class zNMEGoalFogBattle : public zNMEGoalCommon {
  public:
    enum : int32_t { SUB_GETIN = 0, SUB_CHASE = 1, SUB_EVADE = 2 };
    enum : uint16_t { FLG_NEWSUB = 0x2, FLG_SPARE = 0x4 };
    enum : uint8_t { FLG_HOPARMED = 0x1 };

    explicit zNMEGoalFogBattle(int32_t id) : zNMEGoalCommon(id) {}

    int32_t Enter(float dt, void* data) override;
    int32_t Resume(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;

    // One step of the sub-states; nonzero when it asked for a goal.
    int32_t SubStateUpdate(zNMEFogger* robot, float dt, int32_t& id, en_trantype& kind);
    // The chase's footstep rings of "Move_Alert".
    void BoundingFXUpdate(zNMEFogger* robot, float dt);
    // The hop's landing dust.
    void HopFXUpdate(zNMEFogger* robot);

    int32_t substate = SUB_CHASE;
    uint16_t flg_sub = 0;
    int8_t lastFoot = 0;
    uint8_t flg_hop = 0;
    xVec3 pos_evade = {};
    float tmr_evade = -1.0f;
};

// The breath: "Attack_Prep", at least a second of "Attack_Loop", "Attack_Done".
class zNMEGoalFogAttack : public zNMEGoalLoopAnim {
  public:
    enum : uint8_t { FLG_SOUND = 0x80 };

    explicit zNMEGoalFogAttack(int32_t id) : zNMEGoalLoopAnim(id) {}

    int32_t Enter(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
    // The breath sound stopped (a stun, say, ends the breath early).
    int32_t Exit(float dt, void* data) override;
    // The sound once, then the fog from the mouth along the robot's facing.
    void BreathAttack(zNMEFogger* robot);

    float tmr_breath = 0.0f;
    uint8_t flg_breath = 0;
};
