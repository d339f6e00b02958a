/*
 * Answers two kinds of data queries about the running game: numbered game variables, each a
 * callback returning a 32-bit value, and named text variables, each a function returning a string.
 * sVarTable lists the game variables and is reached through zVarEntryTable; zVarInit fills in
 * their name hashes. sTextVars lists the text variables and must stay sorted, because findTextVar
 * searches it by halving; zVarText and the "var" tag (registered by var_init, handled by
 * parse_tag_var) both look names up there. Most text functions write into a static buffer of their
 * own, so a returned pointer stays valid only until that same function runs again.
 */
#include "game/zVar.h"

#include "core/base/xBase.h"
#include "core/entity/xEnt.h"
#include "core/logic/xCounter.h"
#include "core/logic/xTimer.h"
#include "core/snd/xSndMgr.h"
#include "core/str/xString.h"
#include "core/text/xText.h"
#include "core/trc/xTRC.h"
#include "game/menu/zMenu.h"
#include "game/saveload/zSaveLoad.h"
#include "game/scene/zScene.h"
#include "game/zDispatcher.h"
#include "game/zGameExtras.h"
#include "game/zGlobals.h"
#include "game/zReference.h"
#include "platform/system/iSystem.h"

#include <cstdio>
#include <cstring>

namespace {

// With no current scene the code is 0, and every character taken from it is then a zero byte.
uint32_t sceneCode() {
    return globals.sceneCur != nullptr ? globals.sceneCur->sceneID : 0;
}

char sceneChar(int i) {
    // Character i of the scene code, counted from the most significant byte: i = 0 is bits 24 to
    // 31, and i = 3 is bits 0 to 7.
    return static_cast<char>((sceneCode() >> (24 - 8 * i)) & 0xFF);
}

// Maps the first character of the scene code to a 1-based letter number, ignoring case: 'b' and
// 'B' both give 2.
uint32_t letterOfScene() {
    char c = sceneChar(0);
    if (c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 'a' + 'A');
    return static_cast<uint32_t>(c - 'A' + 1);
}

// The object-reading variables read only the kind of object they are meant for; anything
// else (or none) reads 0.
template <typename T> T* objectOfKind(xBase* object, const xBaseKind& kind) {
    // Kinds are matched by pointer identity with the given kind record; a null object or any other
    // kind gives null.
    return object != nullptr && object->kind == &kind ? reinterpret_cast<T*>(object) : nullptr;
}

uint32_t zVarEntryCB_SndMode(xBase*) {
    return gSnd.soundMode != 0 ? 1 : 0;
}
uint32_t zVarEntryCB_SndMusicVol(xBase*) {
    return static_cast<uint32_t>(zDispatcher_GetMusicLevel());
}
uint32_t zVarEntryCB_SndFXVol(xBase*) {
    return static_cast<uint32_t>(zDispatcher_GetSfxLevel());
}
uint32_t zVarEntryCB_MCAvailable(xBase*) {
    // Bit 0 is set when game 0 has data and bit 1 when game 1 has data, so both give 3.
    return (zSaveLoad_GameHasData(0) ? 1u : 0u) | (zSaveLoad_GameHasData(1) ? 2u : 0u);
}
uint32_t zVarEntryCB_VibrationOn(xBase*) {
    return static_cast<uint32_t>(globals.option_vibration) & 1;
}
uint32_t zVarEntryCB_SubtitlesOn(xBase*) {
    return static_cast<uint32_t>(globals.option_subtitles) & 1;
}
uint32_t zVarEntryCB_CurrentSceneLetter(xBase*) {
    return letterOfScene();
}
uint32_t zVarEntryCB_CurrentRoom(xBase*) {
    // The third and fourth characters are read as decimal digits. For a code "AB12": letter 1,
    // tens 1, ones 2, giving 100 * 1 + 10 * 1 + 2 = 112.
    const uint32_t tens = static_cast<uint32_t>(sceneChar(2) - '0');
    const uint32_t ones = static_cast<uint32_t>(sceneChar(3) - '0');
    return 100 * letterOfScene() + 10 * tens + ones;
}
uint32_t zVarEntryCB_Date(xBase*) {
    // Month times 100 plus day: month 3, day 7 reads as 307.
    return static_cast<uint32_t>(100 * iGetMonth() + iGetDay());
}
uint32_t zVarEntryCB_Hour(xBase*) {
    return static_cast<uint32_t>(iGetHour());
}
uint32_t zVarEntryCB_Minute(xBase*) {
    return static_cast<uint32_t>(iGetMinute());
}
uint32_t zVarEntryCB_CounterValue(xBase* object) {
    const _xCounter* c = objectOfKind<_xCounter>(object, xCounterKind);
    // The count is widened as a signed 32-bit value before the unsigned cast; any object that is
    // not a counter reads 0.
    return c != nullptr ? static_cast<uint32_t>(static_cast<int32_t>(c->count)) : 0;
}
uint32_t zVarEntryCB_IsEnabled(xBase* object) {
    return object != nullptr && xBaseIsEnabled(object) ? 1 : 0;
}
uint32_t zVarEntryCB_IsVisible(xBase* object) {
    if (object == nullptr || !xBaseIsEntity(object))
        return 0;
    // Reads 1 only when, of the three bits in the mask, just the lowest is set; any non-entity
    // reads 0.
    return (reinterpret_cast<xEnt*>(object)->flags & 0x85) == 0x01 ? 1 : 0;
}
uint32_t zVarEntryCB_TimerSecondsLeft(xBase* object) {
    const xTimer* t = objectOfKind<xTimer>(object, xTimerKind);
    // The negated test also sends a NaN value to 0. A timer that is not running, or has no time
    // left, reads 0.
    if (t == nullptr || t->state != XTIMER_RUNNING || !(t->secondsLeft > 0.0f))
        return 0;
    // Truncated toward zero: 2.7 seconds left reads 2.
    return static_cast<uint32_t>(t->secondsLeft);
}
uint32_t zVarEntryCB_TimerMSecondsLeft(xBase* object) {
    const xTimer* t = objectOfKind<xTimer>(object, xTimerKind);
    if (t == nullptr || t->state != XTIMER_RUNNING || !(t->secondsLeft > 0.0f))
        return 0;
    // 2.7 seconds left reads 2700.
    return static_cast<uint32_t>(t->secondsLeft * 1000.0f);
}
uint32_t zVarEntryCB_IsMNUS(xBase*) {
    return globals.sceneCur != nullptr && sceneCode() == SCENE_ID_MNU_START ? 1 : 0;
}
uint32_t zVarEntryCB_DemoType(xBase*) {
    return 0;
}
uint32_t zVarEntryCB_WobbinFlinderTokens(xBase*) {
    return static_cast<uint32_t>(globals.player.virarovCount);
}
uint32_t zVarEntryCB_ManlinessPoints(xBase*) {
    return globals.player.shinyPoints;
}
uint32_t zVarEntryCB_LevelChests(xBase*) {
    // The current level is the current scene's world.
    int32_t w = 0;
    // FindWorldTask gives a 1-based world number here, hence the w - 1 index. A world outside 1 to
    // ZPLAYER_LEVEL_COUNT, including 0 when no world is found, reads 0.
    zDispatcher_FindWorldTask(sceneCode(), &w, nullptr);
    return w >= 1 && w <= ZPLAYER_LEVEL_COUNT
               ? static_cast<uint32_t>(globals.player.levelSocks[w - 1])
               : 0;
}
uint32_t zVarEntryCB_PlayerHealth(xBase*) {
    // A current player of 1 reads the dorrel data; any other value reads the tamblor data.
    const zPlayerCharData& d =
        gCurrentPlayer == 1 ? globals.player.dorrelData : globals.player.tamblorData;
    return static_cast<uint32_t>(d.Health);
}
uint32_t zVarEntryCB_IsReferenceNull(xBase* object) {
    const zReference* r = objectOfKind<zReference>(object, zReferenceKind);
    // Reads 1 only for a reference object whose target is null; anything that is not a reference
    // reads 0, not 1.
    return r != nullptr && r->target == nullptr ? 1 : 0;
}
uint32_t zVarEntryCB_AlwaysPortal(xBase*) {
    return 0;
}

// The row order follows the entry numbers, which zVarReadsObject depends on (11 to 15 and 22).
// Name hashes start at 0 and are filled in by zVarInit, and the final row ends the table.
zVarEntry sVarTable[ZVAR_COUNT + 1] = {
    {0, 0, "Sound mode", zVarEntryCB_SndMode},
    {1, 0, "Music Volume", zVarEntryCB_SndMusicVol},
    {2, 0, "SFX Volume", zVarEntryCB_SndFXVol},
    {3, 0, "Memory Card Available", zVarEntryCB_MCAvailable},
    {4, 0, "Vibration is on", zVarEntryCB_VibrationOn},
    {5, 0, "Subtitles are enabled", zVarEntryCB_SubtitlesOn},
    {6, 0, "Letter of scene", zVarEntryCB_CurrentSceneLetter},
    {7, 0, "Room", zVarEntryCB_CurrentRoom},
    {8, 0, "Current Date", zVarEntryCB_Date},
    {9, 0, "Current Hour", zVarEntryCB_Hour},
    {10, 0, "Current Minute", zVarEntryCB_Minute},
    {11, 0, "Counter Value", zVarEntryCB_CounterValue},
    {12, 0, "Is Enabled (0=No, 1=Yes)", zVarEntryCB_IsEnabled},
    {13, 0, "Is Visible (0=No, 1=Yes)", zVarEntryCB_IsVisible},
    {14, 0, "Timer Seconds Left", zVarEntryCB_TimerSecondsLeft},
    {15, 0, "Timer Milliseconds Left", zVarEntryCB_TimerMSecondsLeft},
    {16, 0, "Is MNUS?", zVarEntryCB_IsMNUS},
    {17, 0, "Demo Type", zVarEntryCB_DemoType},
    {18, 0, "Wobbin Flinder Tokens", zVarEntryCB_WobbinFlinderTokens},
    {19, 0, "Manliness Points", zVarEntryCB_ManlinessPoints},
    {20, 0, "Level Treasure Chests", zVarEntryCB_LevelChests},
    {21, 0, "Player Current Health", zVarEntryCB_PlayerHealth},
    {22, 0, "Is Reference NULL?", zVarEntryCB_IsReferenceNull},
    {23, 0, "Always Portal", zVarEntryCB_AlwaysPortal},
    {0, 0, nullptr, nullptr},
};

// ---- Text variables ----

constexpr const char* kUnknown = "????";

// World and task of the current scene in the world table.
void currentWorldTask(int32_t* w, int32_t* t) {
    zDispatcher_FindWorldTask(sceneCode(), w, t);
}

const char* areaText(uint32_t sceneID) {
    int32_t w = 0;
    int32_t t = 0;
    zDispatcher_FindWorldTask(sceneID, &w, &t);
    if (w < 1 || t < 1)
        return kUnknown;
    char name[32];
    std::snprintf(name, sizeof(name), "TASK TXT %d-%d", static_cast<int>(w), static_cast<int>(t));
    const char* text = xTextFindString(name, nullptr);
    return text != nullptr ? text : kUnknown;
}

const char* var_text_ActivePad() {
    static char buf[12];
    // The pad index is shown counting from 1.
    std::snprintf(buf, sizeof(buf), "%d", static_cast<int>(globals.currentActivePad + 1));
    return buf;
}
const char* var_text_BadCard() {
    static char buf[12];
    const int32_t n = zMenuGetBadCard();
    // A bad card number of 1 shows 'A' and 2 shows 'B'; 0 or below shows "A or B".
    if (n >= 1)
        std::snprintf(buf, sizeof(buf), "%c", static_cast<char>(64 + n));
    else
        std::snprintf(buf, sizeof(buf), "A or B");
    return buf;
}
const char* var_text_BadCardAvailable() {
    static char buf[12];
    std::snprintf(buf, sizeof(buf), "%d", static_cast<int>(bad_card_available));
    return buf;
}
const char* var_text_BadCardNeeded() {
    static char buf[12];
    std::snprintf(buf, sizeof(buf), "%d", static_cast<int>(bad_card_needed));
    return buf;
}
const char* var_text_CurrentArea() {
    return areaText(sceneCode());
}
const char* var_text_CurrentDate() {
    static char buf[32];
    iGetCurrFormattedDate(buf);
    return buf;
}
const char* var_text_CurrentLevel() {
    int32_t w = 0;
    int32_t t = 0;
    currentWorldTask(&w, &t);
    if (w < 1)
        return kUnknown;
    char name[32];
    // Only the world is needed here: world 2 looks up "LEVEL TXT 2".
    std::snprintf(name, sizeof(name), "LEVEL TXT %d", static_cast<int>(w));
    const char* text = xTextFindString(name, nullptr);
    return text != nullptr ? text : kUnknown;
}
const char* var_text_CurrentScene() {
    static char buf[32];
    const uint32_t id = sceneCode();
    // The four bytes of the scene id, most significant first, become four characters; a zero byte
    // ends the string early.
    for (int i = 0; i < 4; i++)
        buf[i] = static_cast<char>((id >> (24 - 8 * i)) & 0xFF);
    buf[4] = '\0';
    return buf;
}
const char* var_text_CurrentTime() {
    static char buf[32];
    iGetCurrFormattedTime(buf);
    return buf;
}
template <int N> const char* var_text_GameSlot() {
    // Each template instance has its own buffer, so the eight slots never overwrite one another;
    // passing 127 leaves one byte spare.
    static char buf[128];
    zVarGameSlotInfo(N, buf, 127);
    return buf;
}
const char* var_text_MCAccessType() {
    static const uint32_t ids[4] = {0x31DCA62F, 0xF5F06159, 0x18891A95, 0xC8FAC798};
    const int32_t kind = zSaveLoad_AccessKind();
    // An access kind outside 0 to 3, or a text the tables lack, gives an empty string.
    const char* text = kind >= 0 && kind < 4 ? xTextFindString(ids[kind], nullptr) : nullptr;
    return text != nullptr ? text : "";
}
const char* var_text_MCAutoSaveCard() {
    static char buf[12];
    // Card 0 shows 'A' and card 1 shows 'B'.
    std::snprintf(buf, sizeof(buf), "%c", static_cast<char>(65 + zSaveLoad_AutoSaveCard()));
    return buf;
}
const char* var_text_MCMaxSpace() {
    static char buf[32];
    std::snprintf(buf, sizeof(buf), "%d", 30);
    return buf;
}
const char* var_text_MCMinSpace() {
    static char buf[32];
    std::snprintf(buf, sizeof(buf), "%d", 10);
    return buf;
}
const char* var_text_MCName() {
    static char buf[32];
    const int32_t card = zSaveLoad_SelectedCard();
    std::snprintf(buf, sizeof(buf), "%s",
                  card == 0 ? "{i:LD MC1 TXT}" : (card == 1 ? "{i:LD MC2 TXT}" : ""));
    return buf;
}
const char* var_text_MCSelectedCard() {
    static char buf[32];
    const int32_t card = zSaveLoad_SelectedCard();
    // Card -1 and card 0 each have their own text; any other card, 1 included, gets the third one.
    const uint32_t id = card == -1 ? 0x6DE8EACC : (card == 0 ? 0x94F41D1E : 0xA681D36F);
    // A text the tables lack gives an empty text.
    const char* text = xTextFindString(id, nullptr);
    std::snprintf(buf, sizeof(buf), "%s", text != nullptr ? text : "");
    return buf;
}
const char* var_text_MCSelectedGame() {
    static char buf[12];
    // The selected game is shown counting from 1.
    std::snprintf(buf, sizeof(buf), "%d", static_cast<int>(zSaveLoad_SelectedGame() + 1));
    return buf;
}
// The chest counts have room for two digits: a larger count shows as 99, and a count below
// zero (none there can be) as 0.
void chestText(char* buf, size_t size, int32_t count) {
    if (count > 99)
        count = 99;
    if (count < 0)
        count = 0;
    std::snprintf(buf, size, "%d", static_cast<int>(count));
}
const char* var_text_NumChestsCurrentLevel() {
    // Three bytes hold at most two digits and the terminator, which is why chestText clamps to 99.
    static char buf[3];
    // Here the world is used as a 0-based index, unlike the 1-based world that
    // zVarEntryCB_LevelChests gets from FindWorldTask.
    const int32_t w = zDispatcher_GetCurrentWorld();
    chestText(buf, sizeof(buf),
              w >= 0 && w < ZPLAYER_LEVEL_COUNT ? globals.player.levelSocks[w] : 0);
    return buf;
}
const char* var_text_NumChestsNeeded() {
    static char buf[3];
    // The mask keeps the count to 0 to 255 before chestText clamps it, so 300 shows as 44.
    chestText(buf, sizeof(buf), zGameExtras_ChestsNeeded() & 0xFF);
    return buf;
}
const char* var_text_NumChestsTotalCurrentLevel() {
    static char buf[3];
    const int32_t w = zDispatcher_GetCurrentWorld();
    chestText(buf, sizeof(buf),
              w >= 0 && w < ZPLAYER_LEVEL_COUNT ? globals.player.levelCollectables[w] : 0);
    return buf;
}
const char* var_text_PlayerPosition() {
    static char buf[48];
    int x = 0, y = 0, z = 0;
    if (globals.player.ent != nullptr && globals.player.ent->model != nullptr &&
        globals.player.ent->model->Mat != nullptr) {
        const xVec3& p = globals.player.ent->model->Mat->pos;
        // Each coordinate is truncated toward zero. With no player model matrix the text is
        // "0,0,0".
        x = static_cast<int>(p.x);
        y = static_cast<int>(p.y);
        z = static_cast<int>(p.z);
    }
    std::snprintf(buf, sizeof(buf), "%d,%d,%d", x, y, z);
    return buf;
}
const char* var_text_PS2PadName() {
    static char buf[48];
    buf[0] = '\0';
    return buf;
}
const char* var_text_SelectedArea() {
    // The selected-scene id is never set.
    return areaText(0);
}
const char* var_text_SoundFXVolume() {
    static char buf[12];
    std::snprintf(buf, sizeof(buf), "%d", static_cast<int>(zDispatcher_GetSfxLevel()));
    return buf;
}
const char* var_text_SoundMusicVolume() {
    static char buf[12];
    std::snprintf(buf, sizeof(buf), "%d", static_cast<int>(zDispatcher_GetMusicLevel()));
    return buf;
}
const char* var_text_SpaceAvailable() {
    static char buf[12];
    std::snprintf(buf, sizeof(buf), "%d", static_cast<int>(zSaveLoad_SpaceAvailable()));
    return buf;
}
const char* var_text_SpaceAvailableString() {
    static char buf[64];
    // The buffer is cleared before writing; the digits are the same as SpaceAvailable's.
    std::memset(buf, 0, sizeof(buf));
    std::snprintf(buf, sizeof(buf), "%d", static_cast<int>(zSaveLoad_SpaceAvailable()));
    return buf;
}
const char* var_text_SpaceNeeded() {
    static char buf[12];
    std::snprintf(buf, sizeof(buf), "%d", static_cast<int>(zSaveLoad_SpaceNeeded()));
    return buf;
}

struct TextVar {
    const char* name;
    const char* (*text)();
};

// Sorted by name, case ignored: the tag searches it by halving.
const TextVar sTextVars[] = {
    {"ActivePad", var_text_ActivePad},
    {"BadCard", var_text_BadCard},
    {"BadCardAvailable", var_text_BadCardAvailable},
    {"BadCardNeeded", var_text_BadCardNeeded},
    {"CurrentArea", var_text_CurrentArea},
    {"CurrentDate", var_text_CurrentDate},
    {"CurrentLevel", var_text_CurrentLevel},
    {"CurrentScene", var_text_CurrentScene},
    {"CurrentTime", var_text_CurrentTime},
    {"GameSlot0", var_text_GameSlot<0>},
    {"GameSlot1", var_text_GameSlot<1>},
    {"GameSlot2", var_text_GameSlot<2>},
    {"GameSlot3", var_text_GameSlot<3>},
    {"GameSlot4", var_text_GameSlot<4>},
    {"GameSlot5", var_text_GameSlot<5>},
    {"GameSlot6", var_text_GameSlot<6>},
    {"GameSlot7", var_text_GameSlot<7>},
    {"MCAccessType", var_text_MCAccessType},
    {"MCAutoSaveCard", var_text_MCAutoSaveCard},
    {"MCMaxSpace", var_text_MCMaxSpace},
    {"MCMinSpace", var_text_MCMinSpace},
    {"MCName", var_text_MCName},
    {"MCSelectedCard", var_text_MCSelectedCard},
    {"MCSelectedGame", var_text_MCSelectedGame},
    {"NumChestsCurrentLevel", var_text_NumChestsCurrentLevel},
    {"NumChestsNeeded", var_text_NumChestsNeeded},
    {"NumChestsTotalCurrentLevel", var_text_NumChestsTotalCurrentLevel},
    {"PlayerPosition", var_text_PlayerPosition},
    {"PS2PadName", var_text_PS2PadName},
    {"SelectedArea", var_text_SelectedArea},
    {"SoundFXVolume", var_text_SoundFXVolume},
    {"SoundMusicVolume", var_text_SoundMusicVolume},
    {"SpaceAvailable", var_text_SpaceAvailable},
    {"SpaceAvailableString", var_text_SpaceAvailableString},
    {"SpaceNeeded", var_text_SpaceNeeded},
};
constexpr int32_t kTextVarCount = sizeof(sTextVars) / sizeof(sTextVars[0]);
static_assert(kTextVarCount == 35);

const TextVar* findTextVar(const substr& value) {
    // Searches the half-open range [low, high) with the same case-ignoring comparison the table is
    // sorted by. For "activepad", the first middle is 17 ("MCAccessType"); the name compares
    // lower, so high becomes 17. A name added out of order may never be found.
    int32_t low = 0;
    int32_t high = kTextVarCount;
    while (low != high) {
        const int32_t mid = (low + high) / 2;
        const substr name = {sTextVars[mid].name, std::strlen(sTextVars[mid].name)};
        const int c = icompare(value, name);
        if (c < 0)
            high = mid;
        else if (c > 0)
            low = mid + 1;
        else
            return &sTextVars[mid];
    }
    return nullptr;
}

const xtextbox::tag_type sVarTag = {{"var", 3}, parse_tag_var, nullptr, nullptr};

} // namespace

