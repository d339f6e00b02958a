/*
 * The flinger enemy: a config record picked by variant, a main brain of fling goals, and a second
 * brain that only moves it along its path. SelfSetup hooks FlingLetMeKnow to the main brain, so
 * each notice from it switches the move brain between FLING_MOVE and NOMANLAND. Damage mail lowers
 * hit points and sends it to wound or flee. The goals step from normal through notice, aware and
 * battle to attack on the codes VisionTarget returns, and battle decides only while the move goal
 * pauses. Process ticks the move brain before the main brain, then runs collision over the frame's
 * motion.
 */
#include "game/enemy/zNMEFlinger.h"

#include "core/anim/xAnim.h"
#include "core/behave/xBehaveMgr.h"
#include "core/collision/xBound.h"
#include "core/math/xMath.h"
#include "core/math/xMath3.h"
#include "core/model/xAntenna.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "game/enemy/goals/zNMEGoalDefeat.h"
#include "game/enemy/goals/zNMEGoalGeneric.h"
#include "game/enemy/goals/zNMEGoalLoopAnim.h"
#include "game/enemy/zMODEnemy.h"
#include "game/enemy/zMODSupport.h"
#include "game/enemy/zNMEMsg.h"
#include "game/enemy/zNMEParFX.h"
#include "game/enemy/zNMEZapper.h"
#include "game/zGlobals.h"

#include <algorithm>
#include <cmath>

namespace Flinger::Config {
const Record cfg_flinger_v1 = {3,    0.0f, 20.0f, 25.0f, 35.0f, 40.0f, 4.0f,
                               7.0f, 6.0f, 16,    8.0f,  5.0f,  0.5f,  {0.0f, -0.2f, 0.05f}};
const Record cfg_flinger_v2 = {4,    0.0f, 20.0f, 25.0f, 35.0f, 40.0f, 3.0f,
                               8.0f, 8.0f, 17,    8.0f,  5.0f,  0.5f,  {0.0f, -0.2f, 0.05f}};
const Record cfg_flinger_v3 = {6,    0.0f, 20.0f, 25.0f, 35.0f, 40.0f, 2.0f,
                               9.0f, 9.0f, 18,    8.0f,  5.0f,  0.5f,  {0.0f, -0.2f, 0.05f}};
// Indexed by NMEVariantIdx; indices 0 and 1 share the first record.
const Record* const cfg_fling[4] = {&cfg_flinger_v1, &cfg_flinger_v1, &cfg_flinger_v2,
                                    &cfg_flinger_v3};
} // namespace Flinger::Config

namespace Flinger {
namespace {
// BUpdate rebuilds the entity's bound from this around the given point.
const NMEHelpBound::BndData bnd_info = {1, 0, 0, 1.5f, {0.0f, 1.25f, 0.25f}, {}, {}};
} // namespace
} // namespace Flinger

namespace {

constexpr float kPi = 3.14159265358979f;

// Null when either the enemy or its model is missing; callers then fall back to the bound's centre
// or skip the work.
xMat4x3* worldOf(const zNMECommon* nme) {
    return nme != nullptr && nme->ent.model != nullptr ? nme->ent.model->Mat : nullptr;
}

// Null when the goal's owner is not a flinger, and each goal's Process then takes only the common
// path.
zNMEFlinger* flingerOf(zNMEGoalCommon* g) {
    return dynamic_cast<zNMEFlinger*>(g->NME());
}

// With no player entity the answer is 8, the same as VisionTarget's "not seen", so callers treat
// both alike.
uint32_t playerCode(const zNMECommon* nme, int32_t defcon) {
    xEnt* p = globals.player.ent;
    return p != nullptr ? nme->VisionTarget(p, defcon, 0) : 8u;
}

// Health of the character now played: gCurrentPlayer 1 reads dorrelData, any other value
// tamblorData.
int32_t playerHealth() {
    const zPlayerCharData& d =
        gCurrentPlayer == 1 ? globals.player.dorrelData : globals.player.tamblorData;
    return d.Health;
}

// Maps a role id to a concrete goal through the owner's GoalPick; with no owner, or a role
// GoalPick declines, the role id comes back unchanged. The kind is always written.
int32_t role(zNMEGoalCommon* g, int32_t r, en_trantype tran, en_trantype* kind) {
    int32_t id = r;
    en_trantype k = tran;
    if (zNMECommon* nme = g->NME())
        nme->GoalPick(g, id, k);
    *kind = k;
    return id;
}

void startSpot(zNMEGoalCommon* g, int32_t spot, int32_t force) {
    zNMECommon* nme = g->NME();
    if (nme == nullptr)
        return;
    // A zero pick leaves the goal's anid as it was.
    const uint32_t pick = nme->AnimPick(g->GetID(), static_cast<en_npcgspot>(spot), g);
    if (pick != 0)
        g->anid = nme->AnimStart(pick, force);
}

float animTime(const zNMECommon* nme) {
    const xAnimSingle* s = nme->AnimCurSingle();
    // 0 when no animation plays.
    return s != nullptr ? s->Time : 0.0f;
}

} // namespace

