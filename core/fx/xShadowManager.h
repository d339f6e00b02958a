// The shadow manager: the list of entities that cast projected shadows.
#pragma once

#include <cstdint>

// Does nothing yet. Once built: makes the manager's list with room for `count` entries, empty.
inline void xShadowManager_Init(int32_t, int32_t) {} // hook: until xShadowManager
struct xEnt;
// Does nothing yet. Once built: takes the entity out of the list; it casts no shadow.
inline void xShadowManager_Remove(xEnt*) {} // hook: until xShadowManager
// Does nothing yet. Once built: draws the shadows of the listed entities.
inline void xShadowManager_Render() {} // hook: until xShadowManager
