/*
 * Runs the turret enemies: a plain turret and its turner, pop-up, spiral and barrel kinds, each
 * building its own animation table and goal brain and picking animations by goal and spot. Nearly
 * every goal decides by the horizontal squared distance to the player (TurrDstSqToPlayer) and
 * turns the model by bounded quaternion steps (TurrTurnToward). The barrel reads an arc angle and
 * a flag word from its asset record and turns them into two sweep orientations. It then walks
 * cnt_aim aim points between them, pushing a shoot goal at each one, a reload at sweep ends and a
 * pause. Animation names are hashed lazily on first use.
 */
#include "game/enemy/zNMETurret.h"

#include "core/anim/xAnim.h"
#include "core/behave/xBehaveMgr.h"
#include "core/collision/xBound.h"
#include "core/collision/xCollide.h"
#include "core/entity/xEnt.h"
#include "core/math/xMath3.h"
#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/enemy/zMODEnemy.h"
#include "game/enemy/zNMEHazBasic.h"
#include "game/enemy/zNMEHazard.h"
#include "game/enemy/zNMEMsg.h"
#include "game/enemy/zNMEParFX.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerDamage.h"
#include "game/zGlobals.h"

#include <cmath>
#include <cstring>

// The order must match the TURR_ANIM_* indices, because TurrAnim reads g_hash_turranim by those
// indices.
const char* const g_strz_turranim[TURR_ANIM_COUNT] = {
    "Unknown", "Idle",   "Idle_Alert", "Shoot",  "Shoot_Prep", "Shoot_Loop",
    "Shoot_Done", "Taunt", "Reload",   "Damage", "Pop_Up",     "Pop_Down",
};

// Entry 0 staying zero is what TurrAnim takes to mean the names have not been hashed yet.
uint32_t g_hash_turranim[TURR_ANIM_COUNT] = {};

// Rewrites every entry; calling it again only stores the same hashes again.
void zNMETurret_HashAnimNames() {
    for (int32_t i = 0; i < TURR_ANIM_COUNT; i++)
        g_hash_turranim[i] = xStrHash(g_strz_turranim[i]);
}

uint32_t TurrAnim(int32_t index) {
    // Before the enemies' start-up (a kind used on its own) the names are hashed here.
    if (g_hash_turranim[0] == 0)
        zNMETurret_HashAnimNames();
    // An index outside the table gives 0 instead of reading past it; for example
    // TurrAnim(TURR_ANIM_COUNT) returns 0.
    return index >= 0 && index < TURR_ANIM_COUNT ? g_hash_turranim[index] : 0u;
}

namespace {

// Returned as the squared distance when the turret or the player has no model matrix. Every
// "nearer than" check (such as < 225) then fails and every "farther than" check (such as > 400)
// passes, so goals fall back to their resting state.
constexpr float kFar = 1e30f;
// The turner's turn rate in radians per second, passed to TurrTurnToward.
constexpr float kQuarterPi = 0.785398163f;
// The spiral's spin in radians per second, multiplied by dt each frame.
constexpr float kSpiralSpin = 4.71239f;
constexpr float kDegToRad = 0.0174533f;
constexpr uint32_t kStateRows = 1; // user flags of every turret state
// The blend time used by every transition made through addEndTran.
constexpr float kBlend = 0.2f;

// Where the barrel's record keeps its words: the arc angle and the flag word.
constexpr uint32_t kArcOffset = 96;
constexpr uint32_t kFlagsOffset = 104;

// Null when there is no enemy, no model or (through Mat) no matrix; callers check for null before
// using it.
const xMat4x3* modelMat(const zNMECommon* nme) {
    return nme != nullptr && nme->ent.model != nullptr ? nme->ent.model->Mat : nullptr;
}

// Gives the player only when its model and matrix exist, so callers may read p->model->Mat->pos
// without checking again.
const xEnt* thePlayer() {
    const xEnt* p = globals.player.ent;
    if (p == nullptr || p->model == nullptr || p->model->Mat == nullptr)
        return nullptr;
    return p;
}

// Copies only the three rotation rows; the position row of the 4x3 matrix is left alone.
void setRotation(xMat4x3* to, const xMat3x3& from) {
    to->right = from.right;
    to->up = from.up;
    to->at = from.at;
}

// The 4D dot product of two unit quaternions is the cosine of half the angle between them; its
// sign tells which hemisphere they lie in.
float dot4(const xQuat& a, const xQuat& b) {
    return a.v.x * b.v.x + a.v.y * b.v.y + a.v.z * b.v.z + a.s * b.s;
}

// Rotation to unit quaternion; normalising absorbs rounding and any scale carried in the matrix
// rows.
xQuat quatOf(const xMat3x3& m) {
    xQuat q;
    xQuatFromMat(&q, &m);
    xQuatNormalize(&q, &q);
    return q;
}

// Every turret state gets the same row count, speed 1.0 and the default before-enter callback;
// only its name and flags differ.
xAnimState* addState(xAnimTable* t, const char* name, uint32_t flags) {
    return xAnimTableNewState(t, name, flags, kStateRows, 1.0f, nullptr, nullptr, 0.0f, nullptr,
                              nullptr, xAnimDefaultBeforeEnter, nullptr, nullptr);
}

// Adds the automatic transitions the tables use, all with the same flag word and the blend kBlend.
void addEndTran(xAnimTable* t, const char* from, const char* to) {
    xAnimTableNewTransition(t, from, to, nullptr, nullptr, 0x10, 0, 0.0f, 0.0f, 0, 0, kBlend,
                            nullptr);
}

struct stateRow {
    const char* name;
    uint32_t flags;
};

// Makes a new named table only when none is given and returns null if that fails. States are
// appended in array order, so a table passed in keeps whatever it already had.
template <size_t N>
xAnimTable* buildTable(xAnimTable* table, const char* name, const stateRow (&states)[N]) {
    if (table == nullptr)
        table = xAnimTableNew(name, 0);
    if (table == nullptr)
        return nullptr;
    for (const stateRow& s : states)
        addState(table, s.name, s.flags);
    return table;
}

// Damage mail kills a turner or pop-up at once; handled also without a brain.
int32_t dieOnDamage(zNMECommon* nme, NMEMsg* mail) {
    // Mail that is not damage returns 0, so it goes on to the common handling.
    if (mail == nullptr || mail->kind != NME_MSG_DAMAGE)
        return 0;
    // Without a brain the damage mail is still answered 1 and consumed, though nothing happens.
    if (nme->psyche != nullptr)
        nme->psyche->GoalSet(NME_GOAL_TURR_DEAD, 1);
    return 1;
}

// Every chained model instance drawn at the scale.
void scaleChain(zNMECommon* nme, float s) {
    // Walks the whole Next chain. The pop-up and spiral call this every frame, so their scale
    // overrides any scale set elsewhere.
    for (xModelInstance* m = nme->ent.model; m != nullptr; m = m->Next)
        m->Scale = {s, s, s};
}

// Damage and stun mail answered 1 and so consumed; the hurt and dead goals use this so a hit
// cannot restart them.
int32_t swallowHurtMail(const NMEMsg* mail) {
    return mail != nullptr && (mail->kind == NME_MSG_DAMAGE || mail->kind == NME_MSG_STUN) ? 1 : 0;
}

// The default dust emitter: one ring of tdust at the barrel's position around its up axis.
void defaultDust(zNMECommon* barrel) {
    const xMat4x3* m = modelMat(barrel);
    if (m == nullptr)
        return;
    xVec3 axis = m->up;
    Barrel::FX::TDust::tdust.EmitRing(&m->pos, &axis, -100000.0f, 1.0f, -1, nullptr);
}

} // namespace

