/*
 * The fogger robot: a melee enemy whose aware goal faces the player and raises dust at its feet.
 * Its battle goal chases a predicted player position inside its arena, pushes the attack goal when
 * the player is close and in front, then hops to an evade point before chasing again. The battle
 * goal drives a three-way substate each frame: get in, chase and evade. The attack goal loops its
 * breath animation while a timer runs, spewing two emitters from the mouth bone and playing the
 * attack sound row once per entry. Dust is skipped beyond set camera distances and during
 * animation blends.
 */
#include "game/enemy/zNMEFogger.h"

#include "core/anim/xAnim.h"
#include "core/entity/xEnt.h"
#include "core/math/xMath3.h"
#include "core/math/xRand.h"
#include "core/model/xAntenna.h"
#include "core/model/xModel.h"
#include "core/snd/xSndMgr.h"
#include "core/str/xString.h"
#include "game/enemy/zMODSupport.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerCarry.h"
#include "game/ui/zUICustomExtras.h"
#include "game/zGlobals.h"
#include "platform/time/iTime.h"

#include <initializer_list>

#include <cmath>

namespace Fogger::Config {
// kHitPoints below points into these records' hitPoints, so a variant's hit points and the rest of
// its tuning come from the same record.
const Record cfg_fogger_v1 = {1, 2.0f, 1.0f, 0, 4.5f, 10.0f, 4.712389f, 3.0f, 1.0f, 5.0f};
const Record cfg_fogger_v2 = {2, 1.3f, 1.0f, 1, 5.5f, 10.0f, 4.712389f, 5.0f, 1.0f, 5.0f};
const Record cfg_fogger_v3 = {3, 0.75f, 1.0f, 1, 6.5f, 10.0f, 4.712389f, 7.0f, 1.0f, 5.0f};
// Indices 0 and 1 share the first record, and 2 and 3 take the other two. Indices 4 to 9 are
// nullptr by aggregate initialisation, so CreateConfig leaves cfgFog null for them. The battle
// goal then falls back to the common processing, and the movement helpers return early or use
// their fallbacks.
const Record* const cfg_fog[10] = {&cfg_fogger_v1, &cfg_fogger_v1, &cfg_fogger_v2, &cfg_fogger_v3};
} // namespace Fogger::Config

namespace Fogger::Aware {
// Each row's three weights add up to 1.0. wt_person below has the same layout as cfg_fog, and
// kFoggerMember carries both it and choices.
const float wt_person_v1[3] = {0.45f, 0.45f, 0.10f};
const float wt_person_v2[3] = {0.25f, 0.50f, 0.25f};
const float wt_person_v3[3] = {0.10f, 0.45f, 0.45f};
const float* const wt_person[10] = {wt_person_v1, wt_person_v1, wt_person_v2, wt_person_v3};
const int32_t choices[3] = {0, 1, 2};
} // namespace Fogger::Aware

namespace Fogger::Cheat {
// KindProcess writes this vector as each model's scale whenever the cheat is off.
const xVec3 scl_normal = {0.0f, 0.0f, 0.0f};
} // namespace Fogger::Cheat

namespace Fogger {
// BUpdate hands this to UpdateBound on every bound update.
const NMEHelpBound::BndData bnd_info = {XBOUND_TYPE_SPHERE,  0,  0, 1.15f,
                                        {0.0f, 1.15f, 0.0f}, {}, {}};
} // namespace Fogger

namespace FogAttack {
// The pain breath hurts the player it touches; the chunks about it only show.
const FogBreathEmitter foggyPain = {NPAR_TYP_FOGBREATH, 1.23f, {101, 132, 0, 200}, 0.05f, 1.4f,
                                    {0.0f, 3.5f, 0.0f}, 0.5f, 90, 1, 4, 5.0f, 5.0f, 0.5f, 0.35f,
                                    1.0f};
const FogBreathEmitter foggyChunks = {NPAR_TYP_FOGBREATH, 2.25f, {115, 200, 0, 128}, 0.05f, 0.6f,
                                      {0.0f, 6.5f, 0.0f}, 4.5f, 87, 0, 4, 5.0f, 5.0f, 0.5f, 0.35f,
                                      1.0f};
// A zero offset means the breath leaves exactly from the mouth bone's origin.
const xVec3 vec_boneOffset = {0.0f, 0.0f, 0.0f};
} // namespace FogAttack

namespace FogAware {
const PuffEmitter puffFeet = {NPAR_TYP_DUST, 0.5f, {120, 120, 120, 155}, 0.35f, 0.75f,
                              {0.0f, -2.0f, 0.0f}, 7.2f, 93, 0, 5, 0, 0.2f, 5.0f};
// FogFootAt reads these as two inclusive time windows of the Idle_Alert animation. From 0.10 to
// 0.14 it returns footdown[0] = 2, the right foot, because FeetFXUpdate treats only 1 as left.
// From 0.34 to 0.38 it returns 1, the left foot.
const float tym_footstep[4] = {0.10f, 0.14f, 0.34f, 0.38f};
const int32_t footdown[2] = {2, 1};
const xVec3 vec_leftFootBoneOffset = {-0.3f, 0.0f, 0.0f};
const xVec3 vec_rightFootBoneOffset = {0.3f, 0.0f, 0.0f};
} // namespace FogAware

