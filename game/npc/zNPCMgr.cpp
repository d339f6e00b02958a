#include "game/npc/zNPCMgr.h"

void zNPCMgr_Startup() {}
void zNPCMgr_scenePostInit() {}
void zNPCMgr_sceneReset() {}
