// The sound manager.
#pragma once

#include <cstdint>

struct xSndGlobals {
    // Speaker mode: 0 mono, 1 stereo, 2 surround; applied with iSndSetMode.
    int32_t soundMode;
};

extern xSndGlobals gSnd;

void xSndMgrInit();

// The environmental (reverb) effect, by number.
typedef int32_t xSndEffect;

xSndEffect xSndMgrGetEffect();
// Nothing happens when the effect is the current one.
void xSndMgrSetEffect(xSndEffect effect);
// Stops the sounds of a group; -3 addresses every group.
void xSndMgrStopSounds(int16_t group, bool flag);
void xSndMgrUpdate();

// Prepares the sound manager for a new scene.
inline void xSndMgrSceneInit() {}
