// Korvish, first fight: a boss in three stages of health who leaps between evade points and
// throws golf-ball bombs at the player, with a companion bat that copies his pose. His brain
// is seven goals (Normal, Evade, Battle, Attack, Taunt, Damage, Dead); the stage flow runs on
// his own events and damage, the boss camera is on while he fights.
#pragma once

#include "core/fx/xModelBlur.h"
#include "game/camera/zBossCam_Binary.h"
#include "game/enemy/goals/zNMEGoalGeneric.h"
#include "game/enemy/zNMECommon.h"
#include "game/enemy/zNMEHealthMeter.h"
#include "game/sound/zStreamedSound.h"

#include <cstdint>

struct xGroup;
struct xParabola;
struct zMovePoint;
class zNMEVQBat;

constexpr int32_t NPC_TYPE_KORVISH = 96;
constexpr int32_t NPC_TYPE_VQBAT = 99;

constexpr int32_t NME_GOAL_KOR_NORMAL = NMEGoalID('E', 40);
constexpr int32_t NME_GOAL_KOR_EVADE = NMEGoalID('E', 41);
constexpr int32_t NME_GOAL_KOR_BATTLE = NMEGoalID('E', 42);
constexpr int32_t NME_GOAL_KOR_ATTACK = NMEGoalID('E', 43);
constexpr int32_t NME_GOAL_KOR_TAUNT = NMEGoalID('E', 44);
constexpr int32_t NME_GOAL_KOR_DAMAGE = NMEGoalID('E', 45);
constexpr int32_t NME_GOAL_KOR_DEAD = NMEGoalID('E', 46);
constexpr int32_t NME_GOAL_VQBAT_IDLE = NMEGoalID('E', 54);
constexpr int32_t NME_GOAL_VQBAT_DEAD = NMEGoalID('E', 55);

// The boss's stage events.
enum : uint32_t {
    KOR_EVENT_STAGE_SET = 718,
    KOR_EVENT_STAGE_BEGAN = 719,
    KOR_EVENT_STAGE_ENDED = 720,
    KOR_EVENT_A_BEGAN = 721,
    KOR_EVENT_A_ENDED = 722,
    KOR_EVENT_B_BEGAN = 723,
    KOR_EVENT_B_ENDED = 724,
    KOR_EVENT_C_BEGAN = 725,
    KOR_EVENT_C_ENDED = 726,
    KOR_EVENT_MOVEPOINT_GROUP = 596,
};

// The throwing hand.
constexpr uint32_t KORVISH_BONE_HAND = 30;
// The lobbed hazard kind of the bombs.
constexpr int32_t KORVISH_HAZ_GOLFBALL = 43;

// The 30 animation states the boss and the bat share, after "Unknown" (no state).
constexpr int32_t KOR_ANIM_COUNT = 31;
extern const char* const g_strz_kornanim[KOR_ANIM_COUNT];
// The names' hashes, in the same order; filled at the enemies' start-up.
extern uint32_t g_hash_kornanim[KOR_ANIM_COUNT];
void zNMEKorvish_HashAnimNames();
// Fills (or makes, named `name`, when null) the shared table.
xAnimTable* CreateKorvishAndVQBatAnimTable(xAnimTable* table, const char* name);

namespace Korvish::Config {
struct Stage {
    int32_t health;
    float tooCloseRadius;
    float tooCloseRadiusUp; // when the player's throw is upgraded above level 1
    float rangeNear, rangeMid, rangeFar, rangeMax;
    float bombSpeed; // horizontal, units a second
    int32_t bombsPerAttack;
    float throwTime; // attack animation time of the throw
    float unread;
    float attackInterval;
    float evadeCooldown;
    int32_t attacksBeforeEvade;
};
extern const NMECfgCommon cfg_common_Korvish;
extern const Stage cfg_junkyard_s1, cfg_junkyard_s2, cfg_junkyard_s3;
extern const Stage* const cfg_junkStages[6];
} // namespace Korvish::Config

