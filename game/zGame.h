// One game: initialisation for a scene, set-up, the game loop and the exit. Between two
// visits to the front end the main loop calls them in that order.
#pragma once

#include "core/snd/xSndMgr.h"

#include <cstdint>

// Loads the scene and creates the players.
void zGameInit(uint32_t sceneId);
// Prepares the loaded scene for play.
void zGameSetup();
// Runs gameplay frames until the game leaves play (the Game mode with a state other than
// play, game over or the idle state 4), then returns to its caller.
void zGameLoop();
// Leaves the scene.
void zGameExit();

// The pause verdict: 0 no, 1 yes, 2 stall instead (a controller is missing).
int zGameOkToPause();
// Pauses the game (the Pause mode, state 0) unless it is paused already.
void zGamePause();
// Freezes the game in the Stall mode (while a system message or the save needs the screen)
// unless it is frozen already; the system-message reset ends the stall.
void zGameStall();
// The game's part of the system-message reset: the controller message may show again, and
// a stall ends (back to the Game mode).
void zGameTRCReset();
// The main loop's progress bar, set by the program at start-up; null for none.
extern void (*zGameShowProgressBar)(int percent);
// Seconds left of the game-over countdown; 0 when none runs.
extern float sGameOverTimer;

// The per-frame handling of the Game states (pause, scene switch, lost life, game over,
// exit), after the frame is drawn.
void zGameUpdateMode();

// Soak test: an unattended run that keeps switching scenes. The flags come from the main
// INI file's "BOOT" key; `soaklevels` is the scene list, ended by a null entry.
extern int32_t gSoak;
extern int32_t enableSuperSoaker;
extern int32_t enableMuttonMasher;
extern const char** soaklevels;
// The built-in list: 32 scene codes and the null entry.
extern const char* allsoaklevels[33];
// Does nothing yet. Once built: the soak test's step in play (may ask for a scene switch).
void zGameSoakStep(float dt);

// The frame time of the current frame, seconds: measured, at most 0.1, one video frame on
// the first frame of a loop and 1/30 on the frame after a disc error.
extern float gRealTimeElapsed;
// Frames since start-up, and frames since the current game loop began.
extern uint32_t gFrameCount;
extern uint32_t gSceneFrameCount;
// Averages of the loop's profiling totals, seconds; nothing acts on them.
extern float gloop_time_secs;
extern float gloop_net_time_secs;
extern float gwait_time_secs;

// The marker the player starts at in the next set-up; 0 for none.
extern uint32_t sPlayerMarkerStartID;

// The music state shared with the music player.
struct zGameMusic {
    uint32_t soundId; // the scene's music
    uint32_t resumeId;
    uint8_t flag;
};
struct zGameMusicTrack {
    iSndHandle handle; // -1: none
    uint32_t soundId;
    int32_t state;
};
extern zGameMusic sMusic;
extern zGameMusicTrack sMusicTrack[2];
extern xSndGroup* spMusicGroup;

// Scenes loaded (the "scene ... loaded" lines) since the program started.
uint32_t zGameScenesLoaded();

// Where the game initialisation and set-up find assets. The asset service, unless a test
// stands in for it; null puts the asset service back.
struct zGameAssetFuncs {
    void* (*find)(uint32_t id, uint32_t* size);
    void* (*findByType)(uint32_t type, int index, uint32_t* size);
    int (*countByType)(uint32_t type);
};
void zGameSetAssetFuncs(const zGameAssetFuncs* funcs);
const zGameAssetFuncs& zGameGetAssetFuncs();
