/*
 * Drives the slammer, a melee robot that chases the player and swings its arm in a ground slam.
 * Tables indexed by the type's variant give its config, awareness weights, wave hazard and swipe
 * ribbon. The battle goal runs substates (enter, chase, slam, evade, then chase again) and leans
 * the body through the animation's first blend weight. The slam pushes the attack goal. In set
 * windows of animation time that goal damages the player along the arm, raises one shockwave
 * hazard and trails a ribbon from the fist.
 */
#include "game/enemy/zNMESlammer.h"

#include "core/anim/xAnim.h"
#include "core/collision/xBound.h"
#include "core/collision/xSweptSphere.h"
#include "core/entity/xEnt.h"
#include "core/math/xMath3.h"
#include "core/model/xAntenna.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/enemy/zMODEnemy.h"
#include "game/enemy/zNMEHazard.h"
#include "game/fx/zFX.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerCarry.h"
#include "game/player/zEntPlayerDamage.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwRaster.h"

#include <cmath>
#include <initializer_list>

namespace Slammer::Config {
const Record cfg_slammer_v1 = {2, 5.5f, 4.0f, 1.5707964f, 4.0f, 2.5f, 0.5f, 2.0f, 1.0f, 0, {}};
const Record cfg_slammer_v2 = {2, 6.5f, 5.0f, 3.1415927f, 4.5f, 2.5f, 0.67f, 2.0f, 1.0f, 1, {}};
const Record cfg_slammer_v3 = {3, 8.5f, 16.0f, 6.2831855f, 5.0f, 2.5f, 0.86f, 2.0f, 1.0f, 1, {}};
// Indexed by variant: 0 and 1 share v1, while 2 and 3 take v2 and v3. Entries 4 to 9 stay null, so
// those variants get no slammer config and their battle goal defers to the common process.
const Record* const cfg_slam[10] = {&cfg_slammer_v1, &cfg_slammer_v1, &cfg_slammer_v2,
                                    &cfg_slammer_v3};
} // namespace Slammer::Config

namespace Slammer::Aware {
const float wt_person_v1[3] = {0.45f, 0.45f, 0.10f};
const float wt_person_v2[3] = {0.25f, 0.50f, 0.25f};
const float wt_person_v3[3] = {0.10f, 0.45f, 0.45f};
const float* const wt_person[10] = {wt_person_v1, wt_person_v1, wt_person_v2, wt_person_v3};
const int32_t choices[3] = {0, 1, 2};
} // namespace Slammer::Aware

namespace Slammer {
const NMEHelpBound::BndData bnd_info = {XBOUND_TYPE_SPHERE,  0,  0, 1.0f,
                                        {0.0f, 1.0f, 0.45f}, {}, {}};
} // namespace Slammer

namespace SlamAttack {
const float tym_animDamage[2] = {0.8f, 1.4f};
const float tym_kickWave[2] = {0.99f, 1.1f};
const float tym_ribemit[2] = {0.82f, 1.1f};
const int32_t haz_wave[10] = {13, 13, 14, 15};
} // namespace SlamAttack

namespace SlamAttack::SwipeFX {
// Nodes across the ribbon's life from 0 to 1, mirrored about 0.5: the node at 0.0 matches 1.0, and
// 0.2 matches 0.8.
const xFXRibbon::curve_node curvedata[5] = {
    {0.0f, 0xff, 0x9b, 0x00, 0x55, 0.0f}, {0.2f, 0xff, 0x64, 0xff, 0x55, 0.8f},
    {0.5f, 0xff, 0xff, 0x00, 0x55, 1.0f}, {0.8f, 0xff, 0x64, 0xff, 0x55, 0.8f},
    {1.0f, 0xff, 0x9b, 0x00, 0x55, 0.0f},
};
NMEHelpRib::RibData rib_swipe_v1 = {
    1, 1, 0, "fx_streak2", curvedata, 5, 0.75f, 0.5f, {}, 1, 1.0f, 1.0f, nullptr, 0,
};
// Copies of v1 made as this file's statics are set up, so each variant has its own texture field
// for Setup to fill and its own config.
NMEHelpRib::RibData rib_swipe_v2 = rib_swipe_v1;
NMEHelpRib::RibData rib_swipe_v3 = rib_swipe_v1;
NMEHelpRib::RibData* const rib_swipe[10] = {&rib_swipe_v1, &rib_swipe_v1, &rib_swipe_v2,
                                            &rib_swipe_v3};
} // namespace SlamAttack::SwipeFX

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831853f;
constexpr float kCommonAccel = 3.0f;
constexpr float kEnterReach = 0.25f;    // slammed whatever the facing
constexpr float kSlowRadius2 = 6.25f;   // a quarter of the chase speed within 2.5
constexpr float kEvadeTime = 0.25f;     // backing away after a slam
constexpr float kLeanDead = 0.0872665f; // 5 degrees
constexpr float kLeanFull = 0.7853982f; // 45 degrees
// The reciprocal of 40 degrees in radians, so the lean ramps from 0 at 5 degrees to 1 at 45
// degrees.
constexpr float kLeanScale = 1.4323944f;
constexpr float kLeanRate = 6.0f;
constexpr float kSlamSpeed = 1.5f;
constexpr float kSlamBrake = 10.0f;
constexpr float kTauntWindow = 0.15f;
constexpr float kArmRadius = 0.75f;