// ---- The flinger ------------------------------------------------------------------------------

void zNMEFlinger::CreateConfig(const char* name) {
    // The base config first; a variant outside 0..3 falls back to the first slot.
    zNMEStandard::CreateConfig(name);
    const int32_t v = NMEVariantIdx(typeId);
    cfgFling = v >= 0 && v < 4 ? Flinger::Config::cfg_fling[v] : Flinger::Config::cfg_fling[0];
}

void zNMEFlinger::Init(xEntAsset* asset) {
    zNMEStandard::Init(asset);
    zNMEParFX_PartyInvite(NPAR_TYP_DUST, nullptr, 0);
}

void zNMEFlinger::Setup() {
    zNMEStandard::Setup();
    // The antenna refuses a chain past the model's bones.
    if (typeId != 74)
        xAntennaAddAntenna(&ent, 0.0f, 0.0f, 7, 8, false);
}

// Chooses the starting goal: asset flag bit 1 gives the scare-wait, a spawned flinger enters the
// afterlife goal, any other the normal fling goal.
void zNMEFlinger::Reset() {
    zNMEStandard::Reset();
    if (psyche != nullptr) {
        auto* after = dynamic_cast<zNMEGoalDead*>(psyche->FindGoal(NME_GOAL_AFTERLIFE));
        if (after != nullptr)
            after->mode = 4;
        if (NMEZap_AssetFlags(this) & 1) {
            psyche->GoalSet(NME_GOAL_SCAREWAIT, 1);
        } else if (spawner != nullptr) {
            if (after != nullptr)
                after->mode = 1;
            psyche->GoalSet(NME_GOAL_AFTERLIFE, 1);
            if (after != nullptr)
                after->mode = 4;
        } else {
            psyche->GoalSet(NME_GOAL_FLING_NORMAL, 1);
        }
    }
    // The normal goal's Enter sets this flag, and a reset must not carry it over.
    if (zNMEGoalSentry* m = MoveGoal())
        m->flg_behave &= static_cast<uint8_t>(~NME_SENTRY_FACE);
    // Full hit points from the record, or 1 without one.
    hitPoints = cfgFling != nullptr ? cfgFling->hitPoints : 1;
}

void zNMEFlinger::FlingMainBrain() {
    psyche = SubscribeBrain({NME_GOAL_WOUND, NME_GOAL_AFTERLIFE, NME_GOAL_SPAWNING,
                             NME_GOAL_SCAREWAIT, NME_GOAL_SCARE, NME_GOAL_TAUNT, NME_GOAL_NOTICE,
                             NME_GOAL_SPOOKED, NME_GOAL_FLING_NORMAL, NME_GOAL_FLING_AWARE,
                             NME_GOAL_FLING_BATTLE, NME_GOAL_FLING_ATTACK, NME_GOAL_FLING_FLEE,
                             NME_GOAL_FLING_BOING, NME_GOAL_FLING_PANIC},
                            NME_GOAL_FLING_NORMAL);
}

void zNMEFlinger::SelfSetup() {
    // The main brain must exist first, since the listener stores it.
    FlingMainBrain();
    xBehaveMgr* mgr = xBehaveMgr_GetSelf();
    // Without a behaviour manager the move brain and the listener are both skipped.
    if (mgr == nullptr)
        return;
    psyMove = SubscribeBrain({NME_GOAL_FLING_MOVE, NME_GOAL_NOMANLAND}, NME_GOAL_FLING_MOVE);
    listener.owner = this;
    listener.brain = psyche;
    if (psyche != nullptr)
        psyche->cb_notice = &listener;
}

