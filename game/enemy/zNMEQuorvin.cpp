/*
 * A robot enemy with a zap gun, two bomb pods and a spinning rotor bone, driven by two brains. The
 * psyche brain picks behaviour (watch, notice, battle, zap, bomb, repel the player's bowling ball,
 * wound, taunt). The psyMove brain picks movement, and the listener switches its goal whenever the
 * psyche changes goal. Each Process runs psyMove then psyche, then timers, the engine hum, a gun
 * mode derived from the active goal, shadow and dust, and finally collision against the matrix
 * saved before the brains ran. CreateConfig must run before the quorvin's own record is read, and
 * most code falls back to fixed defaults when that record is null.
 */
#include "game/enemy/zNMEQuorvin.h"

#include "core/anim/xAnim.h"
#include "core/behave/xBehaveMgr.h"
#include "core/collision/xBound.h"
#include "core/entity/xEntBoulder.h"
#include "core/math/xMath3.h"
#include "core/math/xQuat.h"
#include "core/model/xAntenna.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/enemy/goals/zNMEGoalDefeat.h"
#include "game/enemy/goals/zNMEGoalGeneric.h"
#include "game/enemy/zMODEnemy.h"
#include "game/enemy/zMODSupport.h"
#include "game/enemy/zNMEHazBasic.h"
#include "game/enemy/zNMEHazard.h"
#include "game/enemy/zNMEMsg.h"
#include "game/enemy/zNMEParFX.h"
#include "game/fx/zDust.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerCarry.h"
#include "game/zGlobals.h"

#include <algorithm>
#include <cmath>

namespace Quorvin::Config {
const Record cfg_quorvin_v3 = {9,     0.5f, 9.0f, 10.0f, 35.0f,      40.0f, 45.0f,
                               50.0f, 7.0f, 3.0f, 12.566371f, 31,    10.0f};
// Variant slots 0 to 3 share one record, and slots 4 to 9 are null. For those variants cfgQuorv
// stays null: hit points fall to 1, VisionTarget always answers 8, HealthRatio is 0, and bombs use
// speed 10 and hazard type 31.
const Record* const cfg_quorv[10] = {&cfg_quorvin_v3, &cfg_quorvin_v3, &cfg_quorvin_v3,
                                     &cfg_quorvin_v3, nullptr,         nullptr,
                                     nullptr,         nullptr,         nullptr,
                                     nullptr};
} // namespace Quorvin::Config

// Model-space offsets added to a pod bone's position before BombsAway carries the launch point
// into world space.
const xVec3 Quorvin::MissilePod::vec_offLeft = {0.0f, 0.0f, 0.5f};
const xVec3 Quorvin::MissilePod::vec_offRight = {0.0f, 0.0f, 0.5f};

namespace Quorvin {
namespace {
const NMEHelpBound::BndData bnd_info = {1, 0, 0, 2.0f, {0.0f, 0.25f, 0.0f}, {}, {}};
// Animation times, in seconds, at which bomb shots are released. Bomb Process fires only while
// cnt_fired is below 1, so each entry of the bomb goal releases one bomb once the loop passes
// 0.18.
const float tym_shoot[2] = {0.18f, 0.8f};
namespace HelioDust {
// The dust kick-up point, 3 units below the quorvin's world position.
const xVec3 vec_offset = {0.0f, -3.0f, 0.0f};
struct Desc {
    uint8_t enabled;
    zDustRingEmitter::config_type config;
    int8_t interval;
    float strength;
};
// An enabled byte of zero turns the dust off entirely. The interval of 4 means one kickup every
// fourth update after the first.
const Desc dust_helio = {0, {0.0f, 0.75f, 0.0f, 1.0f, 0.0f}, 4, 0.5f};
} // namespace HelioDust
} // namespace
} // namespace Quorvin

namespace {

constexpr float kPi = 3.14159265358979f;

// The model's matrix array starts with the world transform, which every positional check here
// reads. It is null when the enemy or its model is absent.
xMat4x3* worldOf(const zNMECommon* nme) {
    return nme != nullptr && nme->ent.model != nullptr ? nme->ent.model->Mat : nullptr;
}

// Returns the player only when his matrix exists, so callers may dereference p->model->Mat without
// further checks.
const xEnt* player() {
    const xEnt* p = globals.player.ent;
    return p != nullptr && p->model != nullptr && p->model->Mat != nullptr ? p : nullptr;
}

// Seeds a sphere at the bound's stored centre and lets xBoundGetSphere replace it with the sphere
// of the whole bound. Only the centre is kept.
xVec3 boundCentre(const xEnt& e) {
    xSphere s{e.bound.sph.center, 0.0f};
    xBoundGetSphere(s, e.bound);
    return s.center;
}

const xVec3* ballPos(const xEntBoulder* b) {
    return b->ent.model != nullptr && b->ent.model->Mat != nullptr ? &b->ent.model->Mat->pos : nullptr;
}

// Null when the goal's owner is not a quorvin. Every goal below then falls back to its base
// Process.
zNMEQuorvin* quorvinOf(zNMEGoalCommon* g) {
    return dynamic_cast<zNMEQuorvin*>(g->NME());
}

// Without a player the code is 8, the "not seen" answer that every caller treats as losing the
// target.
uint32_t playerCode(const zNMECommon* nme, int32_t defcon) {
    xEnt* p = globals.player.ent;
    return p != nullptr ? nme->VisionTarget(p, defcon, 0) : 8u;
}

// Turns a role into the quorvin's real goal through GoalPick, then returns the id and stores the
// transition. A role GoalPick does not map, or a role it maps without setting a kind (spooked,
// notice, taunt), keeps the id or transition the caller passed. Example: ROLE_BATTLE with SET
// becomes QUORV_BATTLE with SET.
int32_t role(zNMEGoalCommon* g, int32_t r, en_trantype tran, en_trantype* kind) {
    int32_t id = r;
    en_trantype k = tran;
    if (zNMECommon* nme = g->NME())
        nme->GoalPick(g, id, k);
    *kind = k;
    return id;
}

// Starts the goal's animation only on the frame the goal was entered (spot 32) or resumed (spot
// 33); entered wins when both flags are set. It leaves the flags set, so callers use clearStep to
// stop the restart repeating.
void firstFrameAnim(zNMEGoalCommon* g) {
    zNMECommon* nme = g->NME();
    if (nme == nullptr)
        return;
    int32_t spot = 0;
    if (g->flg_info & NME_GOAL_STEP_ENTERED)
        spot = 32;
    else if (g->flg_info & NME_GOAL_STEP_RESUMED)
        spot = 33;
    if (spot == 0)
        return;
    const uint32_t pick = nme->AnimPick(g->GetID(), static_cast<en_npcgspot>(spot), g);
    if (pick != 0)
        g->anid = nme->AnimStart(pick, 1);
}

void clearStep(zNMEGoalCommon* g) {
    g->flg_info &= static_cast<uint8_t>(~(NME_GOAL_STEP_ENTERED | NME_GOAL_STEP_RESUMED));
}

// The sentry goal inside the movement brain, or null when either the brain or a goal of that type
// is missing.
zNMEGoalSentry* moveGoal(zNMEQuorvin* q) {
    return q != nullptr && q->psyMove != nullptr
               ? dynamic_cast<zNMEGoalSentry*>(q->psyMove->FindGoal(NME_GOAL_QUORV_MOVE))
               : nullptr;
}

// Deactivates the emitter and frees its shared pool slot, found by address, so another enemy can
// claim it. Nulling the caller's pointer makes repeated calls harmless.
void dustGiveBack(zDustRingEmitter*& dust) {
    if (dust == nullptr)
        return;
    dust->deactivate();
    for (int32_t i = 0; i < NMEC_DUSTRING_COUNT; i++)
        if (&g_dustPool[i] == dust)
            g_dustInUseFlags[i] = 0;
    dust = nullptr;
}

} // namespace

