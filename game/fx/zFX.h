// Game effects.
#pragma once

#include <cstdint>

struct zScene;

void zFX_GameInit();

// One goo effect instance: the model data it belongs to, its state (ZFX_GOO_FREE, 0 not
// frozen, other values frozen), the frozen spot and the squared radius of the solid region.
struct zFXGooInstance {
    const void* modelData;
    uint32_t state;
    float frozen[3];
    float radius2;
};
constexpr uint32_t ZFX_GOO_FREE = 0xDEADBEEF;
constexpr int ZFX_GOO_INSTANCES = 24;
extern zFXGooInstance zFXGooInstances[ZFX_GOO_INSTANCES];

void setup_entrails(zScene& scene);
