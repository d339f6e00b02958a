// The save and load screens and the autosave.
#pragma once

#include <cstdint>

// Does nothing yet. Once built: the per-frame autosave step.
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

// Does nothing yet. Once built: hands a prompt event (Back, Cancel, Retry, Select Card,
// Select Slot, OK, the user selections, Prompt is dead) and its parameters to the save and
// load flow.
void zSaveLoad_DispatchCB(uint32_t event, const float* param);
// Does nothing yet. Once built: arms an autosave when the options allow autosaving.
inline void zSaveLoadPreAutoSave(bool) {} // hook: until zSaveLoad
// Does nothing yet. Once built: performs the armed autosave.
void zSaveLoad_TriggerAutoSave();

// What the save flow knows of the memory cards, as the text variables show it. Each does
// nothing yet and answers as a save flow that has measured nothing: no free space, nothing
// needed, no card selected (-1), game 0 selected, card 0 for the autosave, access kind 0,
// every saved game "Empty" and holding no data.
int32_t zSaveLoad_BadCardAvailable();
int32_t zSaveLoad_BadCardNeeded();
int32_t zSaveLoad_SpaceAvailable();
int32_t zSaveLoad_SpaceNeeded();
int32_t zSaveLoad_AccessKind();
int32_t zSaveLoad_AutoSaveCard();
int32_t zSaveLoad_SelectedCard();
int32_t zSaveLoad_SelectedGame();
// The name in the save flow's game table of saved game `game` (0..7).
const char* zSaveLoad_GameName(int32_t game);
// Whether saved game `game` (0 or 1) holds data.
bool zSaveLoad_GameHasData(int32_t game);
// Writes the description of saved game `game` into `buf` (at most `size` bytes, NUL
// included).
void zSaveLoad_BuildName(char* buf, unsigned long size, int32_t game);
