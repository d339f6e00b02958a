// Particle batches.
#pragma once

void xParticleBatchPreRender();
