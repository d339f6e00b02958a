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

    // Adds points x the player's multiplier to the reward points, or with `set` makes them the
    // points (upgrade level and points to spend start again from 0). Each threshold reached
    // raises the upgrade level and the points to spend (the first raise of a gain tells the
    // dispatchers, event 802); the points stay at most 99999.
    void IncManlinessPoints(uint32_t points, bool set);
    // Does nothing yet. Once built: hands out the rewards still pending.
    void GiveAllRewardsNow();
    // Marks the player dead for the rewards.
    void SetPlayerDead() { player_dead = 1; }
};
