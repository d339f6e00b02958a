/*
 * Reads cheat codes typed on the first pad while the game is paused, and keeps the calendar
 * extras. zGameCheatsUpdate checks each frame's buttons and fails the input on a wrong button or
 * when L or R is let go. press shifts each X or Y press into a 16-word buffer and compares the
 * buffer with every row of cheatList. A matching row sets or toggles its flags and calls its
 * callback, which changes player globals, task counters or the extras screen's costume list. The
 * flags go through xSerial, and the date table adds bits to g_gameExtraFlags for the stored month
 * and day.
 */
#include "game/zGameExtras.h"

#include "core/base/xBaseKind.h"
#include "core/logic/xCounter.h"
#include "core/pad/xPad.h"
#include "core/save/xSerial.h"
#include "core/snd/xSndMgr.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/menu/zMenu.h"
#include "game/player/zEntPlayer.h"
#include "game/scene/zScene.h"
#include "game/ui/zUICustomExtras.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"

#include <cstdio>
#include <cstring>

uint32_t g_flg_chEnabled = 0;
uint32_t sCheatPressed[ZCHEAT_CODE_WORDS] = {};
int32_t sCheatInputCount = 0;
float sCheatTimer = 0.0f;

namespace {
// A new console starts with no cheat on and none half typed.
const bool sPowerOnHooked = hostAddPowerOnHook([] {
    g_flg_chEnabled = 0;
    std::memset(sCheatPressed, 0, sizeof(sCheatPressed));
    sCheatInputCount = 0;
    sCheatTimer = 0.0f;
});
} // namespace