namespace FogBattle {
const PuffEmitter puffBounding = {NPAR_TYP_DUST, 0.55f, {150, 150, 150, 180}, 0.05f, 0.5f,
                                  {0.0f, 0.0f, 0.0f}, 3.5f, 96, 0, 5, 0, 0.15f, 2.5f};
const PuffEmitter puffHopping = {NPAR_TYP_DUST, 0.74f, {150, 150, 150, 150}, 0.05f, 0.75f,
                                 {0.0f, 2.0f, 0.0f}, 3.84f, 93, 0, 10, 0, 0.15f, 4.5f};
} // namespace FogBattle
namespace FogFX {
namespace {
// The effect calls go through the pointers below. Each pointer starts bound to one of these
// wrappers, which passes its arguments' addresses to the emitter's own method.
void footstroke(const PuffEmitter& e, const xVec3& at, const xVec3& dir) {
    e.Footstroke(&at, &dir);
}
void impactRing(const PuffEmitter& e, const xVec3& at, const xVec3* vel) {
    e.ImpactRing(&at, vel);
}
void spew(const FogBreathEmitter& e, const xVec3& at, const xMat3x3& mat) {
    e.SpewVolume(&at, &mat);
}
} // namespace
void (*Footstroke)(const PuffEmitter&, const xVec3&, const xVec3&) = footstroke;
void (*ImpactRing)(const PuffEmitter&, const xVec3&, const xVec3*) = impactRing;
void (*Spew)(const FogBreathEmitter&, const xVec3&, const xMat3x3&) = spew;
} // namespace FogFX

namespace FogBattle::Bound {
// These are the same windows and feet for Move_Alert. The zero offsets put the ring at each foot
// bone's origin.
const float tym_footstep[4] = {0.10f, 0.14f, 0.34f, 0.38f};
const int32_t footdown[2] = {2, 1};
const xVec3 vec_leftFootBoneOffset = {0.0f, 0.0f, 0.0f};
const xVec3 vec_rightFootBoneOffset = {0.0f, 0.0f, 0.0f};
} // namespace FogBattle::Bound
namespace FogBattle::Hop {
// HopFXUpdate arms the hop while the Flee time is below 0.14, and emits only while armed with the
// time between 0.14 and 0.18.
const float tym_footstep[2] = {0.14f, 0.18f};
const xVec3 vec_emitOffset = {0.0f, 0.15f, 0.0f};
} // namespace FogBattle::Hop

namespace {

// kPi is used both as a turn rate for MatQRotTowards and to bound the random evade angle.
constexpr float kPi = 3.14159265f;
constexpr float kAwareDust2 = 100.0f;  // the aware goal's dust within 10 of the camera
constexpr float kBattleDust2 = 484.0f; // the battle's within 22
constexpr float kBreathTime = 1.0f;    // the least time the breath loops
constexpr int32_t kSndAttack = 2;      // the sound table's attack row
constexpr float kCommonAccel = 3.0f;
constexpr int32_t kCheatSmall = 6;
constexpr int32_t kChainLimit = 64; // model chains are short; a looped one stops here

// Member() hands this out. It carries the fogger's goal ids, the per-variant weight rows and the
// three choices above.
const zNMEMeleeMember kFoggerMember = {
    {NME_GOAL_IDLE, NME_GOAL_SPOOKED, NME_GOAL_NOTICE, NME_GOAL_FOGAWARE, NME_GOAL_FOGBATTLE, 0,
     NME_GOAL_FOGATTACK, NME_GOAL_TAUNT},
    {NME_GOAL_FOGAWARE, NME_GOAL_FOGBATTLE, NME_GOAL_FOGATTACK},
    0.25f,
    6,
    0.25f,
    true,
    false,
    0,
    5,
    Fogger::Aware::wt_person,
    Fogger::Aware::choices,
    false,
};

// This mirrors cfg_fog: four pointers and six nullptr entries.
const int32_t* const kHitPoints[10] = {
    &Fogger::Config::cfg_fogger_v1.hitPoints, &Fogger::Config::cfg_fogger_v1.hitPoints,
    &Fogger::Config::cfg_fogger_v2.hitPoints, &Fogger::Config::cfg_fogger_v3.hitPoints};

// This returns null when the player, its model or its matrix is missing. Every caller then bails
// or falls back to the robot's own position.
const xVec3* playerPos() {
    const xEnt* p = globals.player.ent;
    if (p == nullptr || p->model == nullptr || p->model->Mat == nullptr)
        return nullptr;
    return &p->model->Mat->pos;
}

// A null result here makes each battle helper return early.
xMat4x3* robotMat(const zNMECommon* nme) {
    return nme->ent.model != nullptr ? nme->ent.model->Mat : nullptr;
}

// The speed step toward S by A dt, never below 0.
void speedStep(zNMEStandard* robot, float target, float accel, float dt) {
    // Worked example: speed 1, target 3, accel 3, dt 0.1 give a step of 0.3, so the speed becomes
    // 1.3. Once the gap is no larger than one step, the speed lands exactly on the target.
    const float step = accel * dt;
    float s = robot->spd_move;
    if (std::fabs(target - s) <= step)
        s = target;
    else
        s += target > s ? step : -step;
    robot->spd_move = s < 0.0f ? 0.0f : s;
}

float chaseAccel(const Fogger::Config::Record* cfg) {
    // A negative configured acceleration falls back to 3.0.
    return cfg->chaseAccel < 0.0f ? kCommonAccel : cfg->chaseAccel;
}

} // namespace

// ---- The robot -------------------------------------------------------------------------------

const zNMEMeleeMember& zNMEFogger::Member() const {
    return kFoggerMember;
}

const int32_t* const* zNMEFogger::HitPointTable() const {
    return kHitPoints;
}

// The base configuration is built first, then the variant's record is chosen by
// NMEVariantIdx(typeId).
void zNMEFogger::CreateConfig(const char* name) {
    zNMEMelee::CreateConfig(name);
    cfgFog = Fogger::Config::cfg_fog[NMEVariantIdx(typeId)];
}

