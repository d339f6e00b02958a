// Critters: small creatures that wander along move points and hurt the player who touches
// them. The bare critter frame (type 53) only keeps its path; the basic critter (54) patrols,
// bites back and dies in one hit, flying away from the player with a ribbon and bubbles and
// fading out; the jelly (55, and 56 as the spawning machine delivers it) crackles with
// lightning near the player, zaps whoever touches it and bursts into bubbles when it dies.
// The module "CRIT" finds the dying ribbon's texture.
#pragma once

#include "core/fx/xFXRibbon.h"
#include "core/math/xVec3.h"
#include "game/enemy/goals/zNMEGoalGeneric.h"
#include "game/enemy/goals/zNMEGoalLoopAnim.h"
#include "game/enemy/zNMECentral.h"
#include "game/enemy/zNMECommon.h"
#include "game/enemy/zNMENavNet.h"
#include "game/enemy/zNMESpinner.h"

#include <cstdint>

struct zLightning;

// The critter goals.
constexpr int32_t NME_GOAL_CRIT_IDLE = NMEGoalID('C', 0);
constexpr int32_t NME_GOAL_CRIT_PATROL = NMEGoalID('C', 1);
constexpr int32_t NME_GOAL_CRIT_DYING = NMEGoalID('C', 2);
constexpr int32_t NME_GOAL_CRIT_DEAD = NMEGoalID('C', 3);
constexpr int32_t NME_GOAL_CRIT_ATTACK = NMEGoalID('C', 4);
constexpr int32_t NME_GOAL_JELLY_ATTACK = NMEGoalID('C', 5);
constexpr int32_t NME_GOAL_JELLY_DYING = NMEGoalID('C', 6);

// The spot a patrolling critter asks for its animation when it stops at a point.
constexpr int32_t NME_GSPOT_CRIT_WAIT = 39;

// The critter kinds.
enum : int32_t {
    NME_TYPE_CRITTER = 53,
    NME_TYPE_CRITBASIC = 54,
    NME_TYPE_CRITJELLY = 55,
    NME_TYPE_BUCKETJELLY = 56,
};

// The critters' animation names by index, and their hashes (filled on first use).
enum : int32_t {
    CRIT_ANIM_UNKNOWN,
    CRIT_ANIM_IDLE,
    CRIT_ANIM_MOVE,
    CRIT_ANIM_ATTACK,
    CRIT_ANIM_DEFEAT,
    CRIT_ANIM_COUNT
};
extern const char* const g_strz_critanim[CRIT_ANIM_COUNT];
// The names' hashes, in the same order; filled at the enemies' start-up.
extern uint32_t g_hash_critanim[CRIT_ANIM_COUNT];
void zNMECritter_HashAnimNames();
uint32_t CritAnim(int32_t index);

namespace Critter::Ribbon {
extern const xFXRibbon::curve_node curvedata[4];
// The dying ribbon; its texture is found by the module "CRIT" in scenes with a jelly.
extern NMEHelpRib::RibData rib_norm;
} // namespace Critter::Ribbon

namespace Jelly {
// A sphere of radius 0.4 centred on bone 3.
extern const NMEHelpBound::BndData bnd_info;
extern NMEShadParms cfg_shadparm_jelly;
} // namespace Jelly
namespace Jelly::Danger {
// The legs the danger bolts start from, in turn.
extern const int32_t idx_boneLegs[4];
} // namespace Jelly::Danger

// The critter frame: a path of move points and the first one, the speed the goals keep. A
// type-53 critter has no brain: only its three timers count down.
class zNMECritter : public zNMECommon {
  public:
    ~zNMECritter() override = default;

    void* Gimme_NavNet() override { return &navnet; }
    // The move point the record's first-follow word names; null when it is 0, names no move
    // point, or the record is too short to hold it.
    zMovePoint* MvptFirstFollow() override;
    void Process(float dt) override { Common_TimerUpd(dt); }
    void SelfSetup() override {}
    // Every role asks for Idle: a critter born from a spawning machine stands up at its spawn
    // point and, when the point leads on, patrols from it.
    int32_t GoalPick(xGoal* goal, int32_t& id, en_trantype& kind) override;

    // The path back at the first follow point: all four points on it, no spline.
    void NavReset();
    // Whether the model has the bone (its matrix is there to read).
    bool HasBone(uint32_t bone) const;
    // The bone's world position; the model's own position for a bone it lacks; false
    // without a model.
    bool BoneWorld(uint32_t bone, xVec3* out) const;
    // The model's position (the bound's centre without a model).
    xVec3 Pos() const;

    zNMENavNet navnet{};
    float spd_move = 0.0f; // units a second
};

// The basic critter: patrols, bites back, dies in one hit.
class zNMECritBasic : public zNMECritter {
  public:
    ~zNMECritBasic() override = default;

