// The sparkle trail shown when an upgrade is given.
#pragma once

#include <cstdint>

class UpgradeSparkleEffect {
  public:
    // Does nothing yet. Once built: advances and draws the effect.
    static void Update(float) {} // hook: until zUpgradeSparkle
    // Does nothing yet. Once built: starts a trail from `start` to `end`.
    static void Start(const float*, const float*, float, float, float, float) {
    } // hook: until zUpgradeSparkle
    // Does nothing yet. Once built: plays the movie of upgrade k (as the power-up bytes).
    static void PlayUpgradeFMV(int32_t) {} // hook: until zUpgradeSparkle
};
