#include "game/menu/zMenu.h"

#include "core/ini/xIni.h"
#include "core/pad/xPad.h"
#include "game/zGlobals.h"
#include "platform/system/iSystem.h"
#include "game/zGameState.h"

uint32_t SCENE_ID_MNU_START = 0;
uint32_t SCENE_ID_MNU_INGAME = 0;

namespace {
bool sInMenu = false;
bool sFirstBoot = true;
bool sAllowAttract = false;

// The default task states of the main INI file.
constexpr int32_t kMaxTaskWorlds = 20;
constexpr int32_t kMaxTaskStatus = 8;
struct TaskDefaults {
    uint32_t worldCode;
    int32_t count;
    uint8_t status[kMaxTaskStatus];
};
TaskDefaults sTaskDefaults[kMaxTaskWorlds];
int32_t sNumWorlds = 0;

constexpr uint32_t kPlaceholderWorld = ('X' << 24) | ('X' << 16) | ('0' << 8) | '0';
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

void zMenuVQ_InitTaskDefaults(xIniFile* ini) {
    sNumWorlds = 0;
    for (TaskDefaults& row : sTaskDefaults)
        row = {};
    int index = 0;
    while (index >= 0 && sNumWorlds < kMaxTaskWorlds) {
        const char* value = xIniGetString(ini, "TaskStatus", nullptr, index);
        if (value == nullptr)
            break;
        const char* p = value;
        while (*p == ' ' || *p == '\t' || *p == '\n')
            p++;
        TaskDefaults& row = sTaskDefaults[sNumWorlds++];
        // A code cut short by the end of the value keeps the characters there are.
        for (int i = 0; i < 4 && *p != '\0'; i++, p++)
            row.worldCode |= static_cast<uint32_t>(static_cast<uint8_t>(*p)) << (24 - 8 * i);
        for (; *p != '\0' && row.count < kMaxTaskStatus; p++) {
            if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
                continue;
            row.status[row.count++] = static_cast<uint8_t>(*p - '0');
        }
    }
}

int32_t zMenuVQ_TaskWorldCount() {
    return sNumWorlds;
}

bool zMenuVQ_TaskWorld(int32_t row, uint32_t* worldCode, int32_t* taskCount) {
    if (row < 0 || row >= sNumWorlds)
        return false;
    *worldCode = sTaskDefaults[row].worldCode;
    *taskCount = sTaskDefaults[row].count;
    return true;
}

bool zMenuVQ_IsTaskUnlocked(uint32_t worldCode, uint32_t task) {
    if (worldCode == kPlaceholderWorld)
        return false;
    for (int32_t i = 0; i < sNumWorlds; i++) {
        if (sTaskDefaults[i].worldCode != worldCode)
            continue;
        return task < static_cast<uint32_t>(sTaskDefaults[i].count) &&
               sTaskDefaults[i].status[task] != 0;
    }
    return false;
}

void zMenuAllowAtract(bool allow) {
    sAllowAttract = allow;
}
bool zMenuIsAttractAllowed() {
    return sAllowAttract;
}
void zMenuVQ_InitPowerUpMenu() {}
void zMenuVQ_UpdatePowerUpMenu() {}
void zMenuVQ_SaveMenuCounters(xSerial*) {}
void zMenuVQ_LoadMenuCounters(xSerial*) {}
void zMenuVQ_LoadTaskDefaults() {}

// hook: until the front end
int32_t zMenuGetBadCard() {
    return 0;
}

// hook: until the front end
bool zMenuVQ_EnsureFreeAudioStream(bool) {
    return true;
}
