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

// The default task table: per world its four-character code and the default status (0..9)
// of each of its tasks, as the main INI file's "TaskStatus" keys give them.
constexpr int32_t ZMENU_MAX_WORLDS = 20;
constexpr int32_t ZMENU_MAX_TASKS = 8;
struct zMenuWorldTasks {
    uint32_t world;
    uint8_t status[ZMENU_MAX_TASKS];
    int32_t taskCount;
};
extern zMenuWorldTasks sDefaultWorldTasks[ZMENU_MAX_WORLDS];
extern int32_t sNumWorlds;

// Fills the default task table from every "TaskStatus" key of the parsed main INI file, in
// file order: a value is the world code, then one status digit per task ("JK01 1 1 0 0").
// Values past the 20th and statuses past the 8th do not fit and are dropped.
void zMenuVQ_InitTaskDefaults(xIniFile* ini);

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