// The y difference is ignored. Example: the player 9 units off in x and 12 in z gives 81 + 144 =
// 225, exactly the 15-unit edge of the ready and dormant checks.
float TurrDstSqToPlayer(const zNMECommon* nme) {
    const xMat4x3* m = modelMat(nme);
    const xEnt* p = thePlayer();
    if (m == nullptr || p == nullptr)
        return kFar;
    const float dx = p->model->Mat->pos.x - m->pos.x;
    const float dz = p->model->Mat->pos.z - m->pos.z;
    return dx * dx + dz * dz;
}

// Turns the model at most rate*dt radians toward wanted. It returns 1 once there (the model is
// then set exactly to wanted) and 0 while still turning. A missing model counts as arrived, so
// callers never wait on it.
int32_t TurrTurnToward(zNMECommon* nme, const xQuat& wanted, float rate, float dt) {
    xMat4x3* m = nme != nullptr && nme->ent.model != nullptr ? nme->ent.model->Mat : nullptr;
    if (m == nullptr)
        return 1;
    xQuat q1 = wanted;
    xQuatNormalize(&q1, &q1);
    const xQuat q0 = quatOf(*m);
    float k = dot4(q0, q1);
    // q and -q are the same rotation; flipping one onto the same hemisphere makes the slerp take
    // the shorter way round.
    if (k < 0.0f) {
        q1.v = -q1.v;
        q1.s = -q1.s;
        k = -k;
    }
    // Rounding can push the dot product slightly past 1, where acos would give NaN.
    k = k > 1.0f ? 1.0f : (k < -1.0f ? -1.0f : k);
    // Example: k = cos(0.5) gives an angle of 1 rad; with rate pi/4 and dt 0.1 the step is 0.0785,
    // so the slerp below moves 7.85% of the way.
    const float angle = 2.0f * std::acos(k);
    const float step = rate * dt;
    xMat3x3 r{};
    // A step that covers the rest snaps to the target, so the turn ends exactly and never
    // overshoots.
    if (angle <= step) {
        xQuatToMat(&q1, &r);
        setRotation(m, r);
        return 1;
    }
    xQuat q;
    // Here step/angle is below 1, so the result lies strictly between the current and the wanted
    // orientation.
    xQuatSlerp(&q, &q0, &q1, step / angle);
    xQuatNormalize(&q, &q);
    xQuatToMat(&q, &r);
    setRotation(m, r);
    return 0;
}

// ---- zNMETurret -------------------------------------------------------------------------------

xAnimTable* zNMETurret::CreateAnimTable(xAnimTable* table) {
    // The base turret has one looping-style state; every goal plays it (see AnimPick).
    static const stateRow states[] = {{"Idle", 0x10}};
    return buildTable(table, "zNMETurret", states);
}

uint32_t zNMETurret::AnimPick(int32_t, en_npcgspot, xGoal*) {
    return TurrAnim(TURR_ANIM_IDLE);
}

void zNMETurret::Reset() {
    zNMECommon::Reset();
}

// Subscribes the entity to the behaviour manager, adds the goals in the given order and sets the
// safe goal. With no manager the brain is left untouched, and a failed subscription leaves psyche
// null, which every caller checks.
void zNMETurret::TurretBrain(const int32_t* goals, int32_t count, int32_t dflt) {
    xBehaveMgr* mgr = xBehaveMgr_GetSelf();
    if (mgr == nullptr)
        return;
    psyche = mgr->Subscribe(&ent.base, 0);
    if (psyche == nullptr)
        return;
    psyche->BrainBegin();
    for (int32_t i = 0; i < count; i++)
        psyche->AddGoal(goals[i], nullptr);
    psyche->BrainEnd();
    // Set after BrainEnd, so the safe goal is in place before any reset asks for it.
    psyche->gid_safegoal = dflt;
}

// Forces the given goal only when another is active, so a turret already in it is not restarted.
void zNMETurret::TurretReset(int32_t goal) {
    // The common reset has already set the safe goal, which is this one.
    zNMECommon::Reset();
    if (psyche != nullptr && psyche->GIDOfActive() != goal)
        psyche->GoalSet(goal, 0);
}

// Only the brain and the common timers run; a plain turret never moves itself.
void zNMETurret::TurretProcess(float dt) {
    if (psyche != nullptr)
        psyche->Timestep(dt, nullptr);
    Common_TimerUpd(dt);
}

// ---- turner, pop-up, spiral -------------------------------------------------------------------

xAnimTable* zNMETurTurner::CreateAnimTable(xAnimTable* table) {
    // Shoot_Prep ends into Shoot_Loop and Shoot_Done into Idle_Alert; the other states change only
    // when a goal picks a new animation.
    static const stateRow states[] = {{"Idle", 0x10},
                                      {"Idle_Alert", 0x10},
                                      {"Shoot_Prep", 0x20},
                                      {"Shoot_Loop", 0x10},
                                      {"Shoot_Done", 0x20}};
    table = buildTable(table, "zNMETurTurner", states);
    if (table != nullptr) {
        addEndTran(table, "Shoot_Prep", "Shoot_Loop");
        addEndTran(table, "Shoot_Done", "Idle_Alert");
    }
    return table;
}

// The count 4 passed below must match the array's length.
void zNMETurTurner::SelfSetup() {
    static const int32_t goals[] = {NME_GOAL_TURR_TREADY, NME_GOAL_TURR_TTURN,
                                    NME_GOAL_TURR_TSHOOT, NME_GOAL_TURR_DEAD};
    TurretBrain(goals, 4, NME_GOAL_TURR_TREADY);
}

int32_t zNMETurTurner::TypeHandleMail(NMEMsg* mail) {
    return dieOnDamage(this, mail);
}

