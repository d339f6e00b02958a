// Turrets: enemies that never walk. The turret base (type 57, which only idles), the turner
// (63 to 65: turns to face the player and plays a shooting rhythm), the pop-up (62: hides,
// raises itself, the same rhythm), the spiral (61: spins and sprays a steam jet that hurts the
// player) and the barrel turret (58 to 60: sweeps an arc of aim points and fires a turret ball
// at each), with their goals (family NGG, 0 to 14).
#pragma once

#include "core/math/xQuat.h"
#include "game/enemy/goals/zNMEGoalLoopAnim.h"
#include "game/enemy/goals/zNMEGoalGeneric.h"
#include "game/enemy/zNMECommon.h"

#include <cstdint>

struct ExhaustEmitter;

// The turret goals.
constexpr int32_t NME_GOAL_TURR_IDLE = NMEGoalID('G', 0);
constexpr int32_t NME_GOAL_TURR_RELOAD = NMEGoalID('G', 1);
constexpr int32_t NME_GOAL_TURR_HURT = NMEGoalID('G', 2);
constexpr int32_t NME_GOAL_TURR_DEAD = NMEGoalID('G', 3);
constexpr int32_t NME_GOAL_TURR_TREADY = NMEGoalID('G', 4);
constexpr int32_t NME_GOAL_TURR_TTURN = NMEGoalID('G', 5);
constexpr int32_t NME_GOAL_TURR_TSHOOT = NMEGoalID('G', 6);
constexpr int32_t NME_GOAL_TURR_PDORMANT = NMEGoalID('G', 7);
constexpr int32_t NME_GOAL_TURR_PALERT = NMEGoalID('G', 8);
constexpr int32_t NME_GOAL_TURR_PPATALPHA = NMEGoalID('G', 9);
constexpr int32_t NME_GOAL_TURR_BIDLE = NMEGoalID('G', 10);
constexpr int32_t NME_GOAL_TURR_BTURN = NMEGoalID('G', 11);
constexpr int32_t NME_GOAL_TURR_BSHOOT = NMEGoalID('G', 12);
constexpr int32_t NME_GOAL_TURR_BHURT = NMEGoalID('G', 13);
constexpr int32_t NME_GOAL_TURR_SPIRAL = NMEGoalID('G', 14);

// The turrets' animation names by index and their hashes (filled on first use).
enum : int32_t {
    TURR_ANIM_UNKNOWN,
    TURR_ANIM_IDLE,
    TURR_ANIM_IDLE_ALERT,
    TURR_ANIM_SHOOT,
    TURR_ANIM_SHOOT_PREP,
    TURR_ANIM_SHOOT_LOOP,
    TURR_ANIM_SHOOT_DONE,
    TURR_ANIM_TAUNT,
    TURR_ANIM_RELOAD,
    TURR_ANIM_DAMAGE,
    TURR_ANIM_POP_UP,
    TURR_ANIM_POP_DOWN,
    TURR_ANIM_COUNT
};
extern const char* const g_strz_turranim[TURR_ANIM_COUNT];
// The names' hashes, in the same order; filled at the enemies' start-up.
extern uint32_t g_hash_turranim[TURR_ANIM_COUNT];
void zNMETurret_HashAnimNames();
// The hash of the animation of that index.
uint32_t TurrAnim(int32_t index);

// The horizontal squared distance from the turret's model to the player's model; a large
// value when either has no matrix.
float TurrDstSqToPlayer(const zNMECommon* nme);

// Turns the model's rotation toward the wanted orientation by at most rate * dt (radians);
// lands exactly on it when the remaining angle is within the step. 1 when it arrived.
int32_t TurrTurnToward(zNMECommon* nme, const xQuat& wanted, float rate, float dt);

class zNMETurret : public zNMECommon {
  public:
    ~zNMETurret() override = default;
    // "zNMETurret": "Idle" only.
    xAnimTable* CreateAnimTable(xAnimTable* table) override;
    void Init(xEntAsset* asset) override { zNMECommon::Init(asset); }
    // "Idle" for every goal and spot.
    uint32_t AnimPick(int32_t gid, en_npcgspot spot, xGoal* goal) override;
    // A type-57 turret has no brain: it only idles.
    void SelfSetup() override {}
    void Reset() override;

