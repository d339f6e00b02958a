/*
 * Runs the memory-card save and load screens and the autosave. The save loop and the load loop are
 * state machines: they pick a card (zSaveLoad_CardPick), pick a game slot (zSaveLoad_GameSelect),
 * then write or read it through an xSG session with the ROOM, PREF and serialiser clients
 * registered. Each wait for the player ticks a whole game frame through zSaveLoad_Tick, while
 * zSaveLoad_DispatchCB turns menu events into saveLoadPromptSel, currentCard and currentGame. A
 * successful save or load fills the autosave cache that zSaveLoad_DoAutoSave writes back to later.
 */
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
#include "core/debug/xDebug.h"
#include "core/particle/xParMgr.h"
#include "game/camera/zCamera.h"
#include "game/zGame.h"
#include "host/card/hostCard.h"
#include "host/os/hostOS.h"
#include "platform/camera/iCamera.h"
#include "platform/render/iDraw.h"
#include "platform/save/iSaveGame.h"
#include "platform/system/iSystem.h"
#include "platform/time/iTime.h"
#include "platform/trc/iTRC.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The loops that zSaveLoad_SaveLoop and zSaveLoad_LoadLoop run. loadLoop is never null; a null
// saveLoop means the built-in save screens.
zSaveLoadLoopFuncs sLoops = {nullptr, zSaveLoad_LoadLoopScreens};

} // namespace

// A null table, or a null loadLoop in it, falls back to the built-in load screens. A null saveLoop
// makes zSaveLoad_SaveLoop run the built-in save screens when called.
void zSaveLoadSetLoopFuncs(const zSaveLoadLoopFuncs* funcs) {
    sLoops.saveLoop = funcs != nullptr ? funcs->saveLoop : nullptr;
    sLoops.loadLoop = funcs != nullptr && funcs->loadLoop != nullptr ? funcs->loadLoop
                                                                     : zSaveLoad_LoadLoopScreens;
}

int32_t zSaveLoad_SaveLoop() {
    // A replaced save loop reports no result, so its callers get 0.
    if (sLoops.saveLoop != nullptr) {
        sLoops.saveLoop();
        return 0;
    }
    return zSaveLoad_SaveLoopScreens();
}

uint32_t zSaveLoad_LoadLoop() {
    return sLoops.loadLoop();
}

// ---- Module state --------------------------------------------------------------------------

int32_t currentCard = -1;
// The chosen game slot 0..2, or -1 for none. zSaveLoad_DispatchCB sets it from menu data; the
// polls set it to 0 when the card goes.
int32_t currentGame = -1;
// The physical card the last save, load or autosave update used, read back through
// zSaveLoad_AutoSaveCard.
int32_t autoSaveCard = -1;
// Scene code the ROOM client writes. Its current length is also the byte count xSGT_LoadLoadCB
// reads back, so save and load agree only while it keeps the same length.
char currSceneStr[32] = "TEMP";
// The scene code the last good load read. zSaveLoad_LoadLoopScreens turns it into a four-character
// code as its result.
char sceneRead[32] = "0000";
// Bytes needed and available, filled by xSGTgtHaveRoom for the screens' text.
int32_t sNeeded = 0;
int32_t sAvailable = 0;
// The loops set 1 while loading, 2 while saving, 3 during a format (2 again after it), and 0 when
// the save loop ends.
int32_t sAccessType = 0;
// Label, date, progress, size and thumbnail of the three game slots, filled by zSaveLoad_ListSlots
// and zeroed by zSaveLoad_ClearSlotTable.
zSaveLoadGameEntry zSaveLoadGameTable[3];

