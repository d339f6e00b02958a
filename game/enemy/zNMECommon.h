// Helpers shared by the enemies.
#pragma once

#include <cstdint>

// The number of enemy shadows the scene will need.
inline int32_t zNMECommon_MaxShadowNeededLater() {
    return 0;
}
