// Water hazards, pure effect: the splash rings where something lands in water or another
// liquid (drawn twice, pulsing in height, with a burst of liquid shrapnel for the liquids),
// single droplet splashes and the wake waves of swimmers and boats (both dripping sea mist).
// Type data: kindF[0], kindF[1] the start and end size, radius the current one; the record's
// kindW[0] the emission timer.
#pragma once

#include "game/enemy/zNMEHazBasic.h"
#include "game/enemy/zNMEParFX.h"

#include <cstdint>

// The shrapnel of a splash ring's type (0: none).
int32_t HAZ_WaveRingShrapnel(int32_t type);

namespace WaveRing {
class HAZWaveRing : public HAZBasic {
  public:
    void ScenePostInit() override;
    int32_t Configure(zNMEHazard* h) override;
    void Update(zNMEHazard* h, float dt) override;
    void Render(zNMEHazard* h) override;
    void LaunchDroplets(zNMEHazard* h);
};
} // namespace WaveRing

// The droplet and the bow wave share everything but their emitter.
class HAZDripper : public HAZBasic {
  public:
    explicit HAZDripper(const SparkyEmitter& e) : drips(e) {}
    void ScenePostInit() override;
    int32_t Configure(zNMEHazard* h) override;
    void Update(zNMEHazard* h, float dt) override;
    void Render(zNMEHazard* h) override;
    const SparkyEmitter& drips;
};
namespace Droplet {
namespace FX_SeaDrips {
extern const SparkyEmitter sea_drips;
}
class HAZDroplet : public HAZDripper {
  public:
    HAZDroplet() : HAZDripper(FX_SeaDrips::sea_drips) {}
};
} // namespace Droplet
namespace BowWave {
namespace FX_SeaDrips {
extern const SparkyEmitter sea_drips;
}
class HAZBowWave : public HAZDripper {
  public:
    HAZBowWave() : HAZDripper(FX_SeaDrips::sea_drips) {}
};
} // namespace BowWave
