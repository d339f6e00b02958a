#include "core/env/xEnv.h"

void xEnvSetup(xEnv*) {}
void xEnvSceneReset(xEnv*) {}
