#include "game/zDispatcher.h"

void zDispatcher_Startup() {}
void zDispatcherParseINI(xIniFile*) {}
