// The front-end menu loop and its helpers.
#pragma once

#include <cstdint>

struct xIniFile;
class xSerial;

// The front-end scene ids: the start menu ("MNUS" in the main INI file) and the in-game
// menu pack ("MNUI"), which every scene but the start menu loads.
extern uint32_t SCENE_ID_MNU_START;
extern uint32_t SCENE_ID_MNU_INGAME;

void zMenuInit(uint32_t sceneId);
void zMenuSetup();
// Runs the front end; returns the scene to play, 0 for a new game.
uint32_t zMenuLoop();
void zMenuExit();
bool zMenuRunning();
bool zMenuIsFirstBoot();

// Fills the pickup table's kind and index bytes from the "PICK" asset.
void zPickupTableInit();

// Start-up state of the front end, set again at each boot.
void zMenuStartup();

// Reads the default task states ("TaskStatus" keys) of the parsed main INI file: each value
// is a four-character world code and then one digit per task ("JK01 1 1 0 0"); at most 20
// values of at most 8 tasks are kept.
void zMenuVQ_InitTaskDefaults(xIniFile* ini);
// True when the task (0-based) of that world code has a non-zero default status. The
// placeholder world XX00, a code no value names and a task past the value's list give false.
bool zMenuVQ_IsTaskUnlocked(uint32_t worldCode, uint32_t task);
// The rows of the default task table, in file order: how many there are, and row `row`'s
// world code and number of tasks (false, with nothing written, for a row that is not there).
int32_t zMenuVQ_TaskWorldCount();
bool zMenuVQ_TaskWorld(int32_t row, uint32_t* worldCode, int32_t* taskCount);

// Does nothing yet (0: no card has failed). Once built: the number of the memory card
// found bad (1 for the first slot).
int32_t zMenuGetBadCard();

// Does nothing yet (true: nothing holds a stream). Once built: frees an audio stream for a
// temporary music track when one can be had.
bool zMenuVQ_EnsureFreeAudioStream(bool force);

// Lets the front end start the attract sequence (true) or not.
void zMenuAllowAtract(bool allow);
bool zMenuIsAttractAllowed();

// The power-up menu: built at set-up in game mode, refreshed at reset.
void zMenuVQ_InitPowerUpMenu();
void zMenuVQ_UpdatePowerUpMenu();
// Save and load every counter of the "TASK COUNTER GROUP" group, in group order.
void zMenuVQ_SaveMenuCounters(xSerial* s);
void zMenuVQ_LoadMenuCounters(xSerial* s);
// Writes the default task statuses into the scene's task counters (a game without saved
// counters).
void zMenuVQ_LoadTaskDefaults();

// Does nothing yet. Once built: draws the memory card's no-space message with the needed and
// available amounts.
inline void render_mem_card_no_space(int32_t, int32_t, int32_t, bool) {} // hook: until zMenu
