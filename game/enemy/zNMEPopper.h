// The popper: a ranged robot that lives in holes. It watches from its hole, pops up and fires
// a fan of rocks at the player; when he comes too close or hurts it, it ducks, travels hidden
// to another hole of its group and pops up there. A lid linked to each hole slides open when
// the popper arrives and closed when it leaves.
#pragma once

#include "core/math/xVec3.h"
#include "game/enemy/goals/zNMEGoalCommon.h"
#include "game/enemy/goals/zNMEGoalLoopAnim.h"
#include "game/enemy/zNMEParFX.h"
#include "game/enemy/zNMEStandard.h"

#include <cstdint>

struct xGroup;
struct zMovePoint;

// The popper's goals.
constexpr int32_t NME_GOAL_POP_NORMAL = NMEGoalID('E', 16);
constexpr int32_t NME_GOAL_POP_AWARE = NMEGoalID('E', 17);
constexpr int32_t NME_GOAL_POP_WOUND = NMEGoalID('E', 18);
constexpr int32_t NME_GOAL_POP_EVADE = NMEGoalID('E', 19);
constexpr int32_t NME_GOAL_POP_BATTLE = NMEGoalID('E', 20);
constexpr int32_t NME_GOAL_POP_ATTACK = NMEGoalID('E', 21);

// The event a hole's link to its lid carries, and the event a hole hears on arrival.
constexpr uint32_t POP_EVENT_LID = 307;
constexpr uint32_t POP_EVENT_ARRIVE = 31;
// The event that gives the popper its group of holes.
constexpr uint32_t POP_EVENT_SET_GROUP = 596;
// The gun's bone.
constexpr int32_t POP_GUN_BONE = 30;
// Byte of the enemy record holding the evade group's id.
constexpr uint32_t POP_REC_EVADE_GROUP = 108;

namespace Popper::Config {
struct Record {
    int32_t hitPoints;
    float rng_tooClose;
    float rng_attack;
    float rng_farAttack;
    float rng_watch;
    float rng_lose;
    int32_t haz_rock;
    float spd_rock;
    int32_t cnt_volley;
    float unused[10];
    float rng_rock;   // forward distance of the aim point
    float hgt_jitter; // vertical jitter of the aim point
    float wid_fan;    // half width of the fan
    float tym_cool;   // attack cool-down
    float spd_travel; // hidden travel between holes
};
static_assert(sizeof(Record) == 96, "twenty-four 4-byte fields");
extern const Record cfg_popper_v1;
extern const Record cfg_popper_v2;
extern const Record cfg_popper_v3;
extern const Record* const cfg_pop[10];
} // namespace Popper::Config

namespace Popper::LidParm {
extern const xVec3 vec_lidOffset;
}
namespace PopAttack {
extern const xVec3 vec_boneOffset;
}

// One variant's evade effects.
struct PopEvadeFX {
    PopGasEmitter gasFount;
    PopGasEmitter gasGround;
    NPARCurve curve_data[4];
    ExhaustEmitter evadeTrail;
};
// The effects of the popper's enemy type (79 and any other, 80, 81).
const PopEvadeFX& Popper_EvadeFX(int32_t type);

class zNMEPopper : public zNMEStandard {
  public:
    ~zNMEPopper() override = default;

