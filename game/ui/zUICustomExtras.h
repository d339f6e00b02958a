// The extras screen's list of unlocked extras.
#pragma once

#include <cstdint>

struct xIniFile;

namespace zUICustomExtrasManager {

// One unlocked extra. A costume (type 4) names its row of the costume list plus one.
constexpr uint8_t ZUI_EXTRA_COSTUME = 4;
// A cheat (type 5) names the cheat's id.
constexpr uint8_t ZUI_EXTRA_CHEAT = 5;
struct zUIExtra {
    uint8_t type;
    uint8_t index;
    uint8_t spare;
    uint8_t enabled;
};
constexpr int32_t ZUI_EXTRAS_MAX = 32;
// The list and the entries in use; the extras screen fills it.
extern zUIExtra sExtrasList[ZUI_EXTRAS_MAX];
extern int32_t sNumExtras;

void ResetExtrasStatus();
// Builds the list of extras from the "Extra" keys of the parsed main INI file.
void InitExtrasList(xIniFile* ini);

// The tag of the first enabled alternate costume of a character (0 the first, 1 the
// second), or 0 when none is enabled. The costume list is not built yet: 0, or the answer of
// a stand-in that tests install with SetCostumeQuery (null puts the hook back).
uint32_t IsCostumeEnabled(int32_t player);
void SetCostumeQuery(uint32_t (*query)(int32_t player));

// Whether the extras list holds a switched-on cheat entry (type 5) whose index is `id`; the
// list's first sNumExtras entries are read, at most ZUI_EXTRAS_MAX.
bool IsCheatEnabled(int32_t id);
// Does nothing yet. Once built: gives the player `count` treasure chests (socks).
void GivePlayerTreasureChest(int32_t count);
} // namespace zUICustomExtrasManager
