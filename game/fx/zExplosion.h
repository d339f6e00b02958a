// Explosions.
#pragma once

namespace zExplosion {
void startup();
inline void scene_enter() {}
}