namespace {

// The client ids the ROOM and PREF chunks are registered under. Save and load use the same
// constants, so each chunk reaches its own load callback.
constexpr uint32_t kRoomId = xFourCC('R', 'O', 'O', 'M');
constexpr uint32_t kPrefId = xFourCC('P', 'R', 'E', 'F');
constexpr uint32_t kEventVisible = 3;
constexpr uint32_t kEventInvisible = 4;
// Spatula count that makes 100 percent progress.
constexpr int32_t kSpatulasForAll = 68;

// Boot hook: returns the card, game, scene, space, prompt and clock values to their starting
// values and empties the slot table.
void forgetState() {
    currentCard = currentGame = autoSaveCard = -1;
    std::snprintf(currSceneStr, sizeof currSceneStr, "TEMP");
    std::snprintf(sceneRead, sizeof sceneRead, "0000");
    sNeeded = sAvailable = sAccessType = 0;
    zSaveLoad_ClearSlotTable();
    saveLoadPromptSel = -1;
    badCard = 0;
    dontPoll = 1.0f;
    saveload_time_last = 0.0f;
    saveload_time_elapsed = 0.01f;
    preAutoSaving = false;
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

// Accepts a non-empty label of letters, digits and the listed punctuation. The range 'A' to 'z'
// takes the upper- and lower-case letters and the six ASCII signs between them. A null or empty
// label fails.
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

// Maps a physical card slot to the session's target. With one card present it is target 0 whatever
// slot holds it; with two cards the slot number is the target; with none it is -1.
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

// Writes the current scene's code, refreshed from sceneCur when there is one, as strlen bytes
// without its terminator. Returns the write's result plus one.
int xSGT_SaveProcCB(void*, st_XSAVEGAME_DATA* session, st_XSAVEGAME_WRITECONTEXT* ctx) {
    if (globals.sceneCur != nullptr)
        std::snprintf(currSceneStr, sizeof currSceneStr, "%s",
                      xUtil_idtag2string(globals.sceneCur->sceneID, 0));
    const int n = static_cast<int>(std::strlen(currSceneStr));
    return xSGWriteData(session, ctx, currSceneStr, 1, n) + 1;
}

int xSGT_LoadLoadCB(void*, st_XSAVEGAME_DATA* session, st_XSAVEGAME_READCONTEXT* ctx, uint32_t,
                    int) {
    // Reads exactly as many bytes as currSceneStr now holds into a zeroed buffer, so a shorter
    // read shows as a shorter string and is refused.
    char text[32];
    std::memset(text, 0, sizeof text);
    const int n = static_cast<int>(std::strlen(currSceneStr));
    xSGReadData(session, ctx, text, 1, n);
    if (static_cast<int>(std::strlen(text)) != n)
        return 0;
    // The code names the scene, and so the packs, the game opens next.
    for (int i = 0; i < n; i++) {
        const char c = text[i];
        // Only upper-case letters and digits pass; any other byte, a lower-case letter included,
        // refuses the load.
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return 0;
    }
    // Copies the first 32 bytes, the zeros after the code included, so sceneRead stays terminated.
    std::memcpy(sceneRead, text, sizeof sceneRead);
    return 1;
}

// 20 bytes for the five values PREF writes, with 40 reserved.
int xSGT_SaveInfoPrefsCB(void*, st_XSAVEGAME_DATA*, int* firstSize, int* reservedSize) {
    *firstSize = 20;
    *reservedSize = 40;
    return 1;
}

// The order is a format: xSGT_LoadPrefsCB reads mode, music, effects, vibration and subtitles in
// this same order.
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
    // A saved mode is taken only when it is 1 or 2 and the current mode is non-zero; a current
    // mode of 0 stays 0.
    int mode = 0;
    if (xSGReadData(session, ctx, &mode, 1) == 1 && gSnd.soundMode != 0 && mode != 0 &&
        mode >= 0 && mode <= 2)
        gSnd.soundMode = mode; // a console in mono stays mono; the output is not set up again
    // Both volumes start as NaN; only a finite value after the read is passed to the sound
    // manager.
    float music = NAN, effects = NAN;
    xSGReadData(session, ctx, &music, 1);
    xSGReadData(session, ctx, &effects, 1);
    // Both options start from their current values, and each is replaced only when its read
    // returns 1.
    int vibration = globals.option_vibration, subtitles = globals.option_subtitles;
    if (xSGReadData(session, ctx, &vibration, 1) == 1)
        globals.option_vibration = vibration;
    if (xSGReadData(session, ctx, &subtitles, 1) == 1)
        globals.option_subtitles = subtitles;
    if (std::isfinite(music))
        xSndMgrSetUserVolume(XSND_CAT_MUSIC, music);
    if (std::isfinite(effects))
        xSndMgrSetUserVolume(-2, effects);
    // Rumble follows the vibration option, whether it was read or kept.
    xPadRumbleEnable(globals.currentActivePad, globals.option_vibration != 0);
    return 1;
}

// ---- Saving and loading --------------------------------------------------------------------

namespace {

// Writes the game into `game` of `target` through the open save session: the scene's state,
// the clients "ROOM", "PREF" and the serialiser's, and the leader (label, progress,
// thumbnail). The session stays open.
void writeGame(st_XSAVEGAME_DATA* s, int32_t target, int32_t game, bool* failedOut,
               bool* writtenOut, en_XSG_WHYFAIL* whyOut) {
    xSGTgtSelect(s, target);
    xSGGameSet(s, game);

    // The scene stores its own state before the clients are registered and the session is set up.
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
    // For example, 34 spatulas give 34 * 100 / 68 = 50; any count above 68 is capped at 100.
    if (progress > 100)
        progress = 100;
    // World 1 uses thumbnail 0; no world also uses 0.
    const int thumbnail = world >= 1 ? world - 1 : 0;

    bool failed = xSGSetup(s, game, label, static_cast<int>(progress), 0, thumbnail) == 0;
    bool written = false;
    en_XSG_WHYFAIL why = XSG_WHYERR_NONE;
    if (!failed) {
        if (xSGProcess(s) != 0) {
            // Status 2 counts as written. A why code is kept only with status 3; otherwise it is
            // cleared, so SaveGame maps it to -1.
            const int status = xSGAsyncStatus(s, 1, &why, nullptr);
            written = status == 2;
            if (status != 3)
                why = XSG_WHYERR_NONE;
        } else {
            failed = true;
        }
    }
    // Wrapup runs only after setup and processing both succeeded.
    if (!failed && xSGWrapup(s) == 0)
        failed = true;
    *failedOut = failed;
    *writtenOut = written;
    *whyOut = why;
}

} // namespace

// Returns 1 on success. It returns 8 when the card check fails before or after the write, or when
// the reason is no card or a write error, and 7 for damage or another error. A failed init gives
// -1, as does any other failure. Every failure discards the autosave cache.
int32_t zSaveLoad_SaveGame() {
    const int32_t target = zSaveLoad_Target(currentCard);
    autoSaveCard = currentCard;
    showMessage("sv mc dontremove", true);
    // Five frames let the "don't remove" message appear before the card is touched.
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
    bool failed = false, written = false;
    en_XSG_WHYFAIL why = XSG_WHYERR_NONE;
    writeGame(s, target, currentGame, &failed, &written, &why);
    // A card pulled during the write is caught here, before the physical slot is read and the
    // session ends.
    if (!xSGCheckMemoryCard(s, currentCard)) {
        showMessage("sv mc dontremove", false);
        xSGDone(s);
        xSGAutoSave_GetCache()->Discard();
        return 8;
    }
    const int32_t physSlot = xSGTgtPhysSlotIdx(s, target);
    showMessage("sv mc dontremove", false);
    // A failed close turns even a written game into a failure.
    if (xSGDone(s) == 0)
        failed = true;

    if (written && !failed) {
        // Remembers target, game and physical slot for zSaveLoad_DoAutoSave and arms the autosave.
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

// Returns 1 when the read finished, wrapped up and closed. It returns 5 when the async status was
// 3, 7 when xSGWrapup returned a negative value, and -1 for every other failure; every failure
// discards the autosave cache.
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
    // The same ROOM and PREF ids as the save, so each chunk reaches its load callback.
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
        // A negative wrapup is kept apart as a corrupt save; zero is a plain failure.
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

    // A good load also arms the autosave for the same target and game.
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
    // Zeroed entries have empty labels, which validLabel rejects and zSaveLoad_BuildName shows as
    // the damaged text.
    std::memset(zSaveLoadGameTable, 0, sizeof zSaveLoadGameTable);
}

// For each of the three slots, opens a load session on the chosen card's target and fills the
// table entry as empty, damaged or saved, then ends that session.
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
            // 0xFF marks no thumbnail.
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
            // A label equal to the start menu's level name, compared case-insensitively, is
            // replaced by the level name of the boot scene's world.
            if (icompare({e.label, std::strlen(e.label)}, {menuName, std::strlen(menuName)}) == 0)
                levelName(worldOf(xFourCCFromText(globals.bootScene)), e.label, sizeof e.label);
            std::snprintf(e.date, sizeof e.date, "%s", xSGGameModDate(s, slot));
            e.progress = xSGGameProgress(s, slot);
            const int64_t bytes = xSGGameSize(s, slot);
            // Size in 8192-byte blocks rounded up, plus 2. For example, 10000 bytes give 2 + 2 =
            // 4, and no bytes give 2.
            e.size = static_cast<int32_t>((bytes > 0 ? (bytes + 8191) / 8192 : 0) + 2);
            // An empty label gets no thumbnail.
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
    // A label that fails validLabel, including an empty one, shows as the damaged text alone.
    if (!validLabel(e.label)) {
        std::snprintf(out, size, "%s", damaged);
        return;
    }
    char shortDate[32];
    char head[6];
    // Builds the short date from the first five characters of e.date with the third forced to '/',
    // then characters 8 and 9, so it reads those ten characters of the stored date.
    std::memcpy(head, e.date, 5);
    head[5] = '\0';
    head[2] = '/';
    std::snprintf(shortDate, sizeof shortDate, "%s/%c%c", head, e.date[8], e.date[9]);
    // Two lines: progress, short date and size with its unit, then the label. A size of exactly 1
    // uses the singular unit text.
    std::snprintf(out, size, "%d%%  %s    (%d %s)\n%s", static_cast<int>(e.progress), shortDate,
                  static_cast<int>(e.size), e.size == 1 ? single : plural, e.label);
}

} // namespace