// For the shoot goal, start or resume plays the preparation, the loop end plays the finish, and
// every other spot the loop. Ready and dead play Idle.
uint32_t zNMETurTurner::AnimPick(int32_t gid, en_npcgspot spot, xGoal*) {
    switch (gid) {
    case NME_GOAL_TURR_TTURN:
        return TurrAnim(TURR_ANIM_IDLE_ALERT);
    case NME_GOAL_TURR_TSHOOT:
        if (spot == NME_GSPOT_START || spot == NME_GSPOT_RESUME)
            return TurrAnim(TURR_ANIM_SHOOT_PREP);
        if (spot == NME_GSPOT_LOOPEND)
            return TurrAnim(TURR_ANIM_SHOOT_DONE);
        return TurrAnim(TURR_ANIM_SHOOT_LOOP);
    default:
        return TurrAnim(TURR_ANIM_IDLE);
    }
}

xAnimTable* zNMETurPopup::CreateAnimTable(xAnimTable* table) {
    // Pop_Down ends into Idle by itself; Shoot_Done has no automatic exit, so the goal has to
    // leave it.
    static const stateRow states[] = {{"Idle", 0x10},       {"Idle_Alert", 0x10},
                                      {"Pop_Up", 0},        {"Pop_Down", 0x20},
                                      {"Shoot_Prep", 0x20}, {"Shoot_Loop", 0x10},
                                      {"Shoot_Done", 0}};
    table = buildTable(table, "zNMETurPopup", states);
    if (table != nullptr) {
        addEndTran(table, "Shoot_Prep", "Shoot_Loop");
        addEndTran(table, "Pop_Down", "Idle");
    }
    return table;
}

// The chain is rescaled to 0.45 after the brain runs each frame, whatever a goal or animation set.
void zNMETurPopup::Process(float dt) {
    if (psyche != nullptr)
        psyche->Timestep(dt, nullptr);
    scaleChain(this, 0.45f);
    Common_TimerUpd(dt);
}

void zNMETurPopup::SelfSetup() {
    static const int32_t goals[] = {NME_GOAL_TURR_PDORMANT, NME_GOAL_TURR_PALERT,
                                    NME_GOAL_TURR_PPATALPHA, NME_GOAL_TURR_DEAD};
    TurretBrain(goals, 4, NME_GOAL_TURR_PDORMANT);
}

int32_t zNMETurPopup::TypeHandleMail(NMEMsg* mail) {
    return dieOnDamage(this, mail);
}

uint32_t zNMETurPopup::AnimPick(int32_t gid, en_npcgspot spot, xGoal*) {
    switch (gid) {
    case NME_GOAL_TURR_PDORMANT:
        // The dormant goal retracts (Pop_Down) when entered; every other spot of it plays Pop_Up.
        return TurrAnim(spot == NME_GSPOT_START ? TURR_ANIM_POP_DOWN : TURR_ANIM_POP_UP);
    case NME_GOAL_TURR_PALERT:
        return TurrAnim(TURR_ANIM_IDLE_ALERT);
    case NME_GOAL_TURR_PPATALPHA:
        if (spot == NME_GSPOT_START || spot == NME_GSPOT_RESUME)
            return TurrAnim(TURR_ANIM_SHOOT_PREP);
        if (spot == NME_GSPOT_LOOPEND)
            return TurrAnim(TURR_ANIM_SHOOT_DONE);
        return TurrAnim(TURR_ANIM_SHOOT_LOOP);
    default:
        return TurrAnim(TURR_ANIM_IDLE);
    }
}

xAnimTable* zNMETurSpiral::CreateAnimTable(xAnimTable* table) {
    static const stateRow states[] = {{"Idle", 0x10},       {"Idle_Alert", 0x10},
                                      {"Shoot_Prep", 0x20}, {"Shoot_Loop", 0x10},
                                      {"Shoot_Done", 0},    {"Damage", 0}};
    table = buildTable(table, "zNMETurSpiral", states);
    if (table != nullptr)
        addEndTran(table, "Shoot_Prep", "Shoot_Loop");
    return table;
}

// Only the common init runs.
void zNMETurSpiral::Init(xEntAsset* asset) {
    zNMETurret::Init(asset);
    // No particle description is registered for the spiral's own kind (39): nothing to set
    // up for it.
}

void zNMETurSpiral::Process(float dt) {
    if (psyche != nullptr)
        psyche->Timestep(dt, nullptr);
    // As for the pop-up, but at 0.35.
    scaleChain(this, 0.35f);
    Common_TimerUpd(dt);
}

// The idle goal gets Spiral_SeePlyr as its callback, which is how the spiral leaves idle; a brain
// without that goal gets no callback.
void zNMETurSpiral::SelfSetup() {
    static const int32_t goals[] = {NME_GOAL_TURR_IDLE, NME_GOAL_TURR_HURT, NME_GOAL_TURR_DEAD,
                                    NME_GOAL_TURR_SPIRAL};
    TurretBrain(goals, 4, NME_GOAL_TURR_IDLE);
    if (psyche != nullptr)
        if (xGoal* idle = psyche->FindGoal(NME_GOAL_TURR_IDLE))
            idle->SetCallbacks(Spiral_SeePlyr, nullptr);
}

// Unlike the other kinds, the spiral's start spot plays the preparation and only resume plays the
// loop. Idle, dead and any other goal play Idle_Alert.
uint32_t zNMETurSpiral::AnimPick(int32_t gid, en_npcgspot spot, xGoal*) {
    switch (gid) {
    case NME_GOAL_TURR_HURT:
        return TurrAnim(TURR_ANIM_DAMAGE);
    case NME_GOAL_TURR_SPIRAL:
        if (spot == NME_GSPOT_RESUME)
            return TurrAnim(TURR_ANIM_SHOOT_LOOP);
        if (spot == NME_GSPOT_LOOPEND)
            return TurrAnim(TURR_ANIM_SHOOT_DONE);
        return TurrAnim(TURR_ANIM_SHOOT_PREP);
    default:
        return TurrAnim(TURR_ANIM_IDLE_ALERT);
    }
}

// Returns 0 (no change) without an enemy, while the player's health is below 1, while flg_wonder
// is set, or beyond 25 units (625 squared). Otherwise it asks to set SPIRAL. The spiral goal only
// gives up beyond 30 units, so the gap from 25 to 30 keeps a started spin going.
int32_t Spiral_SeePlyr(xGoal* goal, void*, en_trantype* kind, float, void*) {
    // Set only on the spiral's idle goal, an enemy goal.
    zNMECommon* nme = goal != nullptr ? static_cast<zNMEGoalCommon*>(goal)->NME() : nullptr;
    if (nme == nullptr || zEntPlayerHealth() < 1 || NME::GlobalData::flg_wonder != 0)
        return 0;
    if (TurrDstSqToPlayer(nme) > 625.0f)
        return 0;
    *kind = GOAL_TRAN_SET;
    return NME_GOAL_TURR_SPIRAL;
}

