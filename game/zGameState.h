// Game modes and states: the one global mode and the state within it.
#pragma once

#include <cstdint>

enum eGameMode {
    eGameMode_None = 0,
    eGameMode_Intro = 1,
    eGameMode_Title = 2,
    eGameMode_Load = 4,
    eGameMode_Options = 5,
    eGameMode_Save = 6,
    eGameMode_Pause = 7,
    eGameMode_Stall = 8,
    eGameMode_Game = 12,
};

extern eGameMode gGameMode;
extern int32_t gGameState;

void zGameModeSwitch(eGameMode mode);
void zGameStateSwitch(int state);
eGameMode zGameModeGet();
int zGameStateGet();
// The game is frozen: the mode is one of None, Intro, Title, Load, Save, Pause, Stall.
bool zGameIsPaused();

// The movie player's sound-pause callback.
void QV27FMVPauseSoundCB(bool pause);