void zSaveLoad_BuildName(char* out, unsigned long maxLen, int32_t slot) {
    // A null buffer or zero size writes nothing; a slot outside 0..2 leaves an empty string.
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
    // Counts earlier slots with the same label whose name is not the damaged text. For example,
    // slots 0 and 2 with the same valid label give slot 2 the suffix " (1)" and slot 0 none.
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
// Out-of-range games read "Empty"; in range it is the table label, empty until zSaveLoad_ListSlots
// fills it.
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
    // True only when the target could be selected and the slot is not empty; a failed init gives
    // false.
    const bool has = xSGTgtSelect(s, target) != 0 && xSGGameIsEmpty(s, game) == 0;
    xSGDone(s);
    return has;
}

// ---- The save and load screens --------------------------------------------------------------

int32_t saveLoadPromptSel = -1;
// Set when a check shows a prompt or finds the card bad; zSaveLoad_GameSelect relists the slots
// while it stays set.
int32_t badCard = 0;
bool preAutoSaving = false;
// Seconds until the next card poll. The tick subtracts elapsed time, and a poll resets it to 1, so
// polls run about once a second.
float dontPoll = 1.0f;
float saveload_time_last = 0.0f;
float saveload_time_elapsed = 0.01f;

namespace {

// States of the save and load machines; 6 ends each loop.
int32_t saveState = 0;
int32_t loadState = 0;
int32_t saveSuccess = 0;
float saveload_time_current = 0.0f;

constexpr uint32_t kEventEnable = 1;
constexpr uint32_t kEventDisable = 2;
constexpr uint32_t kEventFocusOn = 81;
constexpr uint32_t kEventFocusOff = 82;
constexpr uint32_t kEventFocusSelect = 94;
constexpr uint32_t kEventFocusUnselect = 95;

// Menu events that zSaveLoad_DispatchCB turns into answers or choices.
constexpr uint32_t kEventBack = 168;
constexpr uint32_t kEventCancel = 169;
constexpr uint32_t kEventRetry = 170;
constexpr uint32_t kEventSelectCard = 171;
constexpr uint32_t kEventSelectSlot = 172;
constexpr uint32_t kEventOk = 173;

// Values of saveLoadPromptSel: -1 while waiting. Retry and Ok both give 3, and 5 is the answer a
// poll gives when the card is gone.
constexpr int32_t kAnswerNone = -1;
constexpr int32_t kAnswerCancel = 2;
constexpr int32_t kAnswerOk = 3;
constexpr int32_t kAnswerBack = 4;
constexpr int32_t kAnswerPulled = 5;

// The UI objects the screens show, hide and focus, by the rows the screens know them by. Rows
// of the same name are one object; a name no object of the scene bears is skipped.
const char* const kUITable[62] = {
    "ld gameslot group", "sv memcards group", "sv format prompt group", "sv mc missing group",
    "mnu4 ld mc1", "mnu4 ld mc2", "sv gameslot 0", "sv gameslot 1", "sv gameslot 2",
    "ld gameslot 3", "ld gameslot 4", "ld gameslot 5", "ld gameslot 6", "ld gameslot 7",
    "sv format prompt", "sv format yes", "sv format no", "sv mc missing", "ld nogames",
    "ld nogame", "start group", "sv gameslot group", "sv memcards group", "mnu4 ld mc1",
    "mnu4 ld mc2", "sv gameslot 0", "sv gameslot 1", "sv gameslot 2", "sv gameslot 3",
    "sv gameslot 4", "sv gameslot 5", "sv gameslot 6", "sv gameslot 7", "sv format prompt",
    "sv overwrite", "sv overwrite damaged", "sv mc missing", "sv nospace", "sv nospacegame",
    "ld mc dontremove", "sv mc dontremove", "sv mc dontremove", "ld damagedsave",
    "sv damaged save", "sv badformat", "sv badformatnocard", "sv badformat",
    "sv badformatnocard", "sv format confirm", "sv format confirm", "sv format group",
    "mnu4 disk free", "mnu4 disk free", "sv damaged card", "sv badsavenocard",
    "ld damaged card", "sv damaged card", "sv cardwrongdevice", "sv cardwrongdevice",
    "ld damagedsave", "ld damagedsave", "ld badload"};
// Hashes of kUITable rows, filled on first use and at the start of each loop. Repeated names give
// several rows the same hash.
uint32_t sUIHash[62];

// Rows of kUITable by index. Some rows repeat a name, e.g. row 41 names the same object as
// UI_SV_DONTREMOVE.
enum uiRow : int32_t {
    UI_LD_SLOT_GROUP = 0,
    UI_LD_CARD_GROUP = 1,
    UI_LD_CARD_BUTTON = 4,
    UI_LD_MC_MISSING = 17,
    UI_LD_NOGAMES = 18,
    UI_LD_NOGAME = 19,
    UI_START_GROUP = 20,
    UI_SV_SLOT_GROUP = 21,
    UI_SV_CARD_GROUP = 22,
    UI_SV_CARD_BUTTON = 23,
    UI_FIRST_SLOT = 25,
    UI_FORMAT_PROMPT = 33,
    UI_OVERWRITE = 34,
    UI_OVERWRITE_DAMAGED = 35,
    UI_SV_MC_MISSING = 36,
    UI_NOSPACE = 37,
    UI_LD_DONTREMOVE = 39,
    UI_SV_DONTREMOVE = 40,
    UI_LD_DAMAGED_SAVE = 42,
    UI_SV_DAMAGED_SAVE = 43,
    UI_LD_BADFORMAT = 44,
    UI_LD_BADFORMAT_NOCARD = 45,
    UI_SV_BADFORMAT = 46,
    UI_SV_BADFORMAT_NOCARD = 47,
    UI_DISK_FREE = 52,
    UI_SV_DAMAGED_CARD = 53,
    UI_SV_BADSAVE_NOCARD = 54,
    UI_LD_DAMAGED_CARD_FORMAT = 55,
    UI_SV_DAMAGED_CARD_FORMAT = 56,
    UI_LD_WRONG_DEVICE = 57,
    UI_SV_WRONG_DEVICE = 58,
    UI_LD_CORRUPT_LOAD = 60,
    UI_LD_BADLOAD = 61,
};

void hashUITable() {
    for (int i = 0; i < 62; i++)
        sUIHash[i] = xStrHash(kUITable[i]);
}

// Hashes the whole table the first time it finds a row still at 0, then sends the event to the
// object with that hash.
void ui(int32_t row, uint32_t event) {
    if (sUIHash[row] == 0)
        hashUITable();
    zEntEvent(sUIHash[row], event);
}

// A non-zero mode means load and 0 means save, throughout the screens.
int32_t slotGroup(int32_t mode) {
    return mode != 0 ? UI_LD_SLOT_GROUP : UI_SV_SLOT_GROUP;
}
int32_t cardGroup(int32_t mode) {
    return mode != 0 ? UI_LD_CARD_GROUP : UI_SV_CARD_GROUP;
}

// The frame the tick runs after its clock step.
void tickFrame(bool updatePads, float dt) {
    if (updatePads)
        xPadUpdate(globals.currentActivePad, dt);
    iTRCDisk::TRCCheck();
    zScene* sc = globals.sceneCur;
    if (sc == nullptr) {
        // Nothing to draw, yet the frame takes its retrace.
        iVSync();
        gFrameCount++;
        return;
    }
    iDrawBegin();
    xParMgrUpdate(dt);
    zSceneUpdate(dt);
    xSndMgrUpdate();
    zCamUpdate(dt);
    zCamPrepareRender();
    zCamBeginRender();
    zSceneRender();
    xDebugUpdate();
    iDrawEnd();
    zCamEndRender();
    iCameraShowRaster(globals.camera.render_camera);
    gFrameCount++;
}

// Replaceable through zSaveLoadSetTickFrame; null restores tickFrame.
void (*sTickFrame)(bool, float) = tickFrame;

// A prompt: shown, its answer cleared, ticks until one comes. A prompt that polls looks for
// the chosen card about once a second and answers `pollAnswer` when it is gone.
int32_t waitAnswer(int32_t pollAnswer) {
    saveLoadPromptSel = kAnswerNone;
    while (saveLoadPromptSel == kAnswerNone) {
        zSaveLoad_Tick(true);
        if (pollAnswer != 0 && saveLoadPromptSel == kAnswerNone && dontPoll < 0.0f) {
            dontPoll = 1.0f;
            if (zSaveLoad_CardPresence() == 0) {
                saveLoadPromptSel = pollAnswer;
                currentGame = 0;
            }
        }
    }
    return saveLoadPromptSel;
}

// The plain prompt: focus on, wait, focus off.
int32_t plainPrompt(int32_t row) {
    ui(row, kEventFocusOn);
    const int32_t a = waitAnswer(0);
    ui(row, kEventFocusOff);
    return a;
}

// Cancel and Back both mean the player gave up on the prompt.
bool gaveUp(int32_t a) {
    return a == kAnswerCancel || a == kAnswerBack;
}

// The probes: each begins a load session, counts the cards, answers and ends the session.
struct probe {
    st_XSAVEGAME_DATA* s;
    int count;
    probe() {
        s = xSGInit(XSG_MODE_LOAD);
        int max = 0;
        count = xSGTgtCount(s, &max);
    }
    ~probe() { xSGDone(s); }
    // The target the chosen card is, or -1 when the only card is in the other slot.
    int target(int32_t card) const {
        if (count == 2)
            return card;
        return xSGTgtPhysSlotIdx(s, 0) == card ? 0 : -1;
    }
};

bool validCard(int32_t card) {
    return card == 0 || card == 1;
}

// 1 for a formatted target, 7 when xSGTgtIsFormat returns -1, and 0 otherwise. The callers answer
// 7 with the damaged-format prompt.
int32_t formatted(st_XSAVEGAME_DATA* s, int target) {
    const int f = xSGTgtIsFormat(s, target, nullptr);
    return f == 1 ? 1 : f == -1 ? 7 : 0;
}

// The games probe (load) and the space probe (save).
int32_t roomProbe(int32_t card, bool needGameDir) {
    probe p;
    if (p.count < 0)
        return 0;
    if (p.count == 0 || !validCard(card))
        return 5;
    const int target = p.target(card);
    if (target < 0)
        return 5;
    if (xSGTgtIsFormat(p.s, target, nullptr) < 1)
        return p.count == 2 ? 1 : 6;
    xSGTgtSelect(p.s, target);
    const int hasDir = xSGTgtHasGameDir(p.s, target);
    int32_t r;
    if (needGameDir && hasDir == 0)
        r = 0;
    else
        r = xSGTgtHaveRoom(p.s, target, ZSAVELOAD_SAVE_BYTES, -1, &sNeeded, &sAvailable,
                           nullptr);
    // With two cards present, any non-zero result reads as 1.
    if (p.count == 2 && r != 0)
        r = 1;
    return r;
}

// 1 the game slot holds a game, 0 it is empty, -1 the card is not usable.
int32_t slotProbe(int32_t card, int32_t game) {
    probe p;
    if (p.count < 0)
        return 0;
    if (p.count == 0 || !validCard(card))
        return -1;
    const int target = p.target(card);
    int32_t r;
    if (target < 0 || xSGTgtIsFormat(p.s, target, nullptr) < 1) {
        r = -1;
    } else {
        xSGTgtSelect(p.s, target);
        r = xSGGameIsEmpty(p.s, game) == 0 ? 1 : 0;
    }
    // With two cards, any non-zero result, -1 included, reads as 1.
    if (p.count == 2 && r != 0)
        r = 1;
    return r;
}

// The prompts of the checks.
void promptBefore(int32_t mode) {
    ui(slotGroup(mode), kEventInvisible);
    ui(cardGroup(mode), kEventInvisible);
}

// Returns 1 for a good format with two cards. It returns 0 when formatting failed (after the
// bad-format prompt) or nothing was counted, and 5 for a missing card or a card that is not the
// chosen one. With one card, a non-zero result of xSGTgtFormatTgt is returned as it is.
int32_t formatCard(int32_t card, int32_t mode) {
    const int32_t message = mode != 0 ? UI_LD_DONTREMOVE : UI_SV_DONTREMOVE;
    const int32_t bad = mode != 0 ? UI_LD_BADFORMAT : UI_SV_BADFORMAT;
    const int32_t badNoCard = mode != 0 ? UI_LD_BADFORMAT_NOCARD : UI_SV_BADFORMAT_NOCARD;
    ui(message, kEventVisible);
    for (int i = 0; i < 5; i++)
        zSaveLoad_Tick(true);
    st_XSAVEGAME_DATA* s = xSGInit(mode != 0 ? XSG_MODE_LOAD : XSG_MODE_SAVE);
    int max = 0;
    const int count = xSGTgtCount(s, &max);
    if (count < 0) {
        // Nothing was counted: the message goes and the session ends all the same.
        ui(message, kEventInvisible);
        xSGDone(s);
        return 0;
    }
    // With two cards, the chosen card is also its target.
    if (count == 2 && validCard(card)) {
        xSGTgtSelect(s, card);
        const int r = xSGTgtFormatTgt(s, card, nullptr);
        ui(message, kEventInvisible);
        xSGDone(s);
        if (r == -1) {
            plainPrompt(badNoCard);
            return 5;
        }
        if (r == 0) {
            plainPrompt(bad);
            return 0;
        }
        return 1;
    }
    // With one card, it formats only when that card sits in the chosen slot; the target is then 0.
    if (count == 1 && xSGTgtPhysSlotIdx(s, 0) == card) {
        xSGTgtSelect(s, 0);
        const int r = xSGTgtFormatTgt(s, 0, nullptr);
        ui(message, kEventInvisible);
        xSGDone(s);
        if (r == 0) {
            plainPrompt(bad);
            return 0;
        }
        return r;
    }
    ui(message, kEventInvisible);
    xSGDone(s);
    return 5;
}

// The loop that is running (the save screens or the load screens) is still in its state 0.
bool loopAtStart(int32_t mode) {
    return (mode != 0 ? loadState : saveState) == 0;
}

} // namespace

