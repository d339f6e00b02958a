// Korvish, second fight, by the sea: the first fight's boss without his bat, in three stages of
// 12 health. He throws fans of knives that land at even steps along the line to the player,
// leaps to the evade point farthest from the player with a splash at the landing, leaves an
// attack, taunt or hit reaction for a leap as soon as an evade is due, and keeps his camera out
// of a rock's sphere. His brain is seven goals (Normal, Evade, Battle, Attack, Taunt, Damage,
// Dead); the stage events and animation names are the first fight's.
#pragma once

#include "core/fx/xModelBlur.h"
#include "game/boss/zNMEKorvish.h"
#include "game/camera/zBossCam_Binary.h"
#include "game/enemy/goals/zNMEGoalGeneric.h"
#include "game/enemy/zNMECommon.h"
#include "game/enemy/zNMEHealthMeter.h"
#include "game/enemy/zNMEParFX.h"
#include "game/hud/zHud.h"
#include "game/sound/zStreamedSound.h"

#include <cstdint>

struct xGroup;
struct xParabola;
struct zMovePoint;

constexpr int32_t NPC_TYPE_KORTOO = 97;

constexpr int32_t NME_GOAL_KORT_NORMAL = NMEGoalID('E', 47);
constexpr int32_t NME_GOAL_KORT_EVADE = NMEGoalID('E', 48);
constexpr int32_t NME_GOAL_KORT_BATTLE = NMEGoalID('E', 49);
constexpr int32_t NME_GOAL_KORT_ATTACK = NMEGoalID('E', 50);
constexpr int32_t NME_GOAL_KORT_TAUNT = NMEGoalID('E', 51);
constexpr int32_t NME_GOAL_KORT_DAMAGE = NMEGoalID('E', 52);
constexpr int32_t NME_GOAL_KORT_DEAD = NMEGoalID('E', 53);

// The thrown hazard kind of the knives.
constexpr int32_t KORTOO_HAZ_KNIFE = 50;
// The sound-table slot of the hit on the player.
constexpr int32_t KORTOO_SND_HIT_PLAYER = 9;

// The animation names: the first fight's.
extern const char* const* const g_strz_kortanim;
// Their hashes, in the same order; filled at the enemies' start-up.
extern uint32_t g_hash_kortanim[KOR_ANIM_COUNT];
void zNMEKorToo_HashAnimNames();

namespace KorvishToo::Config {
struct Stage {
    int32_t health;
    float tooCloseRadius;
    float rangeNear, rangeMid, rangeFar, rangeMax;
    int32_t unread0;
    float unread1;
    int32_t unread2;
    float unread3;
    float knifeSpeed; // units a second
    int32_t knivesPerAttack;
    float knifeNearest; // distance of the first knife's landing spot
    float unread4;
    float knifeLift; // height added to every landing spot
    float attackInterval;
    float evadeCooldown;
    int32_t attacksBeforeEvade;
};
extern const NMECfgCommon& cfg_common_Korvish;
extern const Stage cfg_brunride_s1, cfg_brunride_s2, cfg_brunride_s3;
extern const Stage* const cfg_brunStages[6];
} // namespace KorvishToo::Config

namespace KorvishToo::GlobalData {
extern int32_t allowEvasion, lifeIsWar;
}
namespace KorvishToo::Camera {
extern const float cfg_bossCam[15];
}
namespace KorvishToo::CamRepel {
extern const xVec3 pos_center;
extern const float rad_repel;
} // namespace KorvishToo::CamRepel
namespace KorvishToo::Attack {
extern const xVec3 vec_boneOffset;
}
namespace KorvishToo::BlurFX {
extern const xModelBlur::config_data jumpBlur;
// Times of the large (crossing) and small trails: lifetime, opacity.
extern const float jumpBlurLG[2], jumpBlurSM[2];
} // namespace KorvishToo::BlurFX
namespace KorvishToo::Evade {
extern const PopGasEmitter gasSplash;
}

// A bar meter that sets itself up and updates as nothing; the drawn bar is the boss meter.
class KorTooMeter : public zHud::BarMeter<int32_t> {
  public:
    void setup() override {}
    void update(float) override {}
};

class zNMEKorToo : public zNMECommon {
  public:
    ~zNMEKorToo() override = default;

