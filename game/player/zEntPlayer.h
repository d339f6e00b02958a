// The player entity.
#pragma once

#include <cstdint>

// The current player kind: 0 first character, 1 second, 2 the car, 3 both.
extern int32_t gCurrentPlayer;
