// The rewards manager: points for defeated enemies, shown as reward pickups at the enemy's
// place, combo bonuses, the points total with its cap and the upgrade levels it reaches.
#pragma once

#include "core/math/xMath3.h"

#include <cstdint>

struct xBase;
struct xIniFile;

// At program start: clears the pending rewards and the combo state (the first time only),
// hands the manager to the game globals and takes the combo window from "g.ComboTimer".
void zRewardsMgrStartup();

// The one rewards manager.
class zRewardsMgr {
  public:
    // One enemy kind's points by where the total stands against the scene's range.
    struct enemyRow {
        int32_t kind;
        uint32_t normal, below, above;
    };
    // The points range expected in a scene; id 0 matches no scene.
    struct rangeRow {
        uint32_t sceneId;
        uint32_t lower, upper;
    };
    struct comboRow {
        uint32_t normal, below, above;
    };
    static constexpr int kEnemyRows = 38;
    static constexpr int kRangeRows = 40;
    static constexpr int kComboRows = 16;
    static constexpr int kPending = 20;

    static enemyRow manlinessPointRewards[kEnemyRows];
    static rangeRow thresholdPoints[kRangeRows];
    static comboRow comboManlinessPoints[kComboRows];
    // Entry i is the points total at which upgrade level i + 1 is reached.
    static uint32_t upgradeSlotsPoints[14];

    // Reads the rewards keys of the parsed main INI file: "Combo%d.Normal|Below|Above",
    // "Upgrade%d" (each the rise over the threshold before), every "ThresholdPointsRange"
    // line ("CODE lower upper", kept when lower < upper, at most 40) and NAME.Normal|Below|
    // Above of each enemy row. A null file gives the defaults.
    static void ParseValuesFromIni(xIniFile* ini);

    struct pendingReward {
        uint8_t active;
        uint32_t points;
        xVec3 position;
    };
    pendingReward pending[kPending];
    float combo_window;
    float combo_timer; // -1: no window runs
    uint32_t combo_tikis;
    uint32_t combo_others;
    uint32_t last_combo_points;
    uint32_t last_combo_index;
    float release_timer;
    // The scene's 100 reward pickups, five groups of 20 (red, yellow, green, blue, purple);
    // null where the scene has none.
    xBase* pickups[5][20];
    // Set when the player dies; the scene reset clears it.
    uint8_t player_dead;

    // A defeat of an enemy of `kind` at `position`: paid at once while the player is dead;
    // else pending (dropped when 20 are) and counted in the running combo window.
    void GiveReward(int32_t kind, const xVec3& position);
    // Once a frame, unless the player is dead: shows at most one waiting pickup per group
    // every 0.1 s, ends the combo window (paying its combo) and turns one pending reward a
    // frame into waiting pickups while a window runs or ends.
    void Update(float dt);
    // Adds points x the player's multiplier to the total, or with `reset` makes them the
    // total (upgrade level and points to spend start again from 0, the meter is set at once).
    // Each threshold reached raises the level and the points to spend; reaching level 1 by
    // adding tells the dispatchers (event 802). The total stays at most 99999 and the points
    // to spend at least 0.
    void IncManlinessPoints(uint32_t points, bool reset);
    // Splits points into pickups (purple, blue, green, yellow, red; colours worth less than
    // 1 take no part) and sets that many pooled pickups of each group waiting at `position`.
    void SpawnRewards(int32_t points, const xVec3& position);
    // Pays the first pending reward at once; the others stay.
    void GiveAllRewardsNow();
    // Marks the player dead for the rewards.
    void SetPlayerDead() { player_dead = 1; }

    // The points a defeat of `kind` pays now (0 for a kind without a row).
    uint32_t PointsFor(int32_t kind) const;
    // The bar of the points meter: the current level's threshold and the next one (99999 at
    // the top level).
    uint32_t GetUpgradeRangeLower() const;
    uint32_t GetUpgradeRangeUpper() const;
    uint32_t GetLastComboIndex() const { return last_combo_index; }
    void ResetLastComboIndex() { last_combo_index = 0; }
    uint32_t GetLastComboManlinessPoints() const { return last_combo_points; }
    void ResetLastComboManlinessPoints() { last_combo_points = 0; }
};