zVarEntry* zVarEntryTable = sVarTable;

bool zVarReadsObject(uint32_t entry) {
    // These are the rows whose callbacks read their object: 11 to 15 and 22.
    return (entry >= 11 && entry <= 15) || entry == 22;
}

void var_init() {
    xtextbox::register_tags(&sVarTag, 1);
}

void zVarInit(zVarEntry* table) {
    if (table == nullptr)
        return;
    // Only the first ZVAR_COUNT rows are hashed; the end row is left as it is.
    for (int32_t i = 0; i < ZVAR_COUNT; i++)
        table[i].varNameID = xStrHash(table[i].varName);
}

void zVarNewGame() {}

const char* zVarText(const char* name) {
    if (name == nullptr)
        return nullptr;
    const TextVar* v = findTextVar({name, std::strlen(name)});
    return v != nullptr ? v->text() : nullptr;
}

void parse_tag_var(xtextbox::jot& j, const xtextbox&, const xtextbox&,
                   const xtextbox::split_tag& tag) {
    // Only the ":" operator with a value of at least two characters gets a lookup; any other form
    // returns before the jot is touched.
    if (tag.action.size != 1 || tag.action.text[0] != ':' || tag.value.size < 2)
        return;
    const TextVar* v = findTextVar(tag.value);
    // The returned text is a function's static buffer or a text-table string.
    j.context = v != nullptr ? const_cast<char*>(v->text()) : nullptr;
    j.context_size = 0;
    // When no variable matches, the context is null and the size is 0, so nothing is inserted.
    if (j.context == nullptr)
        return;
    // The size and the dynamic and insert flags are set only when there is text to insert.
    j.context_size = 0xFC00;
    j.flags.second |= xtextbox::JOT_DYNAMIC | xtextbox::JOT_INSERT;
}

void zVarGameSlotInfo(int32_t game, char* buf, unsigned long size) {
    // A null buffer or zero size writes nothing.
    if (buf == nullptr || size == 0)
        return;
    const char* name = zSaveLoad_GameName(game);
    // The match ignores case, so a slot named "EMPTY" also shows as "Empty".
    if (name != nullptr && icompare({name, std::strlen(name)}, {"Empty", 5}) == 0) {
        std::snprintf(buf, size, "Empty");
        return;
    }
    zSaveLoad_BuildName(buf, size, game);
}
