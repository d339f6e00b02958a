// Helpers shared by the enemies.
#pragma once

#include <cstdint>

// The number of enemy shadows the scene will need.
inline int32_t zNMECommon_MaxShadowNeededLater() {
    return 0;
}

struct xEnt;

// What the antennas ask of an enemy. Until the enemies exist each answers as for an enemy
// at full health (1.0), in status 0, and present.
float zNMECommon_HealthRatio(xEnt* enemy);
int32_t zNMECommon_SimpleStatus(xEnt* enemy);
bool zNMECommon_IsPresent(xEnt* enemy);
