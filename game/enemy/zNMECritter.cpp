/*
 * Drives two small enemy kinds, a basic critter and a jelly, which share move-point patrols, a
 * four-state animation table and a goal brain. Each kind's SelfSetup builds its brain from a goal
 * list. Reset puts the enemy back on the idle goal at the first move point. Process steps the
 * brain every frame, and mail such as damage or a touch sets or pushes goals. The patrol goal
 * walks the entity straight toward the next point or along a spline leg. The dying goals fly the
 * body away from the player while fading it and trailing bubbles and a ribbon, and the dead goal
 * waits for a respawn message. The jelly also shows small lightning signs while the player is
 * near, and keeps bolts running from its bones to the player while it attacks.
 */
#include "game/enemy/zNMECritter.h"

#include "core/anim/xAnim.h"
#include "core/behave/xBehaveMgr.h"
#include "core/collision/xCollide.h"
#include "core/entity/xEnt.h"
#include "core/math/xMath3.h"
#include "core/math/xRand.h"
#include "core/math/xSpline.h"
#include "core/model/xAntenna.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xAssetView.h"
#include "core/util/xUtil.h"
#include "game/enemy/zMODSupport.h"
#include "game/enemy/zNMEShrapnel.h"
#include "game/enemy/zNMEZapper.h"
#include "game/enemy/goals/zNMEGoalDefeat.h"
#include "game/entity/zLightning.h"
#include "game/entity/zMovePoint.h"
#include "game/event/zEvent.h"
#include "game/fx/zFX.h"
#include "game/fx/zShrapnel.h"
#include "game/npc/zNPCMgr.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "host/gfx/hostRwRaster.h"
#include "platform/model/iModel.h"
#include "platform/system/iSystem.h"

#include <cmath>

// Names in the order of the CRIT_ANIM_ indices. The animation picks return their hashes, so they
// must match the state names critTable creates.
const char* const g_strz_critanim[CRIT_ANIM_COUNT] = {"Unknwon", "Idle", "Move", "Attack",
                                                      "Defeat"};

// Stays all zero until hashed; CritAnim takes a zero first entry as the sign that hashing has not
// yet run.
uint32_t g_hash_critanim[CRIT_ANIM_COUNT] = {};

// Recomputes every entry; because the names are constant, calling it again gives the same values.
void zNMECritter_HashAnimNames() {
    for (int32_t i = 0; i < CRIT_ANIM_COUNT; i++)
        g_hash_critanim[i] = xStrHash(g_strz_critanim[i]);
}

// Any index outside the table gives 0 (e.g. -1 or CRIT_ANIM_COUNT), which the picks below also
// return for "no animation".
uint32_t CritAnim(int32_t index) {
    // Before the enemies' start-up (a kind used on its own) the names are hashed here.
    if (g_hash_critanim[0] == 0)
        zNMECritter_HashAnimNames();
    return index >= 0 && index < CRIT_ANIM_COUNT ? g_hash_critanim[index] : 0u;
}

namespace Critter::Ribbon {
// Curve nodes ordered by their first field from 0 to 1. rib_norm refers to this array with a count
// of 4, so the two must change together.
const xFXRibbon::curve_node curvedata[4] = {
    {0.0f, 0x7F, 0x7F, 0x00, 0x20, 1.0f},
    {0.2f, 0x7F, 0x7F, 0x00, 0x5A, 1.5f},
    {0.6f, 0x7F, 0x7F, 0x00, 0x3C, 0.4f},
    {1.0f, 0x7F, 0x7F, 0x00, 0x00, 0.0f},
};
// The one ribbon setting used by every critter dying goal. Its texture asset is filled in by
// zMODCritter::ScenePostInit and cleared at power-on.
NMEHelpRib::RibData rib_norm = {
    1, 1, 0, "particle_cloud", curvedata, 4, 0.25f, 0.2f, {}, 1, 1.0f, 1.0f, nullptr, 0,
};
} // namespace Critter::Ribbon