// Hides the slot and card groups and the disk-free line, shows the missing-card message and waits
// without polling. Unless the answer is Ok, the card group comes back, except while the running
// loop is still in state 0.
int32_t zSaveLoad_CardPrompt(int32_t mode) {
    ui(slotGroup(mode), kEventEnable);
    ui(slotGroup(mode), kEventInvisible);
    ui(cardGroup(mode), kEventInvisible);
    ui(UI_DISK_FREE, kEventInvisible);
    const int32_t row = mode != 0 ? UI_LD_MC_MISSING : UI_SV_MC_MISSING;
    ui(row, kEventVisible);
    const int32_t a = waitAnswer(0);
    ui(row, kEventInvisible);
    if (mode != 0)
        ui(UI_LD_SLOT_GROUP, kEventDisable);
    if (a != kAnswerOk && !loopAtStart(mode))
        ui(cardGroup(mode), kEventVisible);
    return a;
}

namespace {

// Polls while waiting: a card pulled during the format prompt answers 5. The card group comes back
// unless the answer is Ok.
int32_t promptFormat(int32_t mode) {
    promptBefore(mode);
    ui(UI_FORMAT_PROMPT, kEventVisible);
    const int32_t a = waitAnswer(kAnswerPulled);
    ui(UI_FORMAT_PROMPT, kEventInvisible);
    if (a != kAnswerOk)
        ui(cardGroup(mode), kEventVisible);
    return a;
}

// A card pulled here answers Ok. The card group is shown again whatever the answer.
int32_t promptSpace(int32_t mode) {
    promptBefore(mode);
    ui(UI_NOSPACE, kEventFocusSelect);
    const int32_t a = waitAnswer(kAnswerOk);
    ui(UI_NOSPACE, kEventFocusUnselect);
    ui(cardGroup(mode), kEventVisible);
    return a;
}

int32_t promptGames(int32_t mode) {
    promptBefore(mode);
    ui(UI_LD_NOGAMES, kEventVisible);
    // A card pulled here answers Ok.
    const int32_t a = waitAnswer(kAnswerOk);
    ui(UI_LD_NOGAMES, kEventInvisible);
    if (a != kAnswerOk)
        ui(cardGroup(mode), kEventVisible);
    return a;
}

int32_t promptGameSlotEmpty() {
    ui(UI_LD_SLOT_GROUP, kEventInvisible);
    ui(UI_LD_NOGAME, kEventVisible);
    ui(UI_LD_NOGAME, kEventFocusSelect);
    const int32_t a = waitAnswer(0);
    ui(UI_LD_NOGAME, kEventInvisible);
    ui(UI_LD_NOGAME, kEventFocusUnselect);
    return a;
}

// A card pulled here answers 5. The save slot group stays hidden after the prompt.
int32_t promptOverwrite(int32_t row) {
    ui(UI_SV_SLOT_GROUP, kEventInvisible);
    ui(row, kEventVisible);
    const int32_t a = waitAnswer(kAnswerPulled);
    ui(row, kEventInvisible);
    return a;
}

} // namespace

