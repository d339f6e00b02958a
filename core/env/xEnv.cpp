#include "core/env/xEnv.h"

xEnv* gCurXEnv;

void xEnvSetup(xEnv*) {}
void xEnvSceneReset(xEnv*) {}
void xEnvFree(xEnv*) {}
