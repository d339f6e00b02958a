// The pool of enemy hazards (projectiles, blasts, splats and waves). Only what the player
// uses of it is here yet.
#pragma once

#include "core/math/xMath3.h"

#include <cstdint>

struct xEnt;

class zNMEHazard {
  public:
    xVec3 pos = {};          // where the hazard is
    float tmr_remain = 0.0f; // seconds of life left
    xEnt* launcher = nullptr;
    // The gauntlet type's flag word: nonzero keeps the gauntlet alive when it goes off.
    uint32_t gauntletHeld = 0;

    // Answers 0 yet. Once built: configures the hazard as the type (nonzero on success).
    int32_t ConfigHelper(int32_t) { return 0; } // hook: until the hazard pool
    // Does nothing yet. Once built: starts the hazard at the position with the life.
    void Start(const xVec3*, float) {} // hook: until the hazard pool
    // Does nothing yet. Once built: gives the hazard back to the pool.
    void Discard() {} // hook: until the hazard pool
};

// Answers null yet (the pool is always full). Once built: a free hazard of the pool.
// hook: until the hazard pool
inline zNMEHazard* HAZ_Acquire() {
    return nullptr;
}