const zNMEMeleeMember kSlammerMember = {
    {NME_GOAL_IDLE, NME_GOAL_SPOOKED, NME_GOAL_NOTICE, NME_GOAL_SLAMAWARE, NME_GOAL_SLAMBATTLE, 0,
     NME_GOAL_SLAMATTACK, NME_GOAL_TAUNT},
    {NME_GOAL_SLAMAWARE, NME_GOAL_SLAMBATTLE, NME_GOAL_SLAMATTACK},
    0.5f,
    6,
    0.5f,
    false,
    true,
    0,
    5,
    Slammer::Aware::wt_person,
    Slammer::Aware::choices,
    true,
};

const int32_t* const kHitPoints[10] = {
    &Slammer::Config::cfg_slammer_v1.hitPoints, &Slammer::Config::cfg_slammer_v1.hitPoints,
    &Slammer::Config::cfg_slammer_v2.hitPoints, &Slammer::Config::cfg_slammer_v3.hitPoints};

const xVec3* playerPos() {
    const xEnt* p = globals.player.ent;
    if (p == nullptr || p->model == nullptr || p->model->Mat == nullptr)
        return nullptr;
    return &p->model->Mat->pos;
}

xMat4x3* robotMat(const zNMECommon* nme) {
    return nme->ent.model != nullptr ? nme->ent.model->Mat : nullptr;
}

// True while the current animation is blending into another; the battle goal holds its exit checks
// and its slam until no blend is under way.
bool blending(const zNMECommon* nme) {
    const xAnimSingle* s = nme->AnimCurSingle();
    return s != nullptr && s->BlendSingle != nullptr && s->BlendSingle->State != nullptr;
}

float playerInvuln() {
    return globals.player.damageTimer;
}

// Brings an angle into -pi..pi by whole turns, e.g. 4.0 becomes 4.0 - 6.283 = -2.283.
float wrapPi(float a) {
    while (a > kPi)
        a -= kTwoPi;
    while (a < -kPi)
        a += kTwoPi;
    return a;
}

// Heading in 0..2pi, measured from +z toward +x: (1,0,0) gives pi/2, and (-1,0,0) gives -pi/2 +
// 2pi = 3pi/2.
float heading(const xVec3& v) {
    float a = std::atan2(v.x, v.z);
    if (a < 0.0f)
        a += kTwoPi;
    return a;
}

float accelOf(const Slammer::Config::Record* cfg) {
    return cfg->accel < 0.0f ? kCommonAccel : cfg->accel;
}

// The speed toward the target by at most step, held within 0..target.
void speedToward(zNMEStandard* robot, float target, float step) {
    float s = robot->spd_move;
    // A rising speed climbs by step without passing target, e.g. 1 toward 4 by 0.5 gives 1.5.
    if (s < target)
        s = s + step > target ? target : s + step;
    else
        s = s - step < target ? target : s - step;
    robot->spd_move = s < 0.0f ? 0.0f : (s > target ? target : s);
}

} // namespace

// ---- The robot -------------------------------------------------------------------------------

const zNMEMeleeMember& zNMESlammer::Member() const {
    return kSlammerMember;
}

const int32_t* const* zNMESlammer::HitPointTable() const {
    return kHitPoints;
}

void zNMESlammer::CreateConfig(const char* name) {
    zNMEMelee::CreateConfig(name);
    // The melee config is created first; the variant index then picks the slammer record, which is
    // null for variants 4 to 9.
    cfgSlam = Slammer::Config::cfg_slam[NMEVariantIdx(typeId)];
}

