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

void QV27FMVPauseSoundCB(bool) {}