// ---- barrel -----------------------------------------------------------------------------------

namespace Barrel {
const Config Config::cfg_tb_v1 = {1,    40.0f, 42.0f, 37.0f,  38.0f, 1.5707964f,
                                  3.1415927f, 39, 5.0f, 100.0f, 1.75f, 5};
const Config Config::cfg_tb_v2 = {1,    44.0f, 46.0f, 42.0f,  44.0f, 3.1415927f,
                                  6.2831855f, 40, 10.0f, 100.0f, 1.0f, 7};
const Config Config::cfg_tb_v3 = {1,    40.0f, 45.0f, 40.0f,    43.0f, 6.2831855f,
                                  6.2831855f, 41, 15.0f, 100.0f, 0.00001f, 11};
// Indexed by variant; entries 0 and 1 both point to the first set, and CreateConfig sends any
// variant outside 1 to 3 to entry 1.
const Config* const Config::cfg_tb[4] = {&cfg_tb_v1, &cfg_tb_v1, &cfg_tb_v2, &cfg_tb_v3};

namespace Shoot {
// In the gun bone's space when the model has that bone, otherwise in model space (see BangBang).
const xVec3 vec_offsetGun = {0.0f, 0.05f, 0.1f};
// BShoot fires only while the current animation's time is at or below this, that is, at the start
// of Shoot.
const float tym_shoot = 0.05f;
} // namespace Shoot

const NMEHelpBound::BndData bnd_info = {4, 0, 0, 1.0f, {0.0f, 1.0f, 0.0f},
                                        {1.0f, 1.25f, 2.2f}, {0.0f, 0.5f, 0.3f}};

namespace FX::TDust {
const ExhaustCurve curve_data[4] = {
    {0.0f, 127, 127, 127, 0, 0.25f},
    {0.6f, 127, 127, 127, 200, 1.0f},
    {0.8f, 40, 40, 40, 160, 1.0f},
    {1.0f, 0, 0, 0, 0, 0.75f},
};
// Drawn by defaultDust through EmitRing; key_count must match the four keys in curve_data.
const ExhaustEmitter tdust = {
    .kind = static_cast<en_npartyp>(15),
    .contact = 0,
    .linear = 0,
    .gravity = 10.0f,
    .drag = 0.0f,
    .spin = 3.0f,
    .width = 1.0f,
    .height = 1.0f,
    .contact_radius = 0.25f,
    .contact_lo = 0.1f,
    .contact_hi = 0.9f,
    .vis_threshold = 0x20, // the flag word 0x20000000: its first byte
    .life_base = 0.3f,
    .life_range = 0.3f,
    .count_base = 10,
    .count_range = 0,
    .radius_base = 0.65f,
    .radius_range = -1.05f,
    .axial_base = 1.2f,
    .axial_range = 0.0f,
    .radial_base = 1.0f,
    .radial_range = 1.0f,
    .axial_acc = 0.0f,
    .radial_acc = 0.0f,
    .wind = {0.0f, 0.0f, 0.0f},
    .keys = curve_data,
    .key_count = 4,
    .alpha_scale = 1.0f,
    .size_scale = 0.6f,
};
} // namespace FX::TDust

// Replaceable; DustKick checks it for null, so setting it to null turns the barrel's dust off.
void (*EmitDust)(zNMECommon* barrel) = defaultDust;
} // namespace Barrel

xAnimTable* zNMETurBarrel::CreateAnimTable(xAnimTable* table) {
    static const stateRow states[] = {{"Idle", 0x10},   {"Idle_Alert", 0x10}, {"Pop_Up", 0x20},
                                      {"Pop_Down", 0x20}, {"Shoot", 0},       {"Damage", 0x20},
                                      {"Reload", 0},    {"Taunt", 0x10}};
    // Pop_Up ends into Idle_Alert, Pop_Down and Damage into Idle; Shoot, Reload and Taunt wait for
    // a goal.
    table = buildTable(table, "zNMETurBarrel", states);
    if (table != nullptr) {
        addEndTran(table, "Pop_Up", "Idle_Alert");
        addEndTran(table, "Pop_Down", "Idle");
        addEndTran(table, "Damage", "Idle");
    }
    return table;
}

void zNMETurBarrel::Init(xEntAsset* asset) {
    zNMETurret::Init(asset);
    ent.flags &= static_cast<uint8_t>(~0x40u);
    ent.base.baseFlags |= 0x10;
}

// bcfg is never left null after this, and Reset, VisionTarget, AimPoint and the barrel goals read
// it without checking, so this must run before them.
void zNMETurBarrel::CreateConfig(const char* name) {
    zNMECommon::CreateConfig(name);
    const int32_t v = NMEVariantIdx(typeId);
    bcfg = Barrel::Config::cfg_tb[v >= 1 && v <= 3 ? v : 1];
}

// Does nothing unless the dead goal exists and is a zNMEGoalDead. Reset sets style 4; a kind-6 hit
// sets style 2.
void zNMETurBarrel::SetDeathStyle(int32_t style) {
    if (psyche != nullptr)
        if (auto* dead = dynamic_cast<zNMEGoalDead*>(psyche->FindGoal(NME_GOAL_TURR_DEAD)))
            dead->mode = style;
}

// Order matters: the common reset first, then the forced idle goal, full hits, and the arc built
// from the model's current orientation. The sweep is therefore centred on where the barrel faces
// at reset.
void zNMETurBarrel::Reset() {
    zNMECommon::Reset();
    if (psyche != nullptr && psyche->GIDOfActive() != NME_GOAL_TURR_BIDLE)
        psyche->GoalSet(NME_GOAL_TURR_BIDLE, 0);
    hitsLeft = bcfg->hitPoints;
    if (const xMat4x3* m = modelMat(this))
        BuildArc(*m);
    flg_vuln = DfltVulnFlags();
    SetDeathStyle(4);
}

void zNMETurBarrel::BUpdate(xVec3* pos) {
    Barrel::bnd_info.UpdateBound(&ent.bound, this, pos);
}

void zNMETurBarrel::SelfSetup() {
    static const int32_t goals[] = {NME_GOAL_TURR_BIDLE,  NME_GOAL_TURR_BTURN,
                                    NME_GOAL_TURR_BSHOOT, NME_GOAL_TURR_BHURT,
                                    NME_GOAL_TURR_RELOAD, NME_GOAL_TURR_DEAD};
    TurretBrain(goals, 6, NME_GOAL_TURR_BIDLE);
}

