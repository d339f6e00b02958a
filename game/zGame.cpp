#include "game/zGame.h"

#include "platform/system/iSystem.h"

uint32_t gFrameCount = 0;

void zGameInit(uint32_t) {}
void zGameSetup() {}

// Until the game loop proper is in place, a game lasts one frame.
void zGameLoop() {
    iVSync();
}

void zGameExit() {}
