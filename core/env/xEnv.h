// The scene's environment: world geometry and its collision data.
#pragma once

struct iEnv;
struct xLightKit;

// The scene load makes one, zeroed; the world and its level geometry come with the
// environment module.
struct xEnv {
    iEnv* geom; // the platform environment: world, materials
    // The world's light kit; null when none.
    xLightKit* lightKit;
};

// The environment of the current scene; null when none.
extern xEnv* gCurXEnv;

// Sets the environment up for play.
void xEnvSetup(xEnv* env);
// Puts the environment back to its set-up state.
void xEnvSceneReset(xEnv* env);
// Frees the environment built on the scene's world (null is ignored).
void xEnvFree(xEnv* env);
// Does nothing yet. Once built: draws the environment's world.
inline void xEnvRender(xEnv*, bool) {} // hook: until xEnv
