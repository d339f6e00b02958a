#include "game/zGameState.h"

eGameMode gGameMode = eGameMode_None;
int32_t gGameState = 0;

void zGameModeSwitch(eGameMode mode) {
    gGameMode = mode;
}
void zGameStateSwitch(int state) {
    gGameState = state;
}
eGameMode zGameModeGet() {
    return gGameMode;
}
int zGameStateGet() {
    return gGameState;
}

bool zGameIsPaused() {
    switch (gGameMode) {
    case eGameMode_None:
    case eGameMode_Intro:
    case eGameMode_Title:
    case eGameMode_Load:
    case eGameMode_Save:
    case eGameMode_Pause:
    case eGameMode_Stall:
        return true;
    default:
        return false;
    }
}

void QV27FMVPauseSoundCB(bool) {}