// ---- The quorvin ----------------------------------------------------------------------------

void zNMEQuorvin::CreateConfig(const char* name) {
    // The base config is built first and the variant index then selects the quorvin record.
    // Example: index 2 gives cfg_quorvin_v3, while index 5 or an index outside 0 to 9 gives null.
    zNMEStandard::CreateConfig(name);
    const int32_t v = NMEVariantIdx(typeId);
    cfgQuorv = v >= 0 && v < 10 ? Quorvin::Config::cfg_quorv[v] : nullptr;
}

void zNMEQuorvin::Init(xEntAsset* asset) {
    zNMEStandard::Init(asset);
    ang_rotor = 0.0f;
    zapgun.owner = this;
    ZapGun::LaserClear();
    // The gun's sparks.
    zNMEParFX_PartyInvite(NPAR_TYP_PLASMA, nullptr, 0);
    zNMEParFX_PartyInvite(NPAR_TYP_MUZZLE, nullptr, 0);
    hum.owner = this;
    // The engine hum starts silent; goal Enter methods and system events switch it later.
    hum.state = zQuorvEngine::STATE_OFF;
    for (en_npartyp kind : {NPAR_TYP_PLASMA, NPAR_TYP_ENERGY, NPAR_TYP_MUZZLE})
        zNMEParFX_PartyInvite(kind, nullptr, 0);
}

void zNMEQuorvin::Setup() {
    zNMEStandard::Setup();
    zapgun.Setup();
    // The antenna refuses a chain past the model's bones.
    xAntennaAddAntenna(&ent, 0.0f, 0.0f, 8, 9, false);
}

void zNMEQuorvin::Reset() {
    // The gun and the hum first, as the zapper's.
    zapgun.Reset();
    hum.Reset();
    // The base Reset runs before the starting goal is chosen, so the goal is entered on reset
    // state. Asset flag bit 0 starts in scare-wait. A spawned quorvin enters the afterlife goal
    // with mode 1 visible during GoalSet, and mode 4 is stored once the goal is set. Every other
    // quorvin starts in the normal goal.
    zNMEStandard::Reset();
    if (psyche != nullptr) {
        auto* after = dynamic_cast<zNMEGoalDead*>(psyche->FindGoal(NME_GOAL_AFTERLIFE));
        if (NMEZap_AssetFlags(this) & 1) {
            psyche->GoalSet(NME_GOAL_SCAREWAIT, 1);
        } else if (spawner != nullptr) {
            if (after != nullptr)
                after->mode = 1;
            psyche->GoalSet(NME_GOAL_AFTERLIFE, 1);
            if (after != nullptr)
                after->mode = 4;
        } else {
            psyche->GoalSet(NME_GOAL_QUORV_NORMAL, 1);
        }
    }
    // Hit points come from the quorvin record, or 1 when the variant has none.
    hitPoints = cfgQuorv != nullptr ? cfgQuorv->hitPoints : 1;
    ang_rotor = 0.0f;
    dust = nullptr;
    zapgun.Reset();
    hum.Reset();
}

void zNMEQuorvin::SelfSetup() {
    xBehaveMgr* mgr = xBehaveMgr_GetSelf();
    if (mgr == nullptr)
        return;
    // Two brains: psyche holds the fourteen behaviour goals and starts in the normal goal, while
    // psyMove holds only moving and no-man's-land. Without a behaviour manager neither exists, and
    // every later use checks for null.
    psyche =
        SubscribeBrain({NME_GOAL_AFTERLIFE, NME_GOAL_SPAWNING, NME_GOAL_SCAREWAIT, NME_GOAL_SCARE,
                        NME_GOAL_TAUNT, NME_GOAL_NOTICE, NME_GOAL_SPOOKED, NME_GOAL_QUORV_NORMAL,
                        NME_GOAL_QUORV_AWARE, NME_GOAL_QUORV_WOUND, NME_GOAL_QUORV_BATTLE,
                        NME_GOAL_QUORV_ZAP, NME_GOAL_QUORV_BOMB, NME_GOAL_QUORV_BOWL},
                       NME_GOAL_QUORV_NORMAL);
    psyMove = SubscribeBrain({NME_GOAL_QUORV_MOVE, NME_GOAL_NOMANLAND}, NME_GOAL_QUORV_MOVE);
    // Registering the listener makes every psyche goal change call QuorvLetMeKnow::Notice, which
    // keeps psyMove in step.
    listener.owner = this;
    listener.brain = psyche;
    if (psyche != nullptr)
        psyche->cb_notice = &listener;
}

void zNMEQuorvin::SelfDestroy() {
    // The movement brain is released here, before the base teardown runs.
    UnsubscribeBrain(psyMove);
    zNMEStandard::SelfDestroy();
}

