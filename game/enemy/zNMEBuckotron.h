// The rurade-z-azod: a machine that never moves and brings other enemies into play. It fills a
// spawner of the depot from its links (the enemies it may produce and the move points where
// they appear), drives it every frame, answers each birth with its birthing animation and
// bubbles from its nozzle, and when beaten ends its spawning, sinks a spiral of bubbles round
// itself and goes off in a buckoboom blast. Types 88 to 94 share it.
#pragma once

#include "game/enemy/goals/zNMEGoalGeneric.h"
#include "game/enemy/goals/zNMEGoalLoopAnim.h"
#include "game/enemy/zNMECommon.h"

#include <cstdint>

struct zNMESpawner;
struct NMESysEvent;

constexpr int32_t NME_GOAL_BUCK_RUNNING = NMEGoalID('E', 36);
constexpr int32_t NME_GOAL_BUCK_BIRTHING = NMEGoalID('E', 37);
constexpr int32_t NME_GOAL_BUCK_DYING = NMEGoalID('E', 38);
constexpr int32_t NME_GOAL_BUCK_DEAD = NMEGoalID('E', 39);

// The machine's animation names by index, and their hashes (filled on first use).
enum : int32_t {
    BUCK_ANIM_UNKNOWN,
    BUCK_ANIM_IDLE,
    BUCK_ANIM_ATTACK,
    BUCK_ANIM_ATTACK_LEFT,
    BUCK_ANIM_ATTACK_RIGHT,
    BUCK_ANIM_DEFEAT,
    BUCK_ANIM_COUNT
};
extern const char* const g_strz_buckanim[BUCK_ANIM_COUNT];
// The names' hashes, in the same order; filled at the enemies' start-up.
extern uint32_t g_hash_buckanim[BUCK_ANIM_COUNT];
void zNMEBuckotron_HashAnimNames();
uint32_t BuckAnim(int32_t index);

// The record's words after the entity: the first link, the spawn mode, the interval, the
// flag word (bit 0: starts paused) and the spawn limit.
constexpr uint32_t BUCK_REC_FIRSTLINK = 96;
constexpr uint32_t BUCK_REC_MODE = 100;
constexpr uint32_t BUCK_REC_INTERVAL = 104;
constexpr uint32_t BUCK_REC_FLAGS = 108;
constexpr uint32_t BUCK_REC_LIMIT = 112;

// The nozzle the birthing bubbles leave from.
constexpr uint32_t BUCK_BONE_NOZZLE = 8;
// The hazard kind of the machine's blast.
constexpr int32_t BUCK_HAZ_BUCKOBOOM = 11;

namespace Buckotron {
// A box 2.75 wide, 5.0 high and 2.75 deep, its centre 2.5 above the machine.
extern const NMEHelpBound::BndData bnd_info;
} // namespace Buckotron
namespace Buckotron::Explode {
extern const xVec3 vec_offset; // the blast 1.1 above the model
} // namespace Buckotron::Explode

class zNMEBuckotron : public zNMECommon {
  public:
    ~zNMEBuckotron() override = default;

    // "zNMEBuckotron": "Idle", "Attack_Left", "Attack_Right", "Defeat"; no transitions.
    xAnimTable* CreateAnimTable(xAnimTable* table) override;
    // The common init; the dust particles made ready for the scene.
    void Init(xEntAsset* asset) override;
    // The shrapnel parameter, then a spawner taken and filled from the links.
    void Setup() override;
    // The common reset, the spawner re-armed (paused when the record says so), Running.
    void Reset() override;
    void BUpdate(xVec3* pos) override;
    // The spawner's clean-up and mode while not paused; the brain; the timers.
    void Process(float dt) override;
    void SelfSetup() override;
    // Engine events by Buck_SysMail; any damage beats the machine.
    int32_t TypeHandleMail(NMEMsg* mail) override;
    // Running "Idle", Birthing "Attack_Right" and "Attack_Left" in turn over every machine,
    // Dying "Defeat".
    uint32_t AnimPick(int32_t gid, en_npcgspot spot, xGoal* goal) override;
    // The note to the spawner; nothing without one.
    void DuploNotice(int32_t note, void* data) override;
    virtual uint32_t DfltVulnFlags() { return 0xCFFFFFF7u; }
    // Checked and passed through by collision classes 0x18: the player's attacks reach it.
    uint8_t ColChkByFlags() const override { return 0x18; }
    uint8_t ColPenByFlags() const override { return 0x18; }

    int32_t Buck_SysMail(NMESysEvent* event);
    // Takes the depot's first free spawner and fills it from the record (nothing when none
    // is free: the machine stands and can still be beaten).
    void SetupSpawning();
    // Fills the spawner from the object and what it leads to: move points become spawn
    // points, enemies children (their own first link followed), groups are walked item by
    // item. Each object is taken once, by its kind; anything else is passed over.
    void ParseSpawnItem(xBase* item);
    // A word of the record's fixed part; `fallback` when the record does not hold it.
    uint32_t RecordWord(uint32_t offset, uint32_t fallback) const;
    // Whether the bone is there to read.
    bool HasBone(uint32_t bone) const;

    zNMESpawner* spawner = nullptr;
};

// NGE36: stands humming; a birth pushes Birthing.
class zNMEGoalBuckRunning : public zNMEGoalCommon {
  public:
    explicit zNMEGoalBuckRunning(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Exit(float dt, void* data) override;
    int32_t GoalHandleMail(NMEMsg* mail) override;
};

// NGE37: the birthing animation once, three bubbles a frame from the nozzle.
class zNMEGoalBuckBirthing : public zNMEGoalPushAnim {
  public:
    explicit zNMEGoalBuckBirthing(int32_t id) : zNMEGoalPushAnim(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
};

// NGE38: the spawning ends, "Defeat" plays with its spiral of bubbles, then Dead; the exit
// sets off the death effects and the blast. Takes every mail.
class zNMEGoalBuckDying : public zNMEGoalCommon {
  public:
    explicit zNMEGoalBuckDying(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
    int32_t Exit(float dt, void* data) override;
    int32_t GoalHandleMail(NMEMsg*) override { return 1; }
    // 16 bubbles on a line from 5.0 above the machine sweeping round it, three turns over
    // the animation, sinking to its base.
    void FuriousBubbles(zNMEBuckotron* buck, float dt);
};

// NGE39: the dead goal; a machine no longer present announces nothing. Takes every mail.
class zNMEGoalBuckDead : public zNMEGoalDead {
  public:
    explicit zNMEGoalBuckDead(int32_t id) : zNMEGoalDead(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t GoalHandleMail(NMEMsg*) override { return 1; }
};
