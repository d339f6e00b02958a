// Level of detail.
#pragma once

#include <cstdint>

// Checks `percent` per cent of the level-of-detail entries.
void zLOD_Update(uint32_t percent);
