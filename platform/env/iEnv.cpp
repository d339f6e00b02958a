#include "platform/env/iEnv.h"

void iEnvEndRenderFX(iEnv*) {}
