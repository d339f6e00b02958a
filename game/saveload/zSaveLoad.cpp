#include "game/saveload/zSaveLoad.h"

#include "core/pad/xPad.h"
#include "core/save/xSaveGame.h"
#include "core/save/xSerial.h"
#include "core/snd/xSndMgr.h"
#include "core/str/xString.h"
#include "core/text/xText.h"
#include "core/util/xUtil.h"
#include "game/event/zEvent.h"
#include "game/menu/zMenu.h"
#include "game/scene/zScene.h"
#include "game/zDispatcher.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "platform/save/iSaveGame.h"

#include <cmath>
#include <cstdio>
#include <cstring>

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

// hook: until the card prompts
int32_t zSaveLoad_BadCardAvailable() {
    return 0;
}
// hook: until the card prompts
int32_t zSaveLoad_BadCardNeeded() {
    return 0;
}

// hook: until the save and load screens
void zSaveLoad_Tick(bool) {}

// ---- Module state --------------------------------------------------------------------------

int32_t currentCard = -1;
int32_t currentGame = -1;
int32_t autoSaveCard = -1;
char currSceneStr[32] = "TEMP";
char sceneRead[32] = "0000";
int32_t sNeeded = 0;
int32_t sAvailable = 0;
int32_t sAccessType = 0;
zSaveLoadGameEntry zSaveLoadGameTable[3];

namespace {

constexpr uint32_t kRoomId = xFourCC('R', 'O', 'O', 'M');
constexpr uint32_t kPrefId = xFourCC('P', 'R', 'E', 'F');
constexpr uint32_t kEventVisible = 3;
constexpr uint32_t kEventInvisible = 4;
constexpr int32_t kSpatulasForAll = 68;

void forgetState() {
    currentCard = currentGame = autoSaveCard = -1;
    std::snprintf(currSceneStr, sizeof currSceneStr, "TEMP");
    std::snprintf(sceneRead, sizeof sceneRead, "0000");
    sNeeded = sAvailable = sAccessType = 0;
    zSaveLoad_ClearSlotTable();
}
const bool sPowerOnHooked = hostAddPowerOnHook(forgetState);

// A text of the tables by name, "" when they lack it.
void findText(const char* key, char* out, size_t size) {
    uint32_t len = 0;
    const char* t = xTextFindString(key, &len);
    if (t == nullptr)
        len = 0;
    std::snprintf(out, size, "%.*s", static_cast<int>(len), t != nullptr ? t : "");
}

// The level name of a world (1-based); "????" for none or a world without text.
void levelName(int32_t world, char* out, size_t size) {
    if (world >= 1) {
        char key[32];
        std::snprintf(key, sizeof key, "LEVEL TXT %d", static_cast<int>(world));
        uint32_t len = 0;
        const char* t = xTextFindString(key, &len);
        if (t != nullptr) {
            std::snprintf(out, size, "%.*s", static_cast<int>(len), t);
            return;
        }
    }
    std::snprintf(out, size, "????");
}

int32_t worldOf(uint32_t sceneId) {
    int32_t world = 0, task = 0;
    if (!zDispatcher_FindWorldTask(sceneId, &world, &task))
        return 0;
    return world;
}

void showMessage(const char* name, bool show) {
    zEntEvent(name, show ? kEventVisible : kEventInvisible);
}

bool validLabel(const char* label) {
    if (label == nullptr || label[0] == '\0')
        return false;
    for (const char* c = label; *c != '\0'; c++) {
        const unsigned char ch = static_cast<unsigned char>(*c);
        if ((ch >= 'A' && ch <= 'z') || (ch >= '0' && ch <= '9'))
            continue;
        if (std::strchr(" !.',-&", ch) == nullptr)
            return false;
    }
    return true;
}

} // namespace

int32_t zSaveLoad_Target(int32_t physicalSlot) {
    st_XSAVEGAME_DATA* s = xSGInit(XSG_MODE_LOAD);
    int max = 0;
    const int count = xSGTgtCount(s, &max);
    if (count < 0)
        return -1; // the session stays open, as the card layer left it
    xSGDone(s);
    if (count == 1)
        return 0;
    if (count == 2)
        return physicalSlot;
    return -1;
}

// ---- The "ROOM" and "PREF" clients ---------------------------------------------------------

int xSGT_SaveInfoCB(void*, st_XSAVEGAME_DATA*, int* firstSize, int* reservedSize) {
    *firstSize = xSGWriteStrLen(currSceneStr);
    *reservedSize = *firstSize * 2;
    return 1;
}

int xSGT_SaveProcCB(void*, st_XSAVEGAME_DATA* session, st_XSAVEGAME_WRITECONTEXT* ctx) {
    if (globals.sceneCur != nullptr)
        std::snprintf(currSceneStr, sizeof currSceneStr, "%s",
                      xUtil_idtag2string(globals.sceneCur->sceneID, 0));
    const int n = static_cast<int>(std::strlen(currSceneStr));
    return xSGWriteData(session, ctx, currSceneStr, 1, n) + 1;
}

