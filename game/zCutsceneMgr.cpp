#include "game/zCutsceneMgr.h"

void zCutsceneMgrFinishLoad(xBase*) {}
