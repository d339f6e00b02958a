// Goo: surfaces of frozen liquid the player can stand on.
#pragma once

#include <cstdint>

// Does nothing yet. Once built: makes an empty registry of `count` goo entries for the scene.
inline void zGooInit(int32_t) {} // hook: until zGoo