void zNMEFogger::Init(xEntAsset* asset) {
    zNMEMelee::Init(asset);
    // Both particle kinds the fogger emits are invited: the breath and the dust.
    zNMEParFX_PartyInvite(NPAR_TYP_FOGBREATH, nullptr, 0);
    zNMEParFX_PartyInvite(NPAR_TYP_DUST, nullptr, 0);
}

// A fresh table is made only when none is passed in. If making one fails, the caller gets null and
// no states are added.
xAnimTable* zNMEFogger::CreateAnimTable(xAnimTable* table) {
    if (table == nullptr)
        table = xAnimTableNew("zNMEFogger", 0);
    if (table == nullptr)
        return nullptr;
    auto state = [table](const char* name, uint32_t flags, uint32_t user) {
        xAnimTableNewState(table, name, flags, user, 1.0f, nullptr, nullptr, 0.0f, nullptr, nullptr,
                           xAnimDefaultBeforeEnter, nullptr, nullptr);
    };
    // The states in each group share the same flags and user value. The Prep states below are each
    // joined by a transition to their loop, and Spin_Throw is joined to Toss_Loop.
    for (const char* name : {"Idle", "Move", "Scare_Loop", "Spook_Loop", "Damage", "Defeat",
                             "Attack_Loop", "Stun_Loop", "Stun_Carry", "Toss_Loop", "Spin_Loop"})
        state(name, 0x10, 1);
    for (const char* name : {"Idle_Alert", "Move_Alert", "Flee", "Taunt", "Victory"})
        state(name, 0x410, 0x2000001);
    // "Attack_Done" ends the breath: the choice of animations names it, so the table has it.
    for (const char* name : {"Scare_Done", "Notice", "Attack_Done"})
        state(name, 0, 1);
    for (const char* name :
         {"Attack_Prep", "Stun_Prep", "Stun_Pickup", "Toss_Prep", "Spin_Prep", "Spin_Throw"})
        state(name, 0x20, 1);
    static const char* const kTrans[6][2] = {
        {"Attack_Prep", "Attack_Loop"}, {"Stun_Prep", "Stun_Loop"}, {"Stun_Pickup", "Stun_Carry"},
        {"Toss_Prep", "Toss_Loop"},     {"Spin_Prep", "Spin_Loop"}, {"Spin_Throw", "Toss_Loop"},
    };
    for (const auto& t : kTrans)
        xAnimTableNewTransition(table, t[0], t[1], nullptr, nullptr, 0x10, 0, 0.0f, 0.0f, 0, 0,
                                0.2f, nullptr);
    return table;
}

// A bone equal to BoneCount passes the first test. The second test accepts any index when
// MatCapacity is 0, and otherwise needs the bone below MatCapacity.
bool zNMEFogger::HasBone(uint32_t bone) const {
    const xModelInstance* m = ent.model;
    if (m == nullptr || m->Mat == nullptr || bone > m->BoneCount)
        return false;
    return m->MatCapacity == 0 || bone < m->MatCapacity;
}

// The offset is taken in the bone's frame and carried into world space. It returns false, leaving
// out untouched, when HasBone refuses the bone.
bool zNMEFogger::BonePoint(uint32_t bone, const xVec3& offset, xVec3* out) const {
    if (!HasBone(bone))
        return false;
    xMat4x3 m;
    xModelGetBoneMat(m, *ent.model, bone);
    xMat4x3Toworld(out, &m, &offset);
    return true;
}

// This is true while the current animation blends into another. The dust effects, the battle's
// exits and the evade's end all wait for it to clear.
bool zNMEFogger::Blending() const {
    const xAnimSingle* s = AnimCurSingle();
    return s != nullptr && s->BlendSingle != nullptr && s->BlendSingle->State != nullptr;
}

// The squared distance is compared with the squared limits kAwareDust2 and kBattleDust2. With no
// matrix, 1e30 makes every dust gate fail.
float zNMEFogger::CameraDist2() const {
    const xMat4x3* mat = robotMat(this);
    if (mat == nullptr)
        return 1e30f;
    return (mat->pos - globals.camera.mat.pos).length2();
}

// The name is hashed on each call and compared with the current state's ID. A missing single or
// state counts as not in it.
bool zNMEFogger::InState(const char* name) const {
    const xAnimSingle* s = AnimCurSingle();
    return s != nullptr && s->State != nullptr && s->State->ID == xStrHash(name);
}

void zNMEFogger::Setup() {
    zNMEMelee::Setup();
    // The antenna on bones 7 and 8 is added only for a bucket head whose type is not 68.
    if (typeId != 68 && bucketHead)
        xAntennaAddAntenna(&ent, 0.0f, 0.0f, 7, 8, false);
}

void zNMEFogger::BUpdate(xVec3* pos) {
    Fogger::bnd_info.UpdateBound(&ent.bound, this, pos);
}

// SubStateUpdate asks with spot 0x24 while chasing and 0x25 while evading, giving "Move_Alert" and
// "Flee". The attack starts or resumes on "Attack_Prep" and ends on "Attack_Done". Any other goal
// gets "Idle".
uint32_t zNMEFogger::KindAnimPick(int32_t gid, en_npcgspot spot) {
    const char* name = "Idle";
    if (gid == NME_GOAL_FOGAWARE)
        name = "Idle_Alert";
    else if (gid == NME_GOAL_FOGBATTLE)
        name = spot == 0x24 ? "Move_Alert" : (spot == 0x25 ? "Flee" : "Idle");
    else if (gid == NME_GOAL_FOGATTACK)
        name = spot == NME_GSPOT_START || spot == NME_GSPOT_RESUME
                   ? "Attack_Prep"
                   : (spot == NME_GSPOT_LOOPEND ? "Attack_Done" : "Attack_Loop");
    return xStrHash(name);
}

