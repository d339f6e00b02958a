// Game particle generators.
#pragma once

inline void zParticleSetup() {}      // hook: until zParticle
inline void zParticleReset() {}      // hook: until zParticle
inline void zParticleSceneEnter() {} // hook: until zParticle
inline void zParticleSceneExit() {}  // hook: until zParticle

void zParticlePreRender();

inline void zParticleUpdate(float) {}       // hook: until zParticle
inline void zParticleCustomUpdate(float) {} // hook: until zParticle
inline void zParticleRender() {}            // hook: until zParticle
