// The save and load screens and the autosave.
#pragma once

#include <cstdint>

// The per-frame autosave step.
void zSaveLoadAutoSaveUpdate();
// The save screen's blocking loop; returns when saving is over. No save screen is built
// yet: it returns at once.
void zSaveLoad_SaveLoop();
// The load screen's blocking loop: returns the scene the game is to start with (the code
// "0000" for a new game), switching to Game state 0 after a load or back to Title state 0
// when cancelled. No load screen is built yet: it cancels at once (Title state 0) and
// returns 0.
uint32_t zSaveLoad_LoadLoop();

// Stand-ins a test installs for the two loops (null puts the built-in ones back).
struct zSaveLoadLoopFuncs {
    void (*saveLoop)();
    uint32_t (*loadLoop)();
};
void zSaveLoadSetLoopFuncs(const zSaveLoadLoopFuncs* funcs);