// Every call rewrites the scale of each model in the chain, stopping after kChainLimit links.
void zNMEFogger::KindProcess(float) {
    const float c = Fogger::Cheat::scl_cheat;
    const xVec3 scale = zUICustomExtrasManager::IsCheatEnabled(kCheatSmall)
                            ? xVec3{c, c, c}
                            : Fogger::Cheat::scl_normal;
    int32_t n = 0;
    for (xModelInstance* m = ent.model; m != nullptr && n < kChainLimit; m = m->Next, n++)
        m->Scale = scale;
}

// This has a goal-callback signature and yields 0 when the goal's robot is not a fogger.
int32_t zNMEFogger::Fog_SeePlyr(xGoal* goal, void*, en_trantype* kind, float, void*) {
    auto* g = static_cast<zNMEGoalCommon*>(goal);
    auto* robot = dynamic_cast<zNMEFogger*>(g != nullptr ? g->NME() : nullptr);
    return robot != nullptr ? robot->SeePlayer(kind) : 0;
}

// ---- The battle's movement -------------------------------------------------------------------

float FogBattle::RevisePrediction(const zNMEFogger* robot, xVec3* target, xVec3* direction) {
    // The prediction is kept (-1) unless it lies roughly behind the robot as seen from the player.
    // In that case the target is pulled back along the player's motion. Worked example: robot at
    // the origin, player at (8,0,0), prediction at (-2,0,0). Then P = 8, u·w = -1, a = (-1,0,0)
    // and k = 0.75·8·1 = 6, so T = (2,0,0) and the result is 2 along (1,0,0).
    const xMat4x3* mat = robotMat(robot);
    const xVec3* pl = playerPos();
    if (mat == nullptr || pl == nullptr)
        return -1.0f;
    const xVec3& self = mat->pos;
    xVec3 a = *target - *pl;
    const float la = a.length();
    if (la < 0.1f)
        return -1.0f;
    a = a * (1.0f / la);
    xVec3 u = {pl->x - self.x, 0.0f, pl->z - self.z};
    const float P = u.length();
    if (P < 0.1f)
        return -1.0f;
    u = u * (1.0f / P);
    xVec3 w = {target->x - self.x, 0.0f, target->z - self.z};
    const float W = w.length();
    if (W < 0.1f)
        return -1.0f;
    w = w * (1.0f / W);
    // A prediction farther than the player is replaced by the player itself. The dot test below
    // still uses the direction to the original prediction.
    if (W > P) {
        *target = *pl;
        *direction = u;
    }
    if (xVec3Dot(&u, &w) > -0.3f)
        return -1.0f;
    const xVec3 nu = u * -1.0f;
    const float k = 0.75f * P * xVec3Dot(&nu, &a);
    const xVec3 T = *pl + a * k;
    const xVec3 e = {T.x - self.x, 0.0f, T.z - self.z};
    if (e.length2() < 0.00001f)
        return -1.0f;
    const float le = e.length();
    *target = T;
    *direction = e * (1.0f / le);
    return le;
}

// With no matrix, player or configuration, the target is the robot's own position, the direction
// is its right vector and the distance is 1.
float FogBattle::PredictPlyrPos(zNMEFogger* robot, xVec3* target, xVec3* direction) {
    const xMat4x3* mat = robotMat(robot);
    const xVec3* pl = playerPos();
    const Fogger::Config::Record* cfg = robot->cfgFog;
    if (mat == nullptr || pl == nullptr || cfg == nullptr) {
        *target = mat != nullptr ? mat->pos : xVec3{};
        *direction = mat != nullptr ? mat->right : xVec3{1.0f, 0.0f, 0.0f};
        return 1.0f;
    }
    const float D = (*pl - mat->pos).length();
    const float speed = robot->spd_move > 2.0f ? robot->spd_move : 2.0f;
    // The look-ahead is the travel time at the current speed, floored at 2. Example: 10 units at
    // speed 1 gives 5 seconds before the lookAhead cap.
    float t = D / speed;
    if (t > cfg->lookAhead)
        t = cfg->lookAhead;
    zEntPlayer_PredictPos(target, t, cfg->predScale, cfg->predTurn);
    const xVec3 h = {target->x - mat->pos.x, 0.0f, target->z - mat->pos.z};
    const float L = h.length();
    // When the prediction lies within 0.2 horizontally, the right vector stands in for a heading.
    // The negated comparison also catches a NaN length.
    if (!(L > 0.2f)) {
        *direction = mat->right;
        return 1.0f;
    }
    *direction = h * (1.0f / L);
    const float revised = RevisePrediction(robot, target, direction);
    return revised >= 0.0f ? revised : L;
}

