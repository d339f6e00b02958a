// Cutscene managers: the scene objects that start, run and end in-engine cutscenes.
#pragma once

#include "core/base/xBase.h"

// Seconds before the player may skip a cutscene (at least 1).
extern float gSkipTimeCutscene;

class xSerial;
struct zCutsceneMgr;

// A cutscene manager keeps nothing in the save data.
inline void zCutsceneMgrSave(zCutsceneMgr*, xSerial*) {}
inline void zCutsceneMgrLoad(zCutsceneMgr*, xSerial*) {}

struct xCutscene;
struct xScene;

struct zCutsceneMgr {
    xBase base;
    const void* asset;
    // The cutscene being loaded or played; null when none.
    xCutscene* csn;
};

// The active manager's per-frame step, run by the scene update in place of the HUD's.
inline void zCutsceneMgrUpdate(xBase*, xScene*, float) {}

// Blocks until the manager's cutscene is loaded, then starts it.
void zCutsceneMgrFinishLoad(xBase* mgr);
