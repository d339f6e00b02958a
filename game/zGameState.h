// Game modes and states: the one global mode and the numbered state within it. Every change
// is announced to the scene's dispatchers as an event, and data asks for changes through
// set-state events.
#pragma once

#include <cstdint>

// A mode is a 32-bit value; only the values below mean anything.
enum eGameMode : int32_t {
    eGameMode_None = 0,
    eGameMode_Intro = 1,
    eGameMode_Title = 2,
    eGameMode_Load = 4,
    eGameMode_Options = 5,
    eGameMode_Save = 6,
    eGameMode_Pause = 7,
    eGameMode_Stall = 8,
    eGameMode_Game = 12,
    eGameMode_Count = 13 // mode values run from 0 to 12
};

// The states of the Game mode.
enum eGameState {
    eGameState_FirstTime = 0, // a scene entered, play not begun
    eGameState_Play = 1,
    eGameState_LoseChance = 2,
    eGameState_GameOver = 3,
    eGameState_Idle = 4,
    eGameState_SceneSwitch = 5,
    eGameState_Dead = 6,
    eGameState_Exit = 7
};

// How settled the screen is, for the parts that must not draw over a loading screen or a
// movie.
enum _GameOstrich {
    eGameOstrich_Loading = 0,
    eGameOstrich_PlayingMovie = 1,
    eGameOstrich_InScene = 2
};

extern eGameMode gGameMode;
extern int32_t gGameState;
extern _GameOstrich gGameOstrich;
// Start is ignored for pausing in the frame in which this is set.
extern int32_t startPressed;
// Attack buttons already held when play began; the player clears them.
extern int32_t gBashButton;
extern int32_t gBowlButton;
extern int32_t gCartwheelButton;

// Switches the mode, pausing or resuming the sound groups on the way into or out of the
// frozen modes. A mode value outside 0..12 is refused and changes nothing.
void zGameModeSwitch(eGameMode mode);
// Switches the state within the current mode and announces it. In a mode with a state
// table, a state outside the table is refused and changes nothing.
void zGameStateSwitch(int state);
// Turns a set-state event into a mode and state and switches to them; an event that no
// table holds changes nothing.
void zGameStateSwitchEvent(int event);

eGameMode zGameModeGet();
int zGameStateGet();
void zGameSetOstrich(_GameOstrich o);
_GameOstrich zGameGetOstrich();

// True in the frozen modes: None, Intro, Title, Load, Save, Pause and Stall.
bool zGameIsPaused();

// Pauses (true) or resumes (false) the game's sound groups 0, 1 and 2.
void zGameStatePauseUnpauseSnd(bool pause);

// The movie player's sound-pause callback.
void QV27FMVPauseSoundCB(bool pause);
