// The goals every robot shares when it is hurt, stunned, dead or growing back: the wound
// (knocked back along the blow, flying, bouncing, then dead or fighting again), the stun
// entry with its glyph and the stunned count-down, the afterlife (hidden, swallowing hits
// and mail until a respawn) and the spawning (a ball flies to the spot and the robot grows
// out of it inside a ribbon).
#pragma once

#include "core/fx/xFXRibbon.h"
#include "core/fx/xModelBlur.h"
#include "core/math/xVec3.h"
#include "game/enemy/goals/zNMEGoalGeneric.h"

#include <cstdint>

class zNMEHazard;
struct NMEDamageInfo;
struct zMovePoint;

// The goals' ids.
constexpr int32_t NME_GOAL_SPAWNING = NMEGoalID('S', 1);
constexpr int32_t NME_GOAL_EVILQEL = NMEGoalID('P', 0);

// Info flag: the damage (wound), the stun time (stunned) or the spawn data (spawning) was
// given before the goal entered.
constexpr uint8_t NME_GOAL_INFO_GIVEN = 0x10;

namespace Wound {
// One row of knock-back parameters.
struct PainParm {
    float gravity;
    float bounce;
    float launchSpeed;
    float drag;
    float longest;
};
// Rows: 0 alive, power <= 1; 1 dead, power <= 1; 2 alive, power > 1; 3 dead, power > 1.
extern const PainParm painparm[4];
// The row for the hit points and the blow's power level.
const PainParm& PainRow(int32_t hitPoints, int32_t power);
} // namespace Wound

// NGS2: knocked back along the blow.
class zNMEGoalWound : public zNMEGoalCommon {
  public:
    explicit zNMEGoalWound(int32_t id) : zNMEGoalCommon(id) {}
    void Clear() override;
    int32_t Enter(float dt, void* data) override;
    int32_t Exit(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
    // Damage is swallowed: a flying robot takes no more.
    int32_t GoalHandleMail(NMEMsg* mail) override;
    // Hurts what it flies into, notes a lethal landing, bounces off the environment.
    int32_t CollReview(void* data) override;

    // The blow: its power level and the push along its hit vector (else the fallback).
    void InputInfo(const NMEDamageInfo* info);
    // A wound without damage data: power 1, the fallback direction.
    void InputInfoDflt();

    uint8_t flg_land = 0; // 0x4: a surface or goo that kills was touched
    xVec3 vel = {};
    float tmr_left = -1.0f;
    xModelBlur blur = {};
    int32_t power = 0;
    xVec3 dir_push = {};
};

// NGP0: starts the glyph and pushes the stunned goal; leaves when the stun is over.
class zNMEGoalEvilQel : public zNMEGoalCommon {
  public:
    explicit zNMEGoalEvilQel(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Exit(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
    // A stun mail sets a new stun time.
    int32_t GoalHandleMail(NMEMsg* mail) override;
    // The spinning glyph above the robot; none when the hazard pool is full or the type
    // fails to configure.
    void GlyphStart();
};

// NGP1: counts the stun down.
class zNMEGoalStunned : public zNMEGoalCommon {
  public:
    explicit zNMEGoalStunned(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
};

// NGS0: dead and hidden at the asset position until a respawn.
class zNMEGoalAfterlife : public zNMEGoalDead {
  public:
    explicit zNMEGoalAfterlife(int32_t id) : zNMEGoalDead(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t GoalHandleMail(NMEMsg* mail) override;
};

// NGS1: the ball's flight, the growth and the robot's return.
class zNMEGoalSpawning : public zNMEGoalCommon {
  public:
    explicit zNMEGoalSpawning(int32_t id) : zNMEGoalCommon(id) {}
    void Clear() override;
    int32_t Enter(float dt, void* data) override;
    int32_t Exit(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;

    bool PatienceMonitor(zNMECommon* robot, float dt);
    void CalcLaunchPoint(zNMECommon* robot, xVec3* out, int32_t aboveCamera);
    // The flight time, or -1.0 without a ball.
    float LaunchSpawnBall(zNMECommon* robot, const xVec3* from);
    bool EmergeYeBeastie(zNMECommon* robot, float dt);
    void DoAppearFX(zNMECommon* robot, float dt, float phase);
    void RibbonUpdate(const xVec3* centre, float phase);

    int32_t state = 0; // 0 launching, 1 emerging, 2 finished
    uint8_t flags = 0; // 0x80 launch pending, 0x40 appear effect pending
    int8_t ribCountdown = 0;
    xFXRibbon* ribbon = nullptr;
    float timer = -1.0f;
    float patience = 0.0f;
    zNMEHazard* ball = nullptr;
    xVec3 pos_spawn = {};
    zMovePoint* mvptSecond = nullptr;
    zMovePoint* mvptFirst = nullptr;
};

// The dazed glyph of a stunned robot follows it (lower and smaller while carried) and blinks
// (alpha 0.25) in the last moments of the stun, else alpha 0.75.
class zNMEStandard;
void zNMEStandard_DazedFXUpdate(zNMEStandard* robot);

// The emerge ribbon's settings; its texture ("fx_spawn_appear") is found when a scene with
// robots is set up.
namespace Spawn::Ribbon {
extern const char* const nam_texture;
extern xFXRibbon::config_type rib_emerge;
} // namespace Spawn::Ribbon

namespace Standard {
// Goals during which a stun is refused, and goals in which the robot is already stunned.
extern const int32_t noStunGList[8];
extern const int32_t alreadyStunnedList[6];
} // namespace Standard
