// The flinger: a ranged robot that walks a path of move points and, standing at a stop with
// the player faced and in range, lobs a blob of goo at him. Hit, it staggers and runs on along
// its path until its next stop (bounces instead for one damage kind), then fights again.
//
// Two brains: the main one (normal, aware, battle, the throw, the recoveries and the shared
// robot goals) and a move brain whose move goal walks the path; a listener keeps the move
// brain walking or standing as the main brain's goal changes.
#pragma once

#include "core/math/xVec3.h"
#include "game/enemy/goals/zNMEGoalCommon.h"
#include "game/enemy/goals/zNMEGoalSentry.h"
#include "game/enemy/zNMEStandard.h"

#include <cstdint>

// The flinger's goals.
constexpr int32_t NME_GOAL_FLING_NORMAL = NMEGoalID('E', 8);
constexpr int32_t NME_GOAL_FLING_AWARE = NMEGoalID('E', 9);
constexpr int32_t NME_GOAL_FLING_BATTLE = NMEGoalID('E', 10);
constexpr int32_t NME_GOAL_FLING_ATTACK = NMEGoalID('E', 11);
constexpr int32_t NME_GOAL_FLING_BOING = NMEGoalID('E', 12);
constexpr int32_t NME_GOAL_FLING_FLEE = NMEGoalID('E', 13);
constexpr int32_t NME_GOAL_FLING_PANIC = NMEGoalID('E', 14);
constexpr int32_t NME_GOAL_FLING_MOVE = NMEGoalID('E', 15);

namespace Flinger::Config {
struct Record {
    int32_t hitPoints;
    float unused04;
    float rng_close; // in reach of a throw
    float rng_throw; // throw range while in battle
    float rng_notice;
    float rng_lose;
    float tym_throw; // between throws
    float spd_battle;
    float acc_battle; // below 0: the common configuration's
    int32_t haz_blob;
    float spd_blob; // times the flight
    float rng_shortest;
    float tym_lead;   // longest look-ahead of the player prediction
    xVec3 vec_launch; // in the frame of the launch bone
};
static_assert(sizeof(Record) == 64, "sixteen 4-byte fields");
extern const Record cfg_flinger_v1;
extern const Record cfg_flinger_v2;
extern const Record cfg_flinger_v3;
extern const Record* const cfg_fling[4];
} // namespace Flinger::Config

// The bone the blob leaves from.
constexpr int32_t FLING_LAUNCH_BONE = 12;
// Animation time of the throw at which the blob leaves.
constexpr float FLING_THROW_TIME = 1.15f;

class zNMEFlinger;

// The main brain's listener: the move brain walks or stands by the main brain's goal.
class FlingLetMeKnow : public xPSYNote {
  public:
    void Notice(en_psynote note, xGoal* goal, void* data) override;
    zNMEFlinger* owner = nullptr;
    xPsyche* brain = nullptr;
};

class zNMEFlinger : public zNMEStandard {
  public:
    ~zNMEFlinger() override = default;

    void CreateConfig(const char* name) override;
    // The robot's init; the dust puffs invited.
    void Init(xEntAsset* asset) override;
    // "Shrapnel" and "IsBucketHead"; an antenna on bones 7 and 8 unless the type is 74.
    void Setup() override;
    // The start goal (scare-wait, afterlife for a spawned robot, else normal), the move goal
    // not facing its travel, hit points from the configuration.
    void Reset() override;
    void SelfSetup() override;
    void SelfDestroy() override;
    int32_t GoalPick(xGoal* goal, int32_t& id, en_trantype& kind) override;
    uint32_t AnimPick(int32_t gid, en_npcgspot spot, xGoal* goal) override;
    xAnimTable* CreateAnimTable(xAnimTable* table) override;
    int32_t TypeHandleMail(NMEMsg* mail) override;
    // The code for the target by en_defcon: 0 in reach and faced, 1 in reach not faced, 3 in
    // throw range and faced (en_defcon 2), 4 noticed (en_defcon 0), 5 in sight, 8 not seen.
    uint32_t VisionTarget(xEnt* target, int32_t defcon, int32_t unused) const override;
    // Move brain, main brain, then shadows, timers and collision.
    void Process(float dt) override;
    void BUpdate(xVec3* pos) override;
    float HealthRatio() override;
    // Nothing is passed on to the flee goal.
    void WoundedInput(int32_t goal, NMEDamageInfo* info) override;
    uint32_t DfltVulnFlags() override { return 0xCFFFFFF7u; }
    uint8_t ColChkFlags() const override { return 0; }
    uint8_t ColPenFlags() const override { return 0; }
    uint8_t ColChkByFlags() const override { return 0x18; }
    uint8_t ColPenByFlags() const override { return 0x18; }
    uint8_t PhysicsFlags() const override { return 0; }

