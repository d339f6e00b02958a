// Popper rocks (types 26 to 28: an acid ball, a gum ball, a fire ball): the popper robot's
// shot. A rock flies straight at its aim point and on past it until its line meets the level
// (at most 5 s more), tumbling four times a second about its right axis and trailing gas
// every three frames. Touching the player, meeting the level or at the end of its line it
// bursts: a small impact (type 2) and 35 gas puffs, five points of seven directions, and the
// rock is removed.
//
// Type data: kindF[0], kindF[1] the start and end size, radius the current one, vel the
// velocity, normal the contact normal, the parabola its line; the record's kindW[0] the gas
// countdown (float seconds); the target point by HAZLobber::TargetGet.
#pragma once

#include "game/enemy/zNMEHazBasic.h"
#include "game/enemy/zNMEParFX.h"

#include <cstdint>

namespace PopRock {

namespace FX {
extern const PopGasEmitter gasTrail;
} // namespace FX

// One gas emission of the trail's emitter at `at` along `dir`. Tests count the gas through
// it; by default it is PopGasEmitter::PopRockTrail.
extern void (*GasPuff)(const PopGasEmitter& gas, const xVec3& at, const xVec3& dir);

class HAZPopRock : public HAZLobber {
  public:
    // The type's assets, then the pop gas (particle kind 9) in the scene.
    void ScenePostInit() override;
    // Flags 0x0E61B180, the model, all three stagger classes, a parabola, a shadow when one is
    // free; 0.25 s, size 0.3, velocity (0, 1, 0). 0 without a model instance or a parabola.
    int32_t Configure(zNMEHazard* h) override;
    void Update(zNMEHazard* h, float dt) override;
    // The model at alpha 0.67, (0.5, 1, 0.5) times twice the size; the shadow's own size.
    void Render(zNMEHazard* h) override;

    // The capsule test against the player: on contact one unit of damage (knock-back kind 2
    // from an owned rock), the burst led along the flight and the rock marked for discard;
    // else the staggered sweeps.
    int32_t RockCollision(zNMEHazard* h, float dt);
    // The burst where the flight ends: at the end of its line led by the level's normal when
    // the line met the level, else led back along its path.
    void EndOfLifespan(zNMEHazard* h);
    // The impact (none from a full pool) and the 35 puffs around the rock.
    void Burst(zNMEHazard* h, const xVec3& lead);
};

} // namespace PopRock
