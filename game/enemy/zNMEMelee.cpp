/*
 * Runs a melee robot enemy. It sets up its brain's goals and picks goal ids through the kind's
 * role table and animations by goal. It also handles damage, stun and cheer mail, and it falls
 * under gravity, taking damage when it drops too far below its arena's centre. VisionTarget grades
 * the player against the arena's horizontal radius. SeePlayer and AwareCheck, the second polled by
 * the aware goal each step, turn that grade into a role and then into a goal through Pick. The
 * kind's data comes from Member().
 */
#include "game/enemy/zNMEMelee.h"

#include "core/anim/xAnim.h"
#include "core/behave/xBehaveMgr.h"
#include "core/collision/xCollide.h"
#include "core/entity/xEnt.h"
#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "core/scene/xScene.h"
#include "core/util/xAssetView.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/enemy/goals/zNMEGoalDefeat.h"
#include "game/enemy/goals/zNMEGoalGeneric.h"
#include "game/enemy/goals/zNMEGoalLoopAnim.h"
#include "game/enemy/zMODEnemy.h"
#include "game/entity/zMovePoint.h"
#include "game/entity/zThrown.h"
#include "game/player/zEntPlayer.h"
#include "game/zGlobals.h"

#include <cmath>
#include <initializer_list>

namespace {

// The enemy record's flag word after the entity asset (the robot base reads the same word).
constexpr uint32_t kRecFlags = 104;
// The record must reach 108 bytes so that the 4-byte word at 104 can be read.
constexpr uint32_t kRecNeeded = 108;

// How far past the arena's radius a target still grades 5 rather than 8.
constexpr float kDetectBonus = 5.0f;
constexpr float kPi = 3.14159265f;

// The goals a cheer may turn into a taunt; the list ends at NGE 56, not itself a member.
constexpr int32_t kCanPartyGoals[] = {
    NME_GOAL_IDLE,      NME_GOAL_PATROL,    NME_GOAL_WANDER,    NMEGoalID('E', 8),
    NMEGoalID('E', 16), NMEGoalID('E', 22), NMEGoalID('E', 28), 0,
};

// Scans to the 0 terminator, so a goal id of 0 is never found.
bool listed(const int32_t* list, int32_t gid) {
    for (; *list != 0; list++)
        if (*list == gid)
            return true;
    return false;
}

float rand01() {
    // Scales a 32-bit random integer by 2^-32 onto the unit range.
    return static_cast<float>(xrand_GenRandInt32()) * 0x1p-32f;
}

// Null when the player entity, its model or its matrix is missing; robotPos keeps the same rule
// for this robot.
const xVec3* playerPos() {
    const xEnt* p = globals.player.ent;
    if (p == nullptr || p->model == nullptr || p->model->Mat == nullptr)
        return nullptr;
    return &p->model->Mat->pos;
}

xVec3* robotPos(zNMECommon* nme) {
    return nme->ent.model != nullptr && nme->ent.model->Mat != nullptr ? &nme->ent.model->Mat->pos
                                                                      : nullptr;
}

} // namespace

uint32_t zNMEMelee_AnimHash(const char* name) {
    return xStrHash(name);
}

// With weights {0.5, 0.3, 0.2}, r 0.2 gives 0, r 0.6 gives 1 and r 0.95 gives 2, while r above
// their sum falls through to 0. Without weights the range is split in thirds: r 0.7 gives
// floor(2.1) = 2.
int32_t zNMEMelee_WeightedIndex(const float* w, float r) {
    int32_t index = 0;
    if (w == nullptr) {
        index = static_cast<int32_t>(3.0f * r);
    } else if (0.0f <= r && r <= w[0]) {
        index = 0;
    } else if (w[0] <= r && r <= w[0] + w[1]) {
        index = 1;
    } else if (w[0] + w[1] <= r && r <= w[0] + w[1] + w[2]) {
        index = 2;
    }
    // The clamp matters for the unweighted case, where r 1 would give 3.
    return index < 0 ? 0 : (index > 2 ? 2 : index);
}

