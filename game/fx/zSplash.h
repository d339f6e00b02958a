// Splashes: the scene-level host of the liquid splash effects. Each scene entry registers
// its six batched particle systems (mist, ring, streak, plume, trail, drips). No splash
// type and no splash texture is defined, so no emitter storage is made, nothing ever emits
// into the systems, and the per-frame update and render return at once.
#pragma once

#include <cstdint>

enum zSplashSystem : int32_t {
    ZSPLASH_MIST,
    ZSPLASH_RING,
    ZSPLASH_STREAK,
    ZSPLASH_PLUME,
    ZSPLASH_TRAIL,
    ZSPLASH_DRIPS,
    ZSPLASH_SYSTEMS
};

void zSplashSceneEnter();
// Forgets the scene's systems; the next scene entry starts the module afresh.
void zSplashSceneExit();
void zSplashUpdate(float dt);
void zSplashRender();

// The batch system registered for one of the six (-1 when none), and whether emitter storage
// was made (tests).
int32_t zSplashSystemId(zSplashSystem which);
bool zSplashHasEmitterStorage();