    xAnimTable* CreateAnimTable(xAnimTable* table) override;
    // The common init, then the fight's own part.
    void Init(xEntAsset* asset) override;
    // Configuration, camera (its override hook this boss's), both trails, voice lines, the
    // splash's particle kind.
    void InitFight();
    // Shrapnel, stages 0 then 1, Normal, the bar.
    void Setup() override;
    // The evade group (record word at 100), the first evade point, the fight from the top.
    void Reset() override;
    void BUpdate(xVec3* pos) override;
    void Process(float dt) override;
    void RenderHud() override;
    // The cruise bubble's camera hooks and launch camera cleared, the camera destroyed.
    void Destroy() override;
    void SelfSetup() override;
    uint8_t ColChkFlags() const override { return 0; }
    uint8_t ColPenFlags() const override { return 0; }
    uint8_t ColChkByFlags() const override { return 0x18; }
    uint8_t ColPenByFlags() const override { return 0x08; }
    uint8_t PhysicsFlags() const override { return 0; }
    void CreateConfig(const char* name) override;
    void PostProcess(float dt) override;
    int32_t TypeHandleMail(NMEMsg* msg) override;
    uint32_t AnimPick(int32_t gid, en_npcgspot spot, xGoal* goal) override;
    int32_t GoalPick(xGoal* goal, int32_t& id, en_trantype& kind) override;
    int32_t IsAlive() override { return stageIndex >= 2 && stageIndex <= 4 ? 1 : 0; }
    // 8 out of the fight, 2 evade now, 1 turn toward the player, 0/3/4/5 in reach.
    uint32_t VisionTarget(xEnt* target, int32_t level, int32_t flags) const override;
    zMovePoint* MvptFirstFollow() override;
    uint32_t WannaPoolShadow() override { return 2; }
    uint32_t DfltVulnFlags() const { return 0xC07B0007u; }

    // The knock-back of the player by this boss: the hit sound on the player, voice line 0.
    void RespondToHittingPlayer();
    // The boss camera's override: out of the repel sphere while this boss's camera is on.
    static void BossCamOverride(zBossCam_Binary* cam, float dt, void* context);

    // With a group: the move point farthest from the player of those at least 1.5 from the
    // boss (the current one may be it); without: the point after `current` on its path.
    zMovePoint* PickEvadePoint(zMovePoint* current) const;
    void SetStage(int32_t n);
    int32_t KorMailSys(NMESysEvent* event);
    int32_t KorMailDamage(NMEDamageInfo* damage);
    // Health spent by `amount` (not below 0); at 0 the stage-ended events; at 0 in stage 4
    // death. Answers whether it died.
    bool SpendHealth(int32_t amount);
    void Die();
    // "Boss Stage Ended", then the stage's own ended event.
    void SendStageEnded();
    uint32_t AnimStartGoal(int32_t gid, int32_t spot);
    // Knife number `i` of the attack from the hand toward `target`; 1 when thrown.
    int32_t ThrowKnife_Toes(int32_t i, const xVec3& target);
    // The splash sprayed toward the parabola's landing point, weaker as the animation ends.
    void SplashLanding(const xParabola* parabola);
    // Its velocity: 5 x clamp01((D - t) / D) along the unit direction from the parabola's start
    // to its landing point (straight up when they meet), D and t the current animation's
    // duration and time.
    xVec3 SplashVelocity(const xParabola* parabola) const;
    uint32_t RecordWord(uint32_t offset) const;
    const xVec3* Pos() const;

    int32_t health = 0;
    KorTooMeter meter;
    const KorvishToo::Config::Stage* stageCfg = nullptr;
    float evadeTimer = -1.0f;
    int32_t attacksLeft = -1;
    zMovePoint* evadePoint = nullptr;
    int32_t stageIndex = 0;
    xModelBlur blurSmall;
    xModelBlur blurLarge;
    zStreamedSoundList voice{};
    xGroup* evadeGroup = nullptr;
    int32_t beginFight = 0;
    zBossCam_Binary bossCam;
    int32_t camModeNow = 0;
    int32_t camModeWanted = 0;
    NMEHealthMeter::MeterData healthBar;
};

// ---- the goals ------------------------------------------------------------------------------

class zNMEGoalKortNormal : public zNMEGoalCommon {
  public:
    explicit zNMEGoalKortNormal(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Exit(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
};

class zNMEGoalKortEvade : public zNMEGoalCommon {
  public:
    explicit zNMEGoalKortEvade(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Exit(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
    int32_t GoalHandleMail(NMEMsg* mail) override;
    bool UpdateAnim(zNMEKorToo* kor, float dt);
    bool PathParabola(zNMEKorToo* kor);

    xParabola* parabola = nullptr;
    void* ribbon = nullptr; // none is made
    float flightTimer = 0.0f;
    int8_t ribbonCountdown = 0;
    int8_t leapPhase = 0;
    bool crossing = false; // the large trail
    bool noTarget = false;
    bool walkArrived = false;
};

class zNMEGoalKortBattle : public zNMEGoalCommon {
  public:
    explicit zNMEGoalKortBattle(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
    float attackTimer = -1.0f;
};

class zNMEGoalKortAttack : public zNMEGoalCommon {
  public:
    explicit zNMEGoalKortAttack(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
    int32_t knivesLeft = 0;
    xVec3 attackTarget{};
    uint8_t toggle = 0; // flips on each entry; not read
};

class zNMEGoalKortTaunt : public zNMEGoalCommon {
  public:
    explicit zNMEGoalKortTaunt(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
};

class zNMEGoalKortDamage : public zNMEGoalCommon {
  public:
    explicit zNMEGoalKortDamage(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Exit(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
    int32_t GoalHandleMail(NMEMsg* mail) override;
};

class zNMEGoalKortDead : public zNMEGoalDead {
  public:
    explicit zNMEGoalKortDead(int32_t id) : zNMEGoalDead(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Exit(float dt, void* data) override;
};
