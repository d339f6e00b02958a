// Turret balls (types 39 to 41: a keg, a lava rock, a peanut): the barrel turret's shot. It
// flies straight from the gun to its target point in the flight time it was started with,
// spinning about its line and trailing bubbles, and hurts the player it touches. Its path is
// traced against the level once, on its first frame: a wall met before the target cuts the
// flight there. Touching the player, or at the end of its flight, the same record turns into
// a turret blast (type 42) facing away from what it met.
//
// Type data: kindF[0], kindF[1] the start and end radius, radius the current one, vel the
// velocity, normal the last contact normal, the parabola its path; the record's kindW[0] the
// bubble countdown (float seconds); the target point by HAZLobber::TargetGet.
#pragma once

#include "game/enemy/zNMEHazBasic.h"

#include <cstdint>

namespace TurBall {

namespace Shadow {
extern const HAZShadowProps shadPropData; // 0.4, 20, 0.35, 15, -1, 0.3
} // namespace Shadow

// The bubbles behind a ball: `n` between the two points. Tests watch the trail through it; by
// default it is the effects' bubble trail with its default spreads.
extern void (*BubbleTrail)(const xVec3& from, const xVec3& to, uint32_t n);

class HAZTurBall : public HAZLobber {
  public:
    // The basic set-up, then the ball's lighter shadow.
    void ScenePrepare() override;
    // Flags 0x0C61B380, the model, all three stagger classes, a parabola, a shadow when one
    // is free; 0.25 s of flight, radius 0.35, velocity (0, 1, 0). 0 without a model, a model
    // instance or a parabola.
    int32_t Configure(zNMEHazard* h) override;
    void Update(zNMEHazard* h, float dt) override;
    // The model at full alpha scaled by the radius; a shadow 2.5 times the radius.
    void Render(zNMEHazard* h) override;

    // The capsule test against the player: on contact one unit of damage (knock-back kind 2
    // from the ball for an owned ball) and the blast at once; else the staggered sweeps.
    int32_t TurProjCollision(zNMEHazard* h, float dt);
    // The flight is over: at the impact point when the path met the level, then the blast.
    void EndOfLifespan(zNMEHazard* h);
    // The record becomes a turret blast in place (owner, listener and position kept; note 3),
    // its up row the contact normal. 0 when the blast cannot be configured (the record is
    // then marked for discard).
    int32_t ReconBoom(zNMEHazard* h);
};

} // namespace TurBall

// The rotation rows of a blast facing along n (not zero): up n, at the unit vector
// (n.y - n.z, n.z - n.x, n.x - n.y), right up x at. For n with three equal components that
// vector is zero; a fixed perpendicular, n x (1, 0, 0) made unit, stands in for it.
void HAZ_FaceAlongNormal(const xVec3& n, xVec3* right, xVec3* up, xVec3* at);