void zNMEFlinger::SelfDestroy() {
    // The move brain is this class's own, so it goes before the base teardown.
    UnsubscribeBrain(psyMove);
    zNMEStandard::SelfDestroy();
}

// Only these six roles map; any other id is left as is and 0 returned, so callers keep the role id
// itself.
int32_t zNMEFlinger::GoalPick(xGoal*, int32_t& id, en_trantype&) {
    switch (id) {
    case NME_GOAL_ROLE_NORMAL:
        id = NME_GOAL_FLING_NORMAL;
        return 1;
    case NME_GOAL_ROLE_SPOOKED:
        id = NME_GOAL_SPOOKED;
        return 1;
    case NME_GOAL_ROLE_NOTICE:
        id = NME_GOAL_NOTICE;
        return 1;
    case NME_GOAL_ROLE_AWARE:
        id = NME_GOAL_FLING_AWARE;
        return 1;
    case NME_GOAL_ROLE_BATTLE:
        id = NME_GOAL_FLING_BATTLE;
        return 1;
    case NME_GOAL_ROLE_ATTACK:
        id = NME_GOAL_FLING_ATTACK;
        return 1;
    default:
        return 0;
    }
}

uint32_t zNMEFlinger::AnimPick(int32_t gid, en_npcgspot spot, xGoal*) {
    // Spots 0x20, 0x21 and 0x27 pick the standing variant; for example the normal goal at 0x21
    // plays "Idle", at 0x22 "Move".
    const bool still = spot == 0x20 || spot == 0x21 || spot == 0x27;
    const char* name = "Idle";
    switch (gid) {
    case NME_GOAL_FLING_NORMAL:
        name = still ? "Idle" : "Move";
        break;
    case NME_GOAL_FLING_AWARE:
    case NME_GOAL_FLING_BATTLE:
        name = still ? "Idle_Alert" : "Move_Alert";
        break;
    case NME_GOAL_FLING_ATTACK:
        name = "Attack";
        break;
    case NME_GOAL_FLING_BOING:
        name = spot == 0x21 ? "Deflect_Loop" : spot == 0x23 ? "Deflect_Done" : "Deflect_Prep";
        break;
    case NME_GOAL_FLING_FLEE:
        name = spot == 0x20 ? "Damage" : spot == 0x27 ? "Idle_Alert" : "Flee";
        break;
    case NME_GOAL_FLING_PANIC:
        name = "Panic";
        break;
    case NME_GOAL_WOUND:
        // The wound goal plays "Damage" while a hit point remains, "Defeat" at 0.
        name = hitPoints >= 1 ? "Damage" : "Defeat";
        break;
    case NME_GOAL_SPOOKED:
        name = "Spook_Loop";
        break;
    case NME_GOAL_NOTICE:
        name = "Notice";
        break;
    case NME_GOAL_SCARE:
        name = spot == 0x23 ? "Scare_Done" : "Scare_Loop";
        break;
    case NME_GOAL_TAUNT:
        name = playerHealth() == 0 ? "Victory" : "Taunt";
        break;
    default:
        break;
    }
    // Goals not listed keep "Idle".
    return xStrHash(name);
}

xAnimTable* zNMEFlinger::CreateAnimTable(xAnimTable* table) {
    // A table given by the caller is extended; otherwise a new one is made, and null returns when
    // that fails.
    if (table == nullptr)
        table = xAnimTableNew("zNMEFlinger", 0);
    if (table == nullptr)
        return nullptr;
    struct st {
        const char* name;
        uint32_t flags;
    };
    // Looping names carry 0x10, single plays 0 or 0x20, matching the state names AnimPick can
    // return.
    for (const st& s : {st{"Idle", 0x10},
                        {"Move", 0x10},
                        {"Idle_Alert", 0x10},
                        {"Move_Alert", 0x10},
                        {"Flee", 0x10},
                        {"Panic", 0x10},
                        {"Scare_Loop", 0x10},
                        {"Spook_Loop", 0x10},
                        {"Taunt", 0x10},
                        {"Victory", 0x10},
                        {"Defeat", 0x10},
                        {"Deflect_Loop", 0x10},
                        {"Scare_Done", 0},
                        {"Notice", 0},
                        {"Attack", 0},
                        {"Deflect_Done", 0},
                        {"Damage", 0x20},
                        {"Deflect_Prep", 0x20}})
        xAnimTableNewState(table, s.name, s.flags, 1, 1.0f, nullptr, nullptr, 0.0f, nullptr,
                           nullptr, xAnimDefaultBeforeEnter, nullptr, nullptr);
    // The only two transitions defined here: Deflect_Prep into Deflect_Loop and Damage into Flee.
    xAnimTableNewTransition(table, "Deflect_Prep", "Deflect_Loop", nullptr, nullptr, 0x10, 0, 0.0f,
                            0.0f, 0, 0, 0.2f, nullptr);
    xAnimTableNewTransition(table, "Damage", "Flee", nullptr, nullptr, 0x10, 0, 0.0f, 0.0f, 0, 0,
                            0.2f, nullptr);
    return table;
}