// Maps generic roles to this enemy's goals and returns 1 when a role was mapped. Unmapped ids
// return 0 with id and kind untouched. Battle, aware and normal replace the current goal, while
// attack is pushed so that the zap goal can pop back to battle.
int32_t zNMEQuorvin::GoalPick(xGoal*, int32_t& id, en_trantype& kind) {
    switch (id) {
    case NME_GOAL_ROLE_NORMAL: id = NME_GOAL_QUORV_NORMAL; kind = GOAL_TRAN_SET; return 1;
    case NME_GOAL_ROLE_SPOOKED: id = NME_GOAL_SPOOKED; return 1;
    case NME_GOAL_ROLE_NOTICE: id = NME_GOAL_NOTICE; return 1;
    case NME_GOAL_ROLE_AWARE: id = NME_GOAL_QUORV_AWARE; kind = GOAL_TRAN_SET; return 1;
    case NME_GOAL_ROLE_BATTLE: id = NME_GOAL_QUORV_BATTLE; kind = GOAL_TRAN_SET; return 1;
    case NME_GOAL_ROLE_ATTACK: id = NME_GOAL_QUORV_ZAP; kind = GOAL_TRAN_PUSH; return 1;
    case NME_GOAL_ROLE_TAUNT: id = NME_GOAL_TAUNT; return 1;
    default: return 0;
    }
}

uint32_t zNMEQuorvin::AnimPick(int32_t gid, en_npcgspot spot, xGoal* goal) {
    const char* name = "Idle";
    // Spots 32 and 39 get the still animation and every other spot the moving one. For example,
    // the normal goal on spot 32 plays "Idle".
    auto calm = [spot](const char* idle, const char* move) {
        return spot == 32 || spot == 39 ? idle : move;
    };
    if (gid == NME_GOAL_QUORV_NORMAL) {
        name = calm("Idle", "Move");
    } else if (gid == NME_GOAL_QUORV_AWARE || gid == NME_GOAL_QUORV_BATTLE) {
        name = calm("Idle_Alert", "Move_Alert");
    } else if (gid == NME_GOAL_QUORV_ZAP || gid == NME_GOAL_QUORV_BOWL) {
        name = spot == 32 || spot == 33 ? "Attack_Prep"
               : spot == 34             ? "Attack_Loop"
               : spot == 35             ? "Attack_Done"
                                        : "Unknown";
    } else if (gid == NME_GOAL_QUORV_BOMB) {
        auto* bomb = dynamic_cast<zNMEGoalQuorvBomb*>(goal);
        // The pod side lives in bit 0x80 of flg_bomb. The bomb goal's Enter flips it, so
        // successive bombs alternate between left and right.
        const bool left = bomb != nullptr && (bomb->flg_bomb & 0x80) != 0;
        name = spot == 32 || spot == 33 ? (left ? "BombLeft_Prep" : "BombRight_Prep")
               : spot == 34             ? (left ? "BombLeft_Loop" : "BombRight_Loop")
               : spot == 35             ? (left ? "BombLeft_Done" : "BombRight_Done")
                                        : "Unknown";
    } else if (gid == NME_GOAL_QUORV_WOUND) {
        // The wound goal plays "Defeat" once damage has brought hit points to 0.
        name = hitPoints >= 1 ? "Damage" : "Defeat";
    } else if (gid == NME_GOAL_SPOOKED) {
        name = "Spook_Loop";
    } else if (gid == NME_GOAL_NOTICE) {
        name = "Notice";
    } else if (gid == NME_GOAL_SCARE) {
        name = spot == 35 ? "Scare_Done" : "Scare_Loop";
    } else if (gid == NME_GOAL_TAUNT) {
        name = NMEZap_PlayerDead() ? "Victory" : "Taunt";
    }
    return xStrHash(name);
}

xAnimTable* zNMEQuorvin::CreateAnimTable(xAnimTable* table) {
    if (table == nullptr)
        table = xAnimTableNew("zNMEQuorvin", 0);
    if (table == nullptr)
        return nullptr;
    struct st {
        const char* name;
        uint32_t flags;
    };
    // Registers each animation state by name, and AnimPick returns the hash of these same names. A
    // name missing from this list, such as "Unknown", has no state to start.
    for (const st& s :
         {st{"Idle", 0x10}, {"Move", 0x10}, {"Idle_Alert", 0x10}, {"Move_Alert", 0x10},
          {"Scare_Loop", 0x10}, {"Scare_Done", 0}, {"Spook_Loop", 0x10}, {"Notice", 0},
          {"Taunt", 0x10}, {"Victory", 0x10}, {"Pray", 0x10}, {"Damage", 0x10}, {"Defeat", 0x10},
          {"Attack_Prep", 0}, {"Attack_Loop", 0x10}, {"Attack_Done", 0}, {"BombLeft_Prep", 0x20},
          {"BombLeft_Loop", 0x20}, {"BombLeft_Done", 0}, {"BombRight_Prep", 0x20},
          {"BombRight_Loop", 0x20}, {"BombRight_Done", 0}})
        xAnimTableNewState(table, s.name, s.flags, 0, 1.0f, nullptr, nullptr, 0.0f, nullptr, nullptr,
                           xAnimDefaultBeforeEnter, nullptr, nullptr);
    const char* pairs[4][2] = {{"BombLeft_Prep", "BombLeft_Loop"},
                               {"BombLeft_Loop", "BombLeft_Done"},
                               {"BombRight_Prep", "BombRight_Loop"},
                               {"BombRight_Loop", "BombRight_Done"}};
    // Chains the bomb animations so each Prep runs into its Loop and each Loop into its Done, the
    // order bomb Process relies on when it watches for Done.
    for (auto& p : pairs)
        xAnimTableNewTransition(table, p[0], p[1], nullptr, nullptr, 0x10, 0, 0.0f, 0.0f, 0, 0, 0.2f,
                                nullptr);
    return table;
}

