#include "core/snd/xSndMgr.h"

xSndGlobals gSnd;

void xSndMgrInit() {}

xSndEffect xSndMgrGetEffect() {
    return 0;
}
void xSndMgrSetEffect(xSndEffect) {}
void xSndMgrStopSounds(int16_t, bool) {}
void xSndMgrUpdate() {}

void xSndMgrPauseSounds(int16_t, bool, bool) {}
void xSndMgrStop(iSndHandle&) {}
xSndGroup* xSndMgr_AllocGroup(uint8_t) {
    return nullptr;
}
iSndGroupHandle xSndMgrGetSoundGroup(uint32_t) {
    return -1;
}
uint32_t xSndMgrGetSoundCount(iSndGroupHandle) {
    return 0;
}
uint32_t xSndMgrGetSoundId(iSndGroupHandle, uint32_t) {
    return 0;
}
