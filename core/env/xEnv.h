// The scene's environment: world geometry and its collision data.
#pragma once

struct xEnv;

// Sets the environment up for play.
void xEnvSetup(xEnv* env);
// Puts the environment back to its set-up state.
void xEnvSceneReset(xEnv* env);
