#include "game/env/zEnv.h"

void zEnvStartingCamera(_zEnv*) {}
