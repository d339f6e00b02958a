// The non-player-character manager.
#pragma once

void zNPCMgr_Startup();
void zNPCMgr_scenePostInit();
void zNPCMgr_sceneReset();
