#include "core/snd/xSndMgr.h"

xSndGlobals gSnd;

void xSndMgrInit() {}