namespace Korvish::GlobalData {
extern int32_t allowEvasion, useTooCloseEvasion, lifeIsWar;
}
namespace Korvish::Camera {
extern const float cfg_bossCam[15];
}
namespace Korvish::Attack {
extern const xVec3 vec_boneOffset;
}
namespace Korvish::MoveBlur {
extern const xModelBlur::config_data jumpBlur;
}

// The brain's listener; hears nothing it acts on.
class KorvishLetMeKnow : public xPSYNote {
  public:
    void Notice(en_psynote, xGoal*, void*) override {}
};

class zNMEKorvish : public zNMECommon {
  public:
    ~zNMEKorvish() override = default;

    xAnimTable* CreateAnimTable(xAnimTable* table) override;
    // The common init; the boss camera made and handed to the cruise bubble as its launch
    // camera; the leap trail; the voice lines.
    void Init(xEntAsset* asset) override;
    // Init's own part: configuration, camera, trail, voice lines.
    void InitFight();
    // Shrapnel, the bat ("VQ_NPC_01", a bat or none), stages 0 then 1, Normal, the bar.
    void Setup() override;
    // The evade group (record word at 100), the first evade point, the fight from the top:
    // stage 0 now, stage 2 on the next process.
    void Reset() override;
    void BUpdate(xVec3* pos) override;
    void Process(float dt) override;
    // Updates the bat as the enemy module updates an enemy.
    void NewTime(float dt) override;
    void RenderHud() override;
    // The cruise bubble's camera hooks and launch camera cleared, the camera destroyed.
    void Destroy() override;
    void SelfSetup() override;
    uint8_t ColChkFlags() const override { return 0; }
    uint8_t ColPenFlags() const override { return 0; }
    uint8_t ColChkByFlags() const override { return 0x18; }
    uint8_t ColPenByFlags() const override { return 0x18; }
    uint8_t PhysicsFlags() const override { return 0; }
    void CreateConfig(const char* name) override;
    // The boss camera's two targets: the player, the boss.
    void PostProcess(float dt) override;
    int32_t TypeHandleMail(NMEMsg* msg) override;
    uint32_t AnimPick(int32_t gid, en_npcgspot spot, xGoal* goal) override;
    int32_t GoalPick(xGoal* goal, int32_t& id, en_trantype& kind) override;
    int32_t IsAlive() override { return stageIndex >= 2 && stageIndex <= 4 ? 1 : 0; }
    // 8 out of the fight, 2 evade now, 1 turn toward the player, 0/3/4/5 in reach.
    uint32_t VisionTarget(xEnt* target, int32_t level, int32_t flags) const override;
    // The record's move point at byte 96, or null.
    zMovePoint* MvptFirstFollow() override;
    uint32_t DfltVulnFlags() const { return 0xC07B0007u; }

    // The nearest evade point away from the player, else the nearest toward him; none
    // within 1 of the boss, none but move points, never `exclude`.
    zMovePoint* PickEvade(const zMovePoint* exclude) const;
    void SetStage(int32_t n);
    // The engine events the boss handles itself (stage set, evade group).
    int32_t KorMailSys(NMESysEvent* event);
    int32_t KorMailDamage(NMEDamageInfo* damage);
    // Health spent by `amount` (not below 0); at 0 the stage-ended events; at 0 in stage 4
    // death. Answers whether it died.
    bool SpendHealth(int32_t amount);
    // The Dead goal with death mode 2, stage 5.
    void Die();
    // The stage-ended events of the current stage.
    void SendStageEnded();
    // Starts the state on the boss, then on the bat; the boss's state id or 0.
    uint32_t AnimStartBoth(int32_t gid, int32_t spot);
    // One golf bomb from the hand at the player; 1 when thrown.
    int32_t GolfBomb();
    // The record's word at `offset`; 0 when the record's fixed part does not hold it.
    uint32_t RecordWord(uint32_t offset) const;
    const xVec3* Pos() const;