// On failure the point is the robot's position and the result is 0.
int32_t FogBattle::CalcEvadePos(const zNMEFogger* robot, xVec3* point) {
    const xMat4x3* mat = robotMat(robot);
    if (mat == nullptr)
        return 0;
    *point = mat->pos;
    // The circle radius is the arena radius less 1, capped at 10. An arena radius of 8 gives 7,
    // and anything under 3 gives up.
    float R = robot->arena.radius - 1.0f;
    if (R > 10.0f)
        R = 10.0f;
    if (R < 2.0f)
        return 0;
    // theta runs from 0 to π/2, and the four candidates sit 90 degrees apart on the circle around
    // the arena centre.
    const float theta = static_cast<float>(xrand_GenRandInt32()) * 0x1p-32f * (kPi / 2.0f);
    const float c = std::cos(theta) * R, s = std::sin(theta) * R;
    const xVec3& C = robot->arena.centre;
    const xVec3 cand[4] = {
        {C.x + c, C.y, C.z + s},
        {C.x - s, C.y, C.z + c},
        {C.x - c, C.y, C.z - s},
        {C.x + s, C.y, C.z - c},
    };
    const xVec3* pl = playerPos();
    const xVec3 from = pl != nullptr ? *pl : mat->pos;
    int32_t best = -1;
    float bestD = 0.0f;
    for (int32_t i = 0; i < 4; i++) {
        const float dx = cand[i].x - mat->pos.x, dz = cand[i].z - mat->pos.z;
        // Candidates within about 1.41 horizontally of the robot are skipped. Of the rest, the one
        // farthest from the player wins, or farthest from the robot when there is no player.
        if (dx * dx + dz * dz < 2.0f)
            continue;
        const float d = (cand[i] - from).length2();
        if (best < 0 || d > bestD) {
            best = i;
            bestD = d;
        }
    }
    if (best < 0)
        return 0;
    *point = cand[best];
    return 1;
}

// 1 means arrived, either within 1 unit horizontally or with no matrix or configuration, so the
// evade ends. The robot moves straight along d while it turns toward it.
int32_t FogBattle::MoveEvadePos(zNMEFogger* robot, const xVec3* point, float dt) {
    xMat4x3* mat = robotMat(robot);
    if (mat == nullptr || robot->cfgFog == nullptr)
        return 1;
    const xVec3 h = {point->x - mat->pos.x, 0.0f, point->z - mat->pos.z};
    if (h.length2() < 1.0f) {
        robot->spd_move = 0.0f;
        return 1;
    }
    const xVec3 d = h * (1.0f / h.length());
    speedStep(robot, robot->cfgFog->evadeSpeed, kCommonAccel, dt);
    robot->MatQRotTowards(dt, &d, kPi);
    mat->pos = mat->pos + d * (robot->spd_move * dt);
    return 0;
}

// The robot heads for the arena centre at up to 2.5. Within 1 unit of the centre it steps along
// its right vector.
void FogBattle::GetInArena(zNMEFogger* robot, float dt) {
    xMat4x3* mat = robotMat(robot);
    if (mat == nullptr)
        return;
    xVec3 v = robot->arena.centre - mat->pos;
    const float L = v.length();
    const xVec3 d = L < 1.0f ? mat->right : v * (1.0f / L);
    speedStep(robot, 2.5f, kCommonAccel, dt);
    robot->MatQRotTowards(dt, &d, kPi);
    mat->pos = mat->pos + d * (robot->spd_move * dt);
}

// The predicted target is written back so AttackTest can judge it. A chaseTurn of 0 or less turns
// at π.
void FogBattle::ChasePlayer(zNMEFogger* robot, float dt, xVec3* target) {
    xMat4x3* mat = robotMat(robot);
    const Fogger::Config::Record* cfg = robot->cfgFog;
    if (mat == nullptr || cfg == nullptr)
        return;
    xVec3 dir = {};
    const float dist = PredictPlyrPos(robot, target, &dir);
    robot->MatQRotTowards(dt, &dir, cfg->chaseTurn > 0.0f ? cfg->chaseTurn : kPi);
    // Closer than 1 to the prediction, the robot only slows toward 0.1 and does not move.
    if (dist < 1.0f) {
        speedStep(robot, 0.1f, chaseAccel(cfg), dt);
        return;
    }
    speedStep(robot, cfg->chaseSpeed, chaseAccel(cfg), dt);
    mat->pos = mat->pos + dir * (robot->spd_move * dt);
}

// r from 0 to 1 spreads the time by ±12.5%. Example: travel 2 with r 0.9 gives 2 + 2·0.25·0.4 =
// 2.2, then the time is clamped to evadeMin and evadeMax. The max is applied last, so it wins if
// it is below the min.
float FogBattle::EvadeTime(const Fogger::Config::Record* cfg, float travel, float r) {
    float t = travel + travel * 0.25f * (r - 0.5f);
    if (t < cfg->evadeMin)
        t = cfg->evadeMin;
    if (t > cfg->evadeMax)
        t = cfg->evadeMax;
    return t;
}

// A target more than 3 off vertically never passes. Within 0.3 horizontally it passes whatever the
// facing. Beyond 2.5 it fails, and in between it needs a cosine of at least 0.86 with the robot's
// facing, about 31 degrees.
bool FogBattle::AttackTest(const zNMEFogger* robot, const xVec3& target) {
    const xMat4x3* mat = robotMat(robot);
    if (mat == nullptr)
        return false;
    const xVec3 v = target - mat->pos;
    if (std::fabs(v.y) > 3.0f)
        return false;
    const xVec3 h = {v.x, 0.0f, v.z};
    const float h2 = h.length2();
    if (h2 < 0.09f)
        return true;
    if (h2 > 6.25f)
        return false;
    const xVec3 n = h * (1.0f / std::sqrt(h2));
    return xVec3Dot(&n, &mat->at) >= 0.86f;
}

// ---- The goals ---------------------------------------------------------------------------------

int32_t FogFootAt(const float windows[4], const int32_t feet[2], float t) {
    // Both windows are inclusive. A time outside both gives 0, which the dust effects treat as no
    // foot down.
    if (t >= windows[0] && t <= windows[1])
        return feet[0];
    if (t >= windows[2] && t <= windows[3])
        return feet[1];
    return 0;
}

