// The rewards manager.
#pragma once

#include <cstdint>

struct xBase;
struct xIniFile;

void zRewardsMgrStartup();

// The one rewards manager. Only what the scene uses is here yet.
class zRewardsMgr {
  public:
    // Reads the rewards keys of the parsed main INI file; once, at start-up.
    static void ParseValuesFromIni(xIniFile* ini);

    // Entry i is the points total at which upgrade level i + 1 is reached.
    static uint32_t upgradeSlotsPoints[14];

    // The scene's 100 reward pickups, five groups of 20; null where the scene has none.
    xBase* pickups[5][20];
    // Set when the player dies; the scene reset clears it.
    uint8_t player_dead;

    void Update(float) {} // hook: until zRewardsMgr
};
