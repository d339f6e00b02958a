// The particle manager: the global particle pool's start and the platform's particle hooks.
#pragma once

// Start-up: the first call after a power-on threads the 500 particles of the pool onto the
// free list (the last of the array at its head); every call hands the platform's particle
// drawing what it needs of the engine and starts it.
void xParMgrInit();
// Threads every particle of the pool onto the free list in array order, whatever groups
// held (what the first start-up does; tests start afresh with it).
void xParMgrThreadPool();
// The platform's frame update of particles (it has nothing to do).
void xParMgrUpdate(float dt);
// The platform's particle render, once a frame after the particle systems.
void xParMgrRender();
