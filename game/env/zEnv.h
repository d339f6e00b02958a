// The scene's environment object.
#pragma once

struct _zEnv;

// Puts the camera where the environment says play starts.
void zEnvStartingCamera(_zEnv* env);
