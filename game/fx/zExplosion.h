// Explosions.
#pragma once

namespace zExplosion {
void startup();
}
