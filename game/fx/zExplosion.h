// Explosions.
#pragma once

namespace zExplosion {
void startup();
void pre_render();
inline void update(float) {}
inline void render() {}
} // namespace zExplosion