// Damage mail is taken only with damage data. Kinds 21, below 1 and 25 or more return 0 and are
// ignored. Kind 6 kills at once; every other kind costs one hit, so with three hit points the hits
// go hurt, hurt, dead. Without a brain the hit is neither counted nor passed on.
int32_t zNMETurBarrel::TypeHandleMail(NMEMsg* mail) {
    if (mail == nullptr)
        return 0;
    if (mail->kind == NME_MSG_SYSEVENT)
        return mail->dataKind == NME_DATA_SYSEVENT ? DfltSysEventMail(&mail->data.sysevent) : 0;
    if (mail->kind != NME_MSG_DAMAGE || mail->dataKind != NME_DATA_DAMAGE)
        return 0;
    const int32_t kind = mail->data.damage.kind;
    if (kind == 21 || kind < 1 || kind >= 25)
        return 0;
    if (kind == 6) {
        hitsLeft = 0;
        SetDeathStyle(2);
        if (psyche != nullptr)
            psyche->GoalSet(NME_GOAL_TURR_DEAD, 1);
        return 1;
    }
    if (psyche != nullptr) {
        hitsLeft--;
        psyche->GoalSet(hitsLeft < 1 ? NME_GOAL_TURR_DEAD : NME_GOAL_TURR_BHURT, 1);
    }
    return 1;
}

// For the idle goal the pick depends on the current animation. At start a barrel already in Idle
// stays there, else it plays Pop_Down; at spot 36 a barrel in Idle plays Pop_Up, else Idle_Alert.
// BIdle::Process asks with 36 when the player is near and with start when far.
uint32_t zNMETurBarrel::AnimPick(int32_t gid, en_npcgspot spot, xGoal*) {
    const uint32_t idle = TurrAnim(TURR_ANIM_IDLE);
    switch (gid) {
    case NME_GOAL_TURR_RELOAD:
        return TurrAnim(TURR_ANIM_RELOAD);
    case NME_GOAL_TURR_BIDLE: {
        const bool isIdle = NMEGoal_CurAnim(this) == idle;
        if (spot == NME_GSPOT_START)
            return isIdle ? idle : TurrAnim(TURR_ANIM_POP_DOWN);
        if (spot == 36)
            return isIdle ? TurrAnim(TURR_ANIM_POP_UP) : TurrAnim(TURR_ANIM_IDLE_ALERT);
        return TurrAnim(TURR_ANIM_IDLE_ALERT);
    }
    case NME_GOAL_TURR_BTURN:
        return TurrAnim(TURR_ANIM_IDLE_ALERT);
    case NME_GOAL_TURR_BSHOOT:
        return TurrAnim(TURR_ANIM_SHOOT);
    case NME_GOAL_TURR_BHURT:
        return TurrAnim(TURR_ANIM_DAMAGE);
    default:
        return idle;
    }
}

// Answers 0 or 3 to keep turning, 4 or 5 to stay up, 8 to drop. fightMode 2 always answers 0
// unless the first check fires. With fightMode 0 the attack ranges are skipped and every path
// reaches 4, so such a barrel pops up but never leaves idle to turn. A target without a model
// counts as kFar away.
uint32_t zNMETurBarrel::VisionTarget(xEnt* target, int32_t, int32_t) const {
    if (NME::GlobalData::flg_wonder != 0 || detectMode == 0)
        return 8;
    const xMat4x3* m = modelMat(this);
    float d2 = kFar;
    if (m != nullptr && target != nullptr && target->model != nullptr &&
        target->model->Mat != nullptr) {
        const float dx = target->model->Mat->pos.x - m->pos.x;
        const float dz = target->model->Mat->pos.z - m->pos.z;
        d2 = dx * dx + dz * dz;
    }
    const Barrel::Config& c = *bcfg;
    if (detectMode == 1 && fightMode == 1 && d2 > c.rng_lose * c.rng_lose)
        return 8;
    if (fightMode != 0) {
        if (fightMode == 2)
            return 0;
        if (d2 < c.rng_attack * c.rng_attack)
            return 0;
        if (d2 < c.rng_attackHold * c.rng_attackHold)
            return 3;
    }
    if (detectMode == 2)
        return 4;
    if (d2 < c.rng_notice * c.rng_notice)
        return 4;
    if (fightMode == 0)
        return 4;
    if (d2 < c.rng_lose * c.rng_lose)
        return 5;
    return 8;
}

// The fixed part is the record's size less 32 bytes per link; the word at 96 needs at least 100
// bytes. Example: a 96-byte record with two links is 160 bytes, fixed 96, so the answer is 0. The
// four bytes are joined high byte first, then read as a float.
float zNMETurBarrel::AssetArcDegrees() const {
    // The fixed part of the record: its size less its links. A model info may give a barrel
    // the 96-byte generic record, which holds neither word.
    const uint64_t links = 32u * uint64_t(ent.base.linkCount);
    if (dynAsset == nullptr || uint64_t(dynAssetSize) < links)
        return 0.0f;
    const uint64_t fixed = uint64_t(dynAssetSize) - links;
    if (fixed < kArcOffset + 4)
        return 0.0f;
    const uint8_t* b = static_cast<const uint8_t*>(dynAsset) + kArcOffset;
    const uint32_t w = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    float f = 0.0f;
    std::memcpy(&f, &w, 4);
    return f;
}

// The same size rule as AssetArcDegrees, but the word at 104 needs 108 fixed bytes; it is returned
// as joined, without conversion.
uint32_t zNMETurBarrel::AssetFlags() const {
    const uint64_t links = 32u * uint64_t(ent.base.linkCount);
    if (dynAsset == nullptr || uint64_t(dynAssetSize) < links)
        return 0;
    const uint64_t fixed = uint64_t(dynAssetSize) - links;
    if (fixed < kFlagsOffset + 4)
        return 0;
    const uint8_t* b = static_cast<const uint8_t*>(dynAsset) + kFlagsOffset;
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
}

// Splits the arc evenly about the up axis: sweepStart turned +a/2 from base, sweepEnd -a/2.
// Example: 90 degrees gives +45 and -45. Below one degree both equal base, so every aim point is
// the same.
void zNMETurBarrel::BuildArc(const xMat3x3& base) {
    const float a = kDegToRad * AssetArcDegrees();
    // An arc below one degree (and an angle that is no number or infinite) never sweeps.
    if (!(a >= kDegToRad) || !std::isfinite(a)) {
        sweepStart = quatOf(base);
        sweepEnd = sweepStart;
        return;
    }
    xVec3 axis = modelMat(this) != nullptr ? modelMat(this)->up : base.up;
    // A scaled model's up row has the scale's length, and the rotation wants a unit axis.
    if (ent.asset != nullptr && ent.asset->scale[0].get() != 1.0f)
        axis.normalize();
    xMat3x3 rot{}, m{};
    xMat3x3RotC(&rot, axis.x, axis.y, axis.z, 0.5f * a);
    xMat3x3Mul(&m, &rot, &base);
    sweepStart = quatOf(m);
    xMat3x3RotC(&rot, axis.x, axis.y, axis.z, -0.5f * a);
    xMat3x3Mul(&m, &rot, &base);
    sweepEnd = quatOf(m);
}