uint32_t zNMEMelee::AssetFlags() const {
    const uint32_t links = 32u * ent.base.linkCount;
    // Each link takes 32 bytes; an asset that is missing or too short reads as no flags.
    if (dynAsset == nullptr || dynAssetSize < links || dynAssetSize - links < kRecNeeded)
        return 0;
    const xAssetView rec(const_cast<void*>(dynAsset), dynAssetSize);
    return rec.u32(kRecFlags);
}

uint8_t zNMEMelee::ColChkFlags() const {
    const uint32_t f = AssetFlags();
    // Starts from 0x28 and adds 2 for asset flag 0x8 and 4 for 0x4, so both set give 0x2E.
    uint8_t flags = 0x28;
    if (f & 0x8)
        flags += 2;
    if (f & 0x4)
        flags += 4;
    return flags;
}

void zNMEMelee::CreateConfig(const char* name) {
    zNMEStandard::CreateConfig(name);
    const int32_t* const* table = HitPointTable();
    // A missing table leaves cfgHitPoints null, which makes HealthRatio answer 0.
    cfgHitPoints = table != nullptr ? table[NMEVariantIdx(typeId)] : nullptr;
}

float zNMEMelee::HealthRatio() {
    const int32_t full = ConfigHitPoints();
    if (cfgHitPoints == nullptr || full <= 0)
        return 0.0f;
    // 3 of 4 hit points gives 0.75; anything outside [0, 1] is clamped.
    const float r = static_cast<float>(hitPoints) / static_cast<float>(full);
    return r < 0.0f ? 0.0f : (r > 1.0f ? 1.0f : r);
}

void zNMEMelee::Init(xEntAsset* asset) {
    zNMEStandard::Init(asset);
    flg_move |= 0x2;
}

void zNMEMelee::SelfSetup() {
    xBehaveMgr* mgr = xBehaveMgr_GetSelf();
    if (mgr == nullptr)
        return;
    // Without a manager or a subscription the robot has no psyche, and TypeHandleMail then answers
    // 0 for everything but system events.
    psyche = mgr->Subscribe(&ent.base, 0);
    if (psyche == nullptr)
        return;
    psyche->BrainBegin();
    // The see-player callback goes on idle, wander, patrol and, further down, spooked; the other
    // standard goals get none.
    const xGoalProcessCallback see = SeePlayerCallback();
    for (int32_t id : {NME_GOAL_IDLE, NME_GOAL_WANDER, NME_GOAL_PATROL})
        if (xGoal* g = psyche->AddGoal(id, nullptr))
            g->SetCallbacks(see, nullptr);
    for (int32_t id : {NME_GOAL_EVILQEL, NME_GOAL_STUNNED, NME_GOAL_CARRY, NME_GOAL_TWIRL,
                       NME_GOAL_THROW, NME_GOAL_WOUND, NME_GOAL_AFTERLIFE, NME_GOAL_SPAWNING,
                       NME_GOAL_SCAREWAIT, NME_GOAL_SCARE, NME_GOAL_TAUNT, NME_GOAL_NOTICE})
        psyche->AddGoal(id, nullptr);
    if (xGoal* g = psyche->AddGoal(NME_GOAL_SPOOKED, nullptr))
        g->SetCallbacks(see, nullptr);
    // The kind's own goals follow; zero entries are skipped.
    for (int32_t id : Member().ownGoals)
        if (id != 0)
            psyche->AddGoal(id, nullptr);
    psyche->BrainEnd();
    psyche->gid_safegoal = NME_GOAL_IDLE;
}

void zNMEMelee::Reset() {
    zNMEStandard::Reset();
    velocity = {0.0f, 0.0f, 0.0f};
    arena = zNMEArena{};
    if (psyche != nullptr) {
        // Asset flag 0x1 starts the robot waiting to scare. A robot with a spawner starts in the
        // afterlife goal instead of idle.
        if (AssetFlags() & 0x1) {
            psyche->GoalSet(NME_GOAL_SCAREWAIT, 1);
        } else if (spawner != nullptr) {
            // The afterlife goal holds mode 1 while GoalSet runs and is left with mode 4
            // afterwards.
            auto* after = dynamic_cast<zNMEGoalDead*>(psyche->FindGoal(NME_GOAL_AFTERLIFE));
            if (after != nullptr)
                after->mode = 1;
            psyche->GoalSet(NME_GOAL_AFTERLIFE, 1);
            if (after != nullptr)
                after->mode = 4;
        } else {
            psyche->GoalSet(NME_GOAL_IDLE, 1);
        }
    }
    // Hit points are refilled last, after the starting goal is chosen.
    hitPoints = ConfigHitPoints();
}

