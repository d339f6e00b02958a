// Dispatchers: the game's state machine wired in the data. A dispatcher turns the events it
// receives into global actions (options, volumes, game state, warp, check points ...); the
// module also owns the world table of the main INI file.
#pragma once

#include "core/base/xBase.h"

#include <cstdint>

struct xIniFile;
class xSerial;
struct zScene;

void zDispatcher_Startup();
void zDispatcher_Shutdown();
// Fills the world table from the "Menu01" .. "Menu20" keys and clears the warp selection.
void zDispatcherParseINI(xIniFile* ini);

struct st_ZDISPATCH_DATA {
    xBase base;
    const xBaseAsset* rawass;
};

// The argument record of a command: its number and the input and output values (either may
// be absent).
struct st_ZDISPATCH_CONTEXT {
    int32_t cmd;
    const int32_t* indata;
    int32_t* outdata;
};

// Counts the scenes prepared and finished, for the module's own bookkeeping.
void zDispatcher_scenePrepare();
void zDispatcher_sceneFinish();
// `count` zeroed dispatchers from the level heap; null for fewer than 1.
st_ZDISPATCH_DATA* zDispatcher_memPool(int32_t count);
st_ZDISPATCH_DATA* zDispatcher_getInst(st_ZDISPATCH_DATA* pool, int32_t i);
// Scene creation of a "DPAT" asset: a base record, then the links.
void zDispatcher_Init(st_ZDISPATCH_DATA* dispatcher, xAssetView view);

// The set-up step: a dispatcher has nothing to resolve.
void zDispatcher_InitDep(st_ZDISPATCH_DATA* dispatcher, zScene* scene);
void zDispatcher_Save(st_ZDISPATCH_DATA* dispatcher, xSerial* s);
void zDispatcher_Load(st_ZDISPATCH_DATA* dispatcher, xSerial* s);

// The dispatcher's event handler: each event it knows becomes one global action.
int32_t ZDSP_elcb_event(xBase* from, xBase* to, uint32_t event, const float* param,
                        xParamWidget widget, uint32_t widgetID);
// Carries out one command: 0..3 pad and vibration, 5 subtitles, 6/7 sound mode, 12..19 music
// and effects volume levels (0..10), 20..23 game state and mode. Always 1.
int32_t ZDSP_doCommand(st_ZDISPATCH_DATA* dispatcher, st_ZDISPATCH_CONTEXT* ctx);

// ---- The world table ----
constexpr int32_t ZDSP_WORLD_COUNT = 20;
constexpr int32_t ZDSP_TASK_COUNT = 10;

struct zDispatcherTask {
    uint32_t sceneCode;   // four characters, first in the top byte: compares with a scene id
    uint32_t pointerHash; // xStrHash of the arrival pointer's name; 0 for none
};
struct zDispatcherWorld {
    char letters[2];
    zDispatcherTask task[ZDSP_TASK_COUNT];
};
extern zDispatcherWorld gDispatcherWorlds[ZDSP_WORLD_COUNT];

// The warp selection (indices 0..19 and 0..9).
int32_t zDispatcher_GetCurrentWorld();
int32_t zDispatcher_GetCurrentTask();
// The world number (1-based) and task number (1-based) of the scene's first entry in the
// world table; both 0, and false, when the scene is in no world.
bool zDispatcher_FindWorldTask(uint32_t sceneID, int32_t* world, int32_t* task);
// The scene itself when its world's first task is unlocked (or no world's is, or it is in
// no world); else the first task's scene of the next world, upward with wrap-around, whose
// first task is unlocked.
uint32_t zDispatcher_FindNextValidWorld(uint32_t sceneID);
// The pointer hash of task `task` (1-based) of the first world holding the scene; 0 when no
// world holds it or the task is outside 1..10.
uint32_t zDispatcher_FindTaskPointer(uint32_t sceneID, int32_t task);

// The volume levels (0..10) as the sound manager holds them: music and effects.
int32_t zDispatcher_GetMusicLevel();
int32_t zDispatcher_GetSfxLevel();

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zDispatcherKind;
