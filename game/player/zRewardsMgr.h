// The rewards manager.
#pragma once

void zRewardsMgrStartup();

#include <cstdint>

struct xBase;

// The one rewards manager. Only what the scene uses is here yet.
class zRewardsMgr {
  public:
    // Entry i is the points total at which upgrade level i + 1 is reached.
    static uint32_t upgradeSlotsPoints[14];

    // The scene's 100 reward pickups, five groups of 20; null where the scene has none.
    xBase* pickups[5][20];
    // Set when the player dies; the scene reset clears it.
    uint8_t player_dead;
};
