// Game particle generators.
#pragma once

inline void zParticleSetup() {}
inline void zParticleReset() {}
inline void zParticleSceneEnter() {}

void zParticlePreRender();

inline void zParticleUpdate(float) {}
inline void zParticleCustomUpdate(float) {}
inline void zParticleRender() {}