int32_t zNMEQuorvin::TypeHandleMail(NMEMsg* mail) {
    if (mail == nullptr)
        return 0;
    if (mail->kind == NME_MSG_DAMAGE && mail->dataKind == NME_DATA_DAMAGE) {
        NMEDamageInfo& d = mail->data.damage;
        // Damage the quorvin is not vulnerable to is consumed here (return 1) with no effect.
        // Kinds 21, 0 or below, and 25 or above return 0, so this handler does not take them.
        if (!IsVulnerable(d.kind))
            return 1;
        if (d.kind == 21 || d.kind <= 0 || d.kind >= 25)
            return 0;
        if (psyche == nullptr)
            return 1;
        // Damage kind 6 goes straight to the afterlife goal with mode 2 and does not touch hit
        // points.
        if (d.kind == 6) {
            if (auto* after = dynamic_cast<zNMEGoalDead*>(psyche->FindGoal(NME_GOAL_AFTERLIFE)))
                after->mode = 2;
            psyche->GoalSet(NME_GOAL_AFTERLIFE, 0);
            return 1;
        }
        // Hit points floor at 0 and the wound goal is set. Example: 9 hit points and an amount of
        // 4 leave 5, while an amount of 12 leaves 0, and the wound goal then plays "Defeat".
        hitPoints = std::max(hitPoints - d.amount, 0);
        psyche->GoalSet(NME_GOAL_QUORV_WOUND, 0);
        return 1;
    }
    if (mail->kind == NME_MSG_CHEER) {
        if (psyche == nullptr)
            return 1;
        const int32_t g = psyche->GIDOfActive();
        bool party = false;
        // The list ends at goal id ('E', 56). A cheer only starts a taunt while the active goal
        // appears in it.
        for (int32_t i = 0; canPartyGoals[i] != NMEGoalID('E', 56); i++)
            party = party || canPartyGoals[i] == g;
        if (!party)
            return 1;
        int32_t id = NME_GOAL_ROLE_TAUNT;
        en_trantype k = GOAL_TRAN_SET;
        GoalPick(nullptr, id, k);
        if (auto* taunt = dynamic_cast<zNMEGoalLoopAnim*>(psyche->FindGoal(id))) {
            // The taunt is told to loop three times and to keep that count when entered.
            taunt->cnt_loop = 3;
            taunt->options |= NME_LOOP_KEEP_COUNT;
        }
        psyche->GoalSet(id, 0);
        return 1;
    }
    if (mail->kind == NME_MSG_SYSEVENT && mail->dataKind == NME_DATA_SYSEVENT)
        return QuorvMailSys(&mail->data.sysevent);
    return 0;
}

int32_t zNMEQuorvin::QuorvMailSys(NMESysEvent* event) {
    // Event 473 silences the hum. Event 472 restores it from the active goal: idle for normal or
    // aware, alert for any goal id from BATTLE to MOVE. That range assumes those goal ids are
    // contiguous. Either way the event then gets the default system handling.
    if (event->event == 473) {
        hum.SetState(zQuorvEngine::STATE_OFF);
    } else if (event->event == 472) {
        const int32_t g = psyche != nullptr ? psyche->GIDOfActive() : 0;
        if (g == NME_GOAL_QUORV_NORMAL || g == NME_GOAL_QUORV_AWARE)
            hum.SetState(zQuorvEngine::STATE_IDLE);
        else if (g >= NME_GOAL_QUORV_BATTLE && g <= NME_GOAL_QUORV_MOVE)
            hum.SetState(zQuorvEngine::STATE_ALERT);
    }
    return DfltSysEventMail(event);
}

uint32_t zNMEQuorvin::VisionTarget(xEnt* target, int32_t, int32_t) const {
    // Codes: 0 in near range and facing, 1 in range but not facing, 3 in far range and facing, 4
    // seen, 5 at the edge of sight, 8 not seen. The defcon argument is not read.
    if ((NME::GlobalData::flg_wonder & 0x1) != 0 || detectMode == 0 || cfgQuorv == nullptr)
        return 8;
    const xMat4x3* w = worldOf(this);
    if (target == nullptr || target->model == nullptr || target->model->Mat == nullptr || w == nullptr)
        return 8;
    // Distance is measured flat, with height ignored, so a player above or below counts by
    // horizontal distance alone.
    xVec3 d = target->model->Mat->pos - w->pos;
    d.y = 0.0f;
    const float dist = d.length();
    // In detect mode 1 with fight mode 1, a player past rng_lose is lost even before the fight
    // tests run.
    if (detectMode == 1 && fightMode == 1 && dist > cfgQuorv->rng_lose)
        return 8;
    if (fightMode != 0) {
        // Facing means the cosine against the quorvin's forward axis is at least 0.9, about 26
        // degrees either side. Example: a player near and straight ahead gives 0, while the same
        // player off to the side at 90 degrees gives 1.
        const float dot = dist > 0.0f ? xVec3Dot(&d, &w->at) / dist : 0.0f;
        if (fightMode == 2 || dist < cfgQuorv->rng_nearAttack)
            return dot >= 0.9f ? 0 : 1;
        if (dist < cfgQuorv->rng_farAttack)
            return dot >= 0.9f ? 3 : 1;
    }
    // Detect mode 2 keeps the target seen at any distance once the fight ranges did not apply.
    if (detectMode == 2)
        return 4;
    return dist < cfgQuorv->rng_watch ? 4 : (dist < cfgQuorv->rng_lose ? 5 : 8);
}

bool zNMEQuorvin::ChkBowlingBall(xVec3* dirOut, float* distOut) const {
    const xEntBoulder* b = zEntPlayerGetBBowl();
    const xMat4x3* w = worldOf(this);
    // The boulder counts only when its flags masked with 0x85 equal 1.
    if (b == nullptr || w == nullptr || (b->ent.flags & 0x85) != 1)
        return false;
    const xVec3* bp = ballPos(b);
    if (bp == nullptr)
        return false;
    const xVec3 v = *bp - w->pos;
    // The ball must be between 0.25 and 5 units below the quorvin and within 12 units
    // horizontally; 144 is 12 squared.
    if (v.y < -5.0f || v.y > -0.25f || v.x * v.x + v.z * v.z > 144.0f)
        return false;
    const float dist = v.length();
    const float speed = b->vel.length();
    // A ball moving faster than 4 whose velocity points away from the quorvin is ignored; a slow
    // ball counts whichever way it rolls.
    if (speed > 4.0f && dist > 0.0f && xVec3Dot(&b->vel, &v) / (speed * dist) > 0.0f)
        return false;
    if (dirOut != nullptr && distOut != nullptr) {
        // A ball almost exactly at the centre reports straight down with distance 1, which avoids
        // dividing by zero. Outputs are written only when both pointers are given.
        if (dist < 0.00001f) {
            *dirOut = {0.0f, -1.0f, 0.0f};
            *distOut = 1.0f;
        } else {
            *dirOut = v * (1.0f / dist);
            *distOut = dist;
        }
    }
    return true;
}

