#include "game/zDispatcher.h"

#include "core/base/xBase.h"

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
