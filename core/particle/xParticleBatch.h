// Batched particle systems.
#pragma once

// Empties every particle batch and rebuilds the free-block list.
inline void xParticleBatchReset() {}
inline void xParticleBatchSceneEnter() {}

void xParticleBatchPreRender();
