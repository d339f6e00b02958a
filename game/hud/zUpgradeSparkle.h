// The sparkle trail shown when an upgrade is given.
#pragma once

class UpgradeSparkleEffect {
  public:
    // Does nothing yet. Once built: advances and draws the effect.
    static void Update(float) {} // hook: until zUpgradeSparkle
};