// Spreads the points evenly between the sweep ends: with cnt_aim 5, index 0 is sweepStart, 2 the
// middle (0.5) and 4 sweepEnd. With one point or fewer, every index gives sweepStart. Callers keep
// the index within 0 to n-1.
xQuat zNMETurBarrel::AimPoint(int32_t i) const {
    const int32_t n = bcfg->cnt_aim;
    xQuat q = sweepStart;
    if (n > 1)
        xQuatSlerp(&q, &sweepStart, &sweepEnd, float(i) / float(n - 1));
    return q;
}

// Re-centres the arc on the player's horizontal direction, keeping the world up. Within 0.25 units
// nothing changes, so a zero direction is never normalised. Setting 0x80 in flg_turn makes the
// next turn use spd_fast until RotateUpdate reaches a point and clears it.
void zNMETurBarrel::RetargetPlayer() {
    const xMat4x3* m = modelMat(this);
    const xEnt* p = thePlayer();
    if (m == nullptr || p == nullptr)
        return;
    xVec3 d = {p->model->Mat->pos.x - m->pos.x, 0.0f, p->model->Mat->pos.z - m->pos.z};
    const float len = d.length();
    if (len < 0.25f)
        return;
    d = d * (1.0f / len);
    xMat3x3 b{};
    b.at = d;
    b.up = {0.0f, 1.0f, 0.0f};
    xVec3Cross(&b.right, &b.up, &b.at);
    BuildArc(b);
    flg_turn |= 0x80;
}

// Unlike the other range checks this one is 3D: dust only while the player is within 20 units (400
// squared).
void zNMETurBarrel::DustKick() {
    const xMat4x3* m = modelMat(this);
    const xEnt* p = thePlayer();
    if (m == nullptr || p == nullptr || Barrel::EmitDust == nullptr)
        return;
    if ((p->model->Mat->pos - m->pos).length2() <= 400.0f)
        Barrel::EmitDust(this);
}

// Returns 1 only when a hazard was launched. If the hazard cannot take bcfg's hazard type it is
// discarded and 0 returned, so a later shoot frame can try again.
int32_t zNMETurBarrel::BangBang() {
    const xMat4x3* m = modelMat(this);
    if (m == nullptr)
        return 0;
    zNMEHazard* h = HAZ_Acquire();
    if (h == nullptr)
        return 0;
    if (h->ConfigHelper(bcfg->hazType) == 0) {
        h->Discard();
        return 0;
    }
    h->owner = &ent.base;
    // The muzzle sits in the gun's bone, matrix 16 (entry 0 is the root, bone b entry b); a
    // model without that bone fires from its root.
    xVec3 inModel = Barrel::Shoot::vec_offsetGun;
    const xModelInstance* model = ent.model;
    if (model->BoneCount >= 16) {
        xVec3 off = Barrel::Shoot::vec_offsetGun;
        xMat4x3Toworld(&inModel, &model->Mat[16], &off);
    }
    xVec3 muzzle{};
    xMat4x3Toworld(&muzzle, m, &inModel);
    // Aims at the point rng_proj straight ahead of the muzzle along the model's at axis.
    HAZLobber::TargetSet(h, muzzle + m->at * bcfg->rng_proj);
    // Flight time is range over speed, at least 0.25 s. Example: range 20 at speed 100 gives 0.2,
    // which is raised to 0.25; a speed of zero or less uses 0.25.
    float flight = bcfg->spd_proj > 0.0f ? bcfg->rng_proj / bcfg->spd_proj : 0.25f;
    if (flight < 0.25f)
        flight = 0.25f;
    h->Start(&muzzle, flight);
    return 1;
}

// ---- goals ----------------------------------------------------------------------------------

int32_t zNMEGoalTurrHurt::GoalHandleMail(NMEMsg* mail) {
    return swallowHurtMail(mail);
}

// Starts the death effect and the common dead handling, then marks the step entered and plays the
// start-spot animation; it always answers 0.
int32_t zNMEGoalTurrDead::Enter(float, void*) {
    zNMECommon* nme = NME();
    if (nme != nullptr) {
        nme->DeathFXKick();
        DeadEnter(nme);
    }
    flg_info |= NME_GOAL_STEP_ENTERED;
    StartPicked(NME_GSPOT_START);
    return 0;
}

int32_t zNMEGoalTurrDead::GoalHandleMail(NMEMsg* mail) {
    return swallowHurtMail(mail);
}

// Turns on within 15 units (225). TTurn only gives up beyond 20 (400), so between 15 and 20 a
// turner keeps tracking.
int32_t zNMEGoalTurrTReady::Process(en_trantype* kind, float dt, void* data) {
    if (TurrDstSqToPlayer(NME()) < 225.0f) {
        *kind = GOAL_TRAN_SET;
        return NME_GOAL_TURR_TTURN;
    }
    return zNMEGoalCommon::Process(kind, dt, data);
}

// The first shot comes 5 s after entering; Resume resets the timer too, so each shot is followed
// by another 5 s.
int32_t zNMEGoalTurrTTurn::Enter(float dt, void* data) {
    tmr_fire = 5.0f;
    return zNMEGoalCommon::Enter(dt, data);
}

int32_t zNMEGoalTurrTTurn::Resume(float dt, void* data) {
    tmr_fire = 5.0f;
    return zNMEGoalCommon::Resume(dt, data);
}

// The range check comes first and the timer second, so the player leaving stops any shot. The
// timer is clamped at -1 so it cannot run down without limit.
int32_t zNMEGoalTurrTTurn::Process(en_trantype* kind, float dt, void* data) {
    zNMECommon* nme = NME();
    const float d2 = TurrDstSqToPlayer(nme);
    if (d2 > 400.0f) {
        *kind = GOAL_TRAN_SET;
        return NME_GOAL_TURR_TREADY;
    }
    if (tmr_fire < 0.0f) {
        *kind = GOAL_TRAN_PUSH;
        return NME_GOAL_TURR_TSHOOT;
    }
    tmr_fire -= dt;
    if (tmr_fire < -1.0f)
        tmr_fire = -1.0f;
    // Skipped within 1 unit so the direction is never divided by about zero. Reaching here means
    // d2 came from real matrices, so the player's model pointer below is not null.
    if (d2 > 1.0f) {
        const xMat4x3* m = modelMat(nme);
        const xVec3& pp = globals.player.ent->model->Mat->pos;
        xVec3 d = {pp.x - m->pos.x, 0.0f, pp.z - m->pos.z};
        d = d * (1.0f / std::sqrt(d2));
        const xVec3 away = -d;
        xMat3x3 look{};
        // The look matrix is built from the direction pointing from the player to the turret, as
        // the negation above shows.
        xMat3x3LookVec(&look, &away);
        // On arrival the matrix is written directly from look, so no quaternion round-off is left
        // on it.
        if (TurrTurnToward(nme, quatOf(look), kQuarterPi, dt) != 0)
            setRotation(nme->ent.model->Mat, look);
    }
    return zNMEGoalCommon::Process(kind, dt, data);
}