void zNMEMelee::Process(float dt) {
    const int32_t active = psyche != nullptr ? psyche->GIDOfActive() : 0;
    // While thrown, only the brain steps and the thrown-object update moves the robot; the
    // standard run is skipped.
    if (active == NME_GOAL_THROW) {
        // Thrown by the second player character: the brain steps, the thrown objects' update
        // flies the robot.
        psyche->Timestep(dt, nullptr);
        zThrown_NMEUpdate(&ent, g_xSceneCur, dt);
    } else {
        RunStandard(dt);
    }
    KindProcess(dt);

    const int32_t now = psyche != nullptr ? psyche->GIDOfActive() : 0;
    // The drop check reads the goal active after this frame's steps. It is skipped in the
    // NME_GOAL_EVILQEL, stunned, carry and twirl goals.
    const bool held = now == NME_GOAL_EVILQEL || now == NME_GOAL_STUNNED ||
                      now == NME_GOAL_CARRY || now == NME_GOAL_TWIRL;
    if (!IsAlive() || held || !(arena.radius > 0.0f) || cfgStandard == nullptr ||
        !(cfgStandard->values[2] > 0.0f))
        return;
    // With values[2] at 3, a robot 3 below the arena centre is damaged; while it is thrown it must
    // fall 6.
    float limit = cfgStandard->values[2];
    if (now == NME_GOAL_THROW)
        limit *= 2.0f;
    const xVec3* pos = robotPos(this);
    if (pos != nullptr && arena.centre.y - pos->y >= limit) {
        const xVec3 up = {0.0f, 1.0f, 0.0f};
        // Damage kind 4, credited to the player, with an upward vector.
        Damage(4, globals.player.ent != nullptr ? &globals.player.ent->base : nullptr, &up, -1,
               1);
    }
}

void zNMEMelee::Type_AddYourMove(float dt) {
    // Without collision checks there is no gravity: a downward speed is zeroed and this step does
    // not move the robot.
    if (colChk == 0) {
        if (velocity.y < 0.0f)
            velocity.y = 0.0f;
        return;
    }
    // Kinds that set moveSkipWound hang in place while wounded.
    if (Member().moveSkipWound && psyche != nullptr && psyche->GIDOfActive() == NME_GOAL_WOUND)
        return;
    // Falling from rest with gravity 10 and a floor of -5, the speed reaches -5 after 0.5 s and
    // stays there.
    velocity.y -= cfg->values[0] * dt; // the common gravity, 10.0
    if (velocity.y < cfg->values[1])   // the lowest vertical speed, -5.0
        velocity.y = cfg->values[1];
    if (xVec3* pos = robotPos(this))
        *pos = *pos + velocity * dt;
}

void zNMEMelee::CollideReview() {
    // A contact flagged 1 in the first collision entry stops a fall, so gravity does not build up
    // while the robot rests.
    if (ent.collis != nullptr && (ent.collis->colls[0].flags & 1) != 0 && velocity.y < 0.0f)
        velocity.y = 0.0f;
    StdTyp_CollideReview();
}

int32_t zNMEMelee::GoalPick(xGoal*, int32_t& id, en_trantype&) {
    const uint32_t u = static_cast<uint32_t>(id);
    // Only ids in the normal role block are roles; their low byte indexes the kind's eight-entry
    // goal table.
    if ((u & 0xFFFFFF00u) != static_cast<uint32_t>(NME_GOAL_ROLE_NORMAL))
        return 0;
    const uint32_t role = u & 0xFF;
    // A role out of range or an empty slot leaves id unchanged and answers 0.
    if (role >= 8 || Member().goals[role] == 0)
        return 0;
    id = Member().goals[role];
    return 1;
}

