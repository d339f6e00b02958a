// The cutscene manager.
#pragma once

class xSerial;
struct zCutsceneMgr;

// A cutscene manager keeps nothing in the save data.
inline void zCutsceneMgrSave(zCutsceneMgr*, xSerial*) {}
inline void zCutsceneMgrLoad(zCutsceneMgr*, xSerial*) {}
