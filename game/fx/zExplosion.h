// Explosions.
#pragma once

namespace zExplosion {
void startup();
inline void scene_enter() {}
void pre_render();
} // namespace zExplosion