int32_t zNMEMelee::Pick(int32_t role, en_trantype tran, en_trantype* kind) {
    int32_t id = role;
    en_trantype k = tran;
    // On a miss the role id itself comes back as the goal id.
    GoalPick(nullptr, id, k);
    *kind = k;
    return id;
}

uint32_t zNMEMelee::KindAnimPick(int32_t, en_npcgspot) {
    return xStrHash("Idle");
}

uint32_t zNMEMelee::AnimPick(int32_t gid, en_npcgspot spot, xGoal*) {
    const char* name = "Idle";
    const xAnimSingle* cur = AnimCurSingle();
    const uint32_t state = cur != nullptr && cur->State != nullptr ? cur->State->ID : 0;
    if (gid == NME_GOAL_PATROL || gid == NME_GOAL_WANDER) {
        // Spot 0x27 of patrol and wander plays Idle, and the other spots play Move.
        name = spot == 0x27 ? "Idle" : "Move";
    } else if (gid == NME_GOAL_STUNNED) {
        name = "Stun_Prep";
    } else if (gid == NME_GOAL_CARRY) {
        name = "Stun_Pickup";
    } else if (gid == NME_GOAL_TWIRL) {
        name = "Spin_Prep";
    } else if (gid == NME_GOAL_THROW) {
        // A throw that follows a spin starts with Spin_Throw, any other with Toss_Prep; later
        // spots play Toss_Loop.
        if (spot == NME_GSPOT_START)
            name = state == xStrHash("Spin_Prep") || state == xStrHash("Spin_Loop") ? "Spin_Throw"
                                                                                    : "Toss_Prep";
        else
            name = "Toss_Loop";
    } else if (gid == NME_GOAL_WOUND) {
        // Damage while hit points remain, Defeat at 0.
        name = hitPoints >= 1 ? "Damage" : "Defeat";
    } else if (gid == NME_GOAL_SPOOKED) {
        name = "Spook_Loop";
    } else if (gid == NME_GOAL_NOTICE) {
        name = "Notice";
    } else if (gid == NME_GOAL_SCARE) {
        name = spot == NME_GSPOT_LOOPEND ? "Scare_Done" : "Scare_Loop";
    } else if (gid == NME_GOAL_TAUNT) {
        name = globals.player.ent != nullptr && zEntPlayerHealth() == 0 ? "Victory" : "Taunt";
    } else if ((static_cast<uint32_t>(gid) & 0xFFFFFF00u) ==
               (static_cast<uint32_t>(NMEGoalID('E', 0)))) {
        // Goals in the kind's 'E' block take the kind's animation; anything unmatched plays Idle.
        return KindAnimPick(gid, spot);
    }
    return xStrHash(name);
}

