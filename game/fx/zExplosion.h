// Explosions.
#pragma once

#include <cstdint>

namespace zExplosion {
void startup();
inline void scene_enter() {} // hook: until zExplosion
inline void scene_exit() {}  // hook: until zExplosion
void pre_render();
inline void update(float) {} // hook: until zExplosion
inline void render() {}      // hook: until zExplosion
} // namespace zExplosion

struct xVec3;
namespace zExplosion {
// Does nothing yet. Once built: starts an explosion of one of the defined types.
inline void emit(int32_t, const xVec3&) {} // hook: until zExplosion
} // namespace zExplosion
