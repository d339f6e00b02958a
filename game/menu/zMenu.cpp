#include "game/menu/zMenu.h"

#include "core/pad/xPad.h"
#include "game/zGlobals.h"
#include "platform/system/iSystem.h"
#include "game/zGameState.h"

uint32_t SCENE_ID_MNU_START = 0;
uint32_t SCENE_ID_MNU_INGAME = 0;

namespace {
bool sInMenu = false;
bool sFirstBoot = true;
} // namespace

void zMenuStartup() {
    sInMenu = false;
    sFirstBoot = true;
}

void zMenuInit(uint32_t) {
    sInMenu = true;
}
void zMenuSetup() {}

// Until the front end proper is in place, the menu shows one frame and starts a new game,
// leaving through the Game mode's first state as the front end does.
uint32_t zMenuLoop() {
    xPadUpdate(globals.currentActivePad, SECS_PER_VBLANK);
    iVSync();
    sFirstBoot = false;
    zGameModeSwitch(eGameMode_Game);
    zGameStateSwitch(0);
    return 0;
}

void zMenuExit() {
    sInMenu = false;
}
bool zMenuRunning() {
    return sInMenu;
}
bool zMenuIsFirstBoot() {
    return sFirstBoot;
}

void zPickupTableInit() {}

void zMenuVQ_InitTaskDefaults(xIniFile*) {}
void zMenuVQ_InitPowerUpMenu() {}
void zMenuVQ_UpdatePowerUpMenu() {}
void zMenuVQ_SaveMenuCounters(xSerial*) {}
void zMenuVQ_LoadMenuCounters(xSerial*) {}
void zMenuVQ_LoadTaskDefaults() {}
