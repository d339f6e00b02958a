

#include "game/zCutsceneMgr.h"

float gSkipTimeCutscene = 1.0f;

void zCutsceneMgrFinishLoad(xBase*) {}