int32_t zNMEMelee::TypeHandleMail(NMEMsg* mail) {
    if (mail == nullptr)
        return 0;
    if (mail->kind == NME_MSG_SYSEVENT && mail->dataKind == NME_DATA_SYSEVENT)
        return DfltSysEventMail(&mail->data.sysevent);
    if (psyche == nullptr)
        return 0;
    if (mail->kind == NME_MSG_DAMAGE && mail->dataKind == NME_DATA_DAMAGE) {
        NMEDamageInfo& d = mail->data.damage;
        // Damage of a kind the robot is not vulnerable to is consumed without effect.
        if (!IsVulnerable(d.kind))
            return 1;
        // Kinds 21, 25 and above, and 0 and below, are left unhandled (0).
        if (d.kind == 21 || d.kind >= 25 || d.kind <= 0)
            return 0;
        // Kind 6 leaves the hit points alone and sends the robot to the afterlife goal in mode 2.
        if (d.kind == 6) {
            if (auto* after = dynamic_cast<zNMEGoalDead*>(psyche->FindGoal(NME_GOAL_AFTERLIFE)))
                after->mode = 2;
            psyche->GoalSet(NME_GOAL_AFTERLIFE, 1);
            return 1;
        }
        // Hit points floor at 0, then the wound goal takes over.
        hitPoints -= d.amount;
        if (hitPoints < 0)
            hitPoints = 0;
        WoundedInput(NME_GOAL_WOUND, &d);
        psyche->GoalSet(NME_GOAL_WOUND, 1);
        return 1;
    }
    if (mail->kind == NME_MSG_STUN && mail->dataKind == NME_DATA_STUN) {
        const int32_t active = psyche->GIDOfActive();
        // In a goal on the no-stun list the stun time becomes -1 and nothing else happens.
        if (listed(Standard::noStunGList, active)) {
            stunTime = -1.0f;
            return 1;
        }
        // The stun lasts 0.875 to 1.125 times the time sent: 2 s becomes 1.75 to 2.25 s.
        stunTime = mail->data.stun.tym_stuntime * (1.0f + 0.25f * (rand01() - 0.5f));
        // A goal on the already-stunned list keeps running with the new time.
        if (!listed(Standard::alreadyStunnedList, active))
            psyche->GoalSet(NME_GOAL_EVILQEL, 1);
        return 1;
    }
    if (mail->kind == NME_MSG_CHEER) {
        // Only goals on the party list react; the mail is consumed either way.
        if (listed(kCanPartyGoals, psyche->GIDOfActive())) {
            int32_t id = NME_GOAL_ROLE_TAUNT;
            en_trantype k = GOAL_TRAN_SET;
            GoalPick(nullptr, id, k);
            // When the taunt role maps to the taunt goal, that goal loops three times and keeps
            // the count.
            if (id == NME_GOAL_TAUNT)
                if (auto* taunt = dynamic_cast<zNMEGoalLoopAnim*>(psyche->FindGoal(id))) {
                    taunt->cnt_loop = 3;
                    taunt->options |= NME_LOOP_KEEP_COUNT;
                }
            psyche->GoalSet(id, 1);
        }
        return 1;
    }
    return 0;
}

float zNMEMelee::ArenaDistance(const xVec3& p) const {
    const float dx = p.x - arena.centre.x;
    const float dz = p.z - arena.centre.z;
    return std::sqrt(dx * dx + dz * dz);
}

// Lower grades mean a stronger sighting (4, then 5, with 8 for unseen). Wonder mode, detect mode 0
// or no arena give 8.
uint32_t zNMEMelee::VisionTarget(xEnt* target, int32_t, int32_t) const {
    if (NME::GlobalData::flg_wonder != 0 || detectMode == 0 || !(arena.radius > 0.0f))
        return 8;
    if (fightMode == 2 || detectMode == 2)
        return 4;
    if (target == nullptr || target->model == nullptr || target->model->Mat == nullptr)
        return 8;
    const float d = ArenaDistance(target->model->Mat->pos);
    // With radius 10, a target at 8 grades 5 or 4 by fight mode, one at 12 grades 5 and one at 16
    // grades 8.
    if (d <= arena.radius)
        return fightMode == 0 ? 5 : 4;
    return d <= arena.radius + kDetectBonus ? 5 : 8;
}

int32_t zNMEMelee::SeePlayer(en_trantype* kind) {
    const zNMEMeleeMember& m = Member();
    if (xUtil_yesno(m.seeSkip))
        return 0;
    if (globals.player.ent == nullptr || zEntPlayerHealth() == 0)
        return 0;
    const xVec3* p = playerPos();
    // A player outside a live arena cycles it with 1 unless the arena came from next. Otherwise an
    // arena whose nav pointers differ from the navnet's cycles with 0, and no arena at all, unless
    // fixed, cycles with 1.
    const bool inside = arena.radius > 0.0f && p != nullptr && ArenaDistance(*p) <= arena.radius;
    const bool fixed = (arena.flags & NME_ARENA_FROMNEXT) != 0;
    if (arena.radius > 0.0f && !inside && !fixed)
        arena.Cycle(this, 1);
    else if (arena.next != navnet.next || arena.current != navnet.current)
        arena.Cycle(this, 0);
    else if (!(arena.radius > 0.0f) && !fixed)
        arena.Cycle(this, 1);
    const uint32_t v = VisionTarget(globals.player.ent, 0, 0);
    // A grade at or above the kind's threshold picks nothing.
    if (v >= m.seeBelow)
        return 0;
    // A negative timers[2] picks the notice role; otherwise the aware role is picked.
    return Pick(timers[2] < 0.0f ? NME_GOAL_ROLE_NOTICE : NME_GOAL_ROLE_AWARE, GOAL_TRAN_SET,
                kind);
}