void zNMEFlinger::WoundedInput(int32_t goal, NMEDamageInfo* info) {
    // The base wound handling is skipped only when the flee goal is passed; TypeHandleMail passes
    // the wound goal, so damage always reaches it.
    if (goal == NME_GOAL_FLING_FLEE)
        return;
    zNMEStandard::WoundedInput(goal, info);
}

int32_t zNMEFlinger::TypeHandleMail(NMEMsg* mail) {
    if (mail == nullptr)
        return 0;
    // Damage flow: invulnerable kinds are swallowed (1), kinds up to 0, 21 and above 24 are left
    // unhandled (0), kind 3 bounces, kind 6 goes to the afterlife in mode 2, and the rest cost hit
    // points.
    if (mail->kind == NME_MSG_DAMAGE && mail->dataKind == NME_DATA_DAMAGE) {
        NMEDamageInfo& d = mail->data.damage;
        if (!IsVulnerable(d.kind))
            return 1;
        if (d.kind <= 0 || d.kind == 21 || d.kind > 24)
            return 0;
        if (psyche == nullptr)
            return 1;
        if (d.kind == 3) {
            psyche->GoalSet(NME_GOAL_FLING_BOING, 0);
            return 1;
        }
        if (d.kind == 6) {
            if (auto* after = dynamic_cast<zNMEGoalDead*>(psyche->FindGoal(NME_GOAL_AFTERLIFE)))
                after->mode = 2;
            psyche->GoalSet(NME_GOAL_AFTERLIFE, 0);
            return 1;
        }
        // Floored at 0; with 3 hit points a 2-point hit leaves 1 and flees, a 5-point hit leaves 0
        // and wounds.
        hitPoints = std::max(0, hitPoints - d.amount);
        WoundedInput(NME_GOAL_WOUND, &d);
        psyche->GoalSet(hitPoints < 1 ? NME_GOAL_WOUND : NME_GOAL_FLING_FLEE, 0);
        return 1;
    }
    if (mail->kind == NME_MSG_CHEER) {
        if (psyche == nullptr)
            return 1;
        const int32_t g = psyche->GIDOfActive();
        bool party = false;
        // The list must end with NMEGoalID('E', 56), the mark that stops the scan.
        for (int32_t i = 0; canPartyGoals[i] != NMEGoalID('E', 56); i++)
            party = party || canPartyGoals[i] == g;
        if (!party)
            return 1;
        int32_t id = NME_GOAL_ROLE_TAUNT;
        en_trantype k = GOAL_TRAN_SET;
        GoalPick(nullptr, id, k);
        if (id == NME_GOAL_TAUNT) {
            if (auto* taunt = dynamic_cast<zNMEGoalLoopAnim*>(psyche->FindGoal(id))) {
                taunt->cnt_loop = 3;
                taunt->options |= NME_LOOP_KEEP_COUNT;
            }
        }
        // The flinger maps no taunt role: the brain refuses the role id and keeps its goal.
        psyche->GoalSet(id, 0);
        return 1;
    }
    // System events go to the default handler; other kinds return 0.
    if (mail->kind == NME_MSG_SYSEVENT)
        return DfltHandleMail(mail);
    return 0;
}

