#include "game/zDispatcher.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"
#include "game/scene/zScene.h"

#include "core/base/xBase.h"
#include "core/mem/xMemMgr.h"

namespace {
int32_t sPreparedScenes = 0;
} // namespace

void zDispatcher_scenePrepare() {
    sPreparedScenes++;
}

void zDispatcher_sceneFinish() {
    sPreparedScenes--;
}

st_ZDISPATCH_DATA* zDispatcher_memPool(int32_t count) {
    if (count < 1)
        return nullptr;
    return static_cast<st_ZDISPATCH_DATA*>(
        xMemAlloc(gActiveHeap, sizeof(st_ZDISPATCH_DATA) * static_cast<uint32_t>(count), 0));
}

st_ZDISPATCH_DATA* zDispatcher_getInst(st_ZDISPATCH_DATA* pool, int32_t i) {
    return pool != nullptr ? &pool[i] : nullptr;
}

void zDispatcher_Init(st_ZDISPATCH_DATA* dispatcher, xAssetView view) {
    xBaseAsset* asset = view.at<xBaseAsset>(0);
    xBaseInit(&dispatcher->base, asset);
    dispatcher->rawass = asset;
    xBaseSetLinks(&dispatcher->base, view, sizeof(xBaseAsset));
}

void zDispatcher_Startup() {}
void zDispatcherParseINI(xIniFile*) {}

void zDispatcher_InitDep(st_ZDISPATCH_DATA*, zScene*) {}

// A dispatcher's saved state is its base record.
void zDispatcher_Save(st_ZDISPATCH_DATA* dispatcher, xSerial* s) {
    xBaseSave(reinterpret_cast<xBase*>(dispatcher), s);
}

void zDispatcher_Load(st_ZDISPATCH_DATA* dispatcher, xSerial* s) {
    xBaseLoad(reinterpret_cast<xBase*>(dispatcher), s);
}

const xBaseKind zDispatcherKind = {
    .name = "Dispatcher",
    .baseType = BT_DISPATCHER,
    .size = sizeof(st_ZDISPATCH_DATA),
    .init = xKindInit<zDispatcher_Init>,
    .setup =
        [](xBase* b, xScene* sc) {
            zDispatcher_InitDep(xKindRecord<st_ZDISPATCH_DATA>(b), static_cast<zScene*>(sc));
        },
    .save = [](xBase* b, xSerial* s) { zDispatcher_Save(xKindRecord<st_ZDISPATCH_DATA>(b), s); },
    .load = [](xBase* b, xSerial* s) { zDispatcher_Load(xKindRecord<st_ZDISPATCH_DATA>(b), s); },
};

bool zDispatcher_FindWorldTask(uint32_t, int32_t* world,
                               int32_t* task) { // hook: until the world table
    if (world != nullptr)
        *world = 0;
    if (task != nullptr)
        *task = 0;
    return false;
}

uint32_t zDispatcher_FindNextValidWorld(uint32_t sceneID) { // hook: until the world table
    return sceneID;
}

uint32_t zDispatcher_FindTaskPointer(uint32_t, int32_t) { // hook: until the world table
    return 0;
}
