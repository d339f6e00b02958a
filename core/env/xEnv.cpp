#include "core/env/xEnv.h"

xEnv* gCurXEnv;

void xEnvSetup(xEnv*) {}
void xEnvFree(xEnv*) {}