void zNMEQuorvin::UpdateGunnerStatus() {
    using namespace ZapGun;
    const int32_t g = psyche != nullptr ? psyche->GIDOfActive() : 0;
    en_zapmod m = ZAP_MODE_OFF;
    switch (g) {
    case NME_GOAL_QUORV_NORMAL: m = ZAP_MODE_IDLE; break;
    case NME_GOAL_QUORV_AWARE: m = ZAP_MODE_WARN; break;
    case NME_GOAL_QUORV_BATTLE:
    case NME_GOAL_QUORV_ZAP:
    case NME_GOAL_QUORV_BOMB:
    case NME_GOAL_QUORV_WOUND: {
        // In the battle goals the gun shoots only while the player is within rng_warnFar
        // horizontally, or 10 without a record, and otherwise just warns. Example: with range 10,
        // a squared distance of 81 shoots and 121 warns.
        const float range = cfgQuorv != nullptr ? cfgQuorv->rng_warnFar : 10.0f;
        const float d2 = XZDstSqToPlayer(nullptr, nullptr);
        m = player() != nullptr && d2 < range * range ? ZAP_MODE_SHOOT : ZAP_MODE_WARN;
        break;
    }
    case NME_GOAL_QUORV_BOWL: m = ZAP_MODE_REPEL; break;
    case NME_GOAL_SPOOKED:
    case NME_GOAL_NOTICE:
    case NME_GOAL_SCARE: m = ZAP_MODE_WARN; break;
    case NME_GOAL_TAUNT: m = NMEZap_PlayerDead() ? ZAP_MODE_IDLE : ZAP_MODE_WARN; break;
    default: break;
    }
    zapgun.ModeSet(m, 0);
}

void zNMEQuorvin::Process(float dt) {
    xMat4x3* mat = worldOf(this);
    // The world matrix is copied before the brains move the quorvin, so collision can see both the
    // previous and the new transform.
    xMat4x3 before{};
    if (mat != nullptr)
        before = *mat;
    if (psyMove != nullptr)
        psyMove->Timestep(dt, nullptr);
    if (psyche != nullptr)
        psyche->Timestep(dt, nullptr);
    // Timers and the new-time request run only while alive, so a dead quorvin's rotor and gun
    // timers freeze.
    if (IsAlive()) {
        flg_request |= NME_REQ_NEWTIME;
        Common_TimerUpd(dt);
    }
    hum.Process(dt);
    UpdateGunnerStatus();
    if (IsAlive()) {
        ShadStufUpdate();
        HelioDustUpdate(dt);
    } else {
        // Shadow flag 0x2 guards the death shadow handling, and the dust slot is handed back to
        // the pool.
        if ((flg_shadow & 0x2) != 0) {
            ShadStufIAmDead();
            shadowFade = 0.0f;
        }
        dustGiveBack(dust);
    }
    if (colChk != 0) {
        // Collision runs against a stack frame holding the before and after transforms. The
        // entity's own frame pointer is restored afterwards so it never keeps pointing at the
        // stack.
        xEntFrame frame = {};
        xEntFrame* was = ent.frame;
        frame.prevTransform = before;
        if (mat != nullptr)
            frame.transform = *mat;
        ent.frame = &frame;
        RunCollision(dt);
        ent.frame = was;
    }
}

void zNMEQuorvin::NewTime(float dt) {
    // The rotor angle wraps once past two pi so it stays small. Only one subtraction is made per
    // call, which assumes a step of less than a full turn.
    ang_rotor += QUORV_ROTOR_RATE * dt;
    if (ang_rotor > 2.0f * kPi)
        ang_rotor -= 2.0f * kPi;
    // The matrix array holds BoneCount + 1 entries, so this check keeps the rotor bone inside it.
    // Only the bone's three axes are replaced; its position is left as animated.
    if (ent.model != nullptr && ent.model->Mat != nullptr &&
        QUORV_ROTOR_BONE < static_cast<int32_t>(ent.model->BoneCount) + 1) {
        xMat3x3 r{};
        xMat3x3RotY(&r, ang_rotor);
        xMat4x3& bone = ent.model->Mat[QUORV_ROTOR_BONE];
        bone.right = r.right;
        bone.up = r.up;
        bone.at = r.at;
    }
    zapgun.NewTimeUpdate(dt);
}

void zNMEQuorvin::HelioDustUpdate(float dt) {
    using namespace Quorvin::HelioDust;
    if (dust_helio.enabled == 0)
        return;
    const xEnt* p = player();
    const xMat4x3* w = worldOf(this);
    // The dust runs only while the player is within 20 units (400 is 20 squared). Farther away, or
    // with no player, the pool slot is given back.
    if (p == nullptr || w == nullptr || (p->model->Mat->pos - w->pos).length2() > 400.0f) {
        dustGiveBack(dust);
        return;
    }
    if (dust == nullptr) {
        // Claims the first free slot in the shared pool. With every slot taken, the quorvin tries
        // again on the next update.
        for (int32_t i = 0; i < NMEC_DUSTRING_COUNT && dust == nullptr; i++) {
            if (g_dustInUseFlags[i] != 0)
                continue;
            g_dustInUseFlags[i] = 1;
            dust = &g_dustPool[i];
            dust->create();
            dust->set_config(&dust_helio.config);
            dust->activate();
            // A count of -1 makes the next update decrement to -2 and kick up dust at once. After
            // that each kickup resets the count to the interval: with 4, dust rises on every
            // fourth update.
            cnt_dust = -1;
        }
        return;
    }
    cnt_dust--;
    if (cnt_dust <= 0) {
        cnt_dust = dust_helio.interval;
        dust->kickup(w->pos + vec_offset, dust_helio.strength, dt);
    }
}

void zNMEQuorvin::RenderExtra() {
    // Model flag 0x400 and global wonder bit 0x1 each suppress the gun's extra rendering.
    if (ent.model != nullptr && (ent.model->Flags & 0x400) != 0)
        return;
    if ((NME::GlobalData::flg_wonder & 0x1) != 0)
        return;
    zapgun.Render();
}

void zNMEQuorvin::BUpdate(xVec3* pos) {
    xVec3 p = pos != nullptr ? *pos : ent.bound.sph.center;
    // The bound is placed from the position of bone 3 rather than the entity's stored centre.
    NMEZap_BonePos(ent.model, 3, &p);
    Quorvin::bnd_info.UpdateBound(&ent.bound, this, &p);
}

float zNMEQuorvin::HealthRatio() {
    if (cfgQuorv == nullptr || cfgQuorv->hitPoints <= 0)
        return 0.0f;
    // Example: 5 hit points left of 9 gives about 0.56. The result is clamped to 0..1, and a
    // record with no positive hit points gives 0.
    const float r = static_cast<float>(hitPoints) / static_cast<float>(cfgQuorv->hitPoints);
    return r < 0.0f ? 0.0f : (r > 1.0f ? 1.0f : r);
}

void zNMEQuorvin::DieTheGoodDeath() {
    // The hum is reset before the base death runs.
    hum.Reset();
    zNMEStandard::DieTheGoodDeath();
}

// ---- The listener ---------------------------------------------------------------------------

