// The sea of Korvish's second fight: the enemy-layer module "Swim" blows sea fog along two
// lines out to sea and sea mist over two lines beside the pier, each in short bursts at random
// intervals. It is on the module list in every scene but works only where the second-fight boss
// (enemy type 97) is; elsewhere it switches itself off when the scene's enemies are known.
#pragma once

#include "core/math/xVec3.h"
#include "game/enemy/zNMECentral.h"
#include "game/enemy/zNMEParFX.h"

#include <cstdint>

namespace Swimmer {

namespace SeaFog {
extern const xVec3 pos_emitLeft[2];
extern const xVec3 pos_emitRight[2];
extern const ExhaustEmitter sea_fog; // kind 27
} // namespace SeaFog
namespace SeaMist {
extern const xVec3 pos_emitLeft[2];
extern const xVec3 pos_emitRight[2];
extern const SparkyEmitter sea_mist; // kind 25
} // namespace SeaMist
namespace World {
extern const xVec3 vel_wind;
}

// The particle kinds the fight's effects use, registered in this order.
constexpr int32_t SWIM_KIND_COUNT = 8;
extern const int32_t swim_kinds[SWIM_KIND_COUNT];

class zMODSwimmer : public zModule {
  public:
    // Enabled, running during cutscenes, not active.
    void ScenePrepare() override;
    void SceneFinish() override;
    // Active with a type-97 enemy in the enemy module's list (its particle kinds registered),
    // else disabled for the scene.
    void ScenePostInit() override;
    // The bursts, while active.
    void Timestep(float dt) override;
    void ModulePrepUse() override {}

    // One frame of one burst cycle: the pause counts down (not below -1); once it is below 0
    // the burst counts down too. A burst that ran at the frame's start emits; a burst that has
    // run out starts a new cycle (pause `pauseBase` + `pauseRange` u, burst `burst`) without
    // emitting. Answers whether the frame emits.
    static bool Cycle(float& pause, float& burstLeft, float dt, float pauseBase, float pauseRange,
                      float burst);

    uint8_t active = 0;
    float fogPause = 0.0f;
    float fogBurst = 0.0f;
    float mistPause = 0.0f;
    float mistBurst = 0.0f;
};

} // namespace Swimmer

// The module on the enemy layer's list; null before the start-up.
extern Swimmer::zMODSwimmer* g_mod_swimmer;
