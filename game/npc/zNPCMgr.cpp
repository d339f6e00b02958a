#include "game/npc/zNPCMgr.h"

void zNPCMgr_Startup() {}
void zNPCMgr_scenePrepare(int32_t) {}
void zNPCMgr_sceneInit() {}
void zNPCMgr_scenePostInit() {}
void zNPCMgr_sceneReset() {}
