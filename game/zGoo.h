// Goo: surfaces of frozen liquid the player can stand on.
#pragma once

#include <cstdint>

// Makes an empty registry of `count` goo entries for the scene.
inline void zGooInit(int32_t) {}