namespace {

constexpr uint32_t X = ZCHEAT_BUTTON_X;
constexpr uint32_t Y = ZCHEAT_BUTTON_Y;

// The codes: eight zero words, then the eight presses.
const uint32_t sCodeMoney[ZCHEAT_CODE_WORDS] = {0, 0, 0, 0, 0, 0, 0, 0, Y, Y, X, X, Y, Y, X, X};
const uint32_t sCodeHealth[ZCHEAT_CODE_WORDS] = {0, 0, 0, 0, 0, 0, 0, 0, X, X, X, X, Y, Y, Y, Y};
const uint32_t sCodeMoves[ZCHEAT_CODE_WORDS] = {0, 0, 0, 0, 0, 0, 0, 0, X, Y, X, Y, X, Y, X, Y};
const uint32_t sCodeUpgraded[ZCHEAT_CODE_WORDS] = {0, 0, 0, 0, 0, 0, 0, 0, Y, X, Y, X, Y, X, Y, X};
const uint32_t sCodeTasks[ZCHEAT_CODE_WORDS] = {0, 0, 0, 0, 0, 0, 0, 0, X, X, Y, Y, X, X, Y, Y};
const uint32_t sCodeVQCaveman[ZCHEAT_CODE_WORDS] = {0, 0, 0, 0, 0, 0, 0, 0, Y, Y, Y, Y, X, X, X, X};
const uint32_t sCodeVQRipped[ZCHEAT_CODE_WORDS] = {0, 0, 0, 0, 0, 0, 0, 0, X, Y, Y, X, X, Y, Y, X};
const uint32_t sCodeQelToken[ZCHEAT_CODE_WORDS] = {0, 0, 0, 0, 0, 0, 0, 0, Y, X, X, Y, Y, X, X, Y};
const uint32_t sCodeQelCaveman[ZCHEAT_CODE_WORDS] = {0, 0, 0, 0, 0, 0, 0, 0,
                                                     X, X, X, Y, Y, Y, X, Y};

constexpr uint32_t CHEAT_TOGGLE = 0x1;

// Looks the group up by the hash of its name and plays it with every optional argument null.
void playSound(const char* group) {
    xSndMgrPlay(xSndMgrGetSoundGroup(xStrHash(group)), 0, nullptr, nullptr, nullptr, nullptr,
                nullptr);
}
// Every cheat sound goes through this pointer; zGameExtras_SetSoundFunc swaps it.
void (*sPlaySound)(const char*) = playSound;

// Zeroing the buffer matters: a code can only match while its eight leading zero words line up
// with the untouched part of the buffer.
void clearInput() {
    sCheatInputCount = 0;
    std::memset(sCheatPressed, 0, sizeof(sCheatPressed));
}

// ---- Callbacks -------------------------------------------------------------------------

void ChaChingCB() {
    // Set on every match of the money code, whether the toggle just turned ZCHEAT_MONEY on or off.
    globals.player.rewardsGrant = 2;
}

void MaxHealthSlotsCB() {
    globals.player.tamblorData.MaxHealth = 6;
    globals.player.dorrelData.MaxHealth = 6;
    globals.player.powerUp[ZPLAYER_POWERUP_HEALTH_VQ] = 3;
    globals.player.powerUp[ZPLAYER_POWERUP_HEALTH_QEL] = 3;
    zMenuVQ_UpdatePowerUpMenu();
}

constexpr int32_t ATTACK_POWERUPS = 8;

// Power-ups 0 to 7 at level 0 rise to 1; ones already owned keep their level.
void AllMovesCB() {
    for (int32_t i = 0; i < ATTACK_POWERUPS; i++)
        if (globals.player.powerUp[i] == 0)
            globals.player.powerUp[i] = 1;
    zMenuVQ_UpdatePowerUpMenu();
}

// Sets power-ups 0 to 7 to level 2 whatever they were before.
void AllUpgradedMovesCB() {
    for (int32_t i = 0; i < ATTACK_POWERUPS; i++)
        globals.player.powerUp[i] = 2;
    zMenuVQ_UpdatePowerUpMenu();
}

// Every task counter of the default task table that stands at 1 goes to 2.
void AllTasksCB() {
    const int32_t worlds = zMenuVQ_TaskWorldCount();
    for (int32_t w = 0; w < worlds; w++) {
        uint32_t code = 0;
        int32_t tasks = 0;
        if (!zMenuVQ_TaskWorld(w, &code, &tasks))
            continue;
        for (int32_t t = 0; t < tasks; t++) {
            char name[32];
            // Names are 1-based: world 0, task 2 looks for "COUNTER_02_03_" with 02 replaced by
            // 01, that is "COUNTER_01_03_", followed by the world's tag as text.
            std::snprintf(name, sizeof(name), "COUNTER_%02d_%02d_%s", w + 1, t + 1,
                          xUtil_idtag2string(code, 0));
            xBase* b = zSceneFindObject(xStrHash(name));
            // Skips names that find nothing and objects that are not counters of xCounterKind, so
            // the cast below only sees counters.
            if (b == nullptr || b->baseType != BT_COUNTER || b->kind != &xCounterKind)
                continue;
            _xCounter* counter = xKindRecord<_xCounter>(b);
            if (counter->count == 1)
                counter->count = 2;
        }
    }
}

// At most one cheat costume per character: the one just switched on turns off the other
// costumes of its character, the extras screen's and the cheats'.
void costumeOn(uint32_t flags) {
    // A toggle that just turned the costume off leaves the other costumes alone.
    if ((g_flg_chEnabled & flags) == 0)
        return;
    int32_t row = -1;
    // Rows 0 to 3 carry no cheat flag, so the search starts at the first cheat costume.
    for (int32_t i = 4; i < ZEXTRA_COSTUME_COUNT; i++)
        if (sExtraCostumeList[i].cheatFlags == flags)
            row = i;
    if (row < 0)
        return;
    const uint32_t character = sExtraCostumeList[row].character;

    using namespace zUICustomExtrasManager;
    // Clamped so a count above the list's capacity does not read past it.
    const int32_t count = sNumExtras < ZUI_EXTRAS_MAX ? sNumExtras : ZUI_EXTRAS_MAX;
    for (int32_t i = 0; i < count; i++) {
        zUIExtra& extra = sExtrasList[i];
        if (extra.type != ZUI_EXTRA_COSTUME)
            continue;
        // The extra's index is taken as a costume row plus one. Example: the Tamblor caveman (row
        // 4, character 0) disables the extras pointing at rows 0, 1 and 5, and the loop below
        // clears ZCHEAT_TAMBLOR_RIPPED_SHORTS.
        const int32_t other = extra.index - 1;
        if (other >= 0 && other < ZEXTRA_COSTUME_COUNT && other != row &&
            sExtraCostumeList[other].character == character)
            extra.enabled = 0;
    }
    for (int32_t i = 4; i < ZEXTRA_COSTUME_COUNT; i++)
        if (i != row && sExtraCostumeList[i].character == character)
            g_flg_chEnabled &= ~sExtraCostumeList[i].cheatFlags;
}

void TargetCostumeCBVQCaveman() {
    costumeOn(ZCHEAT_TAMBLOR_CAVEMAN);
}
void TargetCostumeCBVQRippedShorts() {
    costumeOn(ZCHEAT_TAMBLOR_RIPPED_SHORTS);
}
void TargetCostumeCBQelWobbinFlinder() {
    costumeOn(ZCHEAT_DORREL_TOKEN_BRAND);
}
void TargetCostumeCBQelCaveman() {
    costumeOn(ZCHEAT_DORREL_CAVEMAN);
}

// Silent when nothing was typed, so idle frames play no sound; the timer is rearmed at 2 seconds.
void failure() {
    if (sCheatInputCount > 0)
        sPlaySound("CHEAT_FAILED_GRP");
    sCheatTimer = 2.0f;
    clearInput();
}

// A press that is no failure: record it, then look for a code the buffer now spells.
void press(uint32_t buttons) {
    // Drops the oldest word and appends the new press, so the buffer holds the last sixteen words
    // oldest first.
    std::memmove(sCheatPressed, sCheatPressed + 1, sizeof(sCheatPressed) - sizeof(uint32_t));
    sCheatPressed[ZCHEAT_CODE_WORDS - 1] = buttons;
    sPlaySound("CHEAT_STEP_GRP");
    sCheatTimer = 2.0f;

    bool matched = false;
    // Every code starts with eight zero words and every press is nonzero, so a row can only match
    // on exactly the eighth press since the last clear. Every row is checked, so all matching rows
    // act.
    for (const zCheat* cheat = cheatList; cheat->code != nullptr; cheat++) {
        if (std::memcmp(cheat->code, sCheatPressed, sizeof(sCheatPressed)) != 0)
            continue;
        matched = true;
        if (cheat->options & CHEAT_TOGGLE)
            g_flg_chEnabled ^= cheat->flags;
        else
            g_flg_chEnabled |= cheat->flags;
        // The success sound plays once for each matched row that has a callback; each row of the
        // table has one.
        if (cheat->callback != nullptr) {
            cheat->callback();
            sPlaySound("CHEAT_SUCCESS");
        }
    }
    // After a match, the next idle frame finds a count of 0 and a timer of -1. It calls failure,
    // which stays silent and rearms the timer at 2.
    if (matched) {
        clearInput();
        sCheatTimer = -1.0f;
    }
}

} // namespace

