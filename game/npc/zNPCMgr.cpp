#include "game/npc/zNPCMgr.h"

void zNPCMgr_Startup() {}
