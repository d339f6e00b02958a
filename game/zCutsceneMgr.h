// Cutscene managers: the scene objects that start, run and end in-engine cutscenes.
#pragma once

#include "core/base/xBase.h"

struct zCutsceneMgr {
    xBase base;
};

// Blocks until the manager's cutscene is loaded, then starts it.
void zCutsceneMgrFinishLoad(xBase* mgr);
