#include "game/menu/zMenu.h"

#include "core/pad/xPad.h"
#include "game/zGlobals.h"
#include "platform/system/iSystem.h"
#include "game/zGameState.h"

#include "core/ini/xIni.h"
#include "core/util/xUtil.h"

#include <cstring>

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

zMenuWorldTasks sDefaultWorldTasks[ZMENU_MAX_WORLDS] = {};
int32_t sNumWorlds = 0;

namespace {
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
} // namespace

void zMenuVQ_InitTaskDefaults(xIniFile* ini) {
    std::memset(sDefaultWorldTasks, 0, sizeof(sDefaultWorldTasks));
    sNumWorlds = 0;
    if (ini == nullptr)
        return;
    int index = 0;
    while (index >= 0 && sNumWorlds < ZMENU_MAX_WORLDS) {
        const char* value = xIniGetString(ini, "TaskStatus", nullptr, index);
        if (value == nullptr || index < 0)
            break;
        while (isBlank(*value))
            value++;
        if (std::strlen(value) < 4)
            continue;
        zMenuWorldTasks& world = sDefaultWorldTasks[sNumWorlds++];
        world.world = xFourCC(value[0], value[1], value[2], value[3]);
        for (const char* p = value + 4; *p != '\0'; p++) {
            if (isBlank(*p))
                continue;
            if (world.taskCount >= ZMENU_MAX_TASKS)
                break;
            const int digit = *p - '0';
            world.status[world.taskCount++] =
                static_cast<uint8_t>(digit >= 0 && digit <= 9 ? digit : 0);
        }
    }
}
void zMenuVQ_InitPowerUpMenu() {}
void zMenuVQ_UpdatePowerUpMenu() {}
void zMenuVQ_SaveMenuCounters(xSerial*) {}
void zMenuVQ_LoadMenuCounters(xSerial*) {}
void zMenuVQ_LoadTaskDefaults() {}