int32_t zNMEMelee::AwareCheck(int32_t& id, en_trantype& kind) {
    const zNMEMeleeMember& m = Member();
    const xAnimSingle* cur = AnimCurSingle();
    // Nothing is decided while an animation blend is in progress.
    if (cur != nullptr && cur->BlendSingle != nullptr && cur->BlendSingle->State != nullptr)
        return 0;
    if (xUtil_yesno(m.awarePass))
        return 0;
    auto ask = [&](int32_t role, en_trantype tran) {
        id = Pick(role, tran, &kind);
        return 1;
    };
    if (globals.player.ent != nullptr && zEntPlayerHealth() == 0)
        return ask(NME_GOAL_ROLE_TAUNT, GOAL_TRAN_SET);
    // While the player's damage timer exceeds values[0], the taunt is pushed rather than set.
    if (m.awareTauntInvuln && cfgStandard != nullptr &&
        globals.player.damageTimer > cfgStandard->values[0])
        return ask(NME_GOAL_ROLE_TAUNT, GOAL_TRAN_PUSH);
    if (m.awareIdleNoArena && (!(arena.radius > 0.0f) || NME::GlobalData::flg_wonder != 0))
        return ask(NME_GOAL_ROLE_NORMAL, GOAL_TRAN_SET);
    const uint32_t v = VisionTarget(globals.player.ent, m.awareDefcon, 0);
    if (v < m.battleBelow)
        return ask(NME_GOAL_ROLE_BATTLE, GOAL_TRAN_SET);
    // A grade of 5 or less that missed the battle threshold keeps the aware goal running.
    if (v <= 5)
        return 0;
    // Otherwise a weighted roll by variant picks spooked, normal or taunt, through the kind's
    // choice map when there is one.
    const float* w = m.weights != nullptr ? m.weights[NMEVariantIdx(typeId)] : nullptr;
    const int32_t index = zNMEMelee_WeightedIndex(w, rand01());
    const int32_t choice = m.choices != nullptr ? m.choices[index] : index;
    switch (choice) {
    case 0: return ask(NME_GOAL_ROLE_SPOOKED, GOAL_TRAN_SET);
    case 1: return ask(NME_GOAL_ROLE_NORMAL, GOAL_TRAN_SET);
    case 2: return ask(NME_GOAL_ROLE_TAUNT, GOAL_TRAN_SET);
    default: return 0;
    }
}

// ---- The aware goal ---------------------------------------------------------------------------

int32_t zNMEGoalMeleeAware::Enter(float dt, void* data) {
    // Entering cycles the arena, so the grades start from a current one.
    if (auto* melee = dynamic_cast<zNMEMelee*>(NME()))
        melee->arena.Cycle(melee, 1);
    return zNMEGoalCommon::Enter(dt, data);
}

int32_t zNMEGoalMeleeAware::Process(en_trantype* kind, float dt, void* data) {
    auto* melee = dynamic_cast<zNMEMelee*>(NME());
    if (melee == nullptr)
        return zNMEGoalCommon::Process(kind, dt, data);
    int32_t id = 0;
    en_trantype k = GOAL_TRAN_NONE;
    if (melee->AwareCheck(id, k)) {
        *kind = k;
        // Leaving clears the step flags, so the animation start below does not run on a later
        // step.
        flg_info &= static_cast<uint8_t>(~(NME_GOAL_STEP_ENTERED | NME_GOAL_STEP_RESUMED));
        return id;
    }
    // The animation starts at the start spot on entry and at the resume spot on resume.
    if (flg_info & NME_GOAL_STEP_ENTERED)
        StartPicked(NME_GSPOT_START);
    else if (flg_info & NME_GOAL_STEP_RESUMED)
        StartPicked(NME_GSPOT_RESUME);
    // Keeps turning toward the player, with kPi as the rate argument.
    melee->MatFacePlayer(dt, kPi, 1);
    return zNMEGoalCommon::Process(kind, dt, data);
}