  protected:
    // The brain of the listed goals with its default goal.
    void TurretBrain(const int32_t* goals, int32_t count, int32_t dflt);
    // The common reset, then the goal set.
    void TurretReset(int32_t goal);
    // The psyche's step, then the three countdowns.
    void TurretProcess(float dt);
};

class zNMETurTurner : public zNMETurret {
  public:
    ~zNMETurTurner() override = default;
    xAnimTable* CreateAnimTable(xAnimTable* table) override;
    void Reset() override { TurretReset(NME_GOAL_TURR_TREADY); }
    void Process(float dt) override { TurretProcess(dt); }
    void SelfSetup() override;
    // Damage of any kind kills at once (handled also without a brain); nothing else is taken.
    int32_t TypeHandleMail(NMEMsg* mail) override;
    uint32_t AnimPick(int32_t gid, en_npcgspot spot, xGoal* goal) override;
    // Checked and penetrated by classes 0x18 as the spiral and the barrel are: only so is it
    // filed in the enemies' grid, where the player's attacks look for what they hit.
    uint8_t ColChkFlags() const override { return 0; }
    uint8_t ColPenFlags() const override { return 0; }
    uint8_t ColChkByFlags() const override { return 0x18; }
    uint8_t ColPenByFlags() const override { return 0x18; }
};

class zNMETurPopup : public zNMETurret {
  public:
    ~zNMETurPopup() override = default;
    xAnimTable* CreateAnimTable(xAnimTable* table) override;
    void Reset() override { TurretReset(NME_GOAL_TURR_PDORMANT); }
    // The step, then every chained model instance drawn at 0.45.
    void Process(float dt) override;
    void SelfSetup() override;
    int32_t TypeHandleMail(NMEMsg* mail) override;
    uint32_t AnimPick(int32_t gid, en_npcgspot spot, xGoal* goal) override;
    // Checked and penetrated by classes 0x18 as the spiral and the barrel are: only so is it
    // filed in the enemies' grid, where the player's attacks look for what they hit.
    uint8_t ColChkFlags() const override { return 0; }
    uint8_t ColPenFlags() const override { return 0; }
    uint8_t ColChkByFlags() const override { return 0x18; }
    uint8_t ColPenByFlags() const override { return 0x18; }
};

class zNMETurSpiral : public zNMETurret {
  public:
    ~zNMETurSpiral() override = default;
    xAnimTable* CreateAnimTable(xAnimTable* table) override;
    void Init(xEntAsset* asset) override;
    void Reset() override { TurretReset(NME_GOAL_TURR_IDLE); }
    // The step, then every chained model instance drawn at 0.35.
    void Process(float dt) override;
    void SelfSetup() override;
    uint8_t ColChkFlags() const override { return 0; }
    uint8_t ColPenFlags() const override { return 0; }
    uint8_t ColChkByFlags() const override { return 0x18; }
    uint8_t ColPenByFlags() const override { return 0x18; }
    uint32_t AnimPick(int32_t gid, en_npcgspot spot, xGoal* goal) override;
};

namespace Barrel {
struct Config {
    int32_t hitPoints;
    float rng_notice;
    float rng_lose;
    float rng_attack;
    float rng_attackHold;
    float spd_sweep; // radians a second
    float spd_fast;
    int32_t hazType; // en_haztyp
    float spd_proj;
    float rng_proj;
    float tym_pause; // at an arc end
    int32_t cnt_aim; // aim points per arc

    static const Config cfg_tb_v1;
    static const Config cfg_tb_v2;
    static const Config cfg_tb_v3;
    // By variant: 0 and 1 v1, 2 v2, 3 v3.
    static const Config* const cfg_tb[4];
};
namespace Shoot {
extern const xVec3 vec_offsetGun; // the muzzle in the frame of bone 16
extern const float tym_shoot;     // a shot only while "Shoot" is at most this far in
} // namespace Shoot
extern const NMEHelpBound::BndData bnd_info;
namespace FX::TDust {
extern const ExhaustEmitter tdust;
}
// The dust ring of a barrel within 20 of the player. Tests watch it through this; by default
// it emits the ring.
extern void (*EmitDust)(zNMECommon* barrel);
} // namespace Barrel

