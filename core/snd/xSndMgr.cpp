#include "core/snd/xSndMgr.h"

void xSndMgrInit() {}

xSndEffect xSndMgrGetEffect() {
    return 0;
}
void xSndMgrSetEffect(xSndEffect) {}
void xSndMgrStopSounds(int16_t, bool) {}
void xSndMgrUpdate() {}