// Same 15-unit wake-up as the turner; PAlert drops back beyond 20.
int32_t zNMEGoalTurrPDormant::Process(en_trantype* kind, float dt, void* data) {
    if (TurrDstSqToPlayer(NME()) < 225.0f) {
        *kind = GOAL_TRAN_SET;
        return NME_GOAL_TURR_PALERT;
    }
    return zNMEGoalCommon::Process(kind, dt, data);
}

int32_t zNMEGoalTurrPAlert::Enter(float dt, void* data) {
    tmr_fire = 5.0f;
    return zNMEGoalCommon::Enter(dt, data);
}

int32_t zNMEGoalTurrPAlert::Resume(float dt, void* data) {
    tmr_fire = 5.0f;
    return zNMEGoalCommon::Resume(dt, data);
}

// Like TTurn but without turning: the pop-up only counts down and pushes its attack.
int32_t zNMEGoalTurrPAlert::Process(en_trantype* kind, float dt, void* data) {
    if (TurrDstSqToPlayer(NME()) > 400.0f) {
        *kind = GOAL_TRAN_SET;
        return NME_GOAL_TURR_PDORMANT;
    }
    if (tmr_fire < 0.0f) {
        *kind = GOAL_TRAN_PUSH;
        return NME_GOAL_TURR_PPATALPHA;
    }
    tmr_fire -= dt;
    if (tmr_fire < -1.0f)
        tmr_fire = -1.0f;
    return zNMEGoalCommon::Process(kind, dt, data);
}

// Gives up beyond 30 units. Each frame the rotation is pre-multiplied by an Euler spin of
// kSpiralSpin*dt on its first angle, then the steam test runs.
int32_t zNMEGoalTurrSpiral::Process(en_trantype* kind, float dt, void* data) {
    zNMECommon* nme = NME();
    if (TurrDstSqToPlayer(nme) > 900.0f) {
        *kind = GOAL_TRAN_SET;
        return NME_GOAL_TURR_IDLE;
    }
    if (xMat4x3* m = nme != nullptr && nme->ent.model != nullptr ? nme->ent.model->Mat : nullptr) {
        xMat3x3 spin{}, r{};
        xMat3x3Euler(&spin, kSpiralSpin * dt, 0.0f, 0.0f);
        xMat3x3Mul(&r, &spin, m);
        setRotation(m, r);
        EmitSteam(nme, dt);
    }
    return zNMEGoalCommon::Process(kind, dt, data);
}

void zNMEGoalTurrSpiral::EmitSteam(zNMECommon* nme, float) {
    const xMat4x3* m = modelMat(nme);
    if (m == nullptr)
        return;
    // The nozzle is as far again from the bound's centre as that centre is from the model's
    // origin; the jet reaches 15 units along at.
    const xVec3 nozzle = m->pos + (nme->ent.bound.sph.center - m->pos) * 2.0f;
    const xVec3 end = nozzle + m->at * 15.0f;
    cnt_jetTest--;
    // The jet is tested only on some calls. After a reset to 5 the test comes on the 6th call,
    // after 6 on the 7th.
    if (cnt_jetTest >= 0)
        return;
    xEnt* player = globals.player.ent;
    if (player != nullptr) {
        xVec3 dir = end - nozzle;
        float len = dir.length();
        if (len < 0.001f)
            len = 0.001f;
        xRay3 ray{};
        ray.origin = nozzle;
        ray.dir = dir * (1.0f / len);
        ray.min_t = 0.1f;
        ray.max_t = len;
        ray.flags = 0xC00;
        xCollis coll{};
        coll.dist = 1e38f;
        xRayHitsBound(&ray, &player->bound, &coll);
        // A hit counts only within the 15-unit jet; the knock-back pushes away from the turret's
        // own position.
        if ((coll.flags & XCOLLIS_HIT) != 0 && coll.dist < 15.0f) {
            xVec3 from = m->pos;
            zEntPlayer_DamageNPCKnockBack(&nme->ent.base, 1, &from,
                                          ePlayerNMEDamage_AwayFromSource);
        }
    }
    cnt_jetTest = 5 + static_cast<int32_t>(xrand_GenRandInt32() & 1u);
}

int32_t zNMEGoalTurrBIdle::Process(en_trantype* kind, float dt, void* data) {
    auto* barrel = dynamic_cast<zNMETurBarrel*>(NME());
    // The vision test runs only on frames where xUtil_yesno(0.79f) returns 0; on other frames only
    // the common processing runs.
    if (barrel != nullptr && xUtil_yesno(0.79f) == 0) {
        const uint32_t v = barrel->VisionTarget(globals.player.ent, 0, 0);
        if (v == 0) {
            *kind = GOAL_TRAN_SET;
            return NME_GOAL_TURR_BTURN;
        }
        const uint32_t cur = NMEGoal_CurAnim(barrel);
        // Answers 1 to 4 pop the barrel up and 8 drops it; 5 leaves the animation as it is. The
        // animation is restarted only when the pick differs from the one playing.
        if (v <= 4) {
            const uint32_t a = barrel->AnimPick(NME_GOAL_TURR_BIDLE, static_cast<en_npcgspot>(36),
                                                this);
            if (a != cur) {
                barrel->AnimStart(a, 0);
                anid = a;
            }
        }
        if (v > 5) {
            const uint32_t a = barrel->AnimPick(NME_GOAL_TURR_BIDLE, NME_GSPOT_START, this);
            if (a != cur) {
                barrel->AnimStart(a, 0);
                anid = a;
            }
        }
    }
    return zNMEGoalCommon::Process(kind, dt, data);
}

int32_t zNMEGoalTurrBTurn::Enter(float dt, void* data) {
    substate = 0;
    auto* barrel = dynamic_cast<zNMETurBarrel*>(NME());
    const int32_t n = barrel != nullptr ? barrel->bcfg->cnt_aim : 1;
    // One random bit picks the direction. Forward starts at index 0 with the reverse bit 0x80
    // clear; backward starts at the last point with 0x80 set, which is why GoToStart aims at
    // sweepEnd then.
    if ((xrand_GenRandInt32() & 0x800000u) != 0) {
        idx_aim = 0;
        flg_sweep &= static_cast<uint8_t>(~0x80u);
    } else {
        idx_aim = n - 1;
        flg_sweep |= 0x80;
    }
    // -1 means no pause running; SubStateUpdate counts only while the timer is 0 or more.
    tmr_pause = -1.0f;
    return zNMEGoalCommon::Enter(dt, data);
}