// A step below 0 or above 0.1 seconds, such as the first tick after a long blocking call, is
// replaced by one vertical blank. That step also counts down dontPoll.
float zSaveLoad_TickClock(float now) {
    saveload_time_current = now;
    float elapsed = now - saveload_time_last;
    if (elapsed < 0.0f || elapsed > 0.1f)
        elapsed = SECS_PER_VBLANK;
    saveload_time_elapsed = elapsed;
    saveload_time_last = now;
    dontPoll -= elapsed;
    return elapsed;
}

void zSaveLoadSetTickFrame(void (*frame)(bool, float)) {
    sTickFrame = frame != nullptr ? frame : tickFrame;
}

void zSaveLoad_Tick(bool updatePads) {
    const float elapsed = zSaveLoad_TickClock(iTimeDiffSec(iTimeGet()));
    sTickFrame(updatePads, elapsed);
}

// Returns 1 when the chosen card is present, and always with two cards, 0 when absent, 9 when the
// wrong-device check names the chosen card, and -1 on a count error.
int32_t zSaveLoad_CardPresence() {
    st_XSAVEGAME_DATA* s = xSGInit(XSG_MODE_LOAD);
    int max = 0;
    const int count = xSGTgtCount(s, &max);
    if (count < 0) {
        xSGDone(s); // a session left open would refuse every later one
        return -1;
    }
    if (count == 2) {
        xSGDone(s);
        return 1;
    }
    if (count == 1) {
        const int slot = xSGTgtPhysSlotIdx(s, 0);
        xSGDone(s);
        const int32_t wrong = iSGCheckForWrongDevice();
        if (wrong >= 0 && wrong == currentCard)
            return 9;
        return slot == currentCard ? 1 : 0;
    }
    // No card counted: only the wrong-device check can answer, 9 when it names the chosen card,
    // else 0.
    const int32_t wrong = iSGCheckForWrongDevice();
    xSGDone(s);
    return wrong >= 0 && wrong == currentCard ? 9 : 0;
}

// Repeats the missing-card prompt while the card is absent. Returns 2 when the player gives up and
// 9 for a wrong device; otherwise 1, also when presence returned -1.
int32_t zSaveLoad_CardCheck(int32_t, int32_t mode) {
    int32_t p = zSaveLoad_CardPresence();
    while (p == 0) {
        badCard = 1;
        if (gaveUp(zSaveLoad_CardPrompt(mode)))
            return 2;
        p = zSaveLoad_CardPresence();
    }
    return p == 9 ? 9 : 1;
}

// 0 on a count error, -1 with no usable target, and otherwise formatted's 1, 7 or 0.
int32_t zSaveLoad_CardCheckFormattedSingle(int32_t card) {
    probe p;
    if (p.count < 0)
        return 0;
    if (p.count == 0 || !validCard(card))
        return -1;
    const int target = p.target(card);
    if (target < 0)
        return -1;
    return formatted(p.s, target);
}

// A first result of 1 passes. Otherwise badCard is set and a second check runs; its -1 or 7 is
// returned as it is. Any other result, 1 included, asks to format, and Cancel, Back or a pulled
// card returns that answer.
int32_t zSaveLoad_CardCheckFormatted(int32_t card, int32_t mode) {
    if (zSaveLoad_CardCheckFormattedSingle(card) == 1)
        return 1;
    badCard = 1;
    const int32_t again = zSaveLoad_CardCheckFormattedSingle(card);
    if (again == -1 || again == 7)
        return again;
    const int32_t a = promptFormat(mode);
    if (gaveUp(a) || a == kAnswerPulled)
        return a;
    sAccessType = 3;
    const int32_t f = formatCard(card, mode);
    sAccessType = 2;
    // A good format returns 11, which the save loop takes as a fresh card and saves to game 0.
    return f == 1 ? 11 : f;
}