xAnimTable* zNMESlammer::CreateAnimTable(xAnimTable* table) {
    if (table == nullptr)
        table = xAnimTableNew("zNMESlammer", 0);
    if (table == nullptr)
        return nullptr;
    auto state = [table](const char* name, uint32_t flags, uint32_t user) {
        xAnimTableNewState(table, name, flags, user, 1.0f, nullptr, nullptr, 0.0f, nullptr, nullptr,
                           xAnimDefaultBeforeEnter, nullptr, nullptr);
    };
    for (const char* name : {"Idle", "Move", "Scare_Loop", "Spook_Loop", "Damage", "Defeat",
                             "Stun_Loop", "Stun_Carry", "Toss_Loop", "Spin_Loop"})
        state(name, 0x10, 1);
    for (const char* name : {"Idle_Alert", "Move_Alert", "Taunt", "Victory"})
        state(name, 0x410, 0x2000001);
    for (const char* name : {"Scare_Done", "Notice", "Attack"})
        state(name, 0, 1);
    for (const char* name : {"Stun_Prep", "Stun_Pickup", "Toss_Prep", "Spin_Prep", "Spin_Throw"})
        state(name, 0x20, 1);
    // Each prep or pickup state hands over to its loop with a 0.2 s blend; Spin_Throw goes to
    // Toss_Loop, not to a spin loop.
    static const char* const kTrans[5][2] = {
        {"Stun_Prep", "Stun_Loop"}, {"Stun_Pickup", "Stun_Carry"}, {"Toss_Prep", "Toss_Loop"},
        {"Spin_Prep", "Spin_Loop"}, {"Spin_Throw", "Toss_Loop"},
    };
    for (const auto& t : kTrans)
        xAnimTableNewTransition(table, t[0], t[1], nullptr, nullptr, 0x10, 0, 0.0f, 0.0f, 0, 0,
                                0.2f, nullptr);
    return table;
}

void zNMESlammer::Setup() {
    zNMEMelee::Setup();
    // Resolves each variant's ribbon texture as an RWTX asset found by the hash of its name; a
    // null or empty name leaves it null.
    for (NMEHelpRib::RibData* rib :
         {&SlamAttack::SwipeFX::rib_swipe_v1, &SlamAttack::SwipeFX::rib_swipe_v2,
          &SlamAttack::SwipeFX::rib_swipe_v3})
        rib->textureAsset = rib->texture != nullptr && rib->texture[0] != '\0'
                                ? static_cast<const RwTexture*>(xSTFindAssetOfType(
                                      xStrHash(rib->texture), xFourCC('R', 'W', 'T', 'X'), nullptr))
                                : nullptr;
    if (typeId == 71)
        xAntennaAddAntenna(&ent, 0.0f, 0.0f, 8, 9, false);
}

void zNMESlammer::BUpdate(xVec3* pos) {
    Slammer::bnd_info.UpdateBound(&ent.bound, this, pos);
}

uint32_t zNMESlammer::KindAnimPick(int32_t gid, en_npcgspot spot) {
    // Any goal not listed gets Idle. In battle only spot 0x24, which the chase and evade substates
    // pass, picks Move_Alert.
    const char* name = "Idle";
    if (gid == NME_GOAL_SLAMAWARE)
        name = "Idle_Alert";
    else if (gid == NME_GOAL_SLAMBATTLE)
        name = spot == 0x24 ? "Move_Alert" : "Idle_Alert";
    else if (gid == NME_GOAL_SLAMATTACK)
        name = "Attack";
    return xStrHash(name);
}

// Vision callback for a goal: answers 0 when the goal is null or its enemy is not a slammer, else
// the robot's SeePlayer verdict.
int32_t zNMESlammer::Slam_SeePlyr(xGoal* goal, void*, en_trantype* kind, float, void*) {
    auto* g = static_cast<zNMEGoalCommon*>(goal);
    auto* robot = dynamic_cast<zNMESlammer*>(g != nullptr ? g->NME() : nullptr);
    return robot != nullptr ? robot->SeePlayer(kind) : 0;
}

bool zNMESlammer::HasBone(uint32_t bone) const {
    const xModelInstance* m = ent.model;
    // A bone needs a model matrix and an index no greater than BoneCount; a nonzero MatCapacity
    // also bounds it strictly.
    if (m == nullptr || m->Mat == nullptr || bone > m->BoneCount)
        return false;
    return m->MatCapacity == 0 || bone < m->MatCapacity;
}

