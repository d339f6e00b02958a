#include "game/fx/zExplosion.h"

namespace zExplosion {
void startup() {}
void pre_render() {}
} // namespace zExplosion
