// Cutscene managers: the scene objects that start, run and end in-engine cutscenes.
#pragma once

// Seconds before the player may skip a cutscene (at least 1).
extern float gSkipTimeCutscene;

class xSerial;
struct zCutsceneMgr;

// A cutscene manager keeps nothing in the save data.
inline void zCutsceneMgrSave(zCutsceneMgr*, xSerial*) {}
inline void zCutsceneMgrLoad(zCutsceneMgr*, xSerial*) {}
