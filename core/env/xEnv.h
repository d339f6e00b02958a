// The scene's environment: world geometry and its collision data.
#pragma once

struct xEnv;

// Sets the environment up for play.
void xEnvSetup(xEnv* env);