namespace Jelly {
// Bound data shared by every jelly; BUpdate applies it each time the bound moves.
const NMEHelpBound::BndData bnd_info = {1, 0, 0, 0.4f, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
// Shadow parameters shared by all jellies; CreateConfig looks up their texture again on each call.
NMEShadParms cfg_shadparm_jelly = {0.75f, "shadow_round", 0, 0, 35.0f, 20.0f};
} // namespace Jelly
namespace Jelly::Danger {
// The leg bones DangerSigns steps through, one per sign, in this order.
const int32_t idx_boneLegs[4] = {8, 10, 12, 14};
} // namespace Jelly::Danger

// A static member, so every attacking jelly shares it: each ZapperUpdate call from any jelly moves
// it on.
int32_t zNMEGoalJellyAttack::idx_fromBone = 2;

namespace {
// The bone the zaps start from turns on from zap to zap, and the ribbon's texture is the
// scene's: a new run starts them as the program starts them. (Left over, a run after another
// in one process started its zaps from another bone.)
const bool sPowerOnHooked = hostAddPowerOnHook([] {
    zNMEGoalJellyAttack::idx_fromBone = 2;
    Critter::Ribbon::rib_norm.textureAsset = nullptr;
});
} // namespace

namespace {

// Share of the configured walking speed the patrol may reach; a walk value of 1.0 caps the speed
// at 0.75.
constexpr float kTopSpeedShare = 0.75f;
constexpr float kPi = 3.14159265f;
// Smallest step per frame. Even at speed zero, the critter counts as arrived once it is within
// this distance of the point.
constexpr float kMinStep = 0.00001f;
// Spline distance below which the critter first walks to the leg's start point before following
// the curve.
constexpr float kSplineStartZone = 0.08f;
// The patrol advances on a spline only while the value MatQRotTowards returns exceeds this;
// otherwise it only turns that frame.
constexpr float kAdvanceCos = 0.86f;
// Distance the dying body flies away from the player, unless a wall stops it sooner.
constexpr float kFlight = 4.0f;
constexpr uint32_t kEventArrive = 31;
// Squared distance, so the danger signs start within 12 units of the player.
constexpr float kDangerRange2 = 144.0f;
// Seconds between two danger signs while the player stays in range.
constexpr float kDangerEvery = 0.25f;
// Seconds given to attack bolts and stingers; Exit kills the bolts sooner.
constexpr float kZapLife = 15.0f;
constexpr float kBoltDensity = 3.0f;
constexpr uint32_t kLayoutDanger = 1;
constexpr uint32_t kLayoutStinger = 2;
constexpr int32_t kSndAttack = 2;
constexpr int32_t kSndDeath = 4;
constexpr int32_t kSndZap = 7;

float rnd() {
    return xurand();
}

// Returns the player only when it has a model with a matrix, so callers may read p->model->Mat
// without further checks.
const xEnt* thePlayer() {
    const xEnt* p = globals.player.ent;
    if (p == nullptr || p->model == nullptr || p->model->Mat == nullptr)
        return nullptr;
    return p;
}

// Counts a timer down and floors it at -1, so an expired timer stays negative without growing. For
// example, 0.1 minus 0.3 gives -0.2, and -0.9 minus 0.5 gives -1.
float dec(float t, float dt) {
    t -= dt;
    return t < -1.0f ? -1.0f : t;
}

// Creates a table with this name when none is passed, then adds the four states to it. The result
// is null only if creation fails.
xAnimTable* critTable(xAnimTable* table, const char* name) {
    if (table == nullptr)
        table = xAnimTableNew(name, 0);
    if (table == nullptr)
        return nullptr;
    static const struct {
        const char* name;
        uint32_t flags;
    } states[] = {{"Idle", 0x10}, {"Move", 0x10}, {"Attack", 0}, {"Defeat", 0x10}};
    for (const auto& s : states)
        xAnimTableNewState(table, s.name, s.flags, 1, 1.0f, nullptr, nullptr, 0.0f, nullptr,
                           nullptr, xAnimDefaultBeforeEnter, nullptr, nullptr);
    return table;
}

// The brain of the listed goals, the first the default.
void critBrain(zNMECommon* nme, const int32_t* goals, int32_t count) {
    // Without a manager or a psyche the enemy has no brain, and the psyche checks in this file
    // then skip all goal work.
    xBehaveMgr* mgr = xBehaveMgr_GetSelf();
    if (mgr == nullptr)
        return;
    nme->psyche = mgr->Subscribe(&nme->ent.base, 0);
    if (nme->psyche == nullptr)
        return;
    nme->psyche->BrainBegin();
    for (int32_t i = 0; i < count; i++)
        nme->psyche->AddGoal(goals[i], nullptr);
    nme->psyche->BrainEnd();
    // The first listed goal becomes the safe goal; both kinds list idle first.
    nme->psyche->gid_safegoal = goals[0];
}

// The common reset, the brain on Idle, the path back at its first point.
void critReset(zNMECritter* crit) {
    crit->zNMECommon::Reset();
    // Switches only when another goal is active, so resetting an idle critter leaves its goal
    // untouched.
    if (crit->psyche != nullptr && crit->psyche->GIDOfActive() != NME_GOAL_CRIT_IDLE)
        crit->psyche->GoalSet(NME_GOAL_CRIT_IDLE, 0);
    // The death is announced: "Death" to itself, its owner told, the reward given.
    if (crit->psyche != nullptr)
        if (auto* dead = dynamic_cast<zNMEGoalDead*>(crit->psyche->FindGoal(NME_GOAL_CRIT_DEAD)))
            dead->mode = 4;
    // The patrol starts from rest and accelerates again from zero.
    crit->spd_move = 0.0f;
    crit->NavReset();
}

// The animation of the goal at the spot, shared by both kinds; `jelly` picks the jelly's
// attack and dying goals instead of the basic critter's.
uint32_t critPick(int32_t gid, en_npcgspot spot, bool jelly) {
    switch (gid) {
    case NME_GOAL_CRIT_IDLE:
    case NME_GOAL_CRIT_DEAD:
        return CritAnim(CRIT_ANIM_IDLE);
    case NME_GOAL_CRIT_PATROL:
        // A critter waiting at a move point shows Idle; every other spot of the patrol shows Move.
        return CritAnim(spot == NME_GSPOT_CRIT_WAIT ? CRIT_ANIM_IDLE : CRIT_ANIM_MOVE);
    case NME_GOAL_CRIT_DYING:
        // Zero means the goal has no animation on this kind; the jelly uses its own attack and
        // dying goals.
        return jelly ? 0u : CritAnim(CRIT_ANIM_DEFEAT);
    case NME_GOAL_CRIT_ATTACK:
        return jelly ? 0u : CritAnim(CRIT_ANIM_ATTACK);
    case NME_GOAL_JELLY_ATTACK:
        return jelly ? CritAnim(CRIT_ANIM_ATTACK) : 0u;
    case NME_GOAL_JELLY_DYING:
        return jelly ? CritAnim(CRIT_ANIM_DEFEAT) : 0u;
    default:
        return 0;
    }
}

// Bubbles over the whole body: 32 trails on the bound's sphere for a pre-instanced model,
// else one at every (count / 32)-th vertex of the geometry.
void bubbleBurst(zNMECommon* nme) {
    xModelInstance* model = nme->ent.model;
    if (model == nullptr)
        return;
    // A pre-instanced model gives no vertices to read here, so the bound's sphere stands in for
    // the body.
    if (model->Atomic != nullptr && xModelIsPreinstanced(model)) {
        xSphere s{};
        xBoundGetSphere(s, nme->ent.bound);
        for (int32_t i = 0; i < 32; i++) {
            xVec3 p{};
            xSphereRandomPointOnSphere(s, p);
            zFX_SpawnBubbleTrail(&p, 3);
        }
        return;
    }
    if (model->Atomic == nullptr || model->Mat == nullptr)
        return;
    const uint32_t n = iModelVertCount(model->Atomic);
    if (n < 1)
        return;
    // For example, 100 vertices give a step of 3, so vertices 0, 3, …, 99 each get a trail (34
    // trails). Fewer than 32 vertices give a step of 1.
    uint32_t step = n / 32u;
    if (step < 1)
        step = 1;
    for (uint32_t i = 0; i < n; i += step) {
        xVec3 p{};
        // Only a vertex whose evaluation returns 1 spawns a trail.
        if (iModelVertEval(model->Atomic, i, 1, reinterpret_cast<RwMatrix*>(model->Mat), nullptr,
                           &p) == 1)
            zFX_SpawnBubbleTrail(&p, 3);
    }
}

} // namespace

// ---- The frame -------------------------------------------------------------------------------

zMovePoint* zNMECritter::MvptFirstFollow() {
    // The first-follow word sits at the same place in every enemy record; a record too short
    // for it (its links taken off) has none.
    constexpr uint32_t kFirstFollow = 96;
    // Each link takes 32 bytes off the record. With 2 links (64 bytes), a 164-byte record leaves
    // exactly the 100 bytes needed.
    const uint64_t links = 32u * uint64_t(ent.base.linkCount);
    // The size is checked before subtracting, so the unsigned difference cannot wrap.
    if (dynAsset == nullptr || uint64_t(dynAssetSize) < links ||
        uint64_t(dynAssetSize) - links < kFirstFollow + 4)
        return nullptr;
    const xAssetView rec(const_cast<void*>(dynAsset), dynAssetSize);
    const uint32_t id = rec.u32(kFirstFollow);
    // An id of 0 means the enemy has no first point, and it stays still.
    return id != 0 ? zMovePoint_From_xAssetID(id) : nullptr;
}

// Points last, current, next and after-next at the first point and drops any spline, so patrol
// begins with a straight move.
void zNMECritter::NavReset() {
    navnet.owner = this;
    zMovePoint* first = MvptFirstFollow();
    navnet.last = navnet.current = navnet.next = navnet.afterNext = first;
    navnet.spline = nullptr;
    navnet.splineEnd = 0.0f;
    navnet.splineDist = 0.0f;
}

// Accepts bones up to BoneCount inclusive. A MatCapacity of 0 skips the capacity test; with
// BoneCount 10 and capacity 8, bone 8 is refused.
bool zNMECritter::HasBone(uint32_t bone) const {
    const xModelInstance* m = ent.model;
    if (m == nullptr || m->Mat == nullptr || bone > m->BoneCount)
        return false;
    return m->MatCapacity == 0 || bone < m->MatCapacity;
}

// Bone 0 or a missing bone falls back to the entity's position. The result is false only when
// there is no model or matrix.
bool zNMECritter::BoneWorld(uint32_t bone, xVec3* out) const {
    const xModelInstance* m = ent.model;
    if (m == nullptr || m->Mat == nullptr)
        return false;
    if (bone == 0 || !HasBone(bone)) {
        *out = m->Mat->pos;
        return true;
    }
    xModelGetBoneLocation(*out, *m, bone);
    return true;
}

// Only ids whose bits above the low byte equal NME_GOAL_ROLE_NORMAL are replaced, by a set to
// idle. Any other id is left alone and 0 is returned.
int32_t zNMECritter::GoalPick(xGoal*, int32_t& id, en_trantype& kind) {
    if ((static_cast<uint32_t>(id) & 0xFFFFFF00u) != static_cast<uint32_t>(NME_GOAL_ROLE_NORMAL))
        return 0;
    id = NME_GOAL_CRIT_IDLE;
    kind = GOAL_TRAN_SET;
    return 1;
}

// Uses the model matrix when present, else the bound sphere's centre.
xVec3 zNMECritter::Pos() const {
    if (ent.model != nullptr && ent.model->Mat != nullptr)
        return ent.model->Mat->pos;
    return ent.bound.sph.center;
}

// ---- The basic critter -----------------------------------------------------------------------

xAnimTable* zNMECritBasic::CreateAnimTable(xAnimTable* table) {
    return critTable(table, "zNMECritBasic");
}

void zNMECritBasic::SelfSetup() {
    static const int32_t goals[] = {NME_GOAL_CRIT_IDLE,  NME_GOAL_CRIT_PATROL, NME_GOAL_CRIT_ATTACK,
                                    NME_GOAL_CRIT_DYING, NME_GOAL_CRIT_DEAD,   NME_GOAL_SPAWNING};
    // The count must match the length of the list above.
    critBrain(this, goals, 6);
}

void zNMECritBasic::Reset() {
    critReset(this);
}

// The brain runs before the timers, so goals see this frame's timer values from before the update.
void zNMECritBasic::Process(float dt) {
    if (psyche != nullptr)
        psyche->Timestep(dt, nullptr);
    Common_TimerUpd(dt);
}

// Any damage sends the basic critter straight to dying, whatever its kind. A touch pushes attack
// over the current goal.
int32_t zNMECritBasic::TypeHandleMail(NMEMsg* mail) {
    if (mail == nullptr)
        return 0;
    if (mail->kind == NME_MSG_DAMAGE) {
        if (psyche != nullptr)
            psyche->GoalSet(NME_GOAL_CRIT_DYING, 1);
        return 1;
    }
    if (mail->kind == NME_MSG_CRITTER_TOUCH) {
        if (psyche != nullptr)
            psyche->GoalPush(NME_GOAL_CRIT_ATTACK, 1);
        return 1;
    }
    return 0;
}

uint32_t zNMECritBasic::AnimPick(int32_t gid, en_npcgspot spot, xGoal*) {
    return critPick(gid, spot, false);
}

// ---- The jelly -------------------------------------------------------------------------------

xAnimTable* zNMECritJelly::CreateAnimTable(xAnimTable* table) {
    return critTable(table, "zNMECritJelly");
}

// The name is not used; every jelly shares the common config.
void zNMECritJelly::CreateConfig(const char*) {
    cfg = &Common::Config::cfg_common;
    zNMECommon_FindShadowTexture(Jelly::cfg_shadparm_jelly);
    shadParms = &Jelly::cfg_shadparm_jelly;
}

void zNMECritJelly::Setup() {
    // Only the bucket kind gets an antenna.
    zNMECommon::Setup();
    if (typeId == NME_TYPE_BUCKETJELLY)
        xAntennaAddAntenna(&ent, 0.0f, 0.0f, 5, 6, false);
}

void zNMECritJelly::Reset() {
    zNMECommon::Reset();
    // Vulnerability goes back to the default at each reset.
    flg_vuln = DfltVulnFlags();
    if (psyche != nullptr && psyche->GIDOfActive() != NME_GOAL_CRIT_IDLE)
        psyche->GoalSet(NME_GOAL_CRIT_IDLE, 0);
    if (psyche != nullptr)
        if (auto* dead = dynamic_cast<zNMEGoalDead*>(psyche->FindGoal(NME_GOAL_CRIT_DEAD)))
            dead->mode = 4;
    spd_move = 0.0f;
    // A negative timer lets the first danger sign come as soon as the player is in range.
    tmr_danger = -1.0f;
    NavReset();
}

void zNMECritJelly::SelfSetup() {
    static const int32_t goals[] = {NME_GOAL_CRIT_IDLE,    NME_GOAL_CRIT_PATROL,
                                    NME_GOAL_JELLY_ATTACK, NME_GOAL_JELLY_DYING,
                                    NME_GOAL_CRIT_DEAD,    NME_GOAL_SPAWNING};
    critBrain(this, goals, 6);
}

int32_t zNMECritJelly::IsAlive() {
    const int32_t gid = psyche != nullptr ? psyche->GIDOfActive() : 0;
    // Dying and dead count as not alive; with no psyche the active id is 0, which counts as alive.
    return gid == NME_GOAL_JELLY_DYING || gid == NME_GOAL_CRIT_DEAD ? 0 : 1;
}

void zNMECritJelly::BUpdate(xVec3* pos) {
    // The bound sits on bone 3; a model without it keeps the bound at the entity.
    xVec3 at = pos != nullptr ? *pos : Pos();
    if (HasBone(3))
        BoneWorld(3, &at);
    Jelly::bnd_info.UpdateBound(&ent.bound, this, &at);
}

int32_t zNMECritJelly::TypeHandleMail(NMEMsg* mail) {
    if (mail == nullptr)
        return 0;
    switch (mail->kind) {
    case NME_MSG_DAMAGE: {
        // Mail without damage data gives kind 0 and is refused. A kind of 21, or one outside 1 to
        // 24, returns 0 so the mail goes unhandled.
        const int32_t kind = mail->dataKind == NME_DATA_DAMAGE ? mail->data.damage.kind : 0;
        if (kind == 21 || kind < 1 || kind >= 25)
            return 0;
        if (psyche == nullptr)
            return 1;
        // Kind 6 skips the dying goal: the dead goal is given mode 2 before the brain is set to
        // it.
        if (kind == 6) {
            if (auto* dead = dynamic_cast<zNMEGoalDead*>(psyche->FindGoal(NME_GOAL_CRIT_DEAD)))
                dead->mode = 2;
            psyche->GoalSet(NME_GOAL_CRIT_DEAD, 1);
        } else {
            psyche->GoalSet(NME_GOAL_JELLY_DYING, 1);
        }
        return 1;
    }
    case NME_MSG_CRITTER_TOUCH:
        // Pushes attack only when none is on the stack, so repeated touches do not stack attacks.
        if (psyche != nullptr && psyche->GIDInStack(NME_GOAL_JELLY_ATTACK) == nullptr)
            psyche->GoalPush(NME_GOAL_JELLY_ATTACK, 1);
        return 1;
    case NME_MSG_SYSEVENT:
        return DfltHandleMail(mail);
    default:
        return 0;
    }
}

uint32_t zNMECritJelly::AnimPick(int32_t gid, en_npcgspot spot, xGoal*) {
    return critPick(gid, spot, true);
}

void zNMECritJelly::Process(float dt) {
    if (psyche != nullptr)
        psyche->Timestep(dt, nullptr);
    if (IsAlive()) {
        // While the timer runs it only counts down. Once it is negative, each frame checks range:
        // a player 10 units away (100 ≤ 144) gets a sign about every 0.25 s, one 13 away (169)
        // gets none.
        if (tmr_danger >= 0.0f) {
            tmr_danger = dec(tmr_danger, dt);
        } else if (const xEnt* p = thePlayer(); p != nullptr && xEntIsVisible(&ent)) {
            const xVec3 d = p->model->Mat->pos - Pos();
            if (d.x * d.x + d.y * d.y + d.z * d.z <= kDangerRange2) {
                DangerSigns();
                tmr_danger = kDangerEvery;
            }
        }
        ShadStufUpdate();
    } else {
        // A dead or dying jelly drops its shadow entirely.
        ShadStufIAmDead();
        shadowStrength = 0.0f;
    }
    Common_TimerUpd(dt);
}

void zNMECritJelly::DangerSigns() {
    _tagLightningAdd req{};
    NMEC_MakeLightningInfo(kLayoutDanger, &req);
    const int32_t leg = Jelly::Danger::idx_boneLegs[idx_leg];
    // The leg index cycles 0, 1, 2, 3, 0 and moves on even when the bone lookup then fails.
    idx_leg = idx_leg + 1 > 3 ? 0 : idx_leg + 1;
    xVec3 start{};
    if (!BoneWorld(static_cast<uint32_t>(leg), &start))
        return;
    const xVec3 at = Pos();
    // The end lies 2.5 below the jelly, shifted by random shares of 1.25 in x and z.
    const xVec3 end = {at.x + 1.25f * rnd(), at.y - 2.5f, at.z + 1.25f * rnd()};
    req.start = &start;
    req.end = &end;
    req.time = 0.3f;
    req.density = kBoltDensity;
    zLightningAdd(&req);
}

// ---- Idle and patrol -------------------------------------------------------------------------

int32_t zNMEGoalCritIdle::Process(en_trantype* kind, float dt, void* data) {
    // An idle critter whose nav has a next point pushes patrol at once, so a critter on a path
    // never rests in idle.
    if (const zNMENavNet* nav = NMEGoal_Nav(NME()); nav != nullptr && nav->next != nullptr) {
        *kind = GOAL_TRAN_PUSH;
        return NME_GOAL_CRIT_PATROL;
    }
    return zNMEGoalCommon::Process(kind, dt, data);
}

int32_t zNMEGoalCritPatrol::Enter(float dt, void* data) {
    // A negative wait timer and a cleared flag mean the goal enters moving, not waiting.
    tmr_wait = -1.0f;
    flg_patrol = 0;
    return zNMEGoalCommon::Enter(dt, data);
}

int32_t zNMEGoalCritPatrol::Process(en_trantype* kind, float dt, void* data) {
    auto* crit = dynamic_cast<zNMECritter*>(NME());
    if (crit == nullptr)
        return zNMEGoalCommon::Process(kind, dt, data);
    // Bit 0 of flg_patrol marks a wait at a point. When the wait runs out, the resume animation
    // starts and the bit clears.
    if ((flg_patrol & 1) != 0) {
        tmr_wait = dec(tmr_wait, dt);
        if (tmr_wait < 0.0f) {
            anid = crit->AnimStart(crit->AnimPick(GetID(), NME_GSPOT_RESUME, this), 0);
            flg_patrol &= ~1u;
        }
    }
    // Config values 2 and 3 serve as walking speed and acceleration; without config they default
    // to 1 and 3.
    const float walk = crit->cfg != nullptr ? crit->cfg->values[2] : 1.0f;
    const float accel = crit->cfg != nullptr ? crit->cfg->values[3] : 3.0f;
    // With acceleration 3 and dt 0.1 the speed goes 0, 0.3, 0.6, then stops at 0.75 for walk 1.
    // While waiting it falls back to 0 the same way.
    float spd = crit->spd_move + ((flg_patrol & 1) != 0 ? -dt * accel : dt * accel);
    const float top = kTopSpeedShare * walk;
    crit->spd_move = spd < 0.0f ? 0.0f : (spd > top ? top : spd);

    // Moves only while not waiting: a spline leg first, else a straight leg, else back to idle.
    if ((flg_patrol & 1) == 0) {
        const zNMENavNet& nav = crit->navnet;
        if (nav.spline != nullptr) {
            CritMoveSpline(crit, dt);
        } else if (nav.next != nullptr) {
            CritMoveNormal(crit, dt);
        } else {
            *kind = GOAL_TRAN_SET;
            return NME_GOAL_CRIT_IDLE;
        }
    }
    return zNMEGoalCommon::Process(kind, dt, data);
}

void zNMEGoalCritPatrol::CritMoveNormal(zNMECritter* crit, float dt) {
    xMat4x3* m = crit->ent.model != nullptr ? crit->ent.model->Mat : nullptr;
    zMovePoint* to = crit->navnet.next;
    if (m == nullptr || to == nullptr)
        return;
    const xVec3 d = *zMovePointGetPos(to) - m->pos;
    float step = crit->spd_move * dt;
    if (step < kMinStep)
        step = kMinStep;
    const float len = d.length();
    // The negated test also catches a length that is not a number, treating it as an arrival.
    if (!(len >= step)) {
        Arrive(crit);
        return;
    }
    const xVec3 dir = d * (1.0f / len);
    // Turns toward the point and steps this frame even if the turn is not finished.
    crit->MatQRotTowards(dt, &dir, kPi);
    m->pos += dir * step;
}

void zNMEGoalCritPatrol::CritMoveSpline(zNMECritter* crit, float dt) {
    zNMENavNet& nav = crit->navnet;
    xMat4x3* m = crit->ent.model != nullptr ? crit->ent.model->Mat : nullptr;
    if (nav.spline == nullptr) {
        CritMoveNormal(crit, dt);
        return;
    }
    if (m == nullptr)
        return;
    // Near the start of a leg the critter first walks to the current point. The tolerance is
    // compared with the squared distance, so 0.1 means within about 0.32.
    if (nav.splineDist < kSplineStartZone && nav.current != nullptr) {
        const float tol = crit->cfg != nullptr ? crit->cfg->values[4] : 0.1f;
        const xVec3 from = *zMovePointGetPos(nav.current);
        if ((from - m->pos).length2() > tol) {
            crit->MatMoveToPos(&from, dt, crit->spd_move, 1, kPi);
            return;
        }
    }
    const float u = nav.splineDist + crit->spd_move * dt;
    // A length that is no number never ends the leg by itself: the leg is walked to its end
    // point straight instead.
    if (!std::isfinite(nav.splineEnd) || !std::isfinite(u)) {
        nav.spline = nullptr;
        return;
    }
    if (u >= nav.splineEnd) {
        Arrive(crit);
        return;
    }
    xVec3 point{}, deriv{};
    // Turns the arc distance into a curve parameter, then takes the first derivative there as the
    // direction.
    const float t = xSpline3_EvalArcApprox(nav.spline, u, 0, &point);
    xSpline3_EvalSeg(nav.spline, t, 1, &deriv);
    // A near-zero derivative is sampled again 0.01 away: forward near the curve's start, backward
    // elsewhere.
    if (deriv.length2() < 0.000001f)
        xSpline3_EvalSeg(nav.spline, t < 0.1f ? t + 0.01f : t - 0.01f, 1, &deriv);
    const float len = deriv.length();
    if (!(len > 0.0f))
        return;
    const xVec3 dir = deriv * (1.0f / len);
    // Position and distance advance only once the critter faces the curve well enough; otherwise
    // it just turns.
    if (crit->MatQRotTowards(dt, &dir, kPi) > kAdvanceCos) {
        m->pos = point;
        nav.splineDist = u;
    }
}

// Snaps the critter onto the reached point, sends it the arrive event, and moves the path on by
// one.
void zNMEGoalCritPatrol::Arrive(zNMECritter* crit) {
    zNMENavNet& nav = crit->navnet;
    zMovePoint* to = nav.next;
    if (to != nullptr) {
        if (crit->ent.model != nullptr && crit->ent.model->Mat != nullptr)
            crit->ent.model->Mat->pos = *zMovePointGetPos(to);
        zEntEvent(&crit->ent.base, 0, &to->base, kEventArrive, nullptr, xParamWidget{}, 0,
                  FORCE_EVENT_ALWAYS);
    }
    nav.MvptCycle();
    // Ten video frames.
    const float tenFrames = gVidMode == 1 ? 0.2f : 1.0f / 6.0f;
    const float delay = to != nullptr ? zMovePointGetDelay(to) : 0.0f;
    // Shorter delays are skipped and the critter keeps walking; a delay of 0.1 s never stops it.
    if (delay > tenFrames) {
        tmr_wait = delay;
        flg_patrol |= 1u;
        anid = crit->AnimStart(crit->AnimPick(GetID(), en_npcgspot(NME_GSPOT_CRIT_WAIT), this), 0);
    }
}

// ---- Dying -----------------------------------------------------------------------------------

int32_t zNMEGoalCritDying::Enter(float dt, void* data) {
    auto* crit = dynamic_cast<zNMECritter*>(NME());
    if (crit != nullptr) {
        const xVec3 at = crit->Pos();
        xVec3 dir{};
        bool have = false;
        // Flies away from the player on the flat. If it stands exactly on the player, the player's
        // facing is used; without a player it stays where it is.
        if (const xEnt* p = thePlayer()) {
            dir = at - p->model->Mat->pos;
            dir.y = 0.0f;
            const float len = dir.length();
            if (len >= 0.00001f) {
                dir = dir * (1.0f / len);
                have = true;
            } else {
                dir = p->model->Mat->at;
                have = true;
            }
        }
        pos_dest = have ? at + dir * kFlight : at;
        if (have && globals.sceneCur != nullptr) {
            xCollis coll{};
            coll.flags = 0x1F00;
            // When the line of sight is blocked, the flight stops at the hit distance.
            if (crit->HaveLOSToPos(&pos_dest, kFlight, globals.sceneCur, nullptr, &coll) == 0)
                pos_dest = at + dir * coll.dist;
        }
        pos_start = at;
        // The dying goal lasts about one second, counted down in Process.
        tmr_life = 1.0f;
        NMEHelpRib::RibData& rib = Critter::Ribbon::rib_norm;
        ribbon = nullptr;
        // A ribbon is taken from the pool only while enabled or reconfiguring; the pool may still
        // give none.
        if (rib.enabled != 0 || rib.reconfigure != 0) {
            ribbon = zFXRibbonPoolNew();
            if (ribbon != nullptr) {
                rib.BuildConfig();
                ribbon->set_config(&rib.config);
                cnt_joint = static_cast<int8_t>(rib.jointInterval);
            }
        }
    }
    return zNMEGoalCommon::Enter(dt, data);
}

int32_t zNMEGoalCritDying::Process(en_trantype* kind, float dt, void* data) {
    auto* crit = dynamic_cast<zNMECritter*>(NME());
    if (crit == nullptr)
        return zNMEGoalCommon::Process(kind, dt, data);
    // r falls from 1 to 0 and p rises from 0 to 1 over the flight.
    const float r = tmr_life < 0.0f ? 0.0f : (tmr_life > 1.0f ? 1.0f : tmr_life);
    const float p = 1.0f - r;
    xModelInstance* model = crit->ent.model;
    if (model != nullptr && model->Anim != nullptr && model->Anim->NumSingle > 0)
        model->Anim->Single[0].CurrentSpeed = 1.0f + 2.0f * (3.0f * r * r - 2.0f * r * r * r);
    if (model != nullptr && model->Mat != nullptr)
        model->Mat->pos = pos_start + (pos_dest - pos_start) * p;
    if (model != nullptr && model->Mat != nullptr) {
        // Bones 0 and 1 are the model and its root: the bubbles rise from the body's bones.
        uint32_t bone = static_cast<uint32_t>(rnd() * float(model->BoneCount));
        // Bones 0 and 1 are moved to 2 and 3.
        if (bone < 2)
            bone += 2;
        xVec3 at{};
        if (crit->BoneWorld(bone, &at))
            zFX_SpawnBubbleTrail(&at, 4);
    }
    RibbonUpdate(crit);
    // Every chained model fades to alpha r, except on the bucket kind, which stays opaque.
    if (crit->typeId != NME_TYPE_BUCKETJELLY)
        for (xModelInstance* m = model; m != nullptr; m = m->Next) {
            m->Flags |= XMODEL_COLOR_MUL;
            m->Alpha = r;
        }
    // Checked before the countdown, so the frame at r = 0 is still drawn before the switch to
    // dead.
    if (tmr_life < 0.0f) {
        *kind = GOAL_TRAN_SET;
        return NME_GOAL_CRIT_DEAD;
    }
    tmr_life = dec(tmr_life, dt);
    return zNMEGoalCommon::Process(kind, dt, data);
}

void zNMEGoalCritDying::RibbonUpdate(zNMECritter* crit) {
    if (ribbon == nullptr)
        return;
    NMEHelpRib::RibData& rib = Critter::Ribbon::rib_norm;
    // A new joint is added only every jointInterval calls.
    if (--cnt_joint > 0)
        return;
    cnt_joint = static_cast<int8_t>(rib.jointInterval);
    if (rib.reconfigure != 0) {
        rib.BuildConfig();
        ribbon->set_config(&rib.config);
    }
    const xModelInstance* m = crit->ent.model;
    if (m == nullptr)
        return;
    xVec3 a{}, b{};
    // The joint runs from bone 2 toward bone 3, falling back to the entity's position on smaller
    // models. Its size scales with their distance.
    crit->BoneWorld(m->BoneCount < 2 ? 0u : 2u, &a);
    crit->BoneWorld(m->BoneCount < 3 ? 0u : 3u, &b);
    xVec3 dir = b - a;
    const float len = dir.length();
    if (len > 0.00001f)
        dir = dir * (1.0f / len);
    ribbon->insert(a, dir, len * rib.sizeScale, rib.jointLife, 0);
}

// Plays the death row and returns the ribbon to the pool; a goal that never got one passes null.
int32_t zNMEGoalCritDying::Exit(float, void*) {
    NMEZap_PlayRow(NME(), kSndDeath);
    zFXRibbonPoolDelete(ribbon);
    ribbon = nullptr;
    return 0;
}

// ---- Dead, and born again -------------------------------------------------------------------

int32_t zNMEGoalCritDead::GoalHandleMail(NMEMsg* mail) {
    // Every mail is reported as handled with 1, even one it ignores.
    if (mail == nullptr || mail->kind != NME_MSG_RESPAWN || mail->dataKind != NME_DATA_RESPAWN)
        return 1;
    xPsyche* psy = GetPsyche();
    // A second respawn while the first is under way changes nothing.
    if (psy == nullptr || psy->GIDInStack(NME_GOAL_SPAWNING) != nullptr ||
        psy->GIDOfPending() == NME_GOAL_SPAWNING)
        return 1;
    auto* spawn = dynamic_cast<zNMEGoalSpawning*>(psy->FindGoal(NME_GOAL_SPAWNING));
    if (spawn == nullptr)
        return 1;
    const NMERespawnData& r = mail->data.respawn;
    // The spawning goal is filled in before it is pushed, so its Enter sees the given position and
    // points.
    spawn->flg_info |= NME_GOAL_INFO_GIVEN;
    spawn->pos_spawn = r.pos;
    spawn->mvptFirst = r.follow;
    // Without a target, the follow point serves as both points.
    spawn->mvptSecond = r.target != nullptr ? r.target : r.follow;
    psy->GoalPush(NME_GOAL_SPAWNING, 1);
    // Marks the respawn data as used by this enemy.
    mail->data.respawn.unused = 1;
    return 1;
}

// ---- The jelly's attack and dying ------------------------------------------------------------

int32_t zNMEGoalJellyAttack::Enter(float dt, void* data) {
    auto* jelly = dynamic_cast<zNMECritJelly*>(NME());
    if (jelly != nullptr) {
        NMEZap_PlayRow(jelly, kSndAttack);
        ZapperStart(jelly);
    }
    return zNMEGoalPushAnim::Enter(dt, data);
}

// Nothing starts without a player. Each bolt in zap runs from bone 2 to the player's position for
// 15 s.
void zNMEGoalJellyAttack::ZapperStart(zNMECritJelly* jelly) {
    const xEnt* p = thePlayer();
    if (p == nullptr)
        return;
    _tagLightningAdd req{};
    NMEC_MakeLightningInfo(kLayoutDanger, &req);
    xVec3 start{};
    jelly->BoneWorld(2, &start);
    const xVec3 end = p->model->Mat->pos;
    req.start = &start;
    req.end = &end;
    req.time = kZapLife;
    req.density = kBoltDensity;
    for (zLightning*& bolt : zap)
        bolt = zLightningAdd(&req);

    zMODSupple* sup = g_mod_supple;
    // The first attacking jelly sets the stinger flag and starts the stingers; later ones skip
    // while the flag stays set.
    if (sup == nullptr || (sup->flg_supple & NME_SUPPLE_STINGERS) != 0)
        return;
    sup->flg_supple |= NME_SUPPLE_STINGERS;
    _tagLightningAdd sting{};
    NMEC_MakeLightningInfo(kLayoutStinger, &sting);
    const xVec3 centre = p->bound.sph.center;
    sting.start = &centre;
    sting.end = &centre;
    sting.time = kZapLife;
    sting.density = kBoltDensity;
    for (zLightning*& bolt : sup->stingers)
        bolt = zLightningAdd(&sting);
    // A random bone of the player's; a model without bones keeps the first.
    const int32_t n = p->model->BoneCount;
    // With 20 bones and a random share of 0.5 this gives 11; the result is kept between 1 and n.
    int32_t bone = 1 + static_cast<int32_t>(rnd() * float(n));
    sup->idx_bone = n < 1 ? 1 : (bone > n ? n : bone);
}

int32_t zNMEGoalJellyAttack::Process(en_trantype* kind, float dt, void* data) {
    if (auto* jelly = dynamic_cast<zNMECritJelly*>(NME()))
        ZapperUpdate(jelly);
    return zNMEGoalPushAnim::Process(kind, dt, data);
}

void zNMEGoalJellyAttack::ZapperUpdate(zNMECritJelly* jelly) {
    const int32_t bones = jelly->ent.model != nullptr ? jelly->ent.model->BoneCount : 0;
    // With 5 bones the start bone goes 3, 4, 5, 2, 3 over successive calls. With fewer than 2
    // bones it stays at 2 and BoneWorld falls back to the entity.
    idx_fromBone++;
    if (idx_fromBone > bones)
        idx_fromBone = 2;
    if (idx_fromBone < 2)
        idx_fromBone += 2;
    xVec3 start{};
    if (!jelly->BoneWorld(static_cast<uint32_t>(idx_fromBone), &start))
        return;
    const xEnt* p = thePlayer();
    if (p == nullptr)
        return;
    const xVec3 target = p->bound.sph.center;
    NMEZap_PlayRow(jelly, kSndZap);
    const xMat4x3& pm = *p->model->Mat;
    for (zLightning* bolt : zap) {
        if (bolt == nullptr)
            continue;
        // Each bolt's end is jittered around the player's bound centre along the player's axes, up
        // to 0.25 forward and sideways and 0.75 up.
        const xVec3 end =
            target + pm.at * (0.25f * rnd()) + pm.up * (0.75f * rnd()) + pm.right * (0.25f * rnd());
        zLightningModifyEndpoints(bolt, &start, &end);
    }
}

int32_t zNMEGoalJellyAttack::Exit(float dt, void* data) {
    // Stops the zap sound and kills the bolts so none outlive the attack.
    NMEZap_StopRow(NME(), kSndZap);
    for (zLightning*& bolt : zap) {
        if (bolt != nullptr)
            zLightningKill(bolt);
        bolt = nullptr;
    }
    return zNMEGoalPushAnim::Exit(dt, data);
}

int32_t zNMEGoalJellyDying::Enter(float dt, void* data) {
    if (zNMECommon* nme = NME()) {
        bubbleBurst(nme);
        // Zeroed masks stop the dying jelly from colliding before the common dying setup runs.
        nme->ent.collCheckMask = 0;
        nme->ent.collPenMask = 0;
    }
    return zNMEGoalCritDying::Enter(dt, data);
}

// Replaces the dying goal's exit: a second burst of bubbles, shrapnel for this type when a row and
// launcher exist, then the death row and the ribbon freed.
int32_t zNMEGoalJellyDying::Exit(float, void*) {
    zNMECommon* nme = NME();
    if (nme != nullptr) {
        bubbleBurst(nme);
        if (const zNMEShrapnelRow* row = zNMEShrapnelRetrieveShrapnel(nme->typeId);
            row != nullptr && row->asset != nullptr)
            if (zShrapnelLaunchCB launch = zShrapnel_FindLaunchCB(row->id)) {
                const xVec3 zero{0.0f, 0.0f, 0.0f};
                launch(row->id, nme->ent.model, &zero, nullptr);
            }
        NMEZap_PlayRow(nme, kSndDeath);
    }
    zFXRibbonPoolDelete(ribbon);
    ribbon = nullptr;
    return 0;
}

// ---- "CRIT" ----------------------------------------------------------------------------------

void zMODCritter::ScenePostInit() {
    // A scene without jellies keeps no texture of the scene before: its pack is gone.
    Critter::Ribbon::rib_norm.textureAsset = nullptr;
    const st_XORDEREDARRAY* list = zNPCMgr_GetNPCList();
    bool jelly = false;
    // Stops at the first jelly of either kind.
    for (int32_t i = 0; list != nullptr && i < list->cnt && !jelly; i++) {
        const auto* nme = static_cast<const zNMECommon*>(static_cast<zNPC::base*>(list->list[i]));
        jelly = nme != nullptr &&
                (nme->typeId == NME_TYPE_CRITJELLY || nme->typeId == NME_TYPE_BUCKETJELLY);
    }
    if (!jelly)
        return;
    NMEHelpRib::RibData& rib = Critter::Ribbon::rib_norm;
    // Looks the texture up by its hashed name as an asset of that type; a null or empty name
    // leaves it null.
    rib.textureAsset = rib.texture != nullptr && rib.texture[0] != '\0'
                           ? static_cast<const RwTexture*>(xSTFindAssetOfType(
                                 xStrHash(rib.texture), xFourCC('R', 'W', 'T', 'X'), nullptr))
                           : nullptr;
}