void QuorvLetMeKnow::Notice(en_psynote, xGoal* goal, void*) {
    if (goal == nullptr || owner == nullptr || owner->psyMove == nullptr)
        return;
    const int32_t g = goal->GetID();
    // Goal ids from NORMAL to WOUND, and taunt, get the moving goal; every other behaviour gets
    // no-man's-land. This relies on the quorvin goal ids being contiguous.
    const bool moving = (g >= NME_GOAL_QUORV_NORMAL && g <= NME_GOAL_QUORV_WOUND) || g == NME_GOAL_TAUNT;
    const int32_t move = moving ? NME_GOAL_QUORV_MOVE : NME_GOAL_NOMANLAND;
    // The move goal is set only when it changes, so an active move goal is not restarted and keeps
    // its home position.
    if (owner->psyMove->GIDOfActive() != move)
        owner->psyMove->GoalSet(move, 0);
}

// ---- The goals ------------------------------------------------------------------------------

int32_t zNMEGoalQuorvNormal::Enter(float dt, void* data) {
    zNMEGoalCommon::Enter(dt, data);
    zNMEQuorvin* q = quorvinOf(this);
    if (zNMEGoalSentry* m = moveGoal(q))
        m->flg_behave |= NME_SENTRY_FACE;
    if (q != nullptr)
        q->hum.SetState(zQuorvEngine::STATE_IDLE);
    return 0;
}

int32_t zNMEGoalQuorvNormal::Exit(float dt, void* data) {
    if (zNMEGoalSentry* m = moveGoal(quorvinOf(this)))
        m->flg_behave &= static_cast<uint8_t>(~NME_SENTRY_FACE);
    return zNMEGoalCommon::Exit(dt, data);
}

int32_t zNMEGoalQuorvNormal::Process(en_trantype* kind, float dt, void* data) {
    zNMEQuorvin* q = quorvinOf(this);
    if (flg_info & NME_GOAL_STEP_ENTERED)
        firstFrameAnim(this);
    // The checks are skipped whenever xUtil_yesno(0.5f) returns true, and skipped entirely once
    // the player is dead. A bowling ball in reach leads straight to battle, and any code of 4 or
    // lower leads to notice.
    if (q != nullptr && !NMEZap_PlayerDead() && !xUtil_yesno(0.5f)) {
        if (q->ChkBowlingBall(nullptr, nullptr)) {
            clearStep(this);
            return role(this, NME_GOAL_ROLE_BATTLE, GOAL_TRAN_SET, kind);
        }
        if (playerCode(q, 0) <= 4) {
            clearStep(this);
            return role(this, NME_GOAL_ROLE_NOTICE, GOAL_TRAN_SET, kind);
        }
    }
    return zNMEGoalCommon::Process(kind, dt, data);
}

int32_t zNMEGoalQuorvAware::Process(en_trantype* kind, float dt, void* data) {
    zNMEQuorvin* q = quorvinOf(this);
    if (q == nullptr)
        return zNMEGoalCommon::Process(kind, dt, data);
    if (q->ChkBowlingBall(nullptr, nullptr))
        return clearStep(this), role(this, NME_GOAL_ROLE_BATTLE, GOAL_TRAN_SET, kind);
    const uint32_t code = playerCode(q, 0);
    // Code 5 or lower keeps the quorvin aware. Codes 0 and 1 (in range) go to battle, and codes
    // above 5 fall back to normal.
    if (code > 5)
        return clearStep(this), role(this, NME_GOAL_ROLE_NORMAL, GOAL_TRAN_SET, kind);
    if (code < 3)
        return clearStep(this), role(this, NME_GOAL_ROLE_BATTLE, GOAL_TRAN_SET, kind);
    firstFrameAnim(this);
    q->MatFacePlayer(dt, kPi, 1);
    return zNMEGoalCommon::Process(kind, dt, data);
}

int32_t zNMEGoalQuorvBattle::Enter(float dt, void* data) {
    zNMEGoalCommon::Enter(dt, data);
    // A negative attack timer lets the first bomb go as soon as battle sees the player in range
    // and facing.
    tmr_attack = -1.0f;
    if (zNMEQuorvin* q = quorvinOf(this))
        q->hum.SetState(zQuorvEngine::STATE_ALERT);
    return 0;
}

// Returns 1 with id and kind filled in for a transition, or 0 to stay, and is checked only when
// xUtil_yesno(0.5f) is false. The order is: bowling ball (push the bowl goal), dead player with
// the gun idle (taunt), wonder bit (normal), target lost (code above 3, normal), not facing (code
// 1, stay). Otherwise a bomb is pushed once tmr_attack is below zero, with the timer restarted at
// 4 seconds.
int32_t zNMEGoalQuorvBattle::ChkExitCases(zNMEQuorvin* q, int32_t& id, en_trantype& kind) {
    if (xUtil_yesno(0.5f))
        return 0;
    if (q->ChkBowlingBall(nullptr, nullptr)) {
        tmr_attack = -1.0f;
        id = NME_GOAL_QUORV_BOWL;
        kind = GOAL_TRAN_PUSH;
        return 1;
    }
    if (!q->zapgun.IsFiring() && NMEZap_PlayerDead()) {
        id = role(this, NME_GOAL_ROLE_TAUNT, GOAL_TRAN_SET, &kind);
        return 1;
    }
    if ((NME::GlobalData::flg_wonder & 0x1) != 0) {
        id = role(this, NME_GOAL_ROLE_NORMAL, GOAL_TRAN_SET, &kind);
        return 1;
    }
    const uint32_t code = playerCode(q, 0);
    if (code > 3) {
        id = role(this, NME_GOAL_ROLE_NORMAL, GOAL_TRAN_SET, &kind);
        return 1;
    }
    if (code == 1)
        return 0;
    if (code == 2) {
        tmr_attack = 4.0f;
        id = NME_GOAL_QUORV_ZAP;
        kind = GOAL_TRAN_PUSH;
        return 1;
    }
    if (tmr_attack < 0.0f) {
        tmr_attack = 4.0f;
        id = NME_GOAL_QUORV_BOMB;
        kind = GOAL_TRAN_PUSH;
        return 1;
    }
    return 0;
}

int32_t zNMEGoalQuorvBattle::Process(en_trantype* kind, float dt, void* data) {
    zNMEQuorvin* q = quorvinOf(this);
    if (q == nullptr)
        return zNMEGoalCommon::Process(kind, dt, data);
    int32_t id = 0;
    en_trantype k = GOAL_TRAN_NONE;
    if (ChkExitCases(q, id, k) != 0) {
        *kind = k;
        clearStep(this);
        return id;
    }
    // The timer is floored at -1 so it stays just below zero until the next bomb resets it.
    tmr_attack = std::max(tmr_attack - dt, -1.0f);
    q->MatFacePlayer(dt, kPi, 1);
    return zNMEGoalCommon::Process(kind, dt, data);
}

