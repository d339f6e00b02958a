// Explosions.
#pragma once

namespace zExplosion {
void startup();
inline void scene_enter() {} // hook: until zExplosion
inline void scene_exit() {}  // hook: until zExplosion
void pre_render();
inline void update(float) {} // hook: until zExplosion
inline void render() {}      // hook: until zExplosion
} // namespace zExplosion