int32_t zNMEGoalTurrBTurn::Process(en_trantype* kind, float dt, void* data) {
    auto* barrel = dynamic_cast<zNMETurBarrel*>(NME());
    if (barrel == nullptr)
        return zNMEGoalCommon::Process(kind, dt, data);
    // Answers 4, 5 and 8 end the turning; 0 and 3 keep it.
    if (barrel->VisionTarget(globals.player.ent, 0, 0) > 3) {
        *kind = GOAL_TRAN_SET;
        return NME_GOAL_TURR_BIDLE;
    }
    if (const int32_t gid = SubStateUpdate(barrel, dt, kind); gid != 0)
        return gid;
    return zNMEGoalCommon::Process(kind, dt, data);
}

// Phases in order: turn to the sweep's start, take a pending reload, sit out a pause, then step to
// the next aim point. Each reached point pushes a shot.
int32_t zNMEGoalTurrBTurn::SubStateUpdate(zNMETurBarrel* barrel, float dt, en_trantype* kind) {
    if (substate == 0) {
        if (GoToStart(barrel, dt) == 0)
            return 0;
        substate = 1;
    }
    // The flag is cleared before pushing, so after the reload returns this call goes on to the
    // pause.
    if (flg_sweep & 0x40) {
        flg_sweep &= static_cast<uint8_t>(~0x40u);
        *kind = GOAL_TRAN_PUSH;
        return NME_GOAL_TURR_RELOAD;
    }
    if (tmr_pause >= 0.0f) {
        tmr_pause -= dt;
        if (tmr_pause < -1.0f)
            tmr_pause = -1.0f;
        return 0;
    }
    const int32_t r = RotateUpdate(barrel, dt);
    if (r == 2) {
        tmr_pause = barrel->bcfg->tym_pause;
        // RotateUpdate has already flipped the direction bit. Variant 2 therefore reloads only
        // after a sweep that ended at index 0, and skips the pause after the other sweep. Other
        // variants reload and pause at every sweep end.
        if (NMEVariantIdx(barrel->typeId) == 2) {
            if ((flg_sweep & 0x80) == 0)
                flg_sweep |= 0x40;
        } else {
            flg_sweep |= 0x40;
        }
        if ((flg_sweep & 0x40) == 0)
            tmr_pause = -1.0f;
        // With bit 1 of the asset's flag word the arc is re-centred on the player after every
        // sweep.
        if (barrel->AssetFlags() & 1u)
            barrel->RetargetPlayer();
        *kind = GOAL_TRAN_PUSH;
        return NME_GOAL_TURR_BSHOOT;
    }
    if (r == 1) {
        *kind = GOAL_TRAN_PUSH;
        return NME_GOAL_TURR_BSHOOT;
    }
    return 0;
}

// Turns at the fast rate to the end the direction bit names, raising dust near the player; a
// finished fast retarget turn is cleared on arrival.
int32_t zNMEGoalTurrBTurn::GoToStart(zNMETurBarrel* barrel, float dt) {
    barrel->DustKick();
    const xQuat& q = (flg_sweep & 0x80) != 0 ? barrel->sweepEnd : barrel->sweepStart;
    if (TurrTurnToward(barrel, q, barrel->bcfg->spd_fast, dt) == 0)
        return 0;
    barrel->flg_turn &= static_cast<uint8_t>(~0x80u);
    return 1;
}

// Returns 0 while turning, 1 on reaching an inner aim point, 2 on reaching the last one in the
// current direction. Example with 3 points forward: reaching 0 and 1 return 1; reaching 2 moves
// the index to 3, which flips the direction, puts the index back to 2 and returns 2. The next call
// aims at that same end point.
int32_t zNMEGoalTurrBTurn::RotateUpdate(zNMETurBarrel* barrel, float dt) {
    barrel->DustKick();
    const float rate =
        (barrel->flg_turn & 0x80) != 0 ? barrel->bcfg->spd_fast : barrel->bcfg->spd_sweep;
    if (TurrTurnToward(barrel, barrel->AimPoint(idx_aim), rate, dt) == 0)
        return 0;
    barrel->flg_turn &= static_cast<uint8_t>(~0x80u);
    const int32_t n = barrel->bcfg->cnt_aim;
    if (flg_sweep & 0x80) {
        idx_aim--;
        if (idx_aim < 0) {
            flg_sweep ^= 0x80;
            idx_aim = 0;
            return 2;
        }
        return 1;
    }
    idx_aim++;
    if (idx_aim >= n) {
        flg_sweep ^= 0x80;
        idx_aim = n - 1;
        return 2;
    }
    return 1;
}

int32_t zNMEGoalTurrBShoot::Enter(float dt, void* data) {
    cnt_shots = 0;
    // Only the three kept push bits survive from the last use; cnt_shots 0 allows one shot per
    // entry.
    flg_push &= NME_PUSH_WAIT1 | NME_PUSH_WAIT2 | NME_PUSH_KEEP;
    return zNMEGoalCommon::Enter(dt, data);
}

int32_t zNMEGoalTurrBShoot::Process(en_trantype* kind, float dt, void* data) {
    auto* barrel = dynamic_cast<zNMETurBarrel*>(NME());
    if (barrel != nullptr && cnt_shots < 1) {
        const xAnimSingle* s = barrel->AnimCurSingle();
        const float t = s != nullptr ? s->Time : 0.0f;
        // A failed launch is retried on later frames while the animation time is still within
        // tym_shoot; after that this entry fires nothing.
        if (t <= Barrel::Shoot::tym_shoot && barrel->BangBang() != 0)
            cnt_shots++;
    }
    return zNMEGoalPushAnim::Process(kind, dt, data);
}

// The hurt goal lasts at least 5 s and then until the current animation ends.
int32_t zNMEGoalTurrBHurt::Enter(float dt, void* data) {
    tmr_hurt = 5.0f;
    return zNMEGoalCommon::Enter(dt, data);
}

int32_t zNMEGoalTurrBHurt::Process(en_trantype* kind, float dt, void* data) {
    if (tmr_hurt < 0.0f && NMEGoal_AnimEnds(NME(), dt)) {
        *kind = GOAL_TRAN_SET;
        return NME_GOAL_TURR_BIDLE;
    }
    tmr_hurt -= dt;
    if (tmr_hurt < -1.0f)
        tmr_hurt = -1.0f;
    return zNMEGoalCommon::Process(kind, dt, data);
}

int32_t zNMEGoalTurrBHurt::GoalHandleMail(NMEMsg* mail) {
    // Only damage is consumed here; stun mail, unlike in the other hurt and dead goals, goes on.
    return mail != nullptr && mail->kind == NME_MSG_DAMAGE ? 1 : 0;
}