int xSGT_LoadLoadCB(void*, st_XSAVEGAME_DATA* session, st_XSAVEGAME_READCONTEXT* ctx, uint32_t,
                    int) {
    char text[32];
    std::memset(text, 0, sizeof text);
    const int n = static_cast<int>(std::strlen(currSceneStr));
    xSGReadData(session, ctx, text, 1, n);
    if (static_cast<int>(std::strlen(text)) != n)
        return 0;
    // The code names the scene, and so the packs, the game opens next.
    for (int i = 0; i < n; i++) {
        const char c = text[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return 0;
    }
    std::memcpy(sceneRead, text, sizeof sceneRead);
    return 1;
}

int xSGT_SaveInfoPrefsCB(void*, st_XSAVEGAME_DATA*, int* firstSize, int* reservedSize) {
    *firstSize = 20;
    *reservedSize = 40;
    return 1;
}

int xSGT_SaveProcPrefsCB(void*, st_XSAVEGAME_DATA* session, st_XSAVEGAME_WRITECONTEXT* ctx) {
    const int mode = gSnd.soundMode;
    const float music = xSndMgrGetUserVolume(XSND_CAT_MUSIC);
    const float effects = xSndMgrGetUserVolume(0);
    const int vibration = globals.option_vibration;
    const int subtitles = globals.option_subtitles;
    int sum = xSGWriteData(session, ctx, &mode, 1);
    sum += xSGWriteData(session, ctx, &music, 1);
    sum += xSGWriteData(session, ctx, &effects, 1);
    sum += xSGWriteData(session, ctx, &vibration, 1);
    sum += xSGWriteData(session, ctx, &subtitles, 1);
    return sum + 1;
}

int xSGT_LoadPrefsCB(void*, st_XSAVEGAME_DATA* session, st_XSAVEGAME_READCONTEXT* ctx, uint32_t,
                     int) {
    int mode = 0;
    if (xSGReadData(session, ctx, &mode, 1) == 1 && gSnd.soundMode != 0 && mode != 0 &&
        mode >= 0 && mode <= 2)
        gSnd.soundMode = mode; // a console in mono stays mono; the output is not set up again
    float music = NAN, effects = NAN;
    xSGReadData(session, ctx, &music, 1);
    xSGReadData(session, ctx, &effects, 1);
    int vibration = globals.option_vibration, subtitles = globals.option_subtitles;
    if (xSGReadData(session, ctx, &vibration, 1) == 1)
        globals.option_vibration = vibration;
    if (xSGReadData(session, ctx, &subtitles, 1) == 1)
        globals.option_subtitles = subtitles;
    if (std::isfinite(music))
        xSndMgrSetUserVolume(XSND_CAT_MUSIC, music);
    if (std::isfinite(effects))
        xSndMgrSetUserVolume(-2, effects);
    xPadRumbleEnable(globals.currentActivePad, globals.option_vibration != 0);
    return 1;
}

// ---- Saving and loading --------------------------------------------------------------------

int32_t zSaveLoad_SaveGame() {
    const int32_t target = zSaveLoad_Target(currentCard);
    autoSaveCard = currentCard;
    showMessage("sv mc dontremove", true);
    for (int i = 0; i < 5; i++)
        zSaveLoad_Tick(true);

    st_XSAVEGAME_DATA* s = xSGInit(XSG_MODE_SAVE);
    if (!xSGCheckMemoryCard(s, currentCard)) {
        showMessage("sv mc dontremove", false);
        xSGDone(s);
        xSGAutoSave_GetCache()->Discard();
        return 8;
    }
    if (s == nullptr) {
        showMessage("sv mc dontremove", false);
        xSGAutoSave_GetCache()->Discard();
        return -1;
    }
    xSGTgtSelect(s, target);
    xSGGameSet(s, currentGame);

    if (globals.sceneCur != nullptr)
        zSceneSave(globals.sceneCur);
    xSGAddSaveClient(s, kRoomId, nullptr, xSGT_SaveInfoCB, xSGT_SaveProcCB);
    xSGAddSaveClient(s, kPrefId, nullptr, xSGT_SaveInfoPrefsCB, xSGT_SaveProcPrefsCB);
    xSerial_svgame_register(s, XSG_MODE_SAVE);

    const uint32_t sceneId = globals.sceneCur != nullptr ? globals.sceneCur->sceneID : 0;
    const int32_t world = worldOf(sceneId);
    char label[64];
    levelName(world, label, sizeof label);
    // Unsigned, as the count is kept: 68 spatulas make the whole game.
    uint32_t progress = static_cast<uint32_t>(globals.player.virarovCount) * 100u /
                        static_cast<uint32_t>(kSpatulasForAll);
    if (progress > 100)
        progress = 100;
    const int thumbnail = world >= 1 ? world - 1 : 0;

    bool failed = xSGSetup(s, currentGame, label, static_cast<int>(progress), 0, thumbnail) == 0;
    bool written = false;
    en_XSG_WHYFAIL why = XSG_WHYERR_NONE;
    if (!failed) {
        if (xSGProcess(s) != 0) {
            const int status = xSGAsyncStatus(s, 1, &why, nullptr);
            written = status == 2;
            if (status != 3)
                why = XSG_WHYERR_NONE;
        } else {
            failed = true;
        }
    }
    if (!failed && xSGWrapup(s) == 0)
        failed = true;
    if (!xSGCheckMemoryCard(s, currentCard)) {
        showMessage("sv mc dontremove", false);
        xSGDone(s);
        xSGAutoSave_GetCache()->Discard();
        return 8;
    }
    const int32_t physSlot = xSGTgtPhysSlotIdx(s, target);
    showMessage("sv mc dontremove", false);
    if (xSGDone(s) == 0)
        failed = true;

    if (written && !failed) {
        xSGAutoSave_GetCache()->SetCache(target, currentGame, physSlot);
        globals.autoSaveArmed = 1;
        return 1;
    }
    xSGAutoSave_GetCache()->Discard();
    switch (why) {
    case XSG_WHYERR_DAMAGE:
    case XSG_WHYERR_OTHER: return 7;
    case XSG_WHYERR_NOCARD:
    case XSG_WHYERR_CARDWRITE: return 8;
    default: return -1;
    }
}

int32_t zSaveLoad_LoadGame() {
    constexpr int kReasonReadFailed = 1;
    constexpr int kReasonCorrupt = 5;
    const int32_t target = zSaveLoad_Target(currentCard);
    autoSaveCard = currentCard;
    showMessage("ld mc dontremove", true);
    for (int i = 0; i < 5; i++)
        zSaveLoad_Tick(true);

    st_XSAVEGAME_DATA* s = xSGInit(XSG_MODE_LOAD);
    if (s == nullptr) {
        showMessage("ld mc dontremove", false);
        xSGAutoSave_GetCache()->Discard();
        return -1;
    }
    xSGTgtSelect(s, target);
    xSGGameSet(s, currentGame);
    xSGAddLoadClient(s, kRoomId, nullptr, xSGT_LoadLoadCB);
    xSGAddLoadClient(s, kPrefId, nullptr, xSGT_LoadPrefsCB);
    xSerial_svgame_register(s, XSG_MODE_LOAD);
    bool failed = xSGSetup(s) == 0;
    bool read = false;
    int reason = 0;
    if (!failed) {
        if (xSGProcess(s) != 0) {
            en_XSG_WHYFAIL why = XSG_WHYERR_NONE;
            const int status = xSGAsyncStatus(s, 1, &why, nullptr);
            read = status == 2;
            if (status == 3) {
                reason = kReasonReadFailed;
                failed = true;
            }
        } else {
            failed = true;
        }
    }
    if (!failed) {
        const int r = xSGWrapup(s);
        if (r < 0) {
            reason = kReasonCorrupt;
            failed = true;
        } else if (r == 0) {
            failed = true;
        }
    }
    const int32_t physSlot = xSGTgtPhysSlotIdx(s, target);
    showMessage("ld mc dontremove", false);
    if (xSGDone(s) == 0)
        failed = true;

    if (read && !failed) {
        xSGAutoSave_GetCache()->SetCache(target, currentGame, physSlot);
        globals.autoSaveArmed = 1;
        return 1;
    }
    xSGAutoSave_GetCache()->Discard();
    if (reason == kReasonCorrupt)
        return 7;
    if (reason == kReasonReadFailed)
        return 5;
    return -1;
}

// ---- The slot table ------------------------------------------------------------------------

void zSaveLoad_ClearSlotTable() {
    std::memset(zSaveLoadGameTable, 0, sizeof zSaveLoadGameTable);
}

void zSaveLoad_ListSlots() {
    const int32_t target = zSaveLoad_Target(currentCard);
    char empty[64], damaged[64];
    findText("SV EMPTY TXT", empty, sizeof empty);
    findText("SV DAMAGED SAVE NAME TXT", damaged, sizeof damaged);
    for (int slot = 0; slot < 3; slot++) {
        zSaveLoadGameEntry& e = zSaveLoadGameTable[slot];
        st_XSAVEGAME_DATA* s = xSGInit(XSG_MODE_LOAD);
        xSGTgtSelect(s, target);
        if (xSGGameIsEmpty(s, slot)) {
            std::snprintf(e.label, sizeof e.label, "%s", empty);
            std::snprintf(e.date, sizeof e.date, "%.31s", empty);
            e.progress = 0;
            e.size = 0;
            e.thumbIndex = 0xFF;
        } else if (iSGIsGameCorrupt(xSGCardSession(s), slot)) {
            std::snprintf(e.label, sizeof e.label, "%s", damaged);
            std::snprintf(e.date, sizeof e.date, "%.31s", damaged);
            e.progress = 0;
            e.size = 0;
            e.thumbIndex = 0xFF;
        } else {
            const char* label = xSGGameLabel(s, slot);
            std::snprintf(e.label, sizeof e.label, "%s", label != nullptr ? label : "");
            // A game saved in the start menu's world is labelled with the boot scene's.
            char menuName[64];
            levelName(worldOf(SCENE_ID_MNU_START), menuName, sizeof menuName);
            if (icompare({e.label, std::strlen(e.label)}, {menuName, std::strlen(menuName)}) == 0)
                levelName(worldOf(xFourCCFromText(globals.bootScene)), e.label, sizeof e.label);
            std::snprintf(e.date, sizeof e.date, "%s", xSGGameModDate(s, slot));
            e.progress = xSGGameProgress(s, slot);
            const int64_t bytes = xSGGameSize(s, slot);
            e.size = static_cast<int32_t>((bytes > 0 ? (bytes + 8191) / 8192 : 0) + 2);
            e.thumbIndex = e.label[0] != '\0'
                               ? static_cast<uint8_t>(xSGGameThumbIndex(s, slot) & 0xFF)
                               : 0xFF;
        }
        xSGDone(s);
    }
}

namespace {

// A slot's name before the numbering of equal labels.
void slotName(const zSaveLoadGameEntry& e, const char* damaged, const char* single,
              const char* plural, char* out, size_t size) {
    if (!validLabel(e.label)) {
        std::snprintf(out, size, "%s", damaged);
        return;
    }
    char shortDate[32];
    char head[6];
    std::memcpy(head, e.date, 5);
    head[5] = '\0';
    head[2] = '/';
    std::snprintf(shortDate, sizeof shortDate, "%s/%c%c", head, e.date[8], e.date[9]);
    std::snprintf(out, size, "%d%%  %s    (%d %s)\n%s", static_cast<int>(e.progress), shortDate,
                  static_cast<int>(e.size), e.size == 1 ? single : plural, e.label);
}

} // namespace

void zSaveLoad_BuildName(char* out, unsigned long maxLen, int32_t slot) {
    if (out == nullptr || maxLen == 0)
        return;
    out[0] = '\0';
    if (slot < 0 || slot >= 3)
        return;
    char damaged[64], single[64], plural[64];
    findText("SV DAMAGED SAVE NAME TXT", damaged, sizeof damaged);
    findText("DISK STORAGE UNITS SINGLE TXT", single, sizeof single);
    findText("DISK STORAGE UNITS TXT", plural, sizeof plural);
    char name[128];
    slotName(zSaveLoadGameTable[slot], damaged, single, plural, name, sizeof name);
    int same = 0;
    for (int32_t i = 0; i < slot; i++) {
        if (std::strcmp(zSaveLoadGameTable[i].label, zSaveLoadGameTable[slot].label) != 0)
            continue;
        char other[128];
        slotName(zSaveLoadGameTable[i], damaged, single, plural, other, sizeof other);
        if (std::strcmp(other, damaged) != 0)
            same++;
    }
    // Bounded by the caller's size, numbered or not.
    if (same == 0)
        std::snprintf(out, maxLen, "%s", name);
    else
        std::snprintf(out, maxLen, "%s (%d)", name, same);
}

// ---- What the text variables read ----------------------------------------------------------

int32_t zSaveLoad_SpaceAvailable() {
    return sAvailable;
}
int32_t zSaveLoad_SpaceNeeded() {
    return sNeeded;
}
int32_t zSaveLoad_AccessKind() {
    return sAccessType;
}
int32_t zSaveLoad_AutoSaveCard() {
    return autoSaveCard;
}
int32_t zSaveLoad_SelectedCard() {
    return currentCard;
}
int32_t zSaveLoad_SelectedGame() {
    return currentGame;
}
const char* zSaveLoad_GameName(int32_t game) {
    if (game < 0 || game >= 3)
        return "Empty";
    return zSaveLoadGameTable[game].label;
}
bool zSaveLoad_GameHasData(int32_t game) {
    if (game < 0 || game >= 3)
        return false;
    const int32_t target = zSaveLoad_Target(currentCard);
    st_XSAVEGAME_DATA* s = xSGInit(XSG_MODE_LOAD);
    if (s == nullptr)
        return false;
    const bool has = xSGTgtSelect(s, target) != 0 && xSGGameIsEmpty(s, game) == 0;
    xSGDone(s);
    return has;
}