class zNMETurBarrel : public zNMETurret {
  public:
    ~zNMETurBarrel() override = default;
    xAnimTable* CreateAnimTable(xAnimTable* table) override;
    // The turret's, then entity flag 0x40 cleared and base flag 0x10 set.
    void Init(xEntAsset* asset) override;
    // Common reset, BIdle, hits, the arc around the model's rotation, vulnerability, death
    // style 4 (event and reward).
    void Reset() override;
    void BUpdate(xVec3* pos) override;
    void Process(float dt) override { TurretProcess(dt); }
    void SelfSetup() override;
    uint8_t ColChkFlags() const override { return 0; }
    uint8_t ColPenFlags() const override { return 0; }
    uint8_t ColChkByFlags() const override { return 0x18; }
    uint8_t ColPenByFlags() const override { return 0x18; }
    // The variant's configuration (types 58, 59, 60).
    void CreateConfig(const char* name) override;
    int32_t TypeHandleMail(NMEMsg* mail) override;
    uint32_t AnimPick(int32_t gid, en_npcgspot spot, xGoal* goal) override;
    // 0 (sweep), 3 (keep sweeping), 4 (raised), 5 (either), 8 (not seen); see the barrel's
    // vision table. Ignores its last two arguments.
    uint32_t VisionTarget(xEnt* target, int32_t defcon, int32_t unused) const override;
    virtual uint32_t DfltVulnFlags() { return 0xCFFFFFF7u; }

    // The asset's arc angle in degrees (byte 96) and flag word (byte 104): 0 when the record
    // is too short to hold them.
    float AssetArcDegrees() const;
    uint32_t AssetFlags() const;
    // The arc around the base rotation B (sweep start and end quaternions).
    void BuildArc(const xMat3x3& base);
    // The orientation of aim point i.
    xQuat AimPoint(int32_t i) const;
    // Faces the arc toward the player (nothing within 0.25 horizontally); sets the
    // re-centred bit.
    void RetargetPlayer();
    // One turret ball from the muzzle; 1 when launched.
    int32_t BangBang();
    // The dust ring when the player is within 20 (three-dimensional).
    void DustKick();
    // The death style of the dead goal.
    void SetDeathStyle(int32_t style);

    int32_t hitsLeft = 0;
    uint8_t flg_turn = 0; // 0x80: re-centred, the next turn at the fast rate
    xQuat sweepStart = {{0, 0, 0}, 1};
    xQuat sweepEnd = {{0, 0, 0}, 1};
    const Barrel::Config* bcfg = &Barrel::Config::cfg_tb_v1;
};

// ---- goals ----------------------------------------------------------------------------------

