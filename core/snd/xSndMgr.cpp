#include "core/snd/xSndMgr.h"

xSndGlobals gSnd;

void xSndMgrInit() {}

namespace {
float sUserVolume[XSND_CAT_COUNT] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
} // namespace

float xSndMgrGetUserVolume(int16_t category) {
    if (category < 0 || category >= XSND_CAT_COUNT)
        return 0.0f;
    return sUserVolume[category];
}

void xSndMgrSetUserVolume(int16_t category, float volume) {
    volume = volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume);
    if (category >= 0 && category < XSND_CAT_COUNT) {
        sUserVolume[category] = volume;
        return;
    }
    if (category != -2 && category != -3)
        return;
    for (int16_t c = 0; c < XSND_CAT_COUNT; c++)
        if (category == -3 || c != XSND_CAT_MUSIC)
            sUserVolume[c] = volume;
}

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

iSndHandle xSndMgrPlay(iSndGroupHandle, uint32_t, const xVec3*, const xVec3*, xEnt*, const float*,
                       const float*) {
    return -1;
}
bool xSndMgrIsPlaying(iSndHandle) {
    return false;
}

namespace {
// hook: until the sound manager's voice table
bool anyVoiceFree(int32_t, int32_t) {
    return true;
}
bool (*sVoiceAvailable)(int32_t, int32_t) = anyVoiceFree;
} // namespace

void xSndMgrSetVoiceAvailableFunc(bool (*fn)(int32_t, int32_t)) {
    sVoiceAvailable = fn != nullptr ? fn : anyVoiceFree;
}

bool xSndMgrVoiceAvailable(int32_t kind, int32_t flags) {
    return sVoiceAvailable(kind, flags);
}