bool zNMESlammer::BoneWorld(uint32_t bone, xVec3* out) const {
    // On false, out is left untouched; callers then skip their step or fall back to the robot's
    // position.
    if (!HasBone(bone))
        return false;
    xModelGetBoneLocation(*out, *ent.model, bone);
    return true;
}

float zNMESlammer::Lean() const {
    const xAnimSingle* s = AnimCurSingle();
    // Lean of 1 is centred, and CalcLean keeps it within 0..2 on either side; with no animation
    // playing it reads as 1.
    return s != nullptr ? s->BilinearLerp[0] : 1.0f;
}

void zNMESlammer::SetLean(float lean) {
    if (xAnimSingle* s = AnimCurSingle())
        s->BilinearLerp[0] = lean;
}

void zNMESlammer::StraddleClamp(xVec3* p) const {
    const xMat4x3* mat = robotMat(this);
    const xVec3* pl = playerPos();
    if (p == nullptr || mat == nullptr || pl == nullptr)
        return;
    const xVec3& self = mat->pos;
    // a runs flat from robot to prediction, b flat from robot to player, and c from player to
    // prediction in 3D. Any of them under 0.1 long leaves p as it is.
    xVec3 a = {p->x - self.x, 0.0f, p->z - self.z};
    xVec3 b = {pl->x - self.x, 0.0f, pl->z - self.z};
    xVec3 c = *p - *pl;
    const float la = a.length(), lb = b.length(), lc = c.length();
    if (la < 0.1f || lb < 0.1f || lc < 0.1f)
        return;
    a = a * (1.0f / la);
    b = b * (1.0f / lb);
    c = c * (1.0f / lc);
    // A prediction on the player's side of the robot stands; only one past the robot is pulled
    // back.
    if (xVec3Dot(&a, &b) > 0.0f)
        return;
    const xVec3 nb = b * -1.0f;
    // k is 0.75 of the player-to-robot distance measured along c. With the robot at the origin,
    // the player at (4,0,0) and a prediction of (-2,0,0): c is (-1,0,0), the dot is 1 and k = 3.
    // Then q = (1,0,0), one unit short of the robot on the player's side.
    const float k = 0.75f * xVec3Dot(&nb, &c) * lb;
    const xVec3 q = *pl + c * k;
    const xVec3 off = {q.x - self.x, 0.0f, q.z - self.z};
    // A q within about 0.003 of the robot horizontally is dropped, leaving p unchanged.
    if (off.length() >= std::sqrt(0.00001f))
        *p = q;
}

float zNMESlammer::CalcLean(float dt, const xVec3* dir) const {
    const float cur = Lean();
    const xMat4x3* mat = robotMat(this);
    const xVec3* pl = playerPos();
    xVec3 v = {};
    if (mat != nullptr && pl != nullptr)
        v = {pl->x - mat->pos.x, 0.0f, pl->z - mat->pos.z};
    if (dir != nullptr && v.length() >= 0.00001f) {
        // Signed turn from the move direction to the player, wrapped into -pi..pi.
        const float d = wrapPi(heading(v) - heading(*dir));
        const float m0 = std::fabs(d);
        float m = 1.0f;
        // No lean under 5 degrees, a linear ramp from 5 to 45 degrees, and full lean beyond. A
        // turn of 25 degrees (0.436 rad) gives (0.436 - 0.087) * 1.432 = 0.5.
        if (m0 < kLeanDead)
            m = 0.0f;
        else if (m0 <= kLeanFull)
            m = (m0 - kLeanDead) * kLeanScale;
        // A positive turn leans below 1 and a negative one above. The lean then closes dt * 6 of
        // the gap to m + 1: from 1 toward 0.5 at dt 1/60 it gives 1 + 0.1 * (0.5 - 1) = 0.95.
        if (d > 0.0f)
            m = -m;
        return cur + dt * kLeanRate * ((m + 1.0f) - cur);
    }
    // With no direction or no offset to the player, the lean decays 5% of its distance to 1 per
    // call whatever dt is, clamped to 0..2; 2 becomes 1.95.
    const float l = (cur - 1.0f) * 0.95f + 1.0f;
    return l < 0.0f ? 0.0f : (l > 2.0f ? 2.0f : l);
}