uint32_t zNMEFlinger::VisionTarget(xEnt* target, int32_t defcon, int32_t) const {
    // 8 is "not seen", also returned while the global wonder flag is set, detection is off or no
    // record exists.
    if ((NME::GlobalData::flg_wonder & 0x1) != 0 || detectMode == 0 || cfgFling == nullptr)
        return 8;
    const xMat4x3* w = worldOf(this);
    if (target == nullptr || target->model == nullptr || target->model->Mat == nullptr ||
        w == nullptr)
        return 8;
    xVec3 d = target->model->Mat->pos - w->pos;
    // Height is ignored, so distance and facing are measured on the ground plane.
    d.y = 0.0f;
    const float dist = d.length();
    const Flinger::Config::Record& c = *cfgFling;
    // With detect mode 1 and fight mode 1 a target past the lose range is dropped whatever the
    // defcon.
    if (detectMode == 1 && fightMode == 1 && dist > c.rng_lose)
        return 8;
    // Faced when the ground direction lies within about 26 degrees of the model's forward axis
    // (cosine 0.9); a target at distance 0 is never faced.
    const bool faced = dist > 0.0f && xVec3Dot(&d, &w->at) / dist >= 0.9f;
    switch (defcon) {
    case 0:
        // Defcon 0 answers only 4 (noticed) or 8.
        return fightMode == 2 || detectMode == 2 || dist < c.rng_notice ? 4 : 8;
    case 1:
    case 2:
        // Defcon 1 and 2 give 0 or 1 up close (faced or not), 3 in throw range when faced (defcon
        // 2 only), 5 within lose range or while detect mode 2 holds, else 8.
        if (fightMode == 2 || dist < c.rng_close)
            return faced ? 0 : 1;
        if (defcon == 2 && dist < c.rng_throw)
            return faced ? 3 : 1;
        if (dist < c.rng_lose)
            return 5;
        return detectMode == 2 ? 5 : 8;
    default:
        return 8;
    }
}

void zNMEFlinger::Process(float dt) {
    xMat4x3* mat = worldOf(this);
    // The matrix before the brains run is kept so collision sees this frame's whole motion.
    xMat4x3 before{};
    if (colChk != 0 && mat != nullptr)
        before = *mat;
    // The move brain steps first, so the main brain reads this frame's pause state.
    if (psyMove != nullptr)
        psyMove->Timestep(dt, nullptr);
    if (psyche != nullptr)
        psyche->Timestep(dt, nullptr);
    if (IsAlive()) {
        ShadStufUpdate();
        Common_TimerUpd(dt);
    } else if ((flg_shadow & 0x2) != 0) {
        ShadStufIAmDead();
        shadowFade = 0.0f;
    }
    if (colChk != 0) {
        xEntFrame frame = {};
        xEntFrame* was = ent.frame;
        frame.prevTransform = before;
        if (mat != nullptr)
            frame.transform = *mat;
        // The frame lives on the stack, so the entity's own pointer is restored right after
        // collision.
        ent.frame = &frame;
        RunCollision(dt);
        ent.frame = was;
    }
}

void zNMEFlinger::BUpdate(xVec3* pos) {
    // Without a position the bound is rebuilt at its current centre.
    xVec3 p = pos != nullptr ? *pos : ent.bound.sph.center;
    Flinger::bnd_info.UpdateBound(&ent.bound, this, &p);
}

float zNMEFlinger::HealthRatio() {
    // 0 with no record or a record of no hit points, so the division never sees zero.
    if (cfgFling == nullptr || cfgFling->hitPoints <= 0)
        return 0.0f;
    const float r = static_cast<float>(hitPoints) / static_cast<float>(cfgFling->hitPoints);
    // Clamped to 0..1; for example 3 of 6 hit points gives 0.5.
    return r < 0.0f ? 0.0f : (r > 1.0f ? 1.0f : r);
}

xVec3 zNMEFlinger::LaunchPoint() const {
    const xMat4x3* w = worldOf(this);
    if (w == nullptr)
        return ent.bound.sph.center;
    const xModelInstance* model = ent.model;
    // A model without the bone throws from its bound's centre, clear of the floor.
    if (cfgFling == nullptr || FLING_LAUNCH_BONE >= static_cast<int32_t>(model->BoneCount) + 1)
        return ent.bound.type == XBOUND_TYPE_SPHERE ? ent.bound.sph.center : w->pos;
    // The record's offset is taken along the bone's axes, then carried to world space through the
    // model's matrix.
    const xMat4x3& bone = model->Mat[FLING_LAUNCH_BONE];
    const xVec3& o = cfgFling->vec_launch;
    const xVec3 local = bone.right * o.x + bone.up * o.y + bone.at * o.z + bone.pos;
    xVec3 out{};
    xMat4x3Toworld(&out, w, &local);
    return out;
}

