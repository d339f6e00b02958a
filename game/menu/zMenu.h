// The front end: the menu scene and its frame loop (intro movies, title, attract movie,
// options, loading a saved game), and the small menu-side services the game uses (default
// task states, task counters, the pause menu's power-up counters, the start-up memory-card
// check, the audio-stream guard and the pickup table).
#pragma once

#include <cstdint>

struct xIniFile;
class xSerial;

// The front-end scene ids: the start menu ("MNUS" in the main INI file) and the in-game
// menu pack ("MNUI"), which every scene but the start menu loads.
extern uint32_t SCENE_ID_MNU_START;
extern uint32_t SCENE_ID_MNU_INGAME;

// Start-up state of the front end, set again at each boot: first boot, not in the menu.
void zMenuStartup();

// Loads the menu scene, chooses its music and enters the Intro (first boot) or the Title.
void zMenuInit(uint32_t sceneId);
// Prepares the menu scene: timers, the player (hidden, without control) at its start
// marker, the starting camera and the scene's prepare events.
void zMenuSetup();
// Runs menu frames until the mode becomes Game and returns the scene to play: 0 for a new
// game at the INI file's boot scene.
uint32_t zMenuLoop();
// Shows the player again, stops music and sounds and leaves the menu scene.
void zMenuExit();
bool zMenuRunning();
bool zMenuIsFirstBoot();
// Whether the title may start the attract movie (data sets it through a dispatcher).
void zMenuAllowAtract(bool allow);
bool zMenuIsAttractAllowed();
// Around every movie: false restarts both loops' clocks so the movie's time is not counted.
void zMenuPause(bool paused);
// Restarts the front end's idle clocks after something outside the menu's frames (an upgrade
// movie) took time: the frame clocks start from now and the attract movie waits 45 s again.
void zMenuRestartIdleTimers();
// Seconds left before the title may start the attract movie.
float zMenuAttractTimeLeft();
// The main loop's progress bar, drawn while the menu scene loads (null: none).
void zMenuSetProgressFunc(void (*fn)(int percent));

// Reads the default task states: every "TaskStatus" value, "JK01 1 1 0 0" giving world
// JK01 with the statuses 1, 1, 0, 0. At most 20 worlds and 8 statuses each are kept; a value
// too short for a world code is skipped.
void zMenuVQ_InitTaskDefaults(xIniFile* ini);
// Whether a world's task (from 0) has a non-zero default status. False for the empty world
// "XX00", for a world no row holds and for a task past the row's statuses.
bool zMenuVQ_IsTaskUnlocked(uint32_t worldCode, uint32_t task);
// The rows of the default task table, in file order: how many there are, and row `row`'s
// world code and number of tasks (false, with nothing written, for a row that is not there).
int32_t zMenuVQ_TaskWorldCount();
bool zMenuVQ_TaskWorld(int32_t row, uint32_t* worldCode, int32_t* taskCount);
// Writes the default statuses into the scene's task counters "COUNTER_ww_tt_CODE" (world
// row and task from 1).
void zMenuVQ_LoadTaskDefaults();
// Save and load every counter of the "TASK COUNTER GROUP" group, in group order.
void zMenuVQ_SaveMenuCounters(xSerial* s);
void zMenuVQ_LoadMenuCounters(xSerial* s);
// The pause menu's power-up counters: found at set-up, refilled at reset, from the player's
// power-up levels and points.
void zMenuVQ_InitPowerUpMenu();
void zMenuVQ_UpdatePowerUpMenu();
// Stops the sounds of sound group 2 and, when still no stream voice is free and music may
// stop, the first music track (remembered for resuming) when the second one is playing.
// Returns whether a stream voice is free.
bool zMenuVQ_EnsureFreeAudioStream(bool mayStopMusic);

// The start-up memory-card check. Returns 1 when the card is fine, else 0 with a, b, c set
// to the problem: -1 not formatted, -2 wrong device, -3 no card, -4 corrupt file, -5 format
// test failed; otherwise what the room test filled in.
int32_t zMenuCardCheckStartup(int32_t* a, int32_t* b, int32_t* c);
// The bad card's slot + 1 (0: none).
int32_t zMenuGetBadCard();
// Copies the corrupt files' names (at most 3) and returns how many.
int32_t zMenuGetCorruptFile(char (*names)[64]);

// Fills the pickup table's kind and index bytes from the "PICK" asset the globals hold.
void zPickupTableInit();
