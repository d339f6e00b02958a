// The sparkle trail shown when an upgrade is given.
#pragma once

class UpgradeSparkleEffect {
  public:
    // Advances and draws the effect.
    static void Update(float) {}
};
