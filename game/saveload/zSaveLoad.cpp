#include "game/saveload/zSaveLoad.h"

#include "game/zGameState.h"

namespace {

// hook: until the save screen
void noSaveScreen() {}

// hook: until the load screen
uint32_t noLoadScreen() {
    zGameModeSwitch(eGameMode_Title);
    zGameStateSwitch(0);
    return 0;
}

zSaveLoadLoopFuncs sLoops = {noSaveScreen, noLoadScreen};

} // namespace

void zSaveLoadSetLoopFuncs(const zSaveLoadLoopFuncs* funcs) {
    sLoops.saveLoop =
        funcs != nullptr && funcs->saveLoop != nullptr ? funcs->saveLoop : noSaveScreen;
    sLoops.loadLoop =
        funcs != nullptr && funcs->loadLoop != nullptr ? funcs->loadLoop : noLoadScreen;
}

void zSaveLoad_SaveLoop() {
    sLoops.saveLoop();
}

uint32_t zSaveLoad_LoadLoop() {
    return sLoops.loadLoop();
}

void zSaveLoadAutoSaveUpdate() {} // hook: until the save flow

void zSaveLoad_DispatchCB(uint32_t, const float*) {} // hook: until the save flow
void zSaveLoad_TriggerAutoSave() {}                  // hook: until the save flow

// hook: until the save flow
int32_t zSaveLoad_BadCardAvailable() {
    return 0;
}
// hook: until the save flow
int32_t zSaveLoad_BadCardNeeded() {
    return 0;
}
// hook: until the save flow
int32_t zSaveLoad_SpaceAvailable() {
    return 0;
}
// hook: until the save flow
int32_t zSaveLoad_SpaceNeeded() {
    return 0;
}
// hook: until the save flow
int32_t zSaveLoad_AccessKind() {
    return 0;
}
// hook: until the save flow
int32_t zSaveLoad_AutoSaveCard() {
    return 0;
}
// hook: until the save flow
int32_t zSaveLoad_SelectedCard() {
    return -1;
}
// hook: until the save flow
int32_t zSaveLoad_SelectedGame() {
    return 0;
}
// hook: until the save flow
const char* zSaveLoad_GameName(int32_t) {
    return "Empty";
}
// hook: until the save flow
bool zSaveLoad_GameHasData(int32_t) {
    return false;
}
// hook: until the save flow
void zSaveLoad_BuildName(char* buf, unsigned long size, int32_t) {
    if (size > 0)
        buf[0] = '\0';
}