    int32_t health = 0;
    const Korvish::Config::Stage* stageCfg = nullptr;
    float evadeTimer = -1.0f;
    int32_t attacksLeft = -1;
    zMovePoint* evadePoint = nullptr;
    zNMEVQBat* bat = nullptr;
    int32_t stageIndex = 0;
    xModelBlur leapBlur;
    zStreamedSoundList voice{};
    KorvishLetMeKnow listener;
    int32_t beginFight = 0;
    zBossCam_Binary bossCam;
    int32_t camModeNow = 0;
    int32_t camModeWanted = 0;
    xGroup* evadeGroup = nullptr;
    NMEHealthMeter::MeterData meter;
};

// The companion bat: copies the boss's root matrix, animation and time.
class zNMEVQBat : public zNMECommon {
  public:
    ~zNMEVQBat() override = default;
    xAnimTable* CreateAnimTable(xAnimTable* table) override;
    // The common init; the entity update cleared (the boss updates the bat).
    void Init(xEntAsset* asset) override;
    // Shrapnel; the boss ("KORVISH_ENEMY_01", a first-fight boss or none).
    void Setup() override;
    void Reset() override;
    void Process(float dt) override;
    void SelfSetup() override;
    uint8_t ColChkFlags() const override { return 0; }
    uint8_t ColPenFlags() const override { return 0; }
    uint8_t ColChkByFlags() const override { return 0; }
    uint8_t ColPenByFlags() const override { return 0; }
    uint8_t PhysicsFlags() const override { return 0; }
    // The boss's current state; "Idle01" without a boss.
    uint32_t AnimPick(int32_t gid, en_npcgspot spot, xGoal* goal) override;

    zNMEKorvish* boss = nullptr;
};

// ---- the goals ------------------------------------------------------------------------------

class zNMEGoalKorNormal : public zNMEGoalCommon {
  public:
    explicit zNMEGoalKorNormal(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Exit(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
};

class zNMEGoalKorEvade : public zNMEGoalCommon {
  public:
    explicit zNMEGoalKorEvade(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Exit(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
    int32_t GoalHandleMail(NMEMsg* mail) override;
    // The animation phases; true when the landing has played out.
    bool UpdateAnim(zNMEKorvish* kor, float dt);
    // One step along the parabola; true when the path is done.
    bool PathParabola(zNMEKorvish* kor);

    xParabola* parabola = nullptr;
    void* ribbon = nullptr; // the first fight makes none
    float flightTimer = 0.0f;
    int8_t ribbonCountdown = 0;
    int8_t leapPhase = 0;
    bool noTarget = false;
    bool walkArrived = false;
};

class zNMEGoalKorBattle : public zNMEGoalCommon {
  public:
    explicit zNMEGoalKorBattle(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
    float attackTimer = -1.0f;
};

class zNMEGoalKorAttack : public zNMEGoalCommon {
  public:
    explicit zNMEGoalKorAttack(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
    int32_t bombsLeft = 0;
    xVec3 attackTarget{};
};

class zNMEGoalKorTaunt : public zNMEGoalCommon {
  public:
    explicit zNMEGoalKorTaunt(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
};

class zNMEGoalKorDamage : public zNMEGoalCommon {
  public:
    explicit zNMEGoalKorDamage(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Exit(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
    int32_t GoalHandleMail(NMEMsg* mail) override;
};

class zNMEGoalKorDead : public zNMEGoalDead {
  public:
    explicit zNMEGoalKorDead(int32_t id) : zNMEGoalDead(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Exit(float dt, void* data) override;
};

class zNMEGoalVQBatIdle : public zNMEGoalCommon {
  public:
    explicit zNMEGoalVQBatIdle(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Process(en_trantype* kind, float dt, void* data) override;
};

class zNMEGoalVQBatDead : public zNMEGoalDead {
  public:
    explicit zNMEGoalVQBatDead(int32_t id) : zNMEGoalDead(id) {}
    int32_t Enter(float dt, void* data) override;
};
