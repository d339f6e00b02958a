// Batched particle systems.
#pragma once

// Does nothing yet. Once built: empties every particle batch and rebuilds the free-block list.
inline void xParticleBatchReset() {}      // hook: until xParticleBatch
inline void xParticleBatchSceneEnter() {} // hook: until xParticleBatch
inline void xParticleBatchSceneExit() {}  // hook: until xParticleBatch

void xParticleBatchPreRender();
