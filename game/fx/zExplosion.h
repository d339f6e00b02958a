// Explosions.
#pragma once

namespace zExplosion {
void startup();
void pre_render();
} // namespace zExplosion