bool zNMEFlinger::ReadyAimFire() {
    if (cfgFling == nullptr)
        return false;
    const xVec3 from = LaunchPoint();
    // The zap row plays even when the launch then fails.
    NMEZap_PlayRow(this, 2);
    const Flinger::Config::Record& c = *cfgFling;
    // A failed launch returns false without counting, so the attack goal retries on the next
    // frame.
    if (LaunchProjectile(c.haz_blob, c.spd_blob, c.rng_shortest, &from, c.tym_lead, 0.0f, -1.0f,
                         -1.0f) == 0)
        return false;
    cnt_throws++;
    return true;
}

zNMEGoalSentry* zNMEFlinger::MoveGoal() const {
    // Null without a move brain or when its goal is not a sentry.
    return psyMove != nullptr
               ? dynamic_cast<zNMEGoalSentry*>(psyMove->FindGoal(NME_GOAL_FLING_MOVE))
               : nullptr;
}

bool zNMEFlinger::Pausing() const {
    const zNMEGoalSentry* m = MoveGoal();
    // The move goal's pause timer sits at -1 when no pause runs; 0 or more means it is pausing.
    return m != nullptr && m->tmr_pause >= 0.0f;
}

// ---- The listener -------------------------------------------------------------------------------

void FlingLetMeKnow::Notice(en_psynote, xGoal* goal, void*) {
    if (goal == nullptr || owner == nullptr || owner->psyMove == nullptr)
        return;
    const int32_t g = goal->GetID();
    // Walking goals run the move goal; any other goal parks the move brain in NOMANLAND.
    const bool walking = g == NME_GOAL_FLING_NORMAL || g == NME_GOAL_FLING_AWARE ||
                         g == NME_GOAL_FLING_BATTLE || g == NME_GOAL_FLING_BOING ||
                         g == NME_GOAL_FLING_FLEE || g == NME_GOAL_FLING_PANIC ||
                         g == NME_GOAL_TAUNT;
    const int32_t move = walking ? NME_GOAL_FLING_MOVE : NME_GOAL_NOMANLAND;
    // Set only on a change, so the move goal is not re-entered on each notice.
    if (owner->psyMove->GIDOfActive() != move)
        owner->psyMove->GoalSet(move, 0);
}

// ---- The goals ----------------------------------------------------------------------------------

int32_t zNMEGoalFlingNormal::Enter(float dt, void* data) {
    zNMEGoalCommon::Enter(dt, data);
    // While this goal is active the move goal faces along its path; Exit clears the flag again.
    if (zNMEFlinger* f = flingerOf(this))
        if (zNMEGoalSentry* m = f->MoveGoal())
            m->flg_behave |= NME_SENTRY_FACE;
    return 0;
}

int32_t zNMEGoalFlingNormal::Exit(float dt, void* data) {
    if (zNMEFlinger* f = flingerOf(this))
        if (zNMEGoalSentry* m = f->MoveGoal())
            m->flg_behave &= static_cast<uint8_t>(~NME_SENTRY_FACE);
    return zNMEGoalCommon::Exit(dt, data);
}

int32_t zNMEGoalFlingNormal::Process(en_trantype* kind, float dt, void* data) {
    zNMEFlinger* f = flingerOf(this);
    // Defcon 0 yields 4 or 8, so 4 or less means noticed; a dead player is ignored.
    if (f != nullptr && playerHealth() != 0 && playerCode(f, 0) <= 4)
        return role(this, NME_GOAL_ROLE_NOTICE, GOAL_TRAN_SET, kind);
    return zNMEGoalCommon::Process(kind, dt, data);
}

