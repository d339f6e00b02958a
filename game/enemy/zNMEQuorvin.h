// The quorvin: a large robot on a rotor with the zap gun and two bomb pods. It bombs the
// player from afar, beams a player within 10 units, and turns its repel beam on a bowling
// ball rolled under it, pushing the ball away and down.
#pragma once

#include "game/enemy/zNMEZapper.h"

#include <cstdint>

constexpr int32_t NME_GOAL_QUORV_NORMAL = NMEGoalID('E', 28);
constexpr int32_t NME_GOAL_QUORV_AWARE = NMEGoalID('E', 29);
constexpr int32_t NME_GOAL_QUORV_BATTLE = NMEGoalID('E', 30);
constexpr int32_t NME_GOAL_QUORV_ZAP = NMEGoalID('E', 31);
constexpr int32_t NME_GOAL_QUORV_BOMB = NMEGoalID('E', 32);
constexpr int32_t NME_GOAL_QUORV_BOWL = NMEGoalID('E', 33);
constexpr int32_t NME_GOAL_QUORV_WOUND = NMEGoalID('E', 34);
constexpr int32_t NME_GOAL_QUORV_MOVE = NMEGoalID('E', 35);

class zDustRingEmitter;

namespace Quorvin::Config {
struct Record {
    int32_t hitPoints;
    float unused;
    float rng_warnNear;
    float rng_warnFar; // also the beam range
    float rng_nearAttack;
    float rng_farAttack;
    float rng_watch;
    float rng_lose;
    float spd_battle; // also the rotor's speed reference
    float acc_battle;
    float spd_turn;
    int32_t typ_bomb;
    float spd_bomb;
};
extern const Record cfg_quorvin_v3;
extern const Record* const cfg_quorv[10];
} // namespace Quorvin::Config

namespace Quorvin::MissilePod {
extern const xVec3 vec_offLeft;
extern const xVec3 vec_offRight;
} // namespace Quorvin::MissilePod

// The rotor's turn rate, radians a second (4.5 turns).
constexpr float QUORV_ROTOR_RATE = 28.274334f;
constexpr int32_t QUORV_ROTOR_BONE = 27;

class zNMEQuorvin;

class QuorvLetMeKnow : public xPSYNote {
  public:
    void Notice(en_psynote note, xGoal* goal, void* data) override;
    zNMEQuorvin* owner = nullptr;
    xPsyche* brain = nullptr;
};

class zNMEQuorvin : public zNMEStandard {
  public:
    ~zNMEQuorvin() override = default;

    void CreateConfig(const char* name) override;
    void Init(xEntAsset* asset) override;
    void Setup() override;
    void Reset() override;
    void SelfSetup() override;
    void SelfDestroy() override;
    int32_t GoalPick(xGoal* goal, int32_t& id, en_trantype& kind) override;
    uint32_t AnimPick(int32_t gid, en_npcgspot spot, xGoal* goal) override;
    xAnimTable* CreateAnimTable(xAnimTable* table) override;
    int32_t TypeHandleMail(NMEMsg* mail) override;
    int32_t QuorvMailSys(NMESysEvent* event);
    // As the zapper's codes, without the too-close code 2.
    uint32_t VisionTarget(xEnt* target, int32_t defcon, int32_t unused) const override;
    void Process(float dt) override;
    // The rotor (bone 27) turns, then the gun.
    void NewTime(float dt) override;
    void RenderExtra() override;
    void BUpdate(xVec3* pos) override;
    float HealthRatio() override;
    uint32_t DfltVulnFlags() override { return 0xCFFFFFF7u; }
    uint8_t ColChkFlags() const override { return 0; }
    uint8_t ColPenFlags() const override { return 0; }
    uint8_t ColChkByFlags() const override { return 0x18; }
    uint8_t ColPenByFlags() const override { return 0x18; }
    uint8_t PhysicsFlags() const override { return 0; }
    // The hum stops, then the robots' death.
    void DieTheGoodDeath() override;

    // The gun's mode from the main brain's active goal.
    void UpdateGunnerStatus();
    // The player's bowling ball threatens from below: 0.25 to 5.0 units under, within 12
    // horizontally, not receding faster than 4.0. Direction and distance to it when asked.
    bool ChkBowlingBall(xVec3* dirOut, float* distOut) const;
    // The rotor's dust; off in the static data.
    void HelioDustUpdate(float dt);

    xPsyche* psyMove = nullptr;
    const Quorvin::Config::Record* cfgQuorv = nullptr;
    ZapGun::NMEZapomatic zapgun;
    zQuorvEngine hum;
    QuorvLetMeKnow listener;
    float ang_rotor = 0.0f;
    zDustRingEmitter* dust = nullptr;
    int8_t cnt_dust = -1;
};

class zNMEGoalQuorvNormal : public zNMEGoalCommon {
  public:
    explicit zNMEGoalQuorvNormal(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Exit(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
};
class zNMEGoalQuorvAware : public zNMEGoalCommon {
  public:
    explicit zNMEGoalQuorvAware(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Process(en_trantype* kind, float dt, void* data) override;
};
class zNMEGoalQuorvBattle : public zNMEGoalCommon {
  public:
    explicit zNMEGoalQuorvBattle(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
    // The exits in their order; 0 for none.
    int32_t ChkExitCases(zNMEQuorvin* q, int32_t& id, en_trantype& kind);
    float tmr_attack = -1.0f;
};
class zNMEGoalQuorvZap : public zNMEGoalLoopAnim {
  public:
    explicit zNMEGoalQuorvZap(int32_t id) : zNMEGoalLoopAnim(id) {}
    int32_t Process(en_trantype* kind, float dt, void* data) override;
};
class zNMEGoalQuorvBomb : public zNMEGoalCommon {
  public:
    explicit zNMEGoalQuorvBomb(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
    // Where the bomb from the launch point L lands: the player predicted distance/10 s ahead
    // (0.25 to 3.0), 0.75 up; the player's middle when that lies beyond 60 degrees of the
    // facing.
    static void PickTarget(zNMEQuorvin* q, xVec3* target, const xVec3* launch);
    // One bomb from the pod of the side bit; false when none was launched.
    bool BombsAway(zNMEQuorvin* q);
    uint8_t flg_bomb = 0; // 0x80: the left pod
    int32_t cnt_fired = 0;
};
class zNMEGoalQuorvBowl : public zNMEGoalCommon {
  public:
    explicit zNMEGoalQuorvBowl(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
    // Turns to the ball at pi rad/s and pushes it away (60 s) and down (15 s), s = max(0.25,
    // 1 - d/12).
    void RepelBowlBall(float dt);
    float tmr_limit = -1.0f;
    float tmr_ballChk = -1.0f;
};
class zNMEGoalQuorvWound : public zNMEGoalCommon {
  public:
    explicit zNMEGoalQuorvWound(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
    float tmr_goal = -1.0f;
};
class zNMEGoalQuorvMove : public zNMEGoalSentry {
  public:
    explicit zNMEGoalQuorvMove(int32_t id) : zNMEGoalSentry(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
    xVec3 pos_home{};
    uint16_t flg_move = 0;
};
