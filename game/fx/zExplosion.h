// Explosions.
#pragma once

namespace zExplosion {
void startup();
inline void scene_enter() {}
void pre_render();
inline void update(float) {}
inline void render() {}
} // namespace zExplosion
