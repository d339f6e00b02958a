// The zap gun two robot kinds carry (the zapper and the quorvin), the engine hum they share,
// and the zapper: a hovering robot that keeps its distance, turns to the player and zaps.
//
// The gun is a plain object in the robot. The robot's brain sets its mode; every frame the gun
// turns the robot's gun bone (28) along the robot's facing, finds its tip and the player's
// predicted middle, and by mode shows warning sparks, the scanning target lasers and the
// charge-and-fire beam that hurts the player, or the repel beams at the bowling ball.
#pragma once

#include "core/fx/xFXRibbon.h"
#include "core/math/xVec3.h"
#include "game/enemy/goals/zNMEGoalCommon.h"
#include "game/enemy/goals/zNMEGoalLoopAnim.h"
#include "game/enemy/goals/zNMEGoalSentry.h"
#include "game/enemy/zNMEStandard.h"
#include "game/enemy/zNMESupport.h"

#include <cstdint>

class xFXRibbon;
struct PlasmaEmitter;
namespace NMEHelpRib {
struct RibData;
}
struct xModelInstance;
struct xMat4x3;

// The zapper's goals.
constexpr int32_t NME_GOAL_ZAP_NORMAL = NMEGoalID('E', 22);
constexpr int32_t NME_GOAL_ZAP_AWARE = NMEGoalID('E', 23);
constexpr int32_t NME_GOAL_ZAP_BATTLE = NMEGoalID('E', 24);
constexpr int32_t NME_GOAL_ZAP_WOUND = NMEGoalID('E', 25);
constexpr int32_t NME_GOAL_ZAP_ZAP = NMEGoalID('E', 26);
constexpr int32_t NME_GOAL_ZAP_MOVE = NMEGoalID('E', 27);
// The shared robot goals the ranged robots name.
constexpr int32_t NME_GOAL_DEAD = NMEGoalID('N', 5);
constexpr int32_t NME_GOAL_NOMANLAND = NMEGoalID('N', 6);

namespace ZapGun {

enum en_zapmod : int32_t {
    ZAP_MODE_NONE = 0,
    ZAP_MODE_OFF = 1,
    ZAP_MODE_IDLE = 2,  // aim only
    ZAP_MODE_WARN = 3,  // aim, warning sparks
    ZAP_MODE_SHOOT = 4, // aim, charge and fire
    ZAP_MODE_REPEL = 5, // aim, beam test, warning sparks, repel beams at the bowling ball
};

// The gun bone of both kinds, and the two sound rows the gun plays besides the beam hum.
constexpr int32_t ZAP_GUN_BONE = 28;
constexpr int32_t ZAP_ROW_READY = 7;
constexpr int32_t ZAP_ROW_BEAM = 8;
constexpr int32_t ZAP_ROW_ZAP = 9;

// The lasers every gun of the scene shares: the thin scanning lasers, the firing beam and the
// repel beams. A laser's scroll rates sit in its record's two spare words (U, then V).
extern NMELaser laser_target;
extern NMELaser laser_pulser;
extern NMELaser laser_repel;
namespace LaserData {
extern bool needuvincr;
}
namespace LaserPulser {
extern bool needuvincr;
}
namespace LaserRepel {
extern bool needuvincr;
}
// Null textures and running offsets 0.0 (the robots' Init), so the next set-up fills them.
void LaserClear();
// Each record whose texture is still null from "fx_solid" and the tables' widths, rates and
// colours.
void LaserApplyConfig();
// The enemy module's post-timestep: each laser whose advance flag is up scrolls by dt times
// its rates, and the flag is cleared.
void LaserAdvance(float dt);

namespace Warn {
extern const PlasmaEmitter plasmaWarning;
}
namespace Dare {
extern const PlasmaEmitter plasmaDaring;
}
namespace Hate {
extern const PlasmaEmitter plasmaAngry;
// The firing ribbon: additive, "lightning", four curve points, 0.35 s, 0.6.
extern const xFXRibbon::curve_node curvedata[4];
extern NMEHelpRib::RibData rib_revolve;
}
namespace Java {
extern const PlasmaEmitter plasmaErupt;
}

// What the gun sent out last (for the effects' owners and the tests): the last spark burst
// and the beams drawn by the last render.
struct Burst {
    const PlasmaEmitter* rec = nullptr;
    int32_t count = 0;
    float scale = 0.0f;
};
struct Beam {
    const NMELaser* laser = nullptr;
    xVec3 from{};
    xVec3 to{};
};

class NMEZapomatic {
  public:
    // The firing ribbon's texture ("lightning"), then the lasers' configuration.
    void Setup();
    // Mode 0 (leaving a shot as ModeSwitch does), pulse phase 0.
    void Reset();
    // ModeSwitch when the mode differs or force is set; else nothing (a shot keeps running).
    void ModeSet(en_zapmod mode, int32_t force);
    // Leaving shoot mode: ribbon back, timers -1.0, the beam hum (row 8) stopped. Both spark
    // countdowns -1; entering shoot mode starts a charge.
    void ModeSwitch(en_zapmod mode);
    // The frame's aim and the mode's update; nothing without an owner.
    void NewTimeUpdate(float dt);
    // The mode's lasers.
    void Render();

