// One game: initialisation for a scene, set-up, the game loop and the exit. Between two
// visits to the front end the main loop calls them in that order.
#pragma once

#include "core/snd/xSndMgr.h"

#include <cstdint>

// Loads the scene and creates the players. With "AsyncLoadingScreen" set the loading thread
// draws the loading screen meanwhile; when it cannot run, the plain loading screen does.
// False when the scene's own pack did not load: the scene is not counted as loaded and
// the caller decides whether the game can go on (xSTWhyNotLoaded says why).
bool zGameInit(uint32_t sceneId);
// Prepares the loaded scene for play.
void zGameSetup();
// Runs gameplay frames until the game leaves play (the Game mode with a state other than
// play, game over or the idle state 4), then returns to its caller.
void zGameLoop();
// One frame's picture, as the game loop makes it after its updates: the camera effects, the
// render preparation and the effects before it, the scene's passes and the top text, then
// the frame shown on the screen (a retrace's wait without a scene).
void zGameDrawFrame(float dt);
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
// What the system messages ask of the game (the mode, the menu, the bus stop, the loop's
// state, the scene, the control owners, a cutscene; the stall and the reported flag).
struct xTRCGameHooks;
xTRCGameHooks zGameTRCHooks();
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
// Seconds of counted play until the next switch; 4.0 at the start of a run. Each switch
// waits SOAK_DELAY + SOAK_DELAYRAND * r seconds more, r a random number in 0..1.
extern float soaktime;
constexpr float SOAK_DELAY = 2.0f;
constexpr float SOAK_DELAYRAND = 4.0f;
// The invented portal through which the soak test leaves a scene; never loaded from data.
struct xPortalAsset;
struct _zPortal;
extern xPortalAsset dummyPortalAsset;
extern _zPortal dummyPortal;

// The next scene of the soak list (the four characters as a big-endian word), 0 when the
// list is empty: once forward from the second entry to the last, once backward to the first,
// then at random, avoiding the current scene when another can be found. Prints the
// switch. A list of one scene stays on that scene.
uint32_t PickNextSoak();
// The soak step of the mode update (the Game mode, state 1, no cutscene): counts two video
// frames down from `soaktime` per call, whatever the frame time `dt`; once below 0 it asks
// for a switch through the dummy portal (state 5, not announced) and draws the next delay.
void zGameSoakStep(float dt);
// Starts the soak state over: the list is counted again, forward from its first entry,
// and `soaktime` is 4.0.
void zGameSoakRestart();
// In a soak test, the soak's own switch into `scene`, once the scene before has been left
// (and its state saved) and before `scene` loads. What runs on from visit to visit by design
// would make no two visits alike: the random generators (the boulder generator's scatter) and
// the saved progress that the scene's set-up restores (the player's, the counters' and the
// scene's own save clients: a counter's count, a crate hidden). The first such switch into a
// scene keeps them; every later one puts them back, so each return starts as that first visit
// did and anything else it plays differently was left behind by a scene before it. The first
// SOAK_STARTS_KEPT scenes switched into are kept; the soak's own picks and delays are drawn
// before the hand-over, so they go on varying.
void zGameSoakHandOver(uint32_t scene);
constexpr int32_t SOAK_STARTS_KEPT = 32;
// In a soak test, SOAK_CHECK_FRAMES video frames after a scene entered through the soak's
// own switch (handed over as above) is first seen ready at a frame's end, the game reports
// "SOAKTEST: Scene DM01 entered at frame F, state 60 frames on: HASH", HASH the game mode,
// state and scene part of the replay hash (zStateHash.h): scripts/soak.sh checks that every
// visit to a scene reports its first visit's. The scene the run boots into through the front
// end is not reported: it is entered another way (the front end's own loop, its load ending
// elsewhere in a video frame, so its second frame is a little shorter or longer).
constexpr uint32_t SOAK_CHECK_FRAMES = 60;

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

// The pieces of the game's initialisation and set-up that the menu scene shares.
// Marks the last "PLYR" asset as the player, gives it the model of each of the scene's
// player characters, records the first as the current one and resets the player.
void zGamePlayersInit(uint32_t sceneId);
// Puts the player at the start marker `sPlayerMarkerStartID` names and clears it. With the
// car as the current player the car keeps its own place; `clearForCar` then only clears the
// marker, else it is kept for a later set-up.
void zGamePlayerStartMarker(bool clearForCar);
// Restarts the game loop's frame clock at now, so time spent away (a movie, a load or save
// screen) is not counted in the next frame.
void zGameClockRestart();

// Scenes loaded (the "scene ... loaded" lines) since the program started.
uint32_t zGameScenesLoaded();
// Counts a scene loaded (the game's or the menu's) and prints its line.
void zGameNoteSceneLoaded(uint32_t sceneId);
// Halts the console for a scene whose own pack did not load, naming the file and why.
[[noreturn]] void zGameHaltSceneNotLoaded(uint32_t sceneId);

// Where the game initialisation and set-up find assets. The asset service, unless a test
// stands in for it; null puts the asset service back.
struct zGameAssetFuncs {
    void* (*find)(uint32_t id, uint32_t* size);
    void* (*findByType)(uint32_t type, int index, uint32_t* size);
    int (*countByType)(uint32_t type);
};
void zGameSetAssetFuncs(const zGameAssetFuncs* funcs);
const zGameAssetFuncs& zGameGetAssetFuncs();
