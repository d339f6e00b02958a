#include "core/save/xSaveGame.h"

void xSGStartup() {}

void xSGAddSaveClient(st_XSAVEGAME_DATA*, uint32_t, void*, xSGSaveInfoCB, xSGSaveWriteCB) {}

void xSGAddLoadClient(st_XSAVEGAME_DATA*, uint32_t, void*, xSGLoadCB) {}

int xSGWriteData(st_XSAVEGAME_DATA*, st_XSAVEGAME_WRITECONTEXT*, const char*, int, int) {
    return 0;
}

int xSGReadData(st_XSAVEGAME_DATA*, st_XSAVEGAME_READCONTEXT*, char*, int, int) {
    return 0;
}
