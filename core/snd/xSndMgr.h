// The sound manager.
#pragma once

#include <cstdint>

struct xSndGlobals {
    // Speaker mode: 0 mono, 1 stereo, 2 surround; applied with iSndSetMode.
    int32_t soundMode;
};

extern xSndGlobals gSnd;

void xSndMgrInit();