int32_t zNMEGoalFlingAware::Process(en_trantype* kind, float dt, void* data) {
    zNMEFlinger* f = flingerOf(this);
    if (f == nullptr)
        return zNMEGoalCommon::Process(kind, dt, data);
    const uint32_t code = playerCode(f, 1);
    // Code 8 (lost) or a dead player goes back to normal; 0 or 1 (close) goes to battle; 5 stays
    // aware. Defcon 1 never yields 3.
    if (playerHealth() < 1 || code > 5)
        return role(this, NME_GOAL_ROLE_NORMAL, GOAL_TRAN_SET, kind);
    if (code < 3)
        return role(this, NME_GOAL_ROLE_BATTLE, GOAL_TRAN_SET, kind);
    f->MatFacePlayer(dt, kPi, 1);
    return zNMEGoalCommon::Process(kind, dt, data);
}

int32_t zNMEGoalFlingBattle::Enter(float dt, void* data) {
    zNMEGoalCommon::Enter(dt, data);
    // -1 marks that no throw cooldown runs.
    tmr_throw = -1.0f;
    return 0;
}

int32_t zNMEGoalFlingBattle::Process(en_trantype* kind, float dt, void* data) {
    zNMEFlinger* f = flingerOf(this);
    if (f == nullptr)
        return zNMEGoalCommon::Process(kind, dt, data);
    // Battle decides only while the move goal pauses; otherwise it just faces the player and
    // counts the cooldown down.
    if (f->Pausing()) {
        const uint32_t code = playerCode(f, 2);
        // Code 5 or 8 means out of throw range, so it drops back to normal.
        if (playerHealth() < 1 || code > 3)
            return role(this, NME_GOAL_ROLE_NORMAL, GOAL_TRAN_SET, kind);
        // A faced target (0 or 3) with no cooldown starts one; the attack is pushed only when
        // fight mode is not 0, and the push lets the attack's pop return here.
        if ((code == 0 || code == 3) && tmr_throw < 0.0f && f->cfgFling != nullptr) {
            tmr_throw = f->cfgFling->tym_throw;
            if (f->fightMode != 0) {
                *kind = GOAL_TRAN_PUSH;
                return NME_GOAL_FLING_ATTACK;
            }
        }
    }
    // Floored at -1, the "no cooldown" mark.
    tmr_throw = std::max(-1.0f, tmr_throw - dt);
    f->MatFacePlayer(dt, kPi, 1);
    return zNMEGoalCommon::Process(kind, dt, data);
}

int32_t zNMEGoalFlingAttack::Enter(float dt, void* data) {
    zNMEGoalCommon::Enter(dt, data);
    // One throw per attack, with the spot 0x20 animation forced on.
    cnt_shots = 1;
    startSpot(this, 0x20, 1);
    return 0;
}

int32_t zNMEGoalFlingAttack::Process(en_trantype* kind, float dt, void* data) {
    zNMEFlinger* f = flingerOf(this);
    if (f == nullptr)
        return zNMEGoalCommon::Process(kind, dt, data);
    f->MatFacePlayer(dt, kPi, 1);
    const float t = animTime(f);
    // A full pool leaves the shot for the next frame, up to the animation's end.
    if (cnt_shots > 0 && t > FLING_THROW_TIME && f->ReadyAimFire())
        cnt_shots--;
    // Pops when the next frame would pass the animation's end, even if the shot never left.
    if (t + dt >= f->AnimDuration(nullptr)) {
        *kind = GOAL_TRAN_POP;
        return 0;
    }
    return zNMEGoalCommon::Process(kind, dt, data);
}

int32_t zNMEGoalFlingRecover::Enter(float dt, void* data) {
    zNMEGoalCommon::Enter(dt, data);
    // Half a second before the goal may leave; when a move goal exists its pause is cancelled and
    // pausing barred, and flg_hold 0x80 records that the bar must be lifted.
    tmr_recover = 0.5f;
    startSpot(this, 0x20, 1);
    flg_hold = 0;
    if (zNMEFlinger* f = flingerOf(this)) {
        if (zNMEGoalSentry* m = f->MoveGoal()) {
            m->tmr_pause = -1.0f;
            m->flg_sentry &= static_cast<uint16_t>(~NME_SENTRY_PAUSING);
            m->flg_behave |= NME_SENTRY_NOPAUSE;
            flg_hold = 0x80;
        }
    }
    return 0;
}

