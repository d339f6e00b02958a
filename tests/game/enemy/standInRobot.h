// A plain robot kind for the tests of the goals every robot shares. It gives the shared goals
// what they ask of a kind: the melee robots' vulnerability, damage off the hit points into the
// wound goal, the afterlife for a quiet kill, the stun, and a brain of the shared goals.
#pragma once

#include "core/behave/xBehaveMgr.h"
#include "core/entity/xEnt.h"
#include "core/math/xRand.h"
#include "game/enemy/goals/zNMEGoalAmbush.h"
#include "game/enemy/goals/zNMEGoalDefeat.h"
#include "game/enemy/zNMEMsg.h"
#include "game/enemy/zNMEStandard.h"

#include <initializer_list>

#include <cstdint>

class zNMEStandIn : public zNMEStandard {
  public:
    ~zNMEStandIn() override = default;

    // Idle, wander, patrol, afterlife, spawning, wound, stun entry and stunned; idle is the
    // safe goal.
    void SelfSetup() override;
    // The robot's reset; a robot whose enemy record asks for an ambush then waits hidden.
    void Reset() override;
    void Process(float dt) override { StdTyp_Process(dt); }
    void CollideReview() override { StdTyp_CollideReview(); }
    // Roles 1 spooked, 2 notice and 7 taunt land on the shared goals; every other role on
    // idle: the stand-in has no fight of its own.
    int32_t GoalPick(xGoal* goal, int32_t& id, en_trantype& kind) override;
    // Damage (mail 3) of a kind it is vulnerable to comes off the hit points (not below 0)
    // and sets the wound goal; kind 6 sets the afterlife in mode 2 (killed). Stun mail (26)
    // is refused (stun time -1.0) while dead, spawning, scared or wounded; else the stun time
    // is set (+-12.5 %) and, unless already stunned, the stun entry goal. Other mail goes to
    // the default. A cheer (mail 25) sets the taunt for three loops.
    int32_t TypeHandleMail(NMEMsg* mail) override;
    uint32_t DfltVulnFlags() override { return 0xFFFFFFF7u; }
    // Collided and penetrated by the player and by enemies (0x10 | 0x08), as the robot kinds
    // answer: the enemies' collision grid files it, so the player's attacks reach it and he
    // is pushed out of it.
    uint8_t ColChkByFlags() const override { return XENT_COLLTYPE_PLAYER | XENT_COLLTYPE_NPC; }
    uint8_t ColPenByFlags() const override { return XENT_COLLTYPE_PLAYER | XENT_COLLTYPE_NPC; }
};

namespace standin {

inline bool listed(const int32_t* list, int32_t gid) {
    for (; *list != 0; list++)
        if (*list == gid)
            return true;
    return false;
}

inline float rand01() {
    return static_cast<float>(xrand_GenRandInt32()) * (1.0f / 4294967296.0f);
}

} // namespace standin

// The brain holds only the shared goals.
inline void zNMEStandIn::SelfSetup() {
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

inline void zNMEStandIn::Reset() {
    zNMEStandard::Reset();
    if (psyche != nullptr && NMEGoal_AmbushAsked(this))
        psyche->GoalSet(NME_GOAL_SCAREWAIT, 0);
}

inline int32_t zNMEStandIn::GoalPick(xGoal*, int32_t& id, en_trantype&) {
    if ((static_cast<uint32_t>(id) & 0xFFFFFF00u) != (static_cast<uint32_t>(NME_GOAL_ROLE_NORMAL)))
        return 0;
    switch (id) {
    case NME_GOAL_ROLE_SPOOKED:
        id = NME_GOAL_SPOOKED;
        break;
    case NME_GOAL_ROLE_NOTICE:
        id = NME_GOAL_NOTICE;
        break;
    case NME_GOAL_ROLE_TAUNT:
        id = NME_GOAL_TAUNT;
        break;
    default:
        id = NME_GOAL_IDLE;
        break;
    }
    return 1;
}

inline int32_t zNMEStandIn::TypeHandleMail(NMEMsg* mail) {
    if (mail == nullptr || psyche == nullptr)
        return 0;
    if (mail->kind == NME_MSG_DAMAGE && mail->dataKind == NME_DATA_DAMAGE) {
        NMEDamageInfo& d = mail->data.damage;
        if (d.kind == 6) {
            if (auto* after = dynamic_cast<zNMEGoalDead*>(psyche->FindGoal(NME_GOAL_AFTERLIFE)))
                after->mode = 2;
            psyche->GoalSet(NME_GOAL_AFTERLIFE, 1);
            return 1;
        }
        if (!IsVulnerable(d.kind))
            return 1;
        hitPoints -= d.amount;
        if (hitPoints < 0)
            hitPoints = 0;
        WoundedInput(NME_GOAL_WOUND, &d);
        psyche->GoalSet(NME_GOAL_WOUND, 1);
        return 1;
    }
    if (mail->kind == NME_MSG_STUN && mail->dataKind == NME_DATA_STUN) {
        const int32_t active = psyche->GIDOfActive();
        if (standin::listed(Standard::noStunGList, active)) {
            stunTime = -1.0f;
            return 1;
        }
        stunTime = mail->data.stun.tym_stuntime * (1.0f + 0.25f * (standin::rand01() - 0.5f));
        if (!standin::listed(Standard::alreadyStunnedList, active))
            psyche->GoalSet(NME_GOAL_EVILQEL, 1);
        return 1;
    }
    if (mail->kind == NME_MSG_CHEER) {
        if (auto* taunt = dynamic_cast<zNMEGoalTaunt*>(psyche->FindGoal(NME_GOAL_TAUNT))) {
            taunt->cnt_loop = 3;
            taunt->options |= NME_LOOP_KEEP_COUNT;
            psyche->GoalSet(NME_GOAL_TAUNT, 1);
        }
        return 1;
    }
    return 0;
}