namespace {

// The games check (load) and the space check (save): the probe, then while the card answers
// but the probe stays bad, the prompt again until the player gives up or the card goes.
int32_t checkRoom(int32_t card, int32_t mode, bool needGameDir, int32_t (*prompt)(int32_t)) {
    if (roomProbe(card, needGameDir) == 1)
        return 1;
    for (;;) {
        badCard = 1;
        const int32_t r = roomProbe(card, needGameDir);
        // -1, 5 and 6 end the check; any other probe result, 0 and 1 included, shows the prompt
        // again.
        if (r == -1 || r == 6 || r == 5)
            return r;
        const int32_t a = prompt(mode);
        if (gaveUp(a))
            return a;
    }
}

} // namespace

int32_t zSaveLoad_CardCheckGames(int32_t card, int32_t mode) {
    return checkRoom(card, mode, true, promptGames);
}

int32_t zSaveLoad_CardCheckSpace(int32_t card, int32_t mode) {
    return checkRoom(card, mode, false, promptSpace);
}

int32_t zSaveLoad_CardCheckValid(int32_t card, int32_t mode) {
    return mode != 0 ? zSaveLoad_CardCheckGames(card, mode) : zSaveLoad_CardCheckSpace(card, mode);
}

// Load side: returns 1 when the slot holds a game. For an empty slot the empty-slot prompt repeats
// until the player gives up or the card is unusable (-1).
int32_t zSaveLoad_CardCheckSlotEmpty(int32_t card, int32_t game) {
    if (game < 0 || game >= 3)
        return -1;
    if (slotProbe(card, game) == 1)
        return 1;
    for (;;) {
        if (slotProbe(card, game) == -1)
            return -1;
        const int32_t a = promptGameSlotEmpty();
        if (gaveUp(a))
            return a;
    }
}

// Save side: returns 1 for an empty slot or when the player answers the overwrite prompt with
// anything but 5, Cancel or Back. The damaged variant is shown when the listed label fails
// validLabel.
int32_t zSaveLoad_CardCheckSlotOverwrite(int32_t card, int32_t game) {
    if (game < 0 || game >= 3)
        return -1;
    const int32_t p = slotProbe(card, game);
    if (p == 0)
        return 1;
    if (p == -1)
        return -1;
    const int32_t a = validLabel(zSaveLoadGameTable[game].label)
                          ? promptOverwrite(UI_OVERWRITE)
                          : promptOverwrite(UI_OVERWRITE_DAMAGED);
    if (a == kAnswerPulled || gaveUp(a))
        return a;
    return 1;
}

int32_t zSaveLoad_CardCheckGameSlot(int32_t card, int32_t game, int32_t mode) {
    return mode != 0 ? zSaveLoad_CardCheckSlotEmpty(card, game)
                     : zSaveLoad_CardCheckSlotOverwrite(card, game);
}

void zSaveLoad_DispatchCB(uint32_t event, const float* param) {
    switch (event) {
    case kEventBack: saveLoadPromptSel = kAnswerBack; break;
    case kEventCancel: saveLoadPromptSel = kAnswerCancel; break;
    case kEventRetry:
    case kEventOk: saveLoadPromptSel = kAnswerOk; break;
    case kEventSelectCard: {
        // The card comes from menu data: only slot A or B is taken.
        if (param == nullptr || !(param[0] > -1.0f && param[0] < 2.0f))
            break;
        // Truncates toward zero, so any value above -1 and below 2 gives 0 or 1; e.g. 1.5 gives
        // card 1 and -0.5 gives card 0.
        currentCard = static_cast<int32_t>(param[0]);
        // The room on it, for the screens to print; measured on the card's target.
        const int32_t target = zSaveLoad_Target(currentCard);
        st_XSAVEGAME_DATA* s =
            xSGInit(gGameMode == eGameMode_Save ? XSG_MODE_SAVE : XSG_MODE_LOAD);
        if (target >= 0 && xSGTgtIsFormat(s, target, nullptr) > 0) {
            xSGTgtSelect(s, target);
            // Its result is ignored; the room query follows on the same selected target.
            xSGTgtHasGameDir(s, target);
            xSGTgtHaveRoom(s, target, ZSAVELOAD_SAVE_BYTES, -1, &sNeeded, &sAvailable, nullptr);
        }
        xSGDone(s);
        break;
    }
    case kEventSelectSlot:
        // After truncation, the game is 0, 1 or 2.
        if (param != nullptr && param[0] > -1.0f && param[0] < 3.0f)
            currentGame = static_cast<int32_t>(param[0]);
        break;
    default: break;
    }
}

// Waits for a card event, then runs the presence, format and space or games checks on the chosen
// card. Returns 1 for a usable card, and -1 for a wrong device, a damaged format or Back during a
// lost card. Otherwise it returns the answer that ended the wait.
int32_t zSaveLoad_CardPick(int32_t mode) {
    currentCard = -1;
    saveLoadPromptSel = kAnswerNone;
    int32_t result = 0;
    ui(cardGroup(mode), kEventVisible);
    ui(mode != 0 ? UI_LD_CARD_BUTTON : UI_SV_CARD_BUTTON, kEventFocusSelect);
    while (result == 0 && saveLoadPromptSel == kAnswerNone) {
        if (currentCard == -1) {
            zSaveLoad_Tick(true);
            continue;
        }
        ui(cardGroup(mode), kEventInvisible);
        int32_t r = zSaveLoad_CardCheck(currentCard, mode);
        // The player gave up on the missing-card prompt: the loop waits for a new card choice.
        if (r == 2) {
            currentCard = -1;
            saveLoadPromptSel = kAnswerNone;
            continue;
        }
        if (r == 9) {
            plainPrompt(mode != 0 ? UI_LD_WRONG_DEVICE : UI_SV_WRONG_DEVICE);
            result = -1;
            saveLoadPromptSel = kAnswerNone;
            break;
        }
        r = zSaveLoad_CardCheckFormatted(currentCard, mode);
        // -1 and 6 retry the same card after one frame.
        if (r == -1 || r == 6) {
            saveLoadPromptSel = kAnswerNone;
            zSaveLoad_Tick(true);
            continue;
        }
        if (r == 2 || r == 4) {
            currentCard = -1;
            saveLoadPromptSel = kAnswerNone;
            continue;
        }
        // 5 means the card went away. Ok retries, Back leaves, and any other answer falls through
        // to the later checks.
        if (r == 5) {
            if (saveLoadPromptSel == kAnswerOk) {
                saveLoadPromptSel = kAnswerNone;
                zSaveLoad_Tick(true);
                continue;
            }
            if (saveLoadPromptSel == kAnswerBack) {
                currentCard = -1;
                return -1;
            }
        }
        if (r == 7) {
            plainPrompt(mode != 0 ? UI_LD_DAMAGED_CARD_FORMAT : UI_SV_DAMAGED_CARD_FORMAT);
            result = -1;
            saveLoadPromptSel = kAnswerNone;
            break;
        }
        result = zSaveLoad_CardCheckValid(currentCard, mode);
        if (gaveUp(result)) {
            result = 0;
            saveLoadPromptSel = kAnswerNone;
            currentGame = -1;
            currentCard = -1;
        } else if (result == -1 || result == 5 || result == 6) {
            result = 0;
            saveLoadPromptSel = kAnswerNone;
        }
        if (result == 0)
            zSaveLoad_Tick(true);
    }
    ui(cardGroup(mode), kEventInvisible);
    if (result == 1)
        return 1;
    if (saveLoadPromptSel != kAnswerNone)
        return saveLoadPromptSel;
    return result;
}

