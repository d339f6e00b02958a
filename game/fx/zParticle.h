// Game particle generators.
#pragma once

inline void zParticleSetup() {}
inline void zParticleReset() {}
inline void zParticleSceneEnter() {}

void zParticlePreRender();
