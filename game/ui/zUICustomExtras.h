// The extras screen's list of extras: what the main INI's "Extra" keys unlock and at how many
// treasure chests, which of them the player switched on (costumes and cheats), and the chest
// count that unlocks them.
#pragma once

#include <cstdint>

struct xIniFile;

namespace zUICustomExtrasManager {

// The kinds of extra: nothing, a movie (id 1..14 of the extras movie list), a sound set, an
// art gallery (both numbered from 1), a costume (id: its row of the costume list plus one,
// 1..4) and a cheat (its number).
enum : uint8_t {
    ZUI_EXTRA_NOTHING = 0,
    ZUI_EXTRA_MOVIE = 1,
    ZUI_EXTRA_SOUND = 2,
    ZUI_EXTRA_ART = 3,
    ZUI_EXTRA_COSTUME = 4,
    ZUI_EXTRA_CHEAT = 5,
};
struct zUIExtra {
    uint8_t type;
    uint8_t index;     // the id within its kind
    uint8_t threshold; // the chests it needs: the running total of the keys so far, low 8 bits
    uint8_t enabled;   // switched on (costumes and cheats)
};
constexpr int32_t ZUI_EXTRAS_MAX = 50;
// The list in INI order and the entries in use.
extern zUIExtra sExtrasList[ZUI_EXTRAS_MAX];
extern int32_t sNumExtras;
// The chests the next locked extra needs, as found when the screen was last entered.
extern uint8_t sNumChestsNeeded;

// The movie ids of the extras movies 1..14 (index 0 unused).
constexpr int32_t ZUI_EXTRAS_MOVIES = 14;
extern const uint32_t sExtrasMovieList[ZUI_EXTRAS_MOVIES + 1];

// The id of the timer the extras scene runs when a chest unlocks a new extra.
constexpr uint32_t ZUI_EXTRAS_UNLOCK_TIMER = 0x8C118620;

// Switches every entry off (a new game).
void ResetExtrasStatus();
// Builds the list from the "Extra" keys of the parsed main INI file, in order: each holds
// three numbers, the type, the id and how many chests more than the extra before it needs.
// A key beyond the 50th, of a type above 5, a movie id outside 1..14 or a costume id
// outside 1..4 is ignored (its chests are not counted).
void InitExtrasList(xIniFile* ini);

// Whether entry i is unlocked at the player's chest count.
bool IsUnlocked(int32_t i);
// The first entry still locked at the player's chest count (sNumExtras when none); entering
// the screen stores its threshold in sNumChestsNeeded.
int32_t FirstLocked();
void UpdateChestsNeeded();
uint8_t GetNumChestsNeeded();

// Flips entry i switched on or off (a costume or a cheat). A costume switched on switches
// off the other costumes of its character, the list's and the cheats' (their flags are
// cleared from the cheat word). False when i names no costume or cheat.
bool ToggleExtra(int32_t i);

// The tag of the first switched-on costume of a character (0 the first, 1 the second): rows
// 0..3 of the costume list by the list's costume entries, rows 4..7 by their cheat flags;
// 0 when none is. Tests may answer in its place with SetCostumeQuery (null puts it back).
uint32_t IsCostumeEnabled(int32_t player);
void SetCostumeQuery(uint32_t (*query)(int32_t player));

// Whether the list holds a switched-on cheat entry (type 5) whose id is `id`; the first such
// entry answers.
bool IsCheatEnabled(int32_t id);
// Gives the player n treasure chests (n < 0 takes them, down to 0). True when the new count
// unlocks an extra that the old one did not; the extras scene's unlock timer is then run.
// n = 0 answers false.
bool GivePlayerTreasureChest(int32_t n);
} // namespace zUICustomExtrasManager
