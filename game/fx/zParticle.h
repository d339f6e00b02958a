// Game particle generators.
#pragma once

inline void zParticleSetup() {}
inline void zParticleReset() {}

void zParticlePreRender();

inline void zParticleUpdate(float) {}
inline void zParticleCustomUpdate(float) {}
inline void zParticleRender() {}
