// Splashes: the scene-level host of the liquid splash effects. Each scene entry registers
// its six batched particle systems (mist, ring, streak, plume, trail, drips). No splash
// type and no splash texture is defined, so no emitter storage is made, nothing in the game
// emits into the systems, and the per-frame update and render return at once. The systems'
// particles still run by their kinds' steps (below) whenever any are there.
#pragma once

#include "core/math/xVec3.h"

#include <cstdint>

// One splash particle (mist, ring and plume; the trail runs as rings, the drips as plumes).
// Each step it ages by the frame time and dies once its age reaches its life; until then it
// flies by its velocity, grows by its growth (never below 0), and its alpha falls from the
// colour's to 0 over its life. Mist drifts; plume particles fall, their velocity lowered by
// the gravity each second; rings lie flat, facing up, and spread without moving.
struct zSplashParticle48 {
    xVec3 pos;
    xVec3 vel;
    float age, life; // seconds
    float size, growth;
    uint8_t color[4];
    float gravity;
};
static_assert(sizeof(zSplashParticle48) == 48);

// A streak: a particle that falls as a plume particle does and is drawn as a line `length`
// long behind its head, along its flight, `size` wide.
struct zSplashStreak {
    zSplashParticle48 head;
    xVec3 dir; // of its flight at the last step (unit), up before its first
    float length;
};
static_assert(sizeof(zSplashStreak) == 64);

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