bool zNMESlammer::InReach(const xVec3& p) const {
    const xMat4x3* mat = robotMat(this);
    if (mat == nullptr || cfgSlam == nullptr)
        return false;
    const float dy = p.y - mat->pos.y;
    if (std::fabs(dy) > cfgSlam->height)
        return false;
    const xVec3 h = {p.x - mat->pos.x, 0.0f, p.z - mat->pos.z};
    const float d = h.length();
    if (d < kEnterReach)
        return true;
    if (d > cfgSlam->reach)
        return false;
    // Between 0.25 and reach, the point must lie within the facing cone. The threshold is a
    // cosine, so 0.5 admits 60 degrees either side of at.
    const xVec3 f = h * (1.0f / d);
    return xVec3Dot(&mat->at, &f) >= cfgSlam->facing;
}

// ---- The battle goal -------------------------------------------------------------------------

int32_t zNMEGoalSlamBattle::Enter(float, void*) {
    substate = SUB_ENTER;
    flg_info |= NME_GOAL_STEP_ENTERED;
    if (flg_anim & NME_GOAL_ANIM_ENTER)
        StartPicked(NME_GSPOT_START);
    if (auto* robot = dynamic_cast<zNMESlammer*>(NME()))
        robot->SetLean(1.0f);
    return 0;
}

int32_t zNMEGoalSlamBattle::Resume(float, void*) {
    flg_info |= NME_GOAL_STEP_RESUMED;
    if (flg_anim & NME_GOAL_ANIM_RESUME)
        StartPicked(NME_GSPOT_RESUME);
    if (auto* robot = dynamic_cast<zNMESlammer*>(NME()))
        robot->SetLean(1.0f);
    return 0;
}

int32_t zNMEGoalSlamBattle::Process(en_trantype* kind, float dt, void* data) {
    auto* robot = dynamic_cast<zNMESlammer*>(NME());
    if (robot == nullptr || robot->cfgSlam == nullptr)
        return zNMEGoalCommon::Process(kind, dt, data);
    auto done = [&](int32_t id) {
        flg_info &= static_cast<uint8_t>(~(NME_GOAL_STEP_ENTERED | NME_GOAL_STEP_RESUMED));
        return id;
    };
    // Exit checks run only when no blend is under way; during a blend the substates still run.
    if (!blending(robot)) {
        if (globals.player.ent != nullptr && zEntPlayerHealth() == 0)
            return done(robot->Pick(NME_GOAL_ROLE_TAUNT, GOAL_TRAN_SET, kind));
        // When the player's damage timer exceeds the first standard value, the taunt is pushed.
        // FLG_NEWSUB makes the current substate restart its animation when the taunt pops back.
        if (robot->cfgStandard != nullptr && playerInvuln() > robot->cfgStandard->values[0]) {
            flg_sub |= FLG_NEWSUB;
            return done(robot->Pick(NME_GOAL_ROLE_TAUNT, GOAL_TRAN_PUSH, kind));
        }
        if (NME::GlobalData::flg_wonder != 0) {
            *kind = GOAL_TRAN_SET;
            return done(NME_GOAL_IDLE);
        }
        // The player counts as inside only when the arena has a positive radius and the arena
        // distance lies within it. Outside, or with a vision code of 5 or more, the goal drops
        // back to aware.
        const xVec3* pl = playerPos();
        const bool inside = robot->arena.radius > 0.0f && pl != nullptr &&
                            robot->ArenaDistance(*pl) <= robot->arena.radius;
        if (!inside || robot->VisionTarget(globals.player.ent, 0, 0) >= 5)
            return done(robot->Pick(NME_GOAL_ROLE_AWARE, GOAL_TRAN_SET, kind));
    }
    int32_t id = 0;
    en_trantype k = GOAL_TRAN_NONE;
    if (SubStateProcess(robot, dt, id, k)) {
        *kind = k;
        return done(id);
    }
    return zNMEGoalCommon::Process(kind, dt, data);
}