// Lists the slots and waits for a slot event, then checks presence, format, and space or games
// before the slot check. Returns 1 when the slot can be used, 4 for Back, and the failing check's
// code otherwise. The outer pass relists the slots when a check set badCard and the wait ended
// with no result.
int32_t zSaveLoad_GameSelect(int32_t mode) {
    badCard = 1;
    int32_t result = 0;
    while (badCard != 0) {
        currentGame = -1;
        saveLoadPromptSel = kAnswerNone;
        if (mode != 0) {
            ui(UI_LD_SLOT_GROUP, kEventEnable);
            ui(UI_LD_SLOT_GROUP, kEventFocusOn);
        } else {
            ui(UI_DISK_FREE, kEventVisible);
        }
        zSaveLoad_ListSlots();
        ui(slotGroup(mode), kEventEnable);
        ui(slotGroup(mode), kEventVisible);
        ui(UI_FIRST_SLOT, kEventFocusSelect);
        badCard = 0;
        while (result == 0 && saveLoadPromptSel == kAnswerNone) {
            zSaveLoad_Tick(true);
            if (dontPoll < 0.0f) {
                dontPoll = 1.0f;
                // A pulled card answers Ok and sets game 0, so the checks below run and raise the
                // missing-card prompt.
                if (zSaveLoad_CardPresence() == 0) {
                    saveLoadPromptSel = kAnswerOk;
                    currentGame = 0;
                }
            }
            if (saveLoadPromptSel == kAnswerBack) {
                result = 4;
                break;
            }
            if (currentGame == -1)
                continue;
            int32_t r = zSaveLoad_CardCheck(currentCard, mode);
            if (r != 1) {
                if (r == 9)
                    plainPrompt(mode != 0 ? UI_LD_WRONG_DEVICE : UI_SV_WRONG_DEVICE);
                currentGame = -1;
                badCard = 0;
                result = r;
                break;
            }
            r = zSaveLoad_CardCheckFormatted(currentCard, mode);
            // The card went during the format check: the wait goes on.
            if (r == 5) {
                saveLoadPromptSel = kAnswerNone;
                result = 0;
                continue;
            }
            if (r == 2) {
                currentGame = -1;
                badCard = 0;
                result = 2;
                break;
            }
            if (r == 7) {
                plainPrompt(mode != 0 ? UI_LD_DAMAGED_CARD_FORMAT : UI_SV_DAMAGED_CARD_FORMAT);
                saveLoadPromptSel = kAnswerNone;
                badCard = 0;
                result = 7;
                break;
            }
            if (r != 1) {
                result = r;
                break;
            }
            r = zSaveLoad_CardCheckValid(currentCard, mode);
            if (r == 5 || r == 6) {
                saveLoadPromptSel = kAnswerNone;
                result = 0;
                continue;
            }
            if (r == 2) {
                saveLoadPromptSel = kAnswerNone;
                currentGame = -1;
                badCard = 0;
                result = 2;
                break;
            }
            if (badCard != 0) {
                // A check showed a prompt: the player chooses again.
                result = 0;
                currentGame = -1;
                continue;
            }
            r = zSaveLoad_CardCheckGameSlot(currentCard, currentGame, mode);
            if (r == 1 || r == 3) {
                result = r;
                break;
            }
            if (r == -1 || r == 5) {
                saveLoadPromptSel = kAnswerNone;
                result = 0;
                continue;
            }
            if (r == 2) {
                currentGame = -1;
                result = 2;
                break;
            }
            if (r == 4) {
                saveLoadPromptSel = kAnswerNone;
                result = 4;
                break;
            }
            result = r;
            if (r != 0)
                break;
        }
        // Leaves only when a check set badCard and produced a result; badCard with no result
        // relists.
        if (badCard != 0 && result != 0)
            break;
    }
    if (mode != 0)
        ui(UI_LD_SLOT_GROUP, kEventEnable);
    ui(slotGroup(mode), kEventInvisible);
    ui(UI_DISK_FREE, kEventInvisible);
    return result;
}

// States: 1 picks a card, 2 picks a slot, 10 writes, 11 returns to play without saving, and 6 ends
// the loop. Returns 1 only after a successful write.
int32_t zSaveLoad_SaveLoopScreens() {
    hashUITable();
    zSaveLoad_ClearSlotTable();
    saveSuccess = 0;
    saveState = 0;
    while (saveState != 6) {
        switch (saveState) {
        case 0: saveState = 1; break;
        case 1: {
            const int32_t r = zSaveLoad_CardPick(0);
            if (r == 4) {
                // Back from the card pick returns to the title's new-game item when saving from
                // the start menu, and to the pause menu otherwise.
                if (globals.sceneCur != nullptr && globals.sceneCur->sceneID == SCENE_ID_MNU_START) {
                    gGameMode = eGameMode_Title;
                    zEntEvent("CREATE NEW GAME UIF", kEventFocusSelect);
                } else {
                    gGameMode = eGameMode_Pause;
                    zEntEvent("_RETURN_FROM SAVE MGR", kEventInvisible);
                }
                saveState = 6;
            } else if (r == 2) {
                saveState = 11;
            } else if (r == 1) {
                saveState = 2;
            } else {
                saveState = 0;
            }
            break;
        }
        case 2: {
            sAccessType = 2;
            const int32_t r = zSaveLoad_GameSelect(0);
            if (r == 1) {
                saveState = 10;
            } else if (r == 2 || r == 4 || r == 5 || r == 6 || r == 7 || r == 9) {
                saveState = 1;
            } else if (r == 11) {
                currentGame = 0;
                saveState = 10;
            } else if (r == -1) {
                plainPrompt(UI_SV_DAMAGED_SAVE);
                saveState = 1;
            }
            break;
        }
        case 10: {
            const int32_t r = zSaveLoad_SaveGame();
            if (r == 1) {
                zGameModeSwitch(eGameMode_Game);
                zGameStateSwitch(eGameState_Play);
                saveSuccess = 1;
                zEntEvent("SV COMPLETED", kEventVisible);
                saveState = 6;
                break;
            }
            // 7 shows the damaged-card prompt, 8 the no-card prompt, and anything else the
            // damaged-save prompt. Cancel then leaves without saving; any other answer goes back
            // to the card pick.
            const int32_t row = r == 7   ? UI_SV_DAMAGED_CARD
                                : r == 8 ? UI_SV_BADSAVE_NOCARD
                                         : UI_SV_DAMAGED_SAVE;
            saveState = plainPrompt(row) == kAnswerCancel ? 11 : 1;
            break;
        }
        case 11:
            zGameModeSwitch(eGameMode_Game);
            zGameStateSwitch(eGameState_Play);
            saveState = 6;
            break;
        default: saveState = 6; break;
        }
    }
    sAccessType = 0;
    return saveSuccess;
}

