// Dispatchers: the game's state machine wired in the data.
#pragma once

struct xIniFile;

void zDispatcher_Startup();
void zDispatcherParseINI(xIniFile* ini);

#include "core/base/xBase.h"

#include <cstdint>

class xSerial;
struct zScene;

struct st_ZDISPATCH_DATA {
    xBase base;
    const xBaseAsset* rawass;
};

// Counts the scenes prepared and finished, for the module's own bookkeeping.
void zDispatcher_scenePrepare();
void zDispatcher_sceneFinish();
// `count` zeroed dispatchers from the level heap; null for fewer than 1.
st_ZDISPATCH_DATA* zDispatcher_memPool(int32_t count);
st_ZDISPATCH_DATA* zDispatcher_getInst(st_ZDISPATCH_DATA* pool, int32_t i);
// Scene creation of a "DPAT" asset: a base record, then the links.
void zDispatcher_Init(st_ZDISPATCH_DATA* dispatcher, xAssetView view);

// Resolves the dispatcher's references once every object exists.
void zDispatcher_InitDep(st_ZDISPATCH_DATA* dispatcher, zScene* scene);
void zDispatcher_Save(st_ZDISPATCH_DATA* dispatcher, xSerial* s);
void zDispatcher_Load(st_ZDISPATCH_DATA* dispatcher, xSerial* s);

// ---- The world table ----
// Does nothing yet (finds no world: w and task 0, false). Once built: the world number w
// (1-based) and task of the scene in the world table, true when the scene is in it.
bool zDispatcher_FindWorldTask(uint32_t sceneID, int32_t* world, int32_t* task);
// Does nothing yet (the scene itself). Once built: the scene itself when it may be entered,
// else the next world's scene that may.
uint32_t zDispatcher_FindNextValidWorld(uint32_t sceneID);
// Does nothing yet (0). Once built: the marker id of a task of a scene's world.
uint32_t zDispatcher_FindTaskPointer(uint32_t sceneID, int32_t task);

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zDispatcherKind;