    // The main brain's goals.
    void FlingMainBrain();
    // One throw: the attack row's sound and a blob at the player; whether a blob left.
    bool ReadyAimFire();
    // The launch point: the configured offset through bone 12, then the robot's matrix (the
    // bound's centre when the model has no bone 12).
    xVec3 LaunchPoint() const;
    // The move goal (null without a move brain).
    zNMEGoalSentry* MoveGoal() const;
    // The move goal is pausing at a move point.
    bool Pausing() const;

    xPsyche* psyMove = nullptr;
    const Flinger::Config::Record* cfgFling = nullptr;
    FlingLetMeKnow listener;
    int32_t cnt_throws = 0; // blobs launched
};

// ---- The flinger's goals ----------------------------------------------------------------------

class zNMEGoalFlingNormal : public zNMEGoalCommon {
  public:
    explicit zNMEGoalFlingNormal(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Exit(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
};
class zNMEGoalFlingAware : public zNMEGoalCommon {
  public:
    explicit zNMEGoalFlingAware(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Process(en_trantype* kind, float dt, void* data) override;
};
class zNMEGoalFlingBattle : public zNMEGoalCommon {
  public:
    explicit zNMEGoalFlingBattle(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
    float tmr_throw = -1.0f;
};
class zNMEGoalFlingAttack : public zNMEGoalCommon {
  public:
    explicit zNMEGoalFlingAttack(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
    int32_t cnt_shots = 0;
};
// Flee and boing: the robot runs on along its path for at least half a second and until its
// next stop, holding the move goal's no-pause flag; a hit during the first animation does
// nothing.
class zNMEGoalFlingRecover : public zNMEGoalCommon {
  public:
    zNMEGoalFlingRecover(int32_t id, const char* startAnim)
        : zNMEGoalCommon(id), startAnim(startAnim) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
    int32_t GoalHandleMail(NMEMsg* mail) override;
    float tmr_recover = -1.0f;
    uint8_t flg_hold = 0; // 0x80: this goal holds the move goal's no-pause flag
    const char* startAnim;
};
class zNMEGoalFlingBoing : public zNMEGoalFlingRecover {
  public:
    explicit zNMEGoalFlingBoing(int32_t id) : zNMEGoalFlingRecover(id, "Deflect_Prep") {}
};
class zNMEGoalFlingFlee : public zNMEGoalFlingRecover {
  public:
    explicit zNMEGoalFlingFlee(int32_t id) : zNMEGoalFlingRecover(id, "Damage") {}
};
class zNMEGoalFlingPanic : public zNMEGoalCommon {
  public:
    explicit zNMEGoalFlingPanic(int32_t id) : zNMEGoalCommon(id) {}
};
class zNMEGoalFlingMove : public zNMEGoalSentry {
  public:
    explicit zNMEGoalFlingMove(int32_t id) : zNMEGoalSentry(id) {}
    // Not pausing, pause timer -1.0, the path started when it has none, home here, speed 0;
    // the behaviour flags the other goals set stay.
    int32_t Enter(float dt, void* data) override;
    int32_t Exit(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
};
