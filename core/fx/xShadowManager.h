// The shadow manager: the list of entities that cast projected shadows.
#pragma once

#include <cstdint>

// Makes the manager's list with room for `count` entries, empty.
inline void xShadowManager_Init(int32_t, int32_t) {}
// Draws the shadows of the listed entities.
inline void xShadowManager_Render() {}