int32_t zNMEGoalSlamBattle::SubStateProcess(zNMESlammer* robot, float dt, int32_t& id,
                                            en_trantype& kind) {
    // FLG_NEWSUB marks the first call in a substate. It is consumed here and set again below
    // whenever the substate changes, so each substate's one-time setup runs on the call after it
    // is entered.
    const bool fresh = (flg_sub & FLG_NEWSUB) != 0;
    flg_sub &= static_cast<uint16_t>(~(FLG_NEWSUB | FLG_SPARE));
    const int32_t was = substate;
    int32_t asked = 0;
    const Slammer::Config::Record* cfg = robot->cfgSlam;
    switch (substate) {
    case SUB_NONE:
    case SUB_ENTER:
        if (fresh) {
            anid = robot->AnimStart(robot->AnimPick(GetID(), NME_GSPOT_RESUME, this), 0);
            robot->SetLean(1.0f);
        }
        substate = SUB_CHASE;
        break;
    case SUB_CHASE: {
        const xMat4x3* mat = robotMat(robot);
        const xVec3* pl = playerPos();
        if (mat == nullptr || pl == nullptr)
            break;
        const float d = (*pl - mat->pos).length();
        // Prediction time is the time to cover the distance at chase speed, capped at the
        // look-ahead: 10 units at speed 4 gives 2.5 s unless the cap is lower.
        float t = d / cfg->chaseSpeed;
        if (t > cfg->lookAhead)
            t = cfg->lookAhead;
        xVec3 p = *pl;
        zEntPlayer_PredictPos(&p, t, cfg->predScale, cfg->predTurn);
        robot->StraddleClamp(&p);
        // The slam needs the clamped prediction in reach, no blend under way and a player that is
        // not invulnerable; the call that chooses it moves nothing.
        if (robot->InReach(p) && !blending(robot) && !(playerInvuln() > 0.0f)) {
            substate = SUB_SLAM;
            break;
        }
        if (fresh) {
            anid = robot->AnimStart(robot->AnimPick(GetID(), en_npcgspot(0x24), this), 0);
            robot->SetLean(1.0f);
        }
        MoveChase(robot, dt, p);
        break;
    }
    case SUB_SLAM:
        // Evade is set before the attack is asked for, so when the pushed attack goal pops back
        // this goal resumes by backing away, with FLG_NEWSUB already set.
        substate = SUB_EVADE;
        id = NME_GOAL_SLAMATTACK;
        kind = GOAL_TRAN_PUSH;
        asked = 1;
        break;
    case SUB_EVADE:
        if (fresh)
            tmr_substate = kEvadeTime;
        // The timer starts at 0.25 s and stops falling at -1. At 1/60 s a call, the 16th call
        // takes it below zero and the goal returns to chase.
        if (tmr_substate >= 0.0f) {
            MoveEvade(robot, dt);
            if (const xVec3* pl = playerPos())
                robot->MatTurnTowardPos(pl, dt, kPi, 1);
            tmr_substate = tmr_substate - dt < -1.0f ? -1.0f : tmr_substate - dt;
            if (fresh) {
                anid = robot->AnimStart(robot->AnimPick(GetID(), en_npcgspot(0x24), this), 0);
                robot->SetLean(1.0f);
            }
        }
        if (tmr_substate < 0.0f)
            substate = SUB_CHASE;
        break;
    default:
        substate = SUB_CHASE;
        break;
    }
    if (substate != was)
        flg_sub |= FLG_NEWSUB;
    return asked;
}

void zNMEGoalSlamBattle::MoveChase(zNMESlammer* robot, float dt, const xVec3& p) {
    const Slammer::Config::Record* cfg = robot->cfgSlam;
    xMat4x3* mat = robotMat(robot);
    if (mat == nullptr)
        return;
    const xVec3 h0 = {p.x - mat->pos.x, 0.0f, p.z - mat->pos.z};
    // Full chase speed beyond 2.5 units horizontally and a quarter of it inside, so the robot
    // slows as it closes.
    const float target = h0.length2() >= kSlowRadius2 ? cfg->chaseSpeed : cfg->chaseSpeed * 0.25f;
    speedToward(robot, target, accelOf(cfg) * dt);
    robot->MatMoveToPos(&p, dt, robot->spd_move, 1, cfg->turnRate);
    const xVec3 h = {p.x - mat->pos.x, 0.0f, p.z - mat->pos.z};
    const float l = h.length();
    if (l > 0.1f) {
        const xVec3 dir = h * (1.0f / l);
        robot->SetLean(robot->CalcLean(dt, &dir));
    }
}

void zNMEGoalSlamBattle::MoveEvade(zNMESlammer* robot, float dt) {
    xMat4x3* mat = robotMat(robot);
    const xVec3* pl = playerPos();
    if (mat == nullptr || pl == nullptr)
        return;
    xVec3 u = *pl - mat->pos;
    const float d = u.length();
    // Within 0.5 units the direction to the player is unreliable, so the player's right axis
    // stands in for it.
    if (d < 0.5f) {
        const xEnt* p = globals.player.ent;
        u = p->model->Mat->right;
    } else {
        u = u * (1.0f / d);
    }
    speedToward(robot, robot->cfgSlam->chaseSpeed, accelOf(robot->cfgSlam) * dt);
    // The position moves straight back along u, bypassing the turning MatMoveToPos applies; facing
    // comes from the turn in the evade substate.
    mat->pos = mat->pos - u * (robot->spd_move * dt);
}

