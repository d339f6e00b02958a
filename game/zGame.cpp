#include "game/zGame.h"

#include "core/pad/xPad.h"
#include "game/zGlobals.h"
#include "platform/system/iSystem.h"

void zGameInit(uint32_t) {}
void zGameSetup() {}

// Until the game loop proper is in place, a game lasts one frame.
void zGameLoop() {
    xPadUpdate(globals.currentActivePad, SECS_PER_VBLANK);
    iVSync();
}

void zGameExit() {}
