/*
 * Turns the shared enemy goals into a working robot until each kind has its own class. SelfSetup
 * subscribes the entity to the behaviour manager and registers goals between BrainBegin and
 * BrainEnd. Reset relies on the base reset to put the brain on its safe goal, then may swap in the
 * scare-wait. GoalPick maps role IDs onto the registered goals, and TypeHandleMail turns damage,
 * stun and cheer mail into hit-point changes and goal switches.
 */
#include "game/enemy/zNMEStandIn.h"

#include "core/behave/xBehaveMgr.h"
#include "core/math/xRand.h"
#include "game/enemy/goals/zNMEGoalAmbush.h"
#include "game/enemy/goals/zNMEGoalDefeat.h"
#include "game/enemy/zNMEMsg.h"

#include <initializer_list>

namespace {

// Scans a zero-terminated goal list, so every list passed here must end with 0 or the scan runs
// past it.
bool listed(const int32_t* list, int32_t gid) {
    for (; *list != 0; list++)
        if (*list == gid)
            return true;
    return false;
}

// Scales a 32-bit random integer by 2^-32 to give a fraction from 0 to 1; for example, 2^31 gives
// 0.5.
float rand01() {
    return static_cast<float>(xrand_GenRandInt32()) * (1.0f / 4294967296.0f);
}

} // namespace

// hook: until the robot kinds: the stand-in's brain holds only the shared goals.
void zNMEStandIn::SelfSetup() {
    xBehaveMgr* mgr = xBehaveMgr_GetSelf();
    if (mgr == nullptr)
        return;
    psyche = mgr->Subscribe(&ent.base, 0);
    if (psyche == nullptr)
        return;
    psyche->BrainBegin();
    for (int32_t id : {NME_GOAL_IDLE, NME_GOAL_WANDER, NME_GOAL_PATROL, NME_GOAL_AFTERLIFE,
                       NME_GOAL_SPAWNING, NME_GOAL_WOUND, NME_GOAL_EVILQEL, NME_GOAL_STUNNED})
        psyche->AddGoal(id, nullptr);
    // The goals of surprise, awareness and being carried.
    for (int32_t id : {NME_GOAL_SPOOKED, NME_GOAL_NOTICE, NME_GOAL_SCAREWAIT, NME_GOAL_SCARE,
                       NME_GOAL_TAUNT, NME_GOAL_CARRY, NME_GOAL_TWIRL, NME_GOAL_THROW})
        psyche->AddGoal(id, nullptr);
    psyche->BrainEnd();
    psyche->gid_safegoal = NME_GOAL_IDLE;
}

void zNMEStandIn::Reset() {
    zNMEStandard::Reset();
    if (psyche != nullptr && NMEGoal_AmbushAsked(this))
        psyche->GoalSet(NME_GOAL_SCAREWAIT, 0);
}

int32_t zNMEStandIn::GoalPick(xGoal*, int32_t& id, en_trantype&) {
    // Only IDs in the role range are handled; any other ID returns 0 with `id` untouched.
    if ((static_cast<uint32_t>(id) & 0xFFFFFF00u) != (static_cast<uint32_t>(NME_GOAL_ROLE_NORMAL)))
        return 0;
    switch (id) {
    case NME_GOAL_ROLE_SPOOKED: id = NME_GOAL_SPOOKED; break;
    case NME_GOAL_ROLE_NOTICE: id = NME_GOAL_NOTICE; break;
    case NME_GOAL_ROLE_TAUNT: id = NME_GOAL_TAUNT; break;
    // Every unlisted role falls back to idle.
    default: id = NME_GOAL_IDLE; break;
    }
    return 1;
}

int32_t zNMEStandIn::TypeHandleMail(NMEMsg* mail) {
    if (mail == nullptr || psyche == nullptr)
        return 0;
    if (mail->kind == NME_MSG_DAMAGE && mail->dataKind == NME_DATA_DAMAGE) {
        NMEDamageInfo& d = mail->data.damage;
        // Kind 6 skips the vulnerability test and the hit points. The afterlife mode is written
        // before the goal is set.
        if (d.kind == 6) {
            if (auto* after = dynamic_cast<zNMEGoalDead*>(psyche->FindGoal(NME_GOAL_AFTERLIFE)))
                after->mode = 2;
            psyche->GoalSet(NME_GOAL_AFTERLIFE, 1);
            return 1;
        }
        if (!IsVulnerable(d.kind))
            return 1;
        // The amount is subtracted, then clamped at 0; for example, 1 hit point and an amount of 3
        // gives -2, stored as 0.
        hitPoints -= d.amount;
        if (hitPoints < 0)
            hitPoints = 0;
        // The wound goal receives the damage info before it is set.
        WoundedInput(NME_GOAL_WOUND, &d);
        psyche->GoalSet(NME_GOAL_WOUND, 1);
        return 1;
    }
    if (mail->kind == NME_MSG_STUN && mail->dataKind == NME_DATA_STUN) {
        const int32_t active = psyche->GIDOfActive();
        // When the active goal is in the no-stun list, the stun is refused and the time is marked
        // below 0.
        if (listed(Standard::noStunGList, active)) {
            stunTime = -1.0f;
            return 1;
        }
        // A random factor of 0.875 to 1.125 is applied; for example, 4.0 seconds becomes 3.5 to
        // 4.5.
        stunTime = mail->data.stun.tym_stuntime * (1.0f + 0.25f * (rand01() - 0.5f));
        // An already stunned robot only has its time refreshed.
        if (!listed(Standard::alreadyStunnedList, active))
            psyche->GoalSet(NME_GOAL_EVILQEL, 1);
        return 1;
    }
    if (mail->kind == NME_MSG_CHEER) {
        // The cheer is consumed even when the brain has no taunt goal.
        if (auto* taunt = dynamic_cast<zNMEGoalTaunt*>(psyche->FindGoal(NME_GOAL_TAUNT))) {
            taunt->cnt_loop = 3;
            taunt->options |= NME_LOOP_KEEP_COUNT;
            psyche->GoalSet(NME_GOAL_TAUNT, 1);
        }
        return 1;
    }
    return 0;
}