    // The beam is firing: charge timer below 0, fire timer 0 or more.
    bool IsFiring() const { return tmr_charge < 0.0f && tmr_fire >= 0.0f; }

    void Idle_Upd(float dt);
    void Warn_Upd(float dt);
    void Shoot_Upd(float dt);
    void Repel_Upd(float dt);
    void Warn_ParFX(float dt);
    void Shoot_Prep();
    void LaserUpdate();
    void LaserRender();
    // Bone 28's position plus its forward axis times the kind's tip length, in the world;
    // the model's position when the model has no bone 28.
    void CalcNewGunTip(xVec3* out) const;
    void CacheUsefulPos();

    float tmr_charge = -1.0f;
    float tmr_fire = -1.0f;
    zNMECommon* owner = nullptr;
    en_zapmod mode = ZAP_MODE_NONE;
    int32_t stage = 0; // shoot mode: 0 charging, 1 firing
    int32_t readyPlayed = 0;
    xVec3 aim{};
    float phase = 0.0f;
    xVec3 tip{};
    xVec3 target{};
    xFXRibbon* ribbon = nullptr;
    int8_t cnt_angry = -1;
    int8_t cnt_daring = -1;
    int8_t idx_scan = 1;

    Burst lastBurst;
    int32_t cnt_bursts = 0;
    Beam beams[7];
    int32_t cnt_beams = 0;

  private:
    void Aim();
    void Emit(const PlasmaEmitter& rec, const xVec3& at, const xVec3& dir, float scale,
              int32_t count);
    void Draw(NMELaser& laser, const xVec3& from, const xVec3& to);
};

} // namespace ZapGun

// Plays a row of the owner's sound table: not during a cutscene, not while a row flagged
// 0x8000 still holds its handle, not without a group, not before the row's next time. The
// handle goes to the owner's slot of the row; the handle, or -1 when nothing was played.
int32_t NMEZap_PlayRow(zNMECommon* owner, int32_t row);
// Stops the owner's sound of the row (when the row has a group); its handle becomes -1.
void NMEZap_StopRow(zNMECommon* owner, int32_t row);
// The flag word of the enemy's record (bit 0: start in the scare-wait goal); 0 when the
// record is too short to hold it.
uint32_t NMEZap_AssetFlags(const zNMECommon* nme);
// The player's health is below 1.
bool NMEZap_PlayerDead();
// The world position of a bone of the model (its matrix's position row through the model's
// world matrix); false, out untouched, when the model has no such bone.
bool NMEZap_BonePos(const xModelInstance* model, int32_t bone, xVec3* out);

// The engine hum: state 0 silent, 1 the idle hum (row 0), 2 the alert hum (row 3).
class zQuorvEngine {
  public:
    enum eState : int32_t { STATE_OFF = 0, STATE_IDLE = 1, STATE_ALERT = 2 };
    void SetState(eState s);
    void PlaySound(eState s);
    // Silent once the owner is dead or its goal is dead, afterlife, spawning or scare-wait;
    // else the hum is started again while the handle is -1.
    void Process(float dt);
    void Reset() { SetState(STATE_OFF); }