// ---- The attack goal -------------------------------------------------------------------------

int32_t zNMEGoalSlamAttack::Enter(float dt, void* data) {
    // Clears the hit and other attack bits and arms FLG_WAVE, so each attack lands at most one hit
    // and raises at most one wave.
    flg_attack &= static_cast<uint8_t>(~(FLG_X80 | FLG_HIT | FLG_X20));
    flg_attack |= FLG_WAVE;
    auto* robot = dynamic_cast<zNMESlammer*>(NME());
    const int32_t variant = robot != nullptr ? NMEVariantIdx(robot->typeId) : 0;
    NMEHelpRib::RibData* rib = SlamAttack::SwipeFX::rib_swipe[variant];
    // Ribbons are drawn from the shared pool only when the variant's ribbon is enabled or set to
    // reconfigure; a null entry, as for variants 4 to 9, gets none.
    if (rib != nullptr && (rib->enabled != 0 || rib->reconfigure != 0)) {
        ribbon1 = zFXRibbonPoolNew();
        ribbon2 = zFXRibbonPoolNew();
        rib->BuildConfig();
        if (ribbon1 != nullptr)
            ribbon1->set_config(&rib->config);
        if (ribbon2 != nullptr)
            ribbon2->set_config(&rib->config);
        cnt_joint = rib->jointInterval;
    }
    // Without the fist bone, the fist position falls back to the robot's position; without a
    // slammer it stays zero. The old position starts equal to it.
    pos_fist = {};
    if (robot != nullptr && !robot->BoneWorld(SLAMMER_BONE_FIST, &pos_fist)) {
        if (const xMat4x3* mat = robotMat(robot))
            pos_fist = mat->pos;
    }
    pos_fistOld = pos_fist;
    // The push goal's own enter keeps its wait and keep bits and starts "Attack".
    return zNMEGoalPushAnim::Enter(dt, data);
}

int32_t zNMEGoalSlamAttack::Exit(float dt, void* data) {
    // Both ribbons go back to the pool and their pointers are cleared, so RibbonStep finds no
    // ribbon to feed.
    zFXRibbonPoolDelete(ribbon1);
    zFXRibbonPoolDelete(ribbon2);
    ribbon1 = nullptr;
    ribbon2 = nullptr;
    return zNMEGoalPushAnim::Exit(dt, data);
}

int32_t zNMEGoalSlamAttack::Process(en_trantype* kind, float dt, void* data) {
    auto* robot = dynamic_cast<zNMESlammer*>(NME());
    if (robot == nullptr)
        return zNMEGoalPushAnim::Process(kind, dt, data);
    if (globals.player.ent != nullptr && zEntPlayerHealth() == 0)
        return robot->Pick(NME_GOAL_ROLE_TAUNT, GOAL_TRAN_SET, kind);
    xAnimSingle* s = robot->AnimCurSingle();
    const float t = s != nullptr ? s->Time : 0.0f;
    // In the last 0.15 s of the animation, an invulnerable player makes the robot swap the attack
    // for a taunt rather than return to battle.
    if (s != nullptr && robot->AnimDuration(nullptr) - t < kTauntWindow &&
        robot->cfgStandard != nullptr && playerInvuln() > robot->cfgStandard->values[0])
        return robot->Pick(NME_GOAL_ROLE_TAUNT, GOAL_TRAN_SWAP, kind);
    if (NME::GlobalData::flg_wonder != 0)
        return robot->Pick(NME_GOAL_ROLE_NORMAL, GOAL_TRAN_SET, kind);
    // The attack animation plays at 1.5 times speed; the robot's speed is braked toward 0, and
    // whatever remains carries it along its facing.
    if (s != nullptr)
        s->CurrentSpeed = kSlamSpeed;
    speedToward(robot, 0.0f, kSlamBrake * dt);
    if (xMat4x3* mat = robotMat(robot))
        mat->pos = mat->pos + mat->at * (robot->spd_move * dt);
    DoCapsuleTests(robot);
    if ((flg_attack & FLG_WAVE) && WaveChecks(robot) == 1)
        flg_attack &= static_cast<uint8_t>(~FLG_WAVE);
    RibbonStep(robot);
    return zNMEGoalPushAnim::Process(kind, dt, data);
}

