// The melee robots' frame: the spinner, the slammer and the fogger fight the player at close
// range inside an arena (a circle round a move point of their path). They share the brain
// (idle, patrol, wander, the stun and carry goals, wound, afterlife, scare, taunt, notice,
// spooked, then the kind's own aware and battle goals), the see-player callback of the idle
// goals, the mail handling, the aware goal's transition check, the fall check and the own
// motion. What differs between the three is one row of values (`zNMEMeleeMember`).
#pragma once

#include "game/enemy/zNMEArena.h"
#include "game/enemy/zNMEStandard.h"

#include <cstdint>

class zNMEMelee;

// One row of the frame's member table.
struct zNMEMeleeMember {
    int32_t goals[8];     // role 0..7 -> goal id; 0: the role is not handled
    int32_t ownGoals[3];  // the kind's own goals in id order, 0 for none
    float seeSkip;        // chance that the see-player callback skips a frame
    uint32_t seeBelow;    // the callback reacts when VisionTarget answers below this
    float awarePass;      // chance that an aware check passes without effect
    bool awareTauntInvuln; // aware pushes taunt while the player is invulnerable
    bool awareIdleNoArena; // aware drops to idle without arena or under the wonder flag
    int32_t awareDefcon;   // en_defcon the aware goal passes to VisionTarget
    uint32_t battleBelow;  // aware asks for battle when VisionTarget answers below this
    const float* const* weights; // ten entries by variant, three floats each (or null)
    const int32_t* choices;      // three choice values
    bool moveSkipWound;          // own motion skipped while the wound goal is active
};

// The aware goal's weighted choice: the index 0..2 for r in [0, 1) over the three weights,
// bounds inclusive and tested in order; with no weights the whole part of 3 r.
int32_t zNMEMelee_WeightedIndex(const float* w, float r);

class zNMEMelee : public zNMEStandard {
  public:
    ~zNMEMelee() override = default;

    // The kind's row and its configuration record's hit points by variant (ten entries,
    // 0..3 filled).
    virtual const zNMEMeleeMember& Member() const = 0;
    virtual const int32_t* const* HitPointTable() const = 0;
    // The kind's see-player callback, given to the idle goals and spooked.
    virtual xGoalProcessCallback SeePlayerCallback() const = 0;

    // The standard init, then the robot moves in the ground plane (motion flag 0x2).
    void Init(xEntAsset* asset) override;
    // The standard reset, velocity zeroed, the first goal: scare-wait (asset flag bit 0),
    // afterlife (made by a spawner), else idle; hit points the configured ones.
    void Reset() override;
    void SelfSetup() override;
    // Thrown: the brain alone; else the standard process; then the fall check.
    void Process(float dt) override;
    // A floor contact stops a fall; then the standard review.
    void CollideReview() override;
    // 0x28, +2 with the asset's flag bit 3, +4 with its bit 2.
    uint8_t ColChkFlags() const override;
    uint8_t ColPenFlags() const override { return ColChkFlags(); }
    uint8_t ColChkByFlags() const override { return 0x18; }
    uint8_t ColPenByFlags() const override { return 0x18; }
    uint8_t PhysicsFlags() const override { return 0; }
    void CreateConfig(const char* name) override;
    int32_t TypeHandleMail(NMEMsg* mail) override;
    // The shared rows; the kind's own goals go to KindAnimPick.
    uint32_t AnimPick(int32_t gid, en_npcgspot spot, xGoal* goal) override;
    int32_t GoalPick(xGoal* goal, int32_t& id, en_trantype& kind) override;
    float HealthRatio() override;
    // The slammer's and fogger's vision: 8 not seen, 5 seen, 4 engage (detection bonus 5.0).
    uint32_t VisionTarget(xEnt* target, int32_t defcon, int32_t unused) const override;
    void Type_AddYourMove(float dt) override;
    // Every damage kind but 7 and 12.
    uint32_t DfltVulnFlags() override { return 0xFFFFFFF7u; }

    zNMEArena* Gimme_NMEArena() { return &arena; }
    // The enemy asset's flag word (0 when the record is too short to hold it).
    uint32_t AssetFlags() const;
    // The configured hit points; 0 without a configuration.
    int32_t ConfigHitPoints() const { return cfgHitPoints != nullptr ? *cfgHitPoints : 0; }
    // The horizontal distance of a point from the arena centre.
    float ArenaDistance(const xVec3& p) const;

    // The frame's pieces the goals share.
    // The see-player callback's body.
    int32_t SeePlayer(en_trantype* kind);
    // The aware goal's transition check; 1 when it asked for a goal.
    int32_t AwareCheck(int32_t& id, en_trantype& kind);
    // The role through GoalPick.
    int32_t Pick(int32_t role, en_trantype tran, en_trantype* kind);

    const int32_t* cfgHitPoints = nullptr;
    zNMEArena arena;
    xVec3 velocity = {};

  protected:
    // The kind's own goals' animations; "Idle" here.
    virtual uint32_t KindAnimPick(int32_t gid, en_npcgspot spot);
    // Extra per-frame work between the standard process and the fall check.
    virtual void KindProcess(float) {}
    // Runs the standard process (the spinner widens its bound around it).
    virtual void RunStandard(float dt) { StdTyp_Process(dt); }
};

// The aware goal of the frame: faces the player while its check decides.
class zNMEGoalMeleeAware : public zNMEGoalCommon {
  public:
    explicit zNMEGoalMeleeAware(int32_t id) : zNMEGoalCommon(id) {}
    // The arena chosen afresh from the path's next point.
    int32_t Enter(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
};

// The animation hashes the frame compares with (filled on first use).
uint32_t zNMEMelee_AnimHash(const char* name);