    zNMECommon* owner = nullptr;
    eState state = STATE_OFF;
    int32_t handle = -1;
};

namespace Zapper::Config {
struct Record {
    int32_t hitPoints;
    float rng_tooClose;
    float rng_nearAttack;
    float rng_farAttack;
    float rng_watch;
    float rng_lose;
    float spd_battle;
    float acc_battle;
    float spd_turn;
};
extern const Record cfg_zapper_v1;
extern const Record* const cfg_zap[10];
} // namespace Zapper::Config

namespace Zapper::EngInfo {
extern const xVec3 vec_offset;
}

// The goal ids in which a robot answers the cheer message, ended by NGE 56.
extern const int32_t canPartyGoals[8];

class zNMEZapper;

// The main brain's listener: the move goal and the gun mode follow each goal change.
class ZapLetMeKnow : public xPSYNote {
  public:
    void Notice(en_psynote note, xGoal* goal, void* data) override;
    zNMEZapper* owner = nullptr;
    xPsyche* brain = nullptr;
};

class zNMEZapper : public zNMEStandard {
  public:
    ~zNMEZapper() override = default;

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
    int32_t ZapMailSys(NMESysEvent* event);
    // The code for the target: 0 in attack range and facing, 1 in range not facing, 2 too
    // close, 3 in the outer ring and facing, 4 seen, 5 at the edge of sight, 8 not seen.
    uint32_t VisionTarget(xEnt* target, int32_t defcon, int32_t unused) const override;
    void Process(float dt) override;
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
    // A puff of smoke and flame from the jet under bone 25 every 5 frames, within 25 units of
    // the player.
    void JetEngine(float dt);

    xPsyche* psyMove = nullptr;
    const Zapper::Config::Record* cfgZap = nullptr;
    ZapGun::NMEZapomatic zapgun;
    zQuorvEngine hum;
    ZapLetMeKnow listener;
    float tmr_jet = -1.0f;
    int32_t cnt_jetPuffs = 0; // puffs sent (both emitters count as one)
};

// ---- The zapper's goals ----------------------------------------------------------------------

class zNMEGoalZapNormal : public zNMEGoalCommon {
  public:
    explicit zNMEGoalZapNormal(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Exit(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
};
class zNMEGoalZapAware : public zNMEGoalCommon {
  public:
    explicit zNMEGoalZapAware(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Process(en_trantype* kind, float dt, void* data) override;
};
class zNMEGoalZapBattle : public zNMEGoalCommon {
  public:
    explicit zNMEGoalZapBattle(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
    float tmr_goal = -1.0f;
};
class zNMEGoalZapWound : public zNMEGoalCommon {
  public:
    explicit zNMEGoalZapWound(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
    float tmr_goal = -1.0f;
};
class zNMEGoalZapZap : public zNMEGoalLoopAnim {
  public:
    explicit zNMEGoalZapZap(int32_t id) : zNMEGoalLoopAnim(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
};
class zNMEGoalZapMove : public zNMEGoalSentry {
  public:
    explicit zNMEGoalZapMove(int32_t id) : zNMEGoalSentry(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
    float tmr_goal = -1.0f;
    xVec3 pos_home{};
    uint16_t flg_move = 0; // bit 0: stopped
};

// The shared helpers of the ranged robots' goals (also the quorvin's).
namespace NMEZapGoal {
// The wound goal's step: not before its timer runs out, then when the animation ends: the
// battle goal at 1 or more hit points, else the afterlife. 0 for no transition.
int32_t WoundStep(zNMEGoalCommon* goal, float& timer, int32_t battle, float dt, en_trantype* kind);
// The move goals' speed ramp toward the target speed.
float SpeedStep(float speed, float target, float acc, float dfltAcc, float dt);
} // namespace NMEZapGoal
