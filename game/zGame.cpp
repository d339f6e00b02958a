#include "game/zGame.h"

#include "core/pad/xPad.h"
#include "game/zGlobals.h"
#include "platform/system/iSystem.h"

uint32_t gFrameCount = 0;

int32_t gSoak = 0;
int32_t enableSuperSoaker = 0;
int32_t enableMuttonMasher = 0;
const char** soaklevels = nullptr;
const char* allsoaklevels[33] = {
    "AM01", "AM02", "AM03", "BB01", "BB02", "BB03", "DE01", "DE02", "TT01", "TT02", "B101",
    "TR01", "TR02", "TR03", "JK01", "JK02", "B201", "GG02", "SC02", "B301", "PT01", "PT02",
    "PT03", "B401", "B402", "BL01", "BL02", "BL03", "BL04", "FB01", "FB02", "FB03", nullptr,
};

void zGameInit(uint32_t) {}
void zGameSetup() {}

// Until the game loop proper is in place, a game lasts one frame.
void zGameLoop() {
    xPadUpdate(globals.currentActivePad, SECS_PER_VBLANK);
    iVSync();
}

void zGameExit() {}