// NGG 0: plays its animation; its transition check decides.
class zNMEGoalTurrIdle : public zNMEGoalCommon {
  public:
    explicit zNMEGoalTurrIdle(int32_t id) : zNMEGoalCommon(id) {}
};
// NGG 1: "Reload" once, then pops.
class zNMEGoalTurrReload : public zNMEGoalPushAnim {
  public:
    explicit zNMEGoalTurrReload(int32_t id) : zNMEGoalPushAnim(id) {}
};
// NGG 2: swallows damage and stun mail.
class zNMEGoalTurrHurt : public zNMEGoalPushAnim {
  public:
    explicit zNMEGoalTurrHurt(int32_t id) : zNMEGoalPushAnim(id) {}
    int32_t GoalHandleMail(NMEMsg* mail) override;
};
// NGG 3: the death effects, then the dead goal's entry by the death style; swallows damage
// and stun mail.
class zNMEGoalTurrDead : public zNMEGoalDead {
  public:
    explicit zNMEGoalTurrDead(int32_t id) : zNMEGoalDead(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t GoalHandleMail(NMEMsg* mail) override;
};
// NGG 4: the turner waits for the player within 15.
class zNMEGoalTurrTReady : public zNMEGoalCommon {
  public:
    explicit zNMEGoalTurrTReady(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Process(en_trantype* kind, float dt, void* data) override;
};
// NGG 5: the turner turns toward the player (at most pi/4 a second) and pushes its shooting
// every 5 s; back to waiting beyond 20.
class zNMEGoalTurrTTurn : public zNMEGoalCommon {
  public:
    explicit zNMEGoalTurrTTurn(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Resume(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
    float tmr_fire = 5.0f;
};
// NGG 6: intro, loop once, outro, pop.
class zNMEGoalTurrTShoot : public zNMEGoalLoopAnim {
  public:
    explicit zNMEGoalTurrTShoot(int32_t id) : zNMEGoalLoopAnim(id) {}
};
// NGG 7: the pop-up hidden; raised for the player within 15.
class zNMEGoalTurrPDormant : public zNMEGoalCommon {
  public:
    explicit zNMEGoalTurrPDormant(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Process(en_trantype* kind, float dt, void* data) override;
};
// NGG 8: the pop-up raised; hides beyond 20, pushes its shooting every 5 s.
class zNMEGoalTurrPAlert : public zNMEGoalCommon {
  public:
    explicit zNMEGoalTurrPAlert(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Resume(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
    float tmr_fire = 5.0f;
};
// NGG 9: intro, loop once, outro, pop.
class zNMEGoalTurrPPatAlpha : public zNMEGoalLoopAnim {
  public:
    explicit zNMEGoalTurrPPatAlpha(int32_t id) : zNMEGoalLoopAnim(id) {}
};
// NGG 10: the barrel looks on about 21 % of frames: sweeps at vision 0, raised at 4 or less,
// lowered above 5.
class zNMEGoalTurrBIdle : public zNMEGoalCommon {
  public:
    explicit zNMEGoalTurrBIdle(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Process(en_trantype* kind, float dt, void* data) override;
};
// NGG 11: the sweep.
class zNMEGoalTurrBTurn : public zNMEGoalCommon {
  public:
    explicit zNMEGoalTurrBTurn(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
    // The goal it asks for (0 none) and its kind.
    int32_t SubStateUpdate(zNMETurBarrel* barrel, float dt, en_trantype* kind);
    // 1 when the barrel stands at the first end of the arc.
    int32_t GoToStart(zNMETurBarrel* barrel, float dt);
    // 0 on the way, 1 at an aim point, 2 at an arc end.
    int32_t RotateUpdate(zNMETurBarrel* barrel, float dt);

    int32_t idx_aim = 0;
    float tmr_pause = -1.0f;
    int8_t substate = 0;
    uint8_t flg_sweep = 0; // 0x80 toward aim point 0; 0x40 reload pending
};
// NGG 12: "Shoot" once; one ball in its first 0.05 s.
class zNMEGoalTurrBShoot : public zNMEGoalPushAnim {
  public:
    explicit zNMEGoalTurrBShoot(int32_t id) : zNMEGoalPushAnim(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
    int32_t cnt_shots = 0;
};
// NGG 13: at least 5 s of "Damage"; swallows damage mail.
class zNMEGoalTurrBHurt : public zNMEGoalCommon {
  public:
    explicit zNMEGoalTurrBHurt(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
    int32_t GoalHandleMail(NMEMsg* mail) override;
    float tmr_hurt = 5.0f;
};
// NGG 14: the spiral spins and sprays; back to idle beyond 30.
class zNMEGoalTurrSpiral : public zNMEGoalCommon {
  public:
    explicit zNMEGoalTurrSpiral(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Process(en_trantype* kind, float dt, void* data) override;
    // The steam ray, tested once every 5 or 6 frames.
    void EmitSteam(zNMECommon* nme, float dt);
    int32_t cnt_jetTest = 0;
};

// The spiral's idle check: NGG 14 (set) with the living player within 25 and enemies free to
// see the player; else 0.
int32_t Spiral_SeePlyr(xGoal* goal, void* data, en_trantype* kind, float dt, void* ctx);