// States: 0 waits for any card, 1 picks a card, 2 picks a slot, 9 reads, 8 returns to the title,
// and 6 ends the loop.
uint32_t zSaveLoad_LoadLoopScreens() {
    hashUITable();
    zSaveLoad_ClearSlotTable();
    sAccessType = 1;
    loadState = 0;
    auto countCards = [] {
        st_XSAVEGAME_DATA* s = xSGInit(XSG_MODE_LOAD);
        int max = 0;
        const int n = xSGTgtCount(s, &max);
        xSGDone(s);
        return n;
    };
    while (loadState != 6) {
        switch (loadState) {
        case 0: {
            if (countCards() != 0) {
                ui(UI_START_GROUP, kEventInvisible);
                loadState = 1;
                break;
            }
            // Repeats the missing-card or wrong-device prompt until a card appears or the player
            // gives up. currentCard names the wrong device only while its prompt is up.
            for (;;) {
                int32_t a;
                const int32_t wrong = iSGCheckForWrongDevice();
                if (wrong < 0) {
                    a = zSaveLoad_CardPrompt(1);
                } else {
                    currentCard = wrong;
                    a = plainPrompt(UI_LD_WRONG_DEVICE);
                    currentCard = -1;
                }
                if (countCards() != 0) {
                    ui(UI_START_GROUP, kEventInvisible);
                    loadState = 1;
                    break;
                }
                if (gaveUp(a)) {
                    ui(UI_START_GROUP, kEventInvisible);
                    loadState = 8;
                    break;
                }
            }
            break;
        }
        case 1: {
            const int32_t r = zSaveLoad_CardPick(1);
            if (r == 1)
                loadState = 2;
            else if (r == 4)
                loadState = 8;
            else if (r == -1)
                loadState = 0;
            break;
        }
        case 2: {
            const int32_t r = zSaveLoad_GameSelect(1);
            if (r == 1) {
                loadState = 9;
            } else if (r == 2 || r == 4 || r == 5 || r == 6 || r == 7 || r == 9) {
                loadState = 1;
            } else if (r == -1) {
                plainPrompt(UI_LD_DAMAGED_SAVE);
                loadState = 1;
            }
            break;
        }
        case 9: {
            const int32_t r = zSaveLoad_LoadGame();
            if (r == 1) {
                zGameModeSwitch(eGameMode_Game);
                zGameStateSwitch(eGameState_FirstTime);
                globals.autoSaveArmed = 1;
                loadState = 6;
                break;
            }
            // 5 shows the bad-load prompt, 7 the corrupt-load prompt, and any other failure the
            // damaged-save prompt; each returns to the card pick.
            plainPrompt(r == 5 ? UI_LD_BADLOAD : r == 7 ? UI_LD_CORRUPT_LOAD : UI_LD_DAMAGED_SAVE);
            loadState = 1;
            break;
        }
        case 8:
            zGameModeSwitch(eGameMode_Title);
            zGameStateSwitch(0);
            zEntEvent("_LOAD GAME MGR", kEventInvisible);
            zEntEvent("LD LOAD GAME UIF", kEventInvisible);
            loadState = 6;
            break;
        default: loadState = 6; break;
        }
    }
    // The last scene code read this boot, or the code of "0000" when none was.
    return xFourCCFromText(sceneRead);
}

// ---- The autosave ---------------------------------------------------------------------------

void zSaveLoadPreAutoSave(bool arm) {
    // Arming blocks the reset button until zSaveLoad_TriggerAutoSave, or a failed probe in
    // zSaveLoadAutoSaveUpdate, enables it again.
    preAutoSaving = arm;
    if (arm)
        ResetButton::DisableReset();
    else
        ResetButton::EnableReset();
}

// While armed and not paused, probes the cached physical slot on each call. A ready or busy card
// keeps the AUTO_SAVE notice up. Any other result shows the failure, disarms, re-enables reset and
// stalls the game.
void zSaveLoadAutoSaveUpdate() {
    if (globals.autoSaveArmed == 0 || gGameMode == eGameMode_Pause || !preAutoSaving)
        return;
    const int32_t slot = xSGAutoSave_GetCache()->physSlot;
    // No physical slot was cached: nothing is probed.
    if (slot < 0)
        return;
    autoSaveCard = slot;
    int32_t memSize = 0, sectorSize = 0;
    const int32_t r = CARDProbeEx(slot, &memSize, &sectorSize);
    if (r == CARD_RESULT_READY || r == CARD_RESULT_BUSY) {
        zEntEvent("AUTO_SAVE", kEventVisible);
        return;
    }
    zEntEvent("AUTO_SAVE", kEventInvisible);
    zEntEvent("AUTO_SAVE_FAILED", kEventVisible);
    globals.autoSaveArmed = 0;
    preAutoSaving = false;
    ResetButton::EnableReset();
    zGameStall();
}

int32_t zSaveLoad_DoAutoSave() {
    XSGAutoData* cache = xSGAutoSave_GetCache();
    if (cache == nullptr || cache->IsValid() == 0) {
        // The card changed or nothing was ever saved: no later spatula arms this again.
        if (cache != nullptr)
            cache->Discard();
        globals.autoSaveArmed = 0;
        return -1;
    }
    st_XSAVEGAME_DATA* probe = xSGInit(XSG_MODE_LOAD);
    int max = 0;
    const int count = xSGTgtCount(probe, &max);
    xSGDone(probe);
    // The target comes from the current card count: 0 with one card, the cached target with two,
    // and none otherwise.
    const int32_t target = count == 1 ? 0 : count == 2 ? cache->target : -1;
    const int32_t game = cache->gameSlot;
    // The cache is dropped before the write and set again only after a good write, so a failure
    // leaves it empty.
    cache->Discard();

    st_XSAVEGAME_DATA* s = target >= 0 ? xSGInit(XSG_MODE_SAVE) : nullptr;
    if (s == nullptr || game < 0 || game >= 3) {
        xSGDone(s);
        globals.autoSaveArmed = 0;
        return -1;
    }
    bool failed = false, written = false;
    en_XSG_WHYFAIL why = XSG_WHYERR_NONE;
    writeGame(s, target, game, &failed, &written, &why);
    const int32_t physSlot = xSGTgtPhysSlotIdx(s, target);
    if (xSGDone(s) == 0)
        failed = true;
    if (written && !failed) {
        cache->SetCache(target, game, physSlot);
        globals.autoSaveArmed = 1;
        return 1;
    }
    cache->Discard();
    globals.autoSaveArmed = 0;
    return -1;
}

void zSaveLoad_TriggerAutoSave() {
    if (!preAutoSaving)
        return;
    // Sounds are paused for the duration of the write and resumed after it.
    xSndMgrPauseSounds(-3, true, true);
    const int32_t r = zSaveLoad_DoAutoSave();
    xSndMgrPauseSounds(-3, false, true);
    // A failure shows the failure notice and stalls. Then, in every case, the notice hides, the
    // arm ends and reset is enabled again.
    if (r < 0) {
        zEntEvent("AUTO_SAVE_FAILED", kEventVisible);
        zGameStall();
    }
    zEntEvent("AUTO_SAVE", kEventInvisible);
    preAutoSaving = false;
    ResetButton::EnableReset();
}