// Ends with the null row that press stops on. Money and the four costumes toggle their flags; the
// others only set them.
const zCheat cheatList[] = {
    {sCodeMoney, ChaChingCB, ZCHEAT_MONEY, CHEAT_TOGGLE},
    {sCodeHealth, MaxHealthSlotsCB, ZCHEAT_MAX_HEALTH_SLOTS, 0},
    {sCodeMoves, AllMovesCB, ZCHEAT_ALL_MOVES, 0},
    {sCodeUpgraded, AllUpgradedMovesCB, ZCHEAT_ALL_UPGRADED_MOVES, 0},
    {sCodeTasks, AllTasksCB, ZCHEAT_ALL_TASKS, 0},
    {sCodeVQCaveman, TargetCostumeCBVQCaveman, ZCHEAT_TAMBLOR_CAVEMAN, CHEAT_TOGGLE},
    {sCodeVQRipped, TargetCostumeCBVQRippedShorts, ZCHEAT_TAMBLOR_RIPPED_SHORTS, CHEAT_TOGGLE},
    {sCodeQelToken, TargetCostumeCBQelWobbinFlinder, ZCHEAT_DORREL_TOKEN_BRAND, CHEAT_TOGGLE},
    {sCodeQelCaveman, TargetCostumeCBQelCaveman, ZCHEAT_DORREL_CAVEMAN, CHEAT_TOGGLE},
    {nullptr, nullptr, 0, 0},
};

// The character field ties the plain costumes of rows 0 to 3 to the cheat costumes for costumeOn.
const zExtraCostume sExtraCostumeList[ZEXTRA_COSTUME_COUNT] = {
    {xFourCC('P', 'L', 'S', 'B'), 0, 0},
    {xFourCC('P', 'L', 'S', 'D'), 0, 0},
    {xFourCC('P', 'L', 'P', 'B'), 1, 0},
    {xFourCC('P', 'L', 'P', 'D'), 1, 0},
    {xFourCC('P', 'L', 'S', 'A'), 0, ZCHEAT_TAMBLOR_CAVEMAN},
    {xFourCC('P', 'L', 'S', 'C'), 0, ZCHEAT_TAMBLOR_RIPPED_SHORTS},
    {xFourCC('P', 'L', 'P', 'A'), 1, ZCHEAT_DORREL_CAVEMAN},
    {xFourCC('P', 'L', 'P', 'C'), 1, ZCHEAT_DORREL_TOKEN_BRAND},
};

