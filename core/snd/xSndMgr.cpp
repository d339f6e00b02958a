#include "core/snd/xSndMgr.h"

xSndGlobals gSnd;

void xSndMgrInit() {}

xSndEffect xSndMgrGetEffect() {
    return 0;
}
void xSndMgrSetEffect(xSndEffect) {}
void xSndMgrStopSounds(int16_t, bool) {}
void xSndMgrUpdate() {}