void zNMEGoalSlamAttack::DoCapsuleTests(zNMESlammer* robot) {
    const xAnimSingle* s = robot->AnimCurSingle();
    // Damage is tested only from 0.8 s to 1.4 s of animation time.
    if (s == nullptr || s->Time < SlamAttack::tym_animDamage[0] ||
        s->Time > SlamAttack::tym_animDamage[1])
        return;
    xVec3 arm, fist;
    // A model without the arm's bones has no arm to swing.
    if (!robot->BoneWorld(SLAMMER_BONE_ARM, &arm) || !robot->BoneWorld(SLAMMER_BONE_FIST, &fist))
        return;
    pos_fistOld = pos_fist;
    pos_fist = fist;
    if (flg_attack & FLG_HIT)
        return;
    xEnt* pl = globals.player.ent;
    if (pl == nullptr)
        return;
    xSweptSphere sws;
    // A sphere of radius 0.75 swept from the arm bone to the fist bone is tested against the
    // player's bound sphere. A hit damages the player with knockback from the robot's bound
    // centre.
    xSweptSpherePrepare(&sws, &arm, &fist, kArmRadius);
    xSphere sph{pl->bound.sph.center, 0.0f};
    xBoundGetSphere(sph, pl->bound);
    if (xSweptSphereToSphere(&sws, &sph) == 0)
        return;
    xVec3 from = robot->ent.bound.sph.center;
    zEntPlayer_DamageNPCKnockBack(&robot->ent.base, 1, &from, ePlayerNMEDamage_AwayFromSource);
    flg_attack |= FLG_HIT;
}

int32_t zNMEGoalSlamAttack::WaveChecks(zNMESlammer* robot) {
    const xAnimSingle* s = robot->AnimCurSingle();
    const float t = s != nullptr ? s->Time : 0.0f;
    // Before 0.99 s it answers 0, so the caller keeps trying; after 1.1 s it answers 1, which ends
    // the attempts with no wave raised.
    if (t < SlamAttack::tym_kickWave[0])
        return 0;
    if (t > SlamAttack::tym_kickWave[1])
        return 1;
    // With no free hazard, or one that fails to configure and is discarded, it answers 0, and the
    // next frame inside the window tries again.
    zNMEHazard* haz = HAZ_Acquire();
    if (haz == nullptr)
        return 0;
    const int32_t type = SlamAttack::haz_wave[NMEVariantIdx(robot->typeId)];
    if (haz->ConfigHelper(type) == 0) {
        haz->Discard();
        return 0;
    }
    haz->owner = &robot->ent.base;
    haz->notify = nullptr;
    // Without the fist's bone the wave rises where the robot stands.
    xVec3 at = {};
    if (!robot->BoneWorld(SLAMMER_BONE_FIST, &at)) {
        const xMat4x3* mat = robotMat(robot);
        at = mat != nullptr ? mat->pos : robot->ent.bound.sph.center;
    }
    haz->Start(&at, -1.0f);
    haz->flags |= HAZ_FLAG_STARTED | HAZ_FLAG_FIRSTFRAME;
    return 1;
}

void zNMEGoalSlamAttack::RibbonStep(zNMESlammer* robot) {
    const xAnimSingle* s = robot->AnimCurSingle();
    if (s == nullptr || s->Time < SlamAttack::tym_ribemit[0] ||
        s->Time > SlamAttack::tym_ribemit[1])
        return;
    NMEHelpRib::RibData* rib = SlamAttack::SwipeFX::rib_swipe[NMEVariantIdx(robot->typeId)];
    if (rib == nullptr)
        return;
    // The counter counts down each frame of the 0.82 s to 1.1 s window and emits when it reaches 1
    // or less, then resets. An interval of 3 emits every second frame: 3 to 2 skips, 2 to 1 emits.
    cnt_joint--;
    if (cnt_joint > 1)
        return;
    cnt_joint = rib->jointInterval;
    if (ribbon2 == nullptr)
        return;
    if (rib->reconfigure != 0) {
        rib->BuildConfig();
        ribbon2->set_config(&rib->config);
    }
    xVec3 fist, arm;
    if (!robot->BoneWorld(SLAMMER_BONE_FIST, &fist) || !robot->BoneWorld(SLAMMER_BONE_ARM, &arm))
        return;
    // Each joint sits at the fist, points toward the arm bone and is sized by the arm's length
    // times the size scale.
    xVec3 dir = arm - fist;
    const float len = dir.length();
    if (len > 0.00001f)
        dir = dir * (1.0f / len);
    ribbon2->insert(fist, dir, len * rib->sizeScale, rib->jointLife, 0);
}
