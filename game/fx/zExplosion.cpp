#include "game/fx/zExplosion.h"

namespace zExplosion {
void startup() {}
} // namespace zExplosion