namespace {

// Without a current single the time reads 0, which sits below every footstep window.
float animTime(const zNMEFogger* robot) {
    const xAnimSingle* s = robot->AnimCurSingle();
    return s != nullptr ? s->Time : 0.0f;
}

// The 32-bit draw is scaled by 2^-32, giving a value from 0 to 1.
float rand01() {
    return static_cast<float>(xrand_GenRandInt32()) * 0x1p-32f;
}

// The attack row's sound, as the robots' sound rows play: never in a cutscene, a one-voice
// row not again while it plays, not before its next allowed time.
void playAttackRow(zNMEFogger* robot) {
    if (globals.cmgr != nullptr)
        return;
    NMESndTable* t = zNMESoundTable(robot->soundTable);
    if (t == nullptr)
        return;
    const uint32_t f = t->flags[kSndAttack];
    if ((f & NME_SND_ONCE) != 0 && robot->soundHandles[kSndAttack] != -1 &&
        xSndMgrIsPlaying(robot->soundHandles[kSndAttack]))
        return;
    const float now = iTimeGetGame();
    if (t->handles[kSndAttack] == nullptr || now < t->tym_next[kSndAttack])
        return;
    // The play flags follow the row's flags. When the row wants a position but the robot has no
    // matrix, the sound is tied to the entity instead.
    const uint32_t play = ((f & NME_SND_ATPOS) ? 0u : 2u) | ((f & NME_SND_NOQUEUE) ? 0u : 0x2000u);
    xMat4x3* mat = robotMat(robot);
    const bool atPos = (f & NME_SND_ATPOS) != 0 && mat != nullptr;
    robot->soundHandles[kSndAttack] =
        xSndMgrPlay(t->handles[kSndAttack], play, atPos ? &mat->pos : nullptr, nullptr,
                    atPos ? nullptr : &robot->ent, nullptr, nullptr);
    // The handle is kept so the one-voice check and the attack's Exit can find it, and the row's
    // minimum gap is added to its next allowed time.
    t->tym_next[kSndAttack] = now + t->tym_min[kSndAttack];
}

} // namespace

int32_t zNMEGoalFogAware::Process(en_trantype* kind, float dt, void* data) {
    auto* robot = dynamic_cast<zNMEFogger*>(NME());
    // A robot that is not a fogger gets the melee aware behaviour unchanged.
    if (robot == nullptr)
        return zNMEGoalMeleeAware::Process(kind, dt, data);
    int32_t id = 0;
    en_trantype k = GOAL_TRAN_NONE;
    // A transition from AwareCheck wins, and the step flags are cleared so the next entry picks
    // its start animation again.
    if (robot->AwareCheck(id, k)) {
        *kind = k;
        flg_info &= static_cast<uint8_t>(~(NME_GOAL_STEP_ENTERED | NME_GOAL_STEP_RESUMED));
        return id;
    }
    if (flg_info & NME_GOAL_STEP_ENTERED)
        StartPicked(NME_GSPOT_START);
    else if (flg_info & NME_GOAL_STEP_RESUMED)
        StartPicked(NME_GSPOT_RESUME);
    FeetFXUpdate(robot);
    robot->MatFacePlayer(dt, kPi, 1);
    return zNMEGoalCommon::Process(kind, dt, data);
}

// Dust rises only near the camera, in Idle_Alert and outside a blend. A puff comes only when the
// foot found differs from the previous one. Example: time 0.12 puffs the right foot once, later
// frames in that window repeat foot 2 and are skipped, and 0.36 puffs the left foot.
void zNMEGoalFogAware::FeetFXUpdate(zNMEFogger* robot) {
    if (robot->CameraDist2() > kAwareDust2)
        return;
    if (!robot->InState("Idle_Alert") || robot->Blending())
        return;
    const int32_t foot = FogFootAt(FogAware::tym_footstep, FogAware::footdown, animTime(robot));
    if (foot == 0 || foot == lastFoot)
        return;
    lastFoot = foot;
    const bool left = foot == 1;
    xVec3 at;
    // A model without the foot's bone raises no dust.
    if (!robot->BonePoint(left ? FOGGER_BONE_LFOOT : FOGGER_BONE_RFOOT,
                          left ? FogAware::vec_leftFootBoneOffset
                               : FogAware::vec_rightFootBoneOffset,
                          &at))
        return;
    // BonePoint succeeded, so the model has a matrix and mat is not null here.
    const xMat4x3* mat = robotMat(robot);
    // The puff is aimed backward, slightly up and out to the side of the foot, then normalised.
    xVec3 dir = mat->at * -0.25f + mat->up * 0.15f + mat->right * (left ? 0.25f : -0.25f);
    const float len = dir.length();
    if (len > 0.00001f)
        dir = dir * (1.0f / len);
    FogFX::Footstroke(FogAware::puffFeet, at, dir);
}

// Each entry stops the robot and starts over in chase with no evade point. The new-substate flag
// makes SubStateUpdate start the move animation.
int32_t zNMEGoalFogBattle::Enter(float, void*) {
    if (zNMEFogger* robot = dynamic_cast<zNMEFogger*>(NME()))
        robot->spd_move = 0.0f;
    substate = SUB_CHASE;
    pos_evade = {};
    tmr_evade = -1.0f;
    flg_sub |= FLG_NEWSUB;
    flg_info |= NME_GOAL_STEP_ENTERED;
    if (flg_anim & NME_GOAL_ANIM_ENTER)
        StartPicked(NME_GSPOT_START);
    return 0;
}

