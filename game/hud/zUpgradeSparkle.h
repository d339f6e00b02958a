// The sparkle trail shown when an upgrade is given.
#pragma once

class UpgradeSparkleEffect {
  public:
    // Does nothing yet. Once built: advances and draws the effect.
    static void Update(float) {} // hook: until zUpgradeSparkle
    // Does nothing yet. Once built: starts a trail from `start` to `end`.
    static void Start(const float*, const float*, float, float, float, float) {
    } // hook: until zUpgradeSparkle
};