int32_t zNMEGoalQuorvZap::Process(en_trantype* kind, float dt, void* data) {
    zNMEQuorvin* q = quorvinOf(this);
    if (q == nullptr)
        return zNMEGoalLoopAnim::Process(kind, dt, data);
    // The exits to taunt or normal are considered only after the goal has been active for a
    // second.
    if (psyche != nullptr && psyche->TimerGet(XPSY_TIMER_ACTIVE) >= 1.0f) {
        if (!q->zapgun.IsFiring() && NMEZap_PlayerDead())
            return role(this, NME_GOAL_ROLE_TAUNT, GOAL_TRAN_SET, kind);
        if ((NME::GlobalData::flg_wonder & 0x1) != 0)
            return role(this, NME_GOAL_ROLE_NORMAL, GOAL_TRAN_SET, kind);
    }
    // While the player is still seen (code below 4) the loop count is pinned at one more loop, so
    // zapping continues until he leaves sight.
    if (playerCode(q, 2) < 4) {
        cnt_loop = 1;
        options |= NME_LOOP_KEEP_COUNT;
    }
    q->MatFacePlayer(dt, q->cfgQuorv != nullptr ? q->cfgQuorv->spd_turn : 0.0f, 1);
    // When the loop finishes, the goal pops itself, returning to the battle goal that pushed it.
    if (GoalLoop_Process(q, dt) != 0)
        *kind = GOAL_TRAN_POP;
    return 0;
}

int32_t zNMEGoalQuorvBomb::Enter(float dt, void* data) {
    cnt_fired = 0;
    // The pod side flips before the base Enter so that AnimPick, called next, already sees the new
    // side.
    flg_bomb ^= 0x80;
    zNMEGoalCommon::Enter(dt, data);
    if (zNMEQuorvin* q = quorvinOf(this)) {
        const uint32_t pick = q->AnimPick(GetID(), NME_GSPOT_START, this);
        if (pick != 0)
            anid = q->AnimStart(pick, 1);
    }
    return 0;
}

int32_t zNMEGoalQuorvBomb::Process(en_trantype* kind, float dt, void* data) {
    zNMEQuorvin* q = quorvinOf(this);
    if (q == nullptr)
        return zNMEGoalCommon::Process(kind, dt, data);
    const bool left = (flg_bomb & 0x80) != 0;
    const uint32_t cur = NMEGoal_CurAnim(q);
    const uint32_t prep = xStrHash(left ? "BombLeft_Prep" : "BombRight_Prep");
    const uint32_t done = xStrHash(left ? "BombLeft_Done" : "BombRight_Done");
    // The goal pops when the Done animation ends. Shots are fired only outside Prep. A BombsAway
    // that fails leaves cnt_fired unchanged, so the shot is retried on the next frame.
    if (cur == done) {
        if (NMEGoal_AnimEnds(q, dt)) {
            *kind = GOAL_TRAN_POP;
            clearStep(this);
            return 0;
        }
    } else if (cur != prep) {
        const xAnimSingle* s = q->AnimCurSingle();
        const float t = s != nullptr ? s->Time : 0.0f;
        if (cnt_fired < 1 && t > Quorvin::tym_shoot[cnt_fired] && BombsAway(q))
            cnt_fired++;
    }
    return zNMEGoalCommon::Process(kind, dt, data);
}

void zNMEGoalQuorvBomb::PickTarget(zNMEQuorvin* q, xVec3* T, const xVec3* L) {
    const xMat4x3* w = worldOf(q);
    const xEnt* p = player();
    if (w == nullptr || p == nullptr) {
        *T = *L;
        return;
    }
    // Lead time is the straight-line distance over bomb speed, clamped to 0.25..3 seconds.
    // Example: 20 units at speed 10 predicts the player's position 2 seconds ahead, and the aim
    // point is then raised by 0.75.
    const float speed = q->cfgQuorv != nullptr ? q->cfgQuorv->spd_bomb : 10.0f;
    float t = (p->model->Mat->pos - w->pos).length() / speed;
    t = std::clamp(t, 0.25f, 3.0f);
    *T = p->model->Mat->pos;
    zEntPlayer_PredictPos(T, t, 1.0f, 1);
    T->y += 0.75f;
    xVec3 d = *T - *L;
    const float len = d.length();
    // A target on top of the launch point is replaced by a point 2.2 ahead of the quorvin.
    if (len < 0.00001f) {
        *T = w->pos + w->at * 2.2f;
        T->y += 0.75f;
    } else if (xVec3Dot(&w->at, &d) / len < 0.5f) {
        *T = boundCentre(*p);
        T->y += 0.75f;
    }
}

bool zNMEGoalQuorvBomb::BombsAway(zNMEQuorvin* q) {
    const xMat4x3* w = worldOf(q);
    if (w == nullptr)
        return false;
    const bool left = (flg_bomb & 0x80) != 0;
    // The left pod launches from bone 20 and the right from bone 22.
    const int32_t bone = left ? 20 : 22;
    // A model without the pod's bone launches nothing.
    if (bone >= static_cast<int32_t>(q->ent.model->BoneCount) + 1)
        return false;
    // A hazard that cannot be configured is discarded, so the pool does not lose it.
    zNMEHazard* haz = HAZ_Acquire();
    if (haz == nullptr)
        return false;
    if (haz->ConfigHelper(q->cfgQuorv != nullptr ? q->cfgQuorv->typ_bomb : 31) == 0) {
        haz->Discard();
        return false;
    }
    haz->owner = &q->ent.base;
    const xVec3 local = q->ent.model->Mat[bone].pos +
                        (left ? Quorvin::MissilePod::vec_offLeft : Quorvin::MissilePod::vec_offRight);
    xVec3 L{};
    xMat4x3Toworld(&L, w, &local);
    xVec3 T{};
    PickTarget(q, &T, &L);
    HAZLobber::TargetSet(haz, T);
    const float speed = q->cfgQuorv != nullptr ? q->cfgQuorv->spd_bomb : 10.0f;
    // Flight time is the distance over bomb speed, at least 0.25. Example: 15 units at speed 10
    // gives 1.5 seconds.
    const float flight = std::max(0.25f, (T - L).length() / speed);
    haz->Start(&L, flight);
    NMEZap_PlayRow(q, 2);
    return true;
}