// The substate is kept on resume. After the attack pops, the battle is already in evade, and the
// new-substate flag makes it choose an evade point.
int32_t zNMEGoalFogBattle::Resume(float, void*) {
    if (zNMEFogger* robot = dynamic_cast<zNMEFogger*>(NME()))
        robot->spd_move = 0.0f;
    flg_sub |= FLG_NEWSUB;
    flg_info |= NME_GOAL_STEP_RESUMED;
    if (flg_anim & NME_GOAL_ANIM_RESUME)
        StartPicked(NME_GSPOT_RESUME);
    return 0;
}

int32_t zNMEGoalFogBattle::Process(en_trantype* kind, float dt, void* data) {
    auto* robot = dynamic_cast<zNMEFogger*>(NME());
    if (robot == nullptr || robot->cfgFog == nullptr)
        return zNMEGoalCommon::Process(kind, dt, data);
    // Each exit clears the step flags so the next entry or resume starts its animation afresh.
    auto done = [&](int32_t id) {
        flg_info &= static_cast<uint8_t>(~(NME_GOAL_STEP_ENTERED | NME_GOAL_STEP_RESUMED));
        return id;
    };
    // The exits are judged only outside a blend. First, a player below 1 health sets the taunt.
    // Next, a player damage timer above the standard configuration's first value pushes it. Last,
    // outside evade, a vision code above 4 sets the aware goal.
    if (!robot->Blending()) {
        if (globals.player.ent != nullptr && zEntPlayerHealth() < 1)
            return done(robot->Pick(NME_GOAL_ROLE_TAUNT, GOAL_TRAN_SET, kind));
        if (robot->cfgStandard != nullptr &&
            globals.player.damageTimer > robot->cfgStandard->values[0])
            return done(robot->Pick(NME_GOAL_ROLE_TAUNT, GOAL_TRAN_PUSH, kind));
        if (substate != SUB_EVADE && robot->VisionTarget(globals.player.ent, 0, 0) > 4)
            return done(robot->Pick(NME_GOAL_ROLE_AWARE, GOAL_TRAN_SET, kind));
    }
    int32_t id = 0;
    en_trantype k = GOAL_TRAN_NONE;
    if (SubStateUpdate(robot, dt, id, k)) {
        *kind = k;
        return done(id);
    }
    return zNMEGoalCommon::Process(kind, dt, data);
}

int32_t zNMEGoalFogBattle::SubStateUpdate(zNMEFogger* robot, float dt, int32_t& id,
                                          en_trantype& kind) {
    // The new-substate flag is consumed here, whatever this frame decides.
    const bool fresh = (flg_sub & FLG_NEWSUB) != 0;
    flg_sub &= static_cast<uint16_t>(~(FLG_NEWSUB | FLG_SPARE));
    const int32_t was = substate;
    xMat4x3* mat = robotMat(robot);
    if (mat == nullptr)
        return 0;
    const Fogger::Config::Record* cfg = robot->cfgFog;
    const uint32_t moveAnim = robot->AnimPick(GetID(), en_npcgspot(0x24), this);
    float q = -1.0f;
    if (robot->arena.radius > 0.0f) {
        const float dx = mat->pos.x - robot->arena.centre.x;
        const float dz = mat->pos.z - robot->arena.centre.z;
        // q is the squared horizontal distance from the arena centre over the squared radius, so q
        // > 1 is outside. An arena radius of 0 or less leaves q at -1, and get-in never starts.
        q = (dx * dx + dz * dz) / (robot->arena.radius * robot->arena.radius);
    }
    // Outside the arena the move animation is restarted every frame. Chase resumes only below q =
    // 0.5, so with radius 10 the robot leaves at 10 from the centre and chases again within about
    // 7.07.
    if (q > 1.0f) {
        substate = SUB_GETIN;
        robot->AnimStart(moveAnim, 0);
    } else if (substate == SUB_GETIN && q < 0.5f) {
        substate = SUB_CHASE;
    }
    int32_t asked = 0;
    switch (substate) {
    case SUB_GETIN:
        FogBattle::GetInArena(robot, dt);
        break;
    case SUB_CHASE: {
        if (fresh)
            robot->AnimStart(moveAnim, 0);
        xVec3 target = mat->pos;
        FogBattle::ChasePlayer(robot, dt, &target);
        BoundingFXUpdate(robot, dt);
        // A passing test outside a blend sets evade and pushes the attack goal. When the attack
        // pops, the resumed battle starts the evade.
        if (!robot->Blending() && FogBattle::AttackTest(robot, target)) {
            substate = SUB_EVADE;
            id = NME_GOAL_FOGATTACK;
            kind = GOAL_TRAN_PUSH;
            asked = 1;
        }
        break;
    }
    case SUB_EVADE: {
        if (fresh) {
            if (!FogBattle::CalcEvadePos(robot, &pos_evade)) {
                substate = SUB_CHASE;
                robot->AnimStart(moveAnim, 0);
                break;
            }
            const float dx = pos_evade.x - mat->pos.x, dz = pos_evade.z - mat->pos.z;
            // The expected travel time is the horizontal distance over evadeSpeed, then EvadeTime
            // spreads and clamps it.
            const float travel = std::sqrt(dx * dx + dz * dz) / cfg->evadeSpeed;
            tmr_evade = FogBattle::EvadeTime(cfg, travel, rand01());
            robot->AnimStart(robot->AnimPick(GetID(), en_npcgspot(0x25), this), 0);
        }
        const bool blend = robot->Blending();
        const int32_t arrived = FogBattle::MoveEvadePos(robot, &pos_evade, dt);
        // Arrival or an expired timer ends the evade only outside a blend. The timer stops falling
        // at -1.
        if (!blend && (arrived != 0 || tmr_evade < 0.0f))
            substate = SUB_CHASE;
        tmr_evade = tmr_evade - dt < -1.0f ? -1.0f : tmr_evade - dt;
        HopFXUpdate(robot);
        break;
    }
    default:
        substate = SUB_CHASE;
        break;
    }
    // Any change of substate marks the next frame as fresh, so the new substate starts its
    // animation or evade point.
    if (substate != was)
        flg_sub |= FLG_NEWSUB;
    return asked;
}