    // "zNMECritBasic": "Idle", "Move", "Attack", "Defeat"; no transitions.
    xAnimTable* CreateAnimTable(xAnimTable* table) override;
    void SelfSetup() override;
    // The common reset, Idle (its death to be announced), the path at its first follow point.
    void Reset() override;
    // The brain's step, then the three timers.
    void Process(float dt) override;
    // Damage of any kind sets Dying; the player's touch pushes Attack.
    int32_t TypeHandleMail(NMEMsg* mail) override;
    uint32_t AnimPick(int32_t gid, en_npcgspot spot, xGoal* goal) override;
    uint8_t ColChkByFlags() const override { return 0x18; }
    uint8_t ColPenByFlags() const override { return 0x18; }
};

// The jelly.
class zNMECritJelly : public zNMECritter {
  public:
    ~zNMECritJelly() override = default;

    xAnimTable* CreateAnimTable(xAnimTable* table) override;
    // The common configuration and the jelly's shadow parameters (its texture found by name).
    void CreateConfig(const char* name) override;
    // The common set-up; the bucket jelly's antenna on bones 5 and 6.
    void Setup() override;
    void Reset() override;
    void SelfSetup() override;
    // False from the start of dying.
    int32_t IsAlive() override;
    void BUpdate(xVec3* pos) override;
    // Damage kinds 1 to 24 but 21: 6 straight to Dead (mode 2), the others Dying. The touch
    // pushes Attack unless it is already on the stack. Engine events: the default handling.
    int32_t TypeHandleMail(NMEMsg* mail) override;
    uint32_t AnimPick(int32_t gid, en_npcgspot spot, xGoal* goal) override;
    // The brain; while alive a danger bolt every 0.25 s when visible within 12 of the
    // player, and the shadows; the three timers.
    void Process(float dt) override;
    uint32_t WannaPoolShadow() override { return 2; }
    uint8_t ColChkByFlags() const override { return 0x18; }
    uint8_t ColPenByFlags() const override { return 0x18; }
    virtual uint32_t DfltVulnFlags() { return 0xCFFFFFF7u; }

    // One bolt from the next leg to the ground below the jelly.
    void DangerSigns();

    float tmr_danger = -1.0f;
    int32_t idx_leg = 0;
};

// NGC0: stands; pushes Patrol once the path has somewhere to go.
class zNMEGoalCritIdle : public zNMEGoalCommon {
  public:
    explicit zNMEGoalCritIdle(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Process(en_trantype* kind, float dt, void* data) override;
};

// NGC1: walks the path, straight or along its splines, stopping at points that ask for it.
class zNMEGoalCritPatrol : public zNMEGoalCommon {
  public:
    explicit zNMEGoalCritPatrol(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;

    void CritMoveNormal(zNMECritter* crit, float dt);
    void CritMoveSpline(zNMECritter* crit, float dt);
    void Arrive(zNMECritter* crit);

    float tmr_wait = -1.0f;
    uint32_t flg_patrol = 0; // bit 0: waiting at a point
};

// NGC4: "Attack" once.
class zNMEGoalCritAttack : public zNMEGoalPushAnim {
  public:
    explicit zNMEGoalCritAttack(int32_t id) : zNMEGoalPushAnim(id) {}
};

// NGC2: one second's flight away from the player, with a ribbon, bubbles and a fade; then
// Dead. Takes every mail.
class zNMEGoalCritDying : public zNMEGoalCommon {
  public:
    explicit zNMEGoalCritDying(int32_t id) : zNMEGoalCommon(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
    int32_t Exit(float dt, void* data) override;
    int32_t GoalHandleMail(NMEMsg*) override { return 1; }

    void RibbonUpdate(zNMECritter* crit);

    xVec3 pos_start = {};
    xVec3 pos_dest = {};
    float tmr_life = 1.0f;
    xFXRibbon* ribbon = nullptr;
    int8_t cnt_joint = 0;
};

// NGC3: the generic dead goal; takes every mail. A respawn (from the spawning machine that
// owns the critter) pushes the spawning goal with the mail's place and path, once.
class zNMEGoalCritDead : public zNMEGoalDead {
  public:
    explicit zNMEGoalCritDead(int32_t id) : zNMEGoalDead(id) {}
    int32_t GoalHandleMail(NMEMsg* mail) override;
};

// NGC5: "Attack" once, with three bolts from the jelly to the player and the stinger.
class zNMEGoalJellyAttack : public zNMEGoalPushAnim {
  public:
    explicit zNMEGoalJellyAttack(int32_t id) : zNMEGoalPushAnim(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Process(en_trantype* kind, float dt, void* data) override;
    int32_t Exit(float dt, void* data) override;

    void ZapperStart(zNMECritJelly* jelly);
    void ZapperUpdate(zNMECritJelly* jelly);

    zLightning* zap[3] = {nullptr, nullptr, nullptr};
    // The start bone all attacking jellies share, 2 at first.
    static int32_t idx_fromBone;
};

// NGC6: the critter's dying with a bubble burst at each end, and shrapnel for the bucket
// jelly.
class zNMEGoalJellyDying : public zNMEGoalCritDying {
  public:
    explicit zNMEGoalJellyDying(int32_t id) : zNMEGoalCritDying(id) {}
    int32_t Enter(float dt, void* data) override;
    int32_t Exit(float dt, void* data) override;
};

// "CRIT": in a scene with a jelly the dying ribbon's texture is found by its name.
class zMODCritter : public zModule {
  public:
    void ScenePostInit() override;
};