int32_t zNMEGoalQuorvBowl::Enter(float dt, void* data) {
    zNMEGoalCommon::Enter(dt, data);
    // Repelling lasts at most 5 seconds. The ball's presence is not rechecked for the first
    // second, so a ball briefly out of reach does not end the goal at once.
    tmr_limit = 5.0f;
    tmr_ballChk = 1.0f;
    return 0;
}

int32_t zNMEGoalQuorvBowl::Process(en_trantype* kind, float dt, void* data) {
    zNMEQuorvin* q = quorvinOf(this);
    firstFrameAnim(this);
    if (q == nullptr)
        return zNMEGoalCommon::Process(kind, dt, data);
    if (tmr_limit < 0.0f || (tmr_ballChk < 0.0f && !q->ChkBowlingBall(nullptr, nullptr))) {
        *kind = GOAL_TRAN_POP;
        clearStep(this);
        return 0;
    }
    tmr_limit = std::max(tmr_limit - dt, -1.0f);
    tmr_ballChk = std::max(tmr_ballChk - dt, -1.0f);
    RepelBowlBall(dt);
    // A player within 5 units horizontally (25 squared) also ends the repel and pops back to
    // battle.
    if (player() != nullptr && q->XZDstSqToPlayer(nullptr, nullptr) < 25.0f) {
        *kind = GOAL_TRAN_POP;
        clearStep(this);
        return 0;
    }
    return zNMEGoalCommon::Process(kind, dt, data);
}

void zNMEGoalQuorvBowl::RepelBowlBall(float dt) {
    zNMEQuorvin* q = quorvinOf(this);
    xEntBoulder* b = zEntPlayerGetBBowl();
    xMat4x3* w = worldOf(q);
    if (b == nullptr || w == nullptr || ballPos(b) == nullptr)
        return;
    xVec3 h = *ballPos(b) - w->pos;
    h.y = 0.0f;
    const float dist = h.length();
    if (dist < 0.00001f)
        return;
    const xVec3 n = h * (1.0f / dist);

    xMat3x3 R{};
    // The target orientation is built from the horizontal direction pointing away from the ball.
    const xVec3 back = -n;
    xMat3x3LookVec(&R, &back);
    xQuat q1{}, q0{};
    xQuatFromMat(&q1, &R);
    xQuatFromMat(&q0, w);
    xQuatNormalize(&q1, &q1);
    xQuatNormalize(&q0, &q0);
    float dot = xVec3Dot(&q0.v, &q1.v) + q0.s * q1.s;
    // Negating one quaternion when their dot product is negative makes the slerp take the shorter
    // way round.
    if (dot < 0.0f) {
        q1.v = -q1.v;
        q1.s = -q1.s;
        dot = -dot;
    }
    const float a = 2.0f * std::acos(std::clamp(dot, -1.0f, 1.0f));
    xMat3x3 rot = R;
    // Turning is limited to pi radians per second. Example: a 90 degree gap at dt 1/30 slerps 1/15
    // of the way this frame, and smaller gaps snap straight to the target.
    if (a > kPi * dt) {
        xQuat s{};
        xQuatSlerp(&s, &q0, &q1, kPi * dt / a);
        xQuatToMat(&s, &rot);
    }
    w->right = rot.right;
    w->up = rot.up;
    w->at = rot.at;

    // Force falls off with distance but never below a quarter. Example: a ball 6 units away gets s
    // = 0.5, a horizontal push of 30 and a vertical push of 7.5.
    const float s = std::max(0.25f, 1.0f - dist / 12.0f);
    const xVec3 push = n * (60.0f * s);
    xEntBoulder_AddForce(b, &push);
    const xVec3 below = {0.0f, ballPos(b)->y - w->pos.y, 0.0f};
    const float bl = std::fabs(below.y);
    // The vertical push follows the sign of the ball's height relative to the quorvin, and is
    // straight down when they are level.
    const xVec3 V = bl > 0.0f ? below * (1.0f / bl) : xVec3{0.0f, -1.0f, 0.0f};
    const xVec3 down = V * (15.0f * s);
    xEntBoulder_AddForce(b, &down);
}

int32_t zNMEGoalQuorvWound::Enter(float dt, void* data) {
    zNMEGoalCommon::Enter(dt, data);
    // The wound goal's timer of 0.875 seconds is handed to the shared wound step together with the
    // battle goal id. A nonzero result from that step is the transition to take.
    tmr_goal = 0.875f;
    return 0;
}

int32_t zNMEGoalQuorvWound::Process(en_trantype* kind, float dt, void* data) {
    firstFrameAnim(this);
    clearStep(this);
    const int32_t next = NMEZapGoal::WoundStep(this, tmr_goal, NME_GOAL_QUORV_BATTLE, dt, kind);
    if (next != 0)
        return next;
    return zNMEGoalCommon::Process(kind, dt, data);
}

int32_t zNMEGoalQuorvMove::Enter(float dt, void* data) {
    zNMEGoalSentry::Enter(dt, data);
    flg_move = 0;
    if (zNMEQuorvin* q = quorvinOf(this)) {
        // The current position becomes the sentry's home, and the quorvin starts from a
        // standstill.
        if (xMat4x3* w = worldOf(q))
            pos_home = w->pos;
        q->spd_move = 0.0f;
    }
    return 0;
}

int32_t zNMEGoalQuorvMove::Process(en_trantype* kind, float dt, void* data) {
    zNMEQuorvin* q = quorvinOf(this);
    if (q == nullptr)
        return zNMEGoalSentry::Process(kind, dt, data);
    // Bit 0 of flg_move holds the quorvin still and skips the sentry update.
    if (flg_move & 1) {
        q->spd_move = 0.0f;
    } else {
        const int32_t g = q->psyche != nullptr ? q->psyche->GIDOfActive() : 0;
        const NMECfgCommon* c = q->cfg;
        // Values 2 and 3 of the common config give the default speed and acceleration, 1 and 3
        // without a config. Battle and taunt use the quorvin record's battle values instead, and
        // SpeedStep moves the current speed toward the chosen one.
        const float dfltSpd = c != nullptr ? c->values[2] : 1.0f;
        const float dfltAcc = c != nullptr ? c->values[3] : 3.0f;
        float spd = dfltSpd, acc = dfltAcc;
        if ((g == NME_GOAL_QUORV_BATTLE || g == NME_GOAL_TAUNT) && q->cfgQuorv != nullptr) {
            spd = q->cfgQuorv->spd_battle;
            acc = q->cfgQuorv->acc_battle;
        }
        q->spd_move = NMEZapGoal::SpeedStep(q->spd_move, spd, acc, dfltAcc, dt);
        Sentry_Update(q, dt);
    }
    return zNMEGoalSentry::Process(kind, dt, data);
}
