#include "core/particle/xParticleBatch.h"

void xParticleBatchPreRender() {}
