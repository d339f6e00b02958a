#include "game/fx/zParticle.h"

void zParticlePreRender() {}
