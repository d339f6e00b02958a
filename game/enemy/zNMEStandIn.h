// The stand-in robot kind: what the robot kinds (fogger, slammer, flinger, spinner, popper,
// zapper, quorvin) are until their own classes are built. It gives the shared goals what they
// ask of a kind: the melee robots' vulnerability, damage off the hit points into the wound
// goal, the afterlife for a quiet kill, the stun, and a brain of the shared goals.
#pragma once

#include "core/entity/xEnt.h"
#include "game/enemy/zNMEStandard.h"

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
