// Explosions.
#pragma once

struct xVec3;
#include <cstdint>

namespace zExplosion {
void startup();
inline void scene_enter() {} // hook: until zExplosion
inline void scene_exit() {}  // hook: until zExplosion
void pre_render();
inline void update(float) {} // hook: until zExplosion
inline void render() {}      // hook: until zExplosion
// Does nothing yet. Once built: starts an explosion of a type of the explosion definitions.
inline void emit(int32_t, const xVec3&) {} // hook: until zExplosion
} // namespace zExplosion
