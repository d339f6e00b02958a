#include "game/enemy/zNMEFogger.h"

#include "core/anim/xAnim.h"
#include "core/entity/xEnt.h"
#include "core/math/xMath3.h"
#include "core/math/xRand.h"
#include "core/model/xAntenna.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerCarry.h"
#include "game/ui/zUICustomExtras.h"
#include "game/zGlobals.h"

#include <cmath>

namespace Fogger::Config {
const Record cfg_fogger_v1 = {1, 2.0f, 1.0f, 0, 4.5f, 10.0f, 4.712389f, 3.0f, 1.0f, 5.0f};
const Record cfg_fogger_v2 = {2, 1.3f, 1.0f, 1, 5.5f, 10.0f, 4.712389f, 5.0f, 1.0f, 5.0f};
const Record cfg_fogger_v3 = {3, 0.75f, 1.0f, 1, 6.5f, 10.0f, 4.712389f, 7.0f, 1.0f, 5.0f};
const Record* const cfg_fog[10] = {&cfg_fogger_v1, &cfg_fogger_v1, &cfg_fogger_v2, &cfg_fogger_v3};
} // namespace Fogger::Config

namespace Fogger::Aware {
const float wt_person_v1[3] = {0.45f, 0.45f, 0.10f};
const float wt_person_v2[3] = {0.25f, 0.50f, 0.25f};
const float wt_person_v3[3] = {0.10f, 0.45f, 0.45f};
const float* const wt_person[10] = {wt_person_v1, wt_person_v1, wt_person_v2, wt_person_v3};
const int32_t choices[3] = {0, 1, 2};
} // namespace Fogger::Aware

namespace Fogger::Cheat {
const xVec3 scl_normal = {0.0f, 0.0f, 0.0f};
} // namespace Fogger::Cheat

namespace Fogger {
const NMEHelpBound::BndData bnd_info = {XBOUND_TYPE_SPHERE,  0,  0, 1.15f,
                                        {0.0f, 1.15f, 0.0f}, {}, {}};
} // namespace Fogger

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kCommonAccel = 3.0f;
constexpr int32_t kCheatSmall = 6;
constexpr int32_t kChainLimit = 64; // model chains are short; a looped one stops here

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

const int32_t* const kHitPoints[10] = {
    &Fogger::Config::cfg_fogger_v1.hitPoints, &Fogger::Config::cfg_fogger_v1.hitPoints,
    &Fogger::Config::cfg_fogger_v2.hitPoints, &Fogger::Config::cfg_fogger_v3.hitPoints};

const xVec3* playerPos() {
    const xEnt* p = globals.player.ent;
    if (p == nullptr || p->model == nullptr || p->model->Mat == nullptr)
        return nullptr;
    return &p->model->Mat->pos;
}

xMat4x3* robotMat(const zNMECommon* nme) {
    return nme->ent.model != nullptr ? nme->ent.model->Mat : nullptr;
}

// The speed step toward S by A dt, never below 0.
void speedStep(zNMEStandard* robot, float target, float accel, float dt) {
    const float step = accel * dt;
    float s = robot->spd_move;
    if (std::fabs(target - s) <= step)
        s = target;
    else
        s += target > s ? step : -step;
    robot->spd_move = s < 0.0f ? 0.0f : s;
}

float chaseAccel(const Fogger::Config::Record* cfg) {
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

void zNMEFogger::CreateConfig(const char* name) {
    zNMEMelee::CreateConfig(name);
    cfgFog = Fogger::Config::cfg_fog[NMEVariantIdx(typeId)];
}

void zNMEFogger::Setup() {
    zNMEMelee::Setup();
    if (typeId != 68 && bucketHead)
        xAntennaAddAntenna(&ent, 0.0f, 0.0f, 7, 8, false);
}

void zNMEFogger::BUpdate(xVec3* pos) {
    Fogger::bnd_info.UpdateBound(&ent.bound, this, pos);
}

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

void zNMEFogger::KindProcess(float) {
    const float c = Fogger::Cheat::scl_cheat;
    const xVec3 scale = zUICustomExtrasManager::IsCheatEnabled(kCheatSmall)
                            ? xVec3{c, c, c}
                            : Fogger::Cheat::scl_normal;
    int32_t n = 0;
    for (xModelInstance* m = ent.model; m != nullptr && n < kChainLimit; m = m->Next, n++)
        m->Scale = scale;
}

int32_t zNMEFogger::Fog_SeePlyr(xGoal* goal, void*, en_trantype* kind, float, void*) {
    auto* g = static_cast<zNMEGoalCommon*>(goal);
    auto* robot = dynamic_cast<zNMEFogger*>(g != nullptr ? g->NME() : nullptr);
    return robot != nullptr ? robot->SeePlayer(kind) : 0;
}

// ---- The battle's movement -------------------------------------------------------------------

float FogBattle::RevisePrediction(const zNMEFogger* robot, xVec3* target, xVec3* direction) {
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
    float t = D / speed;
    if (t > cfg->lookAhead)
        t = cfg->lookAhead;
    zEntPlayer_PredictPos(target, t, cfg->predScale, cfg->predTurn);
    const xVec3 h = {target->x - mat->pos.x, 0.0f, target->z - mat->pos.z};
    const float L = h.length();
    if (!(L > 0.2f)) {
        *direction = mat->right;
        return 1.0f;
    }
    *direction = h * (1.0f / L);
    const float revised = RevisePrediction(robot, target, direction);
    return revised >= 0.0f ? revised : L;
}

int32_t FogBattle::CalcEvadePos(const zNMEFogger* robot, xVec3* point) {
    const xMat4x3* mat = robotMat(robot);
    if (mat == nullptr)
        return 0;
    *point = mat->pos;
    float R = robot->arena.radius - 1.0f;
    if (R > 10.0f)
        R = 10.0f;
    if (R < 2.0f)
        return 0;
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

void FogBattle::ChasePlayer(zNMEFogger* robot, float dt, xVec3* target) {
    xMat4x3* mat = robotMat(robot);
    const Fogger::Config::Record* cfg = robot->cfgFog;
    if (mat == nullptr || cfg == nullptr)
        return;
    xVec3 dir = {};
    const float dist = PredictPlyrPos(robot, target, &dir);
    robot->MatQRotTowards(dt, &dir, cfg->chaseTurn > 0.0f ? cfg->chaseTurn : kPi);
    if (dist < 1.0f) {
        speedStep(robot, 0.1f, chaseAccel(cfg), dt);
        return;
    }
    speedStep(robot, cfg->chaseSpeed, chaseAccel(cfg), dt);
    mat->pos = mat->pos + dir * (robot->spd_move * dt);
}

float FogBattle::EvadeTime(const Fogger::Config::Record* cfg, float travel, float r) {
    float t = travel + travel * 0.25f * (r - 0.5f);
    if (t < cfg->evadeMin)
        t = cfg->evadeMin;
    if (t > cfg->evadeMax)
        t = cfg->evadeMax;
    return t;
}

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