void zGameCheatsUpdate(float dt) {
    // Outside the Pause mode the input state is left as it is, so a half-typed code carries over
    // to the next pause.
    if (gGameMode != eGameMode_Pause)
        return;
    const _tagxPad* pad = globals.pad[0];
    // Without a pad both words are 0, so L and R count as released and the input fails.
    const uint32_t pressed = pad != nullptr ? pad->pressed : 0;
    const uint32_t held = pad != nullptr ? pad->held : 0;

    constexpr uint32_t holds = ZCHEAT_HOLD_L | ZCHEAT_HOLD_R;
    constexpr uint32_t codes = ZCHEAT_BUTTON_X | ZCHEAT_BUTTON_Y;
    // Any button outside X, Y, L and R, pressed or held, or either shoulder let go, fails the
    // input.
    if ((pressed & ~ZCHEAT_ALLOWED) != 0 || (held & ~ZCHEAT_ALLOWED) != 0 ||
        (held & holds) != holds) {
        failure();
        return;
    }
    // Frames without an X or Y press only run the 2-second timer, and it counts down only while
    // presses are pending.
    if ((pressed & codes) == 0) {
        if (sCheatInputCount > 0)
            sCheatTimer -= dt;
        if (sCheatTimer <= 0.0f)
            failure();
        return;
    }
    // Checked before the count rises: after more than 32 presses without a clear, the next press
    // fails instead of being recorded.
    const bool tooMany = sCheatInputCount > ZCHEAT_MAX_PRESSES;
    sCheatInputCount++;
    if (tooMany)
        failure();
    else
        press(pressed & codes);
}

uint32_t zGameExtras_CheatFlags() {
    return g_flg_chEnabled;
}

void zGameExtras_SetSoundFunc(void (*play)(const char* group)) {
    sPlaySound = play != nullptr ? play : playSound;
}

void zGameExtras_Save(xSerial* s) {
    // Only bits below 0x10000 are written; of the table's flags only ZCHEAT_MAX_HEALTH_SLOTS lies
    // there.
    s->Write(static_cast<int>(g_flg_chEnabled & 0xFFFF));
}

void zGameExtras_Load(xSerial* s) {
    int flags = 0;
    s->Read(&flags);
    // ORed in, so a load never turns off a flag that is already on.
    g_flg_chEnabled |= static_cast<uint32_t>(flags);
}

void zGameExtras_SceneReset() {
    if (!g_enableGameExtras)
        return;
    // In the shown basket the only item has no funcs, so nothing is reset.
    for (EGGItem* item = g_eggBasket; item->check != nullptr; item++)
        if (item->enabled && item->funcs != nullptr && item->funcs->reset != nullptr)
            item->funcs->reset(item);
}

void DoTheResetinator() {}

EGGItem g_eggBasket[] = {
    {EGG_check_ExtrasFlags, nullptr, 0, 0},
    {nullptr, nullptr, 0, 0},
};
bool g_enableGameExtras = false;
int32_t g_currMonth = 0;
int32_t g_currDay = 0;
uint32_t g_gameExtraFlags = 0;

namespace {

struct zDateBit {
    int32_t month;
    int32_t day;
    uint32_t bit;
};
const zDateBit sDateBits[] = {
    {1, 1, 0x001},   {7, 4, 0x002},  {9, 8, 0x002}, {3, 17, 0x004}, {3, 15, 0x008},
    {10, 31, 0x020}, {6, 6, 0x040},  {4, 1, 0x080}, {2, 2, 0x100},  {3, 18, 0x100},
    {3, 21, 0x100},  {3, 22, 0x100}, {8, 8, 0x100}, {10, 5, 0x100}, {10, 14, 0x100},
    {10, 22, 0x100}, {11, 5, 0x100},
};

} // namespace

int32_t EGG_check_ExtrasFlags(EGGItem*) {
    // Every row matching the stored date adds its bit. Several dates share 0x100, and bits are
    // never removed here.
    for (const zDateBit& d : sDateBits)
        if (d.month == g_currMonth && d.day == g_currDay)
            g_gameExtraFlags |= d.bit;
    return 0;
}

void zGameExtras_MoDay(int32_t* month, int32_t* day) {
    if (month != nullptr)
        *month = g_currMonth;
    if (day != nullptr)
        *day = g_currDay;
}

uint32_t zGameExtras_ExtrasFlags() {
    return g_gameExtraFlags;
}

int32_t zGameExtras_ChestsNeeded() {
    return zUICustomExtrasManager::GetNumChestsNeeded();
}
