// The platform environment: the world geometry as the rendering kit draws it.
#pragma once

struct RpWorld;

struct iEnv {
    // The world the rendering kit draws; null when none.
    RpWorld* world;
};

// Ends the environment's render effects of a frame; the game loop passes null.
void iEnvEndRenderFX(iEnv* env);
