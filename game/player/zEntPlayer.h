// The player entity and the player block of the game globals.
#pragma once

#include "core/math/xMath3.h"
#include "core/snd/xSndMgr.h"

#include <cstdint>

class zRewardsMgr;

// Per-character values.
struct zPlayerCharData {
    int32_t Health;
    int32_t MaxHealth;
};

// Power-up bytes, used as one array: the eight attack kinds, then the health upgrade
// levels of the two characters.
enum : int32_t {
    ZPLAYER_POWERUP_COUNT = 10,
    ZPLAYER_POWERUP_HEALTH_VQ = 8,
    ZPLAYER_POWERUP_HEALTH_QEL = 9,
};

constexpr int32_t ZPLAYER_LEVEL_COUNT = 20;

// The player block of the game globals. Only the progress kept in the save data and the
// check point are here yet; the rest comes with the player module.
struct zPlayerGlobals {
    zPlayerCharData tamblorData;
    zPlayerCharData dorrelData;

    // Progress.
    zRewardsMgr* rewardsMgr;
    // Reward level 0 to 14; indexes the rewards manager's thresholds.
    uint32_t upgradeLevel;
    // Reward points, 0 to 99999.
    uint32_t shinyPoints;
    // Factor applied to every change of the points; a scene load keeps it.
    uint32_t shinyMultiplier;
    // Collectible tokens.
    int32_t virarovCount;
    // Treasure chests found per level, and the second per-level collectable count.
    int32_t levelSocks[ZPLAYER_LEVEL_COUNT];
    int32_t levelCollectables[ZPLAYER_LEVEL_COUNT];
    // Treasure chests in total, and the total as last shown by the extras menu.
    int32_t totalSocks;
    int32_t extrasSeenSocks;
    // Upgrade points still to spend, and spent.
    int16_t skillPointsLeft;
    int16_t skillPointsUsed;
    uint8_t powerUp[ZPLAYER_POWERUP_COUNT];

    // Where the player restarts after a scene reset.
    xVec3 checkpointPos;
    float checkpointYaw;
    uint32_t checkpointId;
    xSndEffect checkpointSndEffect;
};

// Refills the player's health to its maximum.
inline void zEntPlayerHealthResetAll() {}
