// The robots' base: every robot enemy (the plain standard robot and the robot kinds) is one.
// It adds hit points, a stun timer, the dazed effect, the path it follows and optional drive
// data to the common enemy; a default brain of idle, wander and patrol; the per-frame routine
// the kinds call from their Process; the vulnerability test by damage kind; the answers to the
// second character's carry requests; and the notice to nearby robots when one dies.
#pragma once

#include "game/enemy/zNMECommon.h"
#include "game/enemy/zNMENavNet.h"

#include <cstdint>

class zNMEHazard;
struct zNMEDriver;
struct NMEDamageInfo;

// The goals the robot base names.
constexpr int32_t NME_GOAL_PATROL = NMEGoalID('N', 1);
constexpr int32_t NME_GOAL_WANDER = NMEGoalID('N', 2);
constexpr int32_t NME_GOAL_AFTERLIFE = NMEGoalID('S', 0);
constexpr int32_t NME_GOAL_WOUND = NMEGoalID('S', 2);
constexpr int32_t NME_GOAL_SPOOKED = NMEGoalID('S', 3);
constexpr int32_t NME_GOAL_STUNNED = NMEGoalID('P', 1);
constexpr int32_t NME_GOAL_CARRY = NMEGoalID('P', 2);
constexpr int32_t NME_GOAL_TWIRL = NMEGoalID('P', 3);
constexpr int32_t NME_GOAL_THROW = NMEGoalID('P', 4);

// The robots' shared setting; the kinds compare a game value with the first.
namespace Standard::Config {
struct Values {
    float values[3];
};
extern const Values cfg_standard; // {0.25, 15.0, 15.0}
} // namespace Standard::Config

namespace Standard::GlobalData {
// Robots initialised in the current scene; the "STAN" module zeroes it when a scene is
// prepared.
extern int32_t cnt_numStdNME;
} // namespace Standard::GlobalData

// The animation names the robots' goals ask for, by index, and their hashes (filled by
// zNMEStandard_HashAnimNames, which the central manager's start-up calls).
constexpr int32_t NME_STAN_ANIM_COUNT = 40;
extern const char* const g_strz_stananim[NME_STAN_ANIM_COUNT];
extern uint32_t g_hash_stananim[NME_STAN_ANIM_COUNT];
void zNMEStandard_HashAnimNames();

class zNMEStandard : public zNMECommon {
  public:
    ~zNMEStandard() override = default;

    // A new table "zNMEStandard" when `table` is null, with the looping states "Idle" and
    // "Move" and no transitions.
    xAnimTable* CreateAnimTable(xAnimTable* table) override;
    // Counts the robot; drive data from the level heap when the enemy asset's flag bit 0x2
    // asks for it; the common init; then the state it keeps for Reset.
    void Init(xEntAsset* asset) override;
    // With the wound goal in the brain, its blur trail.
    void PostInit() override;
    // "Shrapnel" and "IsBucketHead" (default true). No common set-up.
    void Setup() override;
    // The common reset (entity, frame, cached collision flags, animation, driver, timers and
    // state, afterlife mode, path restarted at the first move point); vulnerability
    // DfltVulnFlags(), stun 0.0, no dazed effect, hit points 1; the brain on its safe goal.
    void Reset() override;
    // Idle, wander and patrol; idle is the safe goal.
    void SelfSetup() override;
    void CollideReview() override {}
    void CreateConfig(const char* name) override;
    // Always "Idle".
    uint32_t AnimPick(int32_t gid, en_npcgspot spot, xGoal* goal) override;
    int32_t IsAlive() override { return hitPoints > 0 ? 1 : 0; }
    uint32_t IsHealthy() override { return IsAlive() != 0 ? 1u : 0u; }
    // Remembers the spawner; a robot more than 20 units from it is put beside it.
    void DuploOwner(zNMECommon* owner) override;
    // en_carystat 0 to 4; false without a current goal.
    int32_t SetCarryState(int32_t state) override;
    // The move point the enemy asset names to follow first; null for none.
    zMovePoint* MvptFirstFollow() override;
    void* Gimme_DriveData() override { return driveRecord; }
    void* Gimme_NavNet() override { return &navnet; }
    uint32_t WannaPoolShadow() override { return 2; }

    // A yell of another robot: spooked from idle, patrol, wander or a kind's normal goal.
    void Boo(const zNMECommon* yeller) override;
    // Tells the robots within 20 units (one notice at a time), the kill timer, the death
    // effects.
    virtual void DieTheGoodDeath();
    // Hands the damage to the wound goal when that is the goal named and the brain has it.
    virtual void WoundedInput(int32_t goal, NMEDamageInfo* info);
    // The kind's own movement, right after the brain's step.
    virtual void Type_AddYourMove(float) {}
    // The vulnerability after Reset; the base is invulnerable.
    virtual uint32_t DfltVulnFlags() { return 0; }

    // One frame of a robot: brain, the kind's move, the carrier, collision every
    // ColFreqReset() + 2 frames, shadows and timers while alive (pooled shadows back when
    // dead), the dazed effect.
    void StdTyp_Process(float dt);
    int32_t StdTyp_CollideReview();
    // Whether damage of the kind (en_npcdmg) hurts the robot.
    bool IsVulnerable(int32_t kind) const;
    void DazedFXUpdate(float dt);

    float stunTime = 0.0f; // below 0: not stunned
    int32_t hitPoints = 0;
    const Standard::Config::Values* cfgStandard = nullptr;
    zNMEHazard* dazedFX = nullptr;
    bool bucketHead = true;
    zNMENavNet navnet;
    zNMEDriver* driveRecord = nullptr;
    float spd_move = 0.0f; // units per second, set by the move goals
    float shadowFade = 0.0f;
    xShadowSimpleCache* poolSimpShadow = nullptr; // taken from the shared pool, or null
};

// The "STAN" module: the robot count of a scene, the spawn ribbon's texture.
void zNMEStandard_ScenePrepare();
void zNMEStandard_ScenePostInit();
