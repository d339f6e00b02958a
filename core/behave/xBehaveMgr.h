// The behaviour manager of non-player characters.
#pragma once

void xBehaveMgr_Startup();
