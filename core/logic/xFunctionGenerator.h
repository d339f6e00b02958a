// Function generators: square waves that send events on their edges.
#pragma once

#include "core/base/xBase.h"

#include <cstdint>

struct xFunctionGenerator {
    xBase base;
    const void* asset;
    uint8_t running;
    uint8_t output; // 1 high, 0 low
    uint8_t override;
    float period;
    float highTime;
    float timeSinceStart;
    float lastRise;
    float lastFall;

    void Update(float) {}
};
