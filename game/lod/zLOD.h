// Level of detail.
#pragma once

#include <cstdint>

struct xEnt;

// One entity's level-of-detail row.
struct zLODTable {
    // Squared; 0 when the entity is always drawn.
    float noRenderDist;
};

inline void zLOD_Setup(float) {} // hook: until zLOD
// Checks `percent` per cent of the level-of-detail entries.
void zLOD_Update(uint32_t percent);
// The row of an entity's model; null when it has none.
inline zLODTable* zLOD_Get(xEnt*) {
    return nullptr;
}