// This uses the same gates and previous-foot rule as the aware dust, but with the wider battle
// distance. The ring here has no velocity.
void zNMEGoalFogBattle::BoundingFXUpdate(zNMEFogger* robot, float) {
    if (robot->CameraDist2() > kBattleDust2 || !robot->InState("Move_Alert") || robot->Blending())
        return;
    const int32_t foot =
        FogFootAt(FogBattle::Bound::tym_footstep, FogBattle::Bound::footdown, animTime(robot));
    if (foot == 0 || foot == lastFoot)
        return;
    lastFoot = static_cast<int8_t>(foot);
    const bool left = foot == 1;
    xVec3 at;
    if (!robot->BonePoint(left ? FOGGER_BONE_LFOOT : FOGGER_BONE_RFOOT,
                          left ? FogBattle::Bound::vec_leftFootBoneOffset
                               : FogBattle::Bound::vec_rightFootBoneOffset,
                          &at))
        return;
    FogFX::ImpactRing(FogBattle::puffBounding, at, nullptr);
}

// Only a time below 0.14 arms the hop. The ring rises just above the robot and carries its facing
// times its current speed.
void zNMEGoalFogBattle::HopFXUpdate(zNMEFogger* robot) {
    if (robot->CameraDist2() > kBattleDust2 || !robot->InState("Flee") || robot->Blending())
        return;
    const float t = animTime(robot);
    if (t < FogBattle::Hop::tym_footstep[0]) {
        flg_hop |= FLG_HOPARMED;
        return;
    }
    if (!(flg_hop & FLG_HOPARMED) || t > FogBattle::Hop::tym_footstep[1])
        return;
    const xMat4x3* mat = robotMat(robot);
    const xVec3 at = mat->pos + FogBattle::Hop::vec_emitOffset;
    const xVec3 vel = mat->at * robot->spd_move;
    FogFX::ImpactRing(FogBattle::puffHopping, at, &vel);
}

// The breath runs at least kBreathTime. Clearing the sound flag lets this entry play the attack
// row once.
int32_t zNMEGoalFogAttack::Enter(float dt, void* data) {
    tmr_breath = kBreathTime;
    flg_breath &= static_cast<uint8_t>(~FLG_SOUND);
    return zNMEGoalLoopAnim::Enter(dt, data);
}

int32_t zNMEGoalFogAttack::Process(en_trantype* kind, float dt, void* data) {
    auto* robot = dynamic_cast<zNMEFogger*>(NME());
    if (robot == nullptr)
        return zNMEGoalLoopAnim::Process(kind, dt, data);
    // While the timer is 0 or more, the loop count is held at 1. Once it runs out, the count
    // becomes -1 and GoalLoop_Process decides when the loop ends. At dt 1/30 that is about 31
    // frames.
    tmr_breath = tmr_breath - dt < -1.0f ? -1.0f : tmr_breath - dt;
    if (tmr_breath >= 0.0f) {
        cnt_loop = 1;
        options |= NME_LOOP_KEEP_COUNT;
    } else {
        cnt_loop = -1;
    }
    // The breath is emitted only while the loop animation is the current one, not during Prep or
    // Done.
    if (anid_loop != 0 && NMEGoal_CurAnim(robot) == anid_loop)
        BreathAttack(robot);
    // When the loop finishes, the attack pops back to the battle goal, which resumes in evade.
    if (GoalLoop_Process(robot, dt) != 0) {
        *kind = GOAL_TRAN_POP;
        return 1;
    }
    return zNMEGoalCommon::Process(kind, dt, data);
}

int32_t zNMEGoalFogAttack::Exit(float dt, void* data) {
    // The attack sound is stopped only when this entry started it. The handle goes back to -1 so
    // the one-voice check sees it free.
    if (zNMECommon* robot = NME(); robot != nullptr && (flg_breath & FLG_SOUND)) {
        NMESndTable* t = zNMESoundTable(robot->soundTable);
        if (t != nullptr && t->handles[kSndAttack] != nullptr) {
            if (robot->soundHandles[kSndAttack] != -1)
                xSndMgrStop(robot->soundHandles[kSndAttack]);
            robot->soundHandles[kSndAttack] = -1;
        }
    }
    return zNMEGoalLoopAnim::Exit(dt, data);
}

// The sound plays once per entry. Both emitters spew every frame from the same point, oriented by
// the robot's matrix.
void zNMEGoalFogAttack::BreathAttack(zNMEFogger* robot) {
    if (!(flg_breath & FLG_SOUND)) {
        playAttackRow(robot);
        flg_breath |= FLG_SOUND;
    }
    const xMat4x3* mat = robotMat(robot);
    if (mat == nullptr)
        return;
    xVec3 at;
    // Without the mouth's bone the breath leaves from where the robot stands.
    if (!robot->BonePoint(FOGGER_BONE_MOUTH, FogAttack::vec_boneOffset, &at))
        at = mat->pos;
    FogFX::Spew(FogAttack::foggyPain, at, *mat);
    FogFX::Spew(FogAttack::foggyChunks, at, *mat);
}
