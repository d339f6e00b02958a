// The level's particle generators as the scene sees them: seven entry points that reach the
// particle systems (zParticleGenerator.h) answering them.
#pragma once

#include <cstdint>

class zParticleSystem;
class zParticleGenerator;

// Scene enter: the locator pool, the four systems and their handler sets, then one
// generator for every generator asset of the open packs, sorted into the systems' runs.
void zParticleSceneEnter();
// Every generator back to its system, then the systems' own exit.
void zParticleSceneExit();
void zParticleSetup();
// Generators are not reset here: the level's logic sends them Reset.
void zParticleReset();
void zParticleUpdate(float dt);
void zParticlePreRender();
void zParticleRender();

// The four systems, made from the level heap in registry order; each system's run empty.
zParticleSystem** zParticleSystemCreateAll();

// The framework's state, for tests and the debug display.
int32_t zParticleGeneratorCapacity();
int32_t zParticleGeneratorCount();
zParticleGenerator* zParticleGeneratorAt(int32_t i);
zParticleSystem* zParticleSystemAt(int32_t index);
// The systems that answer one entry point (bit order of the handler mask).
int32_t zParticleHandlerSetSize(int32_t set);
zParticleSystem* zParticleHandlerSetAt(int32_t set, int32_t i);
