// The platform environment: the world geometry as the rendering kit draws it.
#pragma once

struct iEnv;

// Ends the environment's render effects of a frame; the game loop passes null.
void iEnvEndRenderFX(iEnv* env);