    void CreateConfig(const char* name) override;
    // The robot's init; dust puffs, pop gas and plasma invited.
    void Init(xEntAsset* asset) override;
    // "Shrapnel", "IsBucketHead", antennas on bones (7, 8), (9, 10), (11, 12).
    void Setup() override;
    // The evade group from the record (a group by its kind, else none), the first hole, the
    // start goal, hit points from the configuration; no lid sliding.
    void Reset() override;
    void SelfSetup() override;
    int32_t GoalPick(xGoal* goal, int32_t& id, en_trantype& kind) override;
    uint32_t AnimPick(int32_t gid, en_npcgspot spot, xGoal* goal) override;
    xAnimTable* CreateAnimTable(xAnimTable* table) override;
    int32_t TypeHandleMail(NMEMsg* mail) override;
    // 0 in range and facing, 1 in range not facing, 2 too close, 3 far range facing, 4 seen,
    // 5 edge of sight, 8 not seen; en_defcon is not read.
    uint32_t VisionTarget(xEnt* target, int32_t defcon, int32_t unused) const override;
    // Brain, lids and timers while alive, shadows, collision.
    void Process(float dt) override;
    void ProcessInvis(float dt) override { Process(dt); }
    void BUpdate(xVec3* pos) override;
    float HealthRatio() override;
    uint32_t DfltVulnFlags() override { return 0xCFFFFFF7u; }
    uint8_t ColChkFlags() const override { return 0; }
    uint8_t ColPenFlags() const override { return 0; }
    uint8_t ColChkByFlags() const override { return 0x18; }
    uint8_t ColPenByFlags() const override { return 0x18; }
    uint8_t PhysicsFlags() const override { return 0; }

    // The next hole: away from the player first, then toward him; null for none. Without a
    // group, the next point after `current` (or the first follow point).
    zMovePoint* PickEvadePoint(zMovePoint* current);
    // previous := current, current := the next hole (previous null when they are the same).
    void MoveToNewHole();
    // The lid of a hole: the first link with destination event 307 to a simple object.
    static xEnt* LidOf(zMovePoint* hole);
    // Puts a lid in a slot with a one-second slide.
    void LidStart(int32_t slot, xEnt* lid);
    // Slot 0 opens, slot 1 closes, by smoothstep; a slot whose timer ran out is emptied.
    void LidUpdate(float dt);
    // The popper's gun, one frame of the attack goal.
    void PopGunUpdate(float dt);

    zMovePoint* evadeCur = nullptr;
    zMovePoint* evadePrev = nullptr;
    const Popper::Config::Record* cfgPop = nullptr;
    xEnt* lids[2] = {};
    float tmr_lids[2] = {-1.0f, -1.0f};
    xGroup* evadeGroup = nullptr;
    int32_t cnt_rocks = 0;   // rocks to fire in the current volley
    int32_t cnt_volleys = 0; // volleys that launched a rock
};

// ---- The popper's goals -----------------------------------------------------------------------

class zNMEGoalPopNormal : public zNMEGoalCommon {
  public:
    explicit zNMEGoalPopNormal(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Process(en_trantype* kind, float dt, void* data) override;
};
class zNMEGoalPopAware : public zNMEGoalCommon {
  public:
    explicit zNMEGoalPopAware(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Process(en_trantype* kind, float dt, void* data) override;
};
class zNMEGoalPopBattle : public zNMEGoalCommon {
  public:
    explicit zNMEGoalPopBattle(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
    // The transition the player's state asks for; 0 to stay.
    int32_t ChkTranCases(en_trantype* kind);
    float tmr_attack = -1.0f;
};
class zNMEGoalPopAttack : public zNMEGoalLoopAnim {
  public:
    explicit zNMEGoalPopAttack(int32_t id) : zNMEGoalLoopAnim(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
};
class zNMEGoalPopWound : public zNMEGoalCommon {
  public:
    explicit zNMEGoalPopWound(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Process(en_trantype* kind, float dt, void* data) override;
};
class zNMEGoalPopEvade : public zNMEGoalCommon {
  public:
    enum ePhase : int32_t { PHASE_DOWN = 0, PHASE_TRAVEL = 1, PHASE_UP = 2 };
    explicit zNMEGoalPopEvade(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Exit(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
    float tmr_trail = -1.0f;
    float tmr_gas = -1.0f;
    float tmr_fount = -1.0f;
    xVec3 pos_last{};
    ePhase phase = PHASE_DOWN; // the animation the goal started last
    int32_t cnt_gas = 0;       // ground gas emitted
    int32_t cnt_trail = 0;     // trail emissions while hidden
};
