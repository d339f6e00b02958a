// The slammer: a burly melee robot that runs at where the player is going to be inside its
// arena, leaning into its turns, and when it is close, level and facing him swings its arm
// down in a slam. The arm hurts and knocks back a player it catches (once a slam), the fist
// launches a shock wave (a slam-wave hazard) at the moment of impact, a ribbon trails the
// swing; then it backs off briefly and chases again.
#pragma once

#include "core/fx/xFXRibbon.h"
#include "game/enemy/goals/zNMEGoalLoopAnim.h"
#include "game/enemy/zNMEMelee.h"
#include "game/enemy/zNMESpinner.h"

#include <cstdint>

constexpr int32_t NME_GOAL_SLAMAWARE = NMEGoalID('E', 3);
constexpr int32_t NME_GOAL_SLAMBATTLE = NMEGoalID('E', 4);
constexpr int32_t NME_GOAL_SLAMATTACK = NMEGoalID('E', 5);

// The slammer's bones: the arm (the swept sphere's start, the ribbon's far end) and the fist
// (the sphere's end, the wave, the ribbon's joints).
constexpr uint32_t SLAMMER_BONE_ARM = 16;
constexpr uint32_t SLAMMER_BONE_FIST = 20;

namespace Slammer::Config {
struct Record {
    int32_t hitPoints;
    float chaseSpeed; // units/s
    float accel;      // units/s^2; below 0 the common 3.0
    float turnRate;   // rad/s
    float reach;      // slam reach, horizontal
    float height;     // slam height window, either way
    float facing;     // least facing cosine
    float lookAhead;  // longest look-ahead of the prediction (s)
    float predScale;  // speed scale passed to the prediction
    int32_t predTurn; // the prediction follows the player's turning
    float unused[7];
};
static_assert(sizeof(Record) == 17 * 4);
extern const Record cfg_slammer_v1, cfg_slammer_v2, cfg_slammer_v3;
extern const Record* const cfg_slam[10]; // v1, v1, v2, v3, then null
} // namespace Slammer::Config

namespace Slammer::Aware {
extern const float wt_person_v1[3], wt_person_v2[3], wt_person_v3[3];
extern const float* const wt_person[10];
extern const int32_t choices[3];
} // namespace Slammer::Aware

namespace Slammer {
extern const NMEHelpBound::BndData bnd_info; // radius 1.0, 1.0 up, 0.45 ahead
} // namespace Slammer

namespace SlamAttack {
extern const float tym_animDamage[2]; // the arm hurts
extern const float tym_kickWave[2];   // the wave is launched
extern const float tym_ribemit[2];    // the swipe ribbon grows
// The wave's hazard type by variant: 13, 13, 14, 15, then 0.
extern const int32_t haz_wave[10];
} // namespace SlamAttack

namespace SlamAttack::SwipeFX {
extern const xFXRibbon::curve_node curvedata[5];
extern NMEHelpRib::RibData rib_swipe_v1, rib_swipe_v2, rib_swipe_v3;
extern NMEHelpRib::RibData* const rib_swipe[10]; // v1, v1, v2, v3, then null
} // namespace SlamAttack::SwipeFX

class zNMESlammer : public zNMEMelee {
  public:
    ~zNMESlammer() override = default;

    const zNMEMeleeMember& Member() const override;
    const int32_t* const* HitPointTable() const override;
    xGoalProcessCallback SeePlayerCallback() const override { return Slam_SeePlyr; }
    void CreateConfig(const char* name) override;

    // Twenty-two states "zNMESlammer", five end-of-animation transitions.
    xAnimTable* CreateAnimTable(xAnimTable* table) override;
    // The frame's set-up; the swipe ribbons' textures; an antenna for enemy type 71 only.
    void Setup() override;
    void BUpdate(xVec3* pos) override;

    static int32_t Slam_SeePlyr(xGoal* goal, void* cbdata, en_trantype* kind, float dt, void* data);

    // Pulls a predicted point that lies beyond the slammer (seen from the player) back onto
    // the near part of the player's path; one on the player's side stays.
    void StraddleClamp(xVec3* p) const;
    // The new lean (1.0 upright, 0 and 2 the full sides) eased toward the turn between the
    // heading to the player and the direction: none within 5 degrees, full from 45.
    float CalcLean(float dt, const xVec3* dir) const;
    // Whether a (clamped) predicted point is in slam reach: level within the height window
    // and either within 0.25 or within the reach and faced within the least cosine.
    bool InReach(const xVec3& p) const;

    // Whether the model has the bone (its matrix is there to read).
    bool HasBone(uint32_t bone) const;
    // The bone's world position; false without it.
    bool BoneWorld(uint32_t bone, xVec3* out) const;

    // The lean of the current animation slot (its first blend parameter).
    float Lean() const;
    void SetLean(float lean);

    const Slammer::Config::Record* cfgSlam = nullptr;

  protected:
    uint32_t KindAnimPick(int32_t gid, en_npcgspot spot) override;
};

class zNMEGoalSlamAware : public zNMEGoalMeleeAware {
  public:
    explicit zNMEGoalSlamAware(int32_t id) : zNMEGoalMeleeAware(id) {}
};

// The slammer's fight: chase (predicting, clamping, leaning), slam (the attack pushed), back
// away a quarter second, chase again.
class zNMEGoalSlamBattle : public zNMEGoalCommon {
  public:
    enum : int32_t { SUB_NONE = 0, SUB_ENTER = 1, SUB_CHASE = 2, SUB_SLAM = 3, SUB_EVADE = 4 };
    enum : uint16_t { FLG_NEWSUB = 0x2, FLG_SPARE = 0x4 };

    explicit zNMEGoalSlamBattle(int32_t id) : zNMEGoalCommon(id) {}

    int32_t Enter(float dt, void* data) override;
    int32_t Resume(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;

    // One step of the sub-states; 1 when it asked for a goal.
    int32_t SubStateProcess(zNMESlammer* robot, float dt, int32_t& id, en_trantype& kind);
    void MoveChase(zNMESlammer* robot, float dt, const xVec3& p);
    void MoveEvade(zNMESlammer* robot, float dt);

    int32_t substate = SUB_NONE;
    float tmr_substate = 0.0f;
    uint16_t flg_sub = 0; // FLG_NEWSUB: the sub-state starts afresh on the next step
};

// The slam: plays "Attack" once at 1.5 x speed and pops when it ends.
class zNMEGoalSlamAttack : public zNMEGoalPushAnim {
  public:
    enum : uint8_t { FLG_WAVE = 0x10, FLG_X20 = 0x20, FLG_HIT = 0x40, FLG_X80 = 0x80 };

    explicit zNMEGoalSlamAttack(int32_t id) : zNMEGoalPushAnim(id) {}

    int32_t Enter(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
    int32_t Exit(float dt, void* data) override;

    // The arm's swept sphere against the player while it hurts.
    void DoCapsuleTests(zNMESlammer* robot);
    // 1 when this slam's wave business is over (launched or its moment passed).
    int32_t WaveChecks(zNMESlammer* robot);
    void RibbonStep(zNMESlammer* robot);

    xVec3 pos_fist = {};
    xVec3 pos_fistOld = {};
    uint8_t flg_attack = 0;
    xFXRibbon* ribbon1 = nullptr;
    xFXRibbon* ribbon2 = nullptr;
    int32_t cnt_joint = 0;
};