int32_t zNMEGoalFlingRecover::Process(en_trantype* kind, float dt, void* data) {
    zNMEFlinger* f = flingerOf(this);
    if (f == nullptr)
        return zNMEGoalCommon::Process(kind, dt, data);
    if (tmr_recover >= 0.0f)
        tmr_recover = std::max(-1.0f, tmr_recover - dt);
    if (tmr_recover < 0.0f) {
        // The bar is lifted once the timer has run out, so the move goal can pause again and bring
        // the goal back to battle.
        if (flg_hold & 0x80) {
            if (zNMEGoalSentry* m = f->MoveGoal())
                m->flg_behave &= static_cast<uint8_t>(~NME_SENTRY_NOPAUSE);
            flg_hold = 0;
        }
        if (f->Pausing())
            return role(this, NME_GOAL_ROLE_BATTLE, GOAL_TRAN_SET, kind);
    }
    f->MatFacePlayer(dt, kPi, 1);
    return zNMEGoalCommon::Process(kind, dt, data);
}

int32_t zNMEGoalFlingRecover::GoalHandleMail(NMEMsg* mail) {
    zNMEFlinger* f = flingerOf(this);
    if (f == nullptr || mail == nullptr || mail->kind != NME_MSG_DAMAGE)
        return 0;
    // Damage is swallowed only while the goal's start animation still plays; otherwise 0 lets it
    // through.
    return NMEGoal_CurAnim(f) == xStrHash(startAnim) ? 1 : 0;
}

int32_t zNMEGoalFlingMove::Enter(float dt, void* data) {
    zNMEGoalSentry::Enter(dt, data);
    tmr_pause = -1.0f;
    flg_sentry = 0;
    zNMEFlinger* f = flingerOf(this);
    if (f == nullptr)
        return 0;
    zNMENavNet& nav = f->navnet;
    // A fresh nav net has all four slots seeded with the first follow point, so pathing starts
    // from there.
    if (nav.next == nullptr && nav.current == nullptr) {
        zMovePoint* first = f->MvptFirstFollow();
        nav.last = nav.current = nav.next = nav.afterNext = first;
    }
    if (xMat4x3* w = worldOf(f))
        pos_begin = w->pos;
    // Each entry starts from standstill and accelerates through Process.
    f->spd_move = 0.0f;
    return 0;
}

int32_t zNMEGoalFlingMove::Exit(float dt, void* data) {
    tmr_pause = -1.0f;
    flg_sentry &= static_cast<uint16_t>(~NME_SENTRY_PAUSING);
    return zNMEGoalSentry::Exit(dt, data);
}

int32_t zNMEGoalFlingMove::Process(en_trantype* kind, float dt, void* data) {
    zNMEFlinger* f = flingerOf(this);
    if (f == nullptr)
        return zNMEGoalSentry::Process(kind, dt, data);
    if (flg_sentry & NME_SENTRY_PAUSING) {
        f->spd_move = 0.0f;
    } else {
        const int32_t g = f->psyche != nullptr ? f->psyche->GIDOfActive() : 0;
        const NMECfgCommon* c = f->cfg;
        // Without a common config the defaults are speed 1 and acceleration 3.
        const float dfltAcc = c != nullptr ? c->values[3] : 3.0f;
        float spd = c != nullptr ? c->values[2] : 1.0f;
        float acc = dfltAcc;
        if (f->cfgFling != nullptr) {
            // Battle and taunt use the record's battle speed; bounce, flee and panic run 1.5 times
            // that, for example a battle speed of 4 gives 6.
            if (g == NME_GOAL_FLING_BATTLE || g == NME_GOAL_TAUNT) {
                spd = f->cfgFling->spd_battle;
                acc = f->cfgFling->acc_battle;
            } else if (g == NME_GOAL_FLING_BOING || g == NME_GOAL_FLING_FLEE ||
                       g == NME_GOAL_FLING_PANIC) {
                spd = 1.5f * f->cfgFling->spd_battle;
                acc = 1.5f * f->cfgFling->acc_battle;
            }
        }
        f->spd_move = NMEZapGoal::SpeedStep(f->spd_move, spd, acc, dfltAcc, dt);
        // A step below zero is held at zero, so the flinger never backs up.
        if (f->spd_move < 0.0f)
            f->spd_move = 0.0f;
    }
    Sentry_Update(f, dt);
    return zNMEGoalSentry::Process(kind, dt, data);
}
