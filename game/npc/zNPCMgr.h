// The non-player-character manager.
#pragma once

void zNPCMgr_Startup();
