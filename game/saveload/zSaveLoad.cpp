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

void zSaveLoadAutoSaveUpdate() {}

void zSaveLoad_SaveLoop() {
    sLoops.saveLoop();
}

uint32_t zSaveLoad_LoadLoop() {
    return sLoops.loadLoop();
}
