#include "game/ui/zUICustomExtras.h"

#include "core/ini/xIni.h"
#include "core/logic/xTimer.h"
#include "game/event/zEvent.h"
#include "game/scene/zScene.h"
#include "game/zGameExtras.h"
#include "game/zGlobals.h"

#include <cstdlib>

namespace zUICustomExtrasManager {

zUIExtra sExtrasList[ZUI_EXTRAS_MAX] = {};
int32_t sNumExtras = 0;
uint8_t sNumChestsNeeded = 0;

const uint32_t sExtrasMovieList[ZUI_EXTRAS_MOVIES + 1] = {0,  82, 83, 50, 51, 52, 53, 54,
                                                          55, 56, 57, 58, 59, 60, 61};

namespace {

uint32_t (*sCostumeQuery)(int32_t) = nullptr;

constexpr uint32_t EV_RUN = 18;

int32_t entries() {
    return sNumExtras < 0 ? 0 : (sNumExtras < ZUI_EXTRAS_MAX ? sNumExtras : ZUI_EXTRAS_MAX);
}

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// The next number of the value: blanks skipped, the number read, the rest past it.
long nextNumber(const char*& s) {
    while (*s != '\0' && blank(*s))
        s++;
    const long v = std::atol(s);
    while (*s != '\0' && !blank(*s))
        s++;
    return v;
}

int32_t chests() {
    return globals.player.totalSocks;
}

} // namespace

void ResetExtrasStatus() {
    for (zUIExtra& e : sExtrasList)
        e.enabled = 0;
}

void InitExtrasList(xIniFile* ini) {
    for (zUIExtra& e : sExtrasList)
        e = {};
    sNumExtras = 0;
    if (ini == nullptr)
        return;
    long total = 0;
    int index = 0;
    while (index >= 0) {
        const char* value = xIniGetString(ini, "Extra", "", index);
        if (index < 0 || value == nullptr)
            break;
        if (sNumExtras >= ZUI_EXTRAS_MAX)
            break; // the list is full: later keys are ignored
        const char* s = value;
        const long type = nextNumber(s);
        const long id = nextNumber(s);
        const long n = nextNumber(s);
        if (type < 0 || type > ZUI_EXTRA_CHEAT)
            continue;
        if (type == ZUI_EXTRA_MOVIE && (id < 1 || id > ZUI_EXTRAS_MOVIES))
            continue;
        if (type == ZUI_EXTRA_COSTUME && (id < 1 || id > 4))
            continue;
        total += n;
        zUIExtra& e = sExtrasList[sNumExtras++];
        e.type = static_cast<uint8_t>(type);
        e.index = static_cast<uint8_t>(id);
        e.threshold = static_cast<uint8_t>(total); // the low 8 bits; the total goes on uncut
        e.enabled = 0;
    }
}

bool IsUnlocked(int32_t i) {
    return i >= 0 && i < entries() && sExtrasList[i].threshold <= chests();
}

int32_t FirstLocked() {
    const int32_t n = entries();
    for (int32_t i = 0; i < n; i++)
        if (!IsUnlocked(i))
            return i;
    return n;
}

void UpdateChestsNeeded() {
    const int32_t i = FirstLocked();
    if (i < entries())
        sNumChestsNeeded = sExtrasList[i].threshold;
}

uint8_t GetNumChestsNeeded() {
    return sNumChestsNeeded;
}

bool ToggleExtra(int32_t i) {
    if (i < 0 || i >= entries())
        return false;
    zUIExtra& e = sExtrasList[i];
    if (e.type != ZUI_EXTRA_COSTUME && e.type != ZUI_EXTRA_CHEAT)
        return false;
    e.enabled = e.enabled ? 0 : 1;
    if (e.type != ZUI_EXTRA_COSTUME || !e.enabled)
        return true;
    const int32_t row = e.index - 1;
    if (row < 0 || row >= 4)
        return true;
    const uint32_t character = sExtraCostumeList[row].character;
    for (int32_t k = 0; k < entries(); k++) {
        zUIExtra& o = sExtrasList[k];
        if (k == i || o.type != ZUI_EXTRA_COSTUME)
            continue;
        const int32_t r = o.index - 1;
        if (r >= 0 && r < 4 && sExtraCostumeList[r].character == character)
            o.enabled = 0;
    }
    for (int32_t r = 4; r < ZEXTRA_COSTUME_COUNT; r++)
        if (sExtraCostumeList[r].character == character)
            g_flg_chEnabled &= ~sExtraCostumeList[r].cheatFlags;
    return true;
}

uint32_t IsCostumeEnabled(int32_t player) {
    if (sCostumeQuery != nullptr)
        return sCostumeQuery(player);
    for (int32_t r = 0; r < ZEXTRA_COSTUME_COUNT; r++) {
        const zExtraCostume& c = sExtraCostumeList[r];
        if (c.character != static_cast<uint32_t>(player))
            continue;
        bool on = false;
        if (r < 4) {
            for (int32_t k = 0; k < entries() && !on; k++) {
                const zUIExtra& e = sExtrasList[k];
                on = e.type == ZUI_EXTRA_COSTUME && e.index == r + 1 && e.enabled != 0;
            }
        } else {
            on = (g_flg_chEnabled & c.cheatFlags) != 0;
        }
        if (on)
            return c.playerTag;
    }
    return 0;
}

void SetCostumeQuery(uint32_t (*query)(int32_t)) {
    sCostumeQuery = query;
}

bool IsCheatEnabled(int32_t id) {
    for (int32_t i = 0; i < entries(); i++) {
        const zUIExtra& e = sExtrasList[i];
        if (e.type == ZUI_EXTRA_CHEAT && e.index == id)
            return e.enabled != 0;
    }
    return false;
}

bool GivePlayerTreasureChest(int32_t n) {
    if (n == 0)
        return false;
    int32_t& count = globals.player.totalSocks;
    const int64_t before = count;
    int64_t after = before + n;
    if (after < 0)
        after = 0;
    if (after > INT32_MAX)
        after = INT32_MAX;
    count = static_cast<int32_t>(after);
    bool unlocked = false;
    for (int32_t i = 0; i < entries() && !unlocked; i++) {
        const int64_t t = sExtrasList[i].threshold;
        unlocked = before < t && t <= after;
    }
    if (!unlocked)
        return false;
    xBase* timer = zSceneFindObject(ZUI_EXTRAS_UNLOCK_TIMER);
    if (timer != nullptr && timer->baseType == 14 && timer->kind == &xTimerKind)
        zEntEvent(timer, EV_RUN);
    return true;
}

} // namespace zUICustomExtrasManager
