// The extras screen's list of extras: what the main INI's "Extra" keys unlock and at how many
// treasure chests, which of them the player switched on (costumes and cheats), and the chest
// count that unlocks them.
#pragma once

#include "game/ui/zUICustom.h"

#include <cstdint>

struct xIniFile;
struct xGroup;
struct xModelInstance;
struct xSoundFX;
struct zUIImage;
struct zUIText;
struct zUICustomExtrasArt;
struct zUICustomExtrasSound;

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
// A key beyond the 50th is ignored; one with a number that does not fit in 32 bits, a type
// outside 0..5, an id outside 0..255, a movie id outside 1..14 or a costume id outside 1..4
// is left out with one report line naming it (its chests are not counted). A count outside
// 0..255 counts as the nearest of them.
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

// The text names of the screen: the description of an extra (type and id, or the locked one)
// and its type and on/off line (type 0 when locked), two decimal digits a number.
void DescriptionName(char* out, uint32_t size, bool locked, uint32_t type, uint32_t id);
void TypeName(char* out, uint32_t size, uint32_t type, bool on);

// Fixed scene objects of the extras scene.
constexpr uint32_t ZUI_EXTRAS_GRID = 0x7C0DAEA6;        // group of row groups of icons
constexpr uint32_t ZUI_EXTRAS_TEMPLATES = 0x1FC8BE0E;   // group of six model elements
constexpr uint32_t ZUI_EXTRAS_CURSOR = 0x3A9A636B;      // group of cursor elements
constexpr uint32_t ZUI_EXTRAS_MARKER = 0x62DA6901;      // group of marker elements
constexpr uint32_t ZUI_EXTRAS_DESCRIPTION = 0xC4CA8175; // text element
constexpr uint32_t ZUI_EXTRAS_TYPE_TEXT = 0x4732EF88;   // text element
constexpr uint32_t ZUI_EXTRAS_MOVE_SOUND = 0xEABBEB32;
constexpr uint32_t ZUI_EXTRAS_BLOCKED_SOUND = 0x2C1DF711;
constexpr uint32_t ZUI_EXTRAS_SELECT_SOUND = 0xF542B861;
constexpr int32_t ZUI_EXTRAS_TEMPLATE_COUNT = 6;

// The screen's controller on its manager element ("ExtrasManager"): the grid of icons, the
// cursor, the descriptions and selecting. Its parameter names a group whose members 1 and 2
// are the sound player's and the art viewer's elements.
struct Controller : zUICustom {
    uint8_t row = 0, col = 0, rows = 0, cols = 0;
    float base_x = 0.0f, base_y = 0.0f; // the first template's record position
    uint8_t keep_cursor = 0;
    zUI** icons = nullptr; // rows x cols, row-major; null for a cell without an element
    zUI* templates[ZUI_EXTRAS_TEMPLATE_COUNT] = {};
    xGroup* cursor = nullptr;
    zUIText* description_text = nullptr;
    zUIText* type_text = nullptr;
    xGroup* marker = nullptr;
    xSoundFX* move_sound = nullptr;
    xSoundFX* blocked_sound = nullptr;
    xSoundFX* select_sound = nullptr;
    zUICustomExtrasSound* sound_player = nullptr;
    zUICustomExtrasArt* art_viewer = nullptr;
    uint32_t viewers_id;

    Controller(zUI* o, uint32_t viewersGroup) : zUICustom(o), viewers_id(viewersGroup) {}
    bool HandleEvent(xBase* from, uint32_t event, const float* param, xParamWidget widget,
                     uint32_t widgetID) override;
    // Animates the shared template models, once a frame.
    void PostUpdate(float dt) override;

    // On "Scene Enter": the viewers attached, the scene's objects found, the icons built.
    void InitScreen();
    // On focus: reveals the unlocked icons, hides the first locked one, moves the marker to
    // it and (unless coming back from a viewer) puts the cursor home.
    void EnterScreen();
    void ResetAura();
    // A cell outside the grid plays the blocked sound (with `sound`) and changes nothing.
    void MoveSelection(uint8_t r, uint8_t c, bool sound);
    void SelectCurrentIcon();
    void RefreshTexts();
    // The icon element of a cell; null outside the grid.
    zUI* Icon(uint32_t r, uint32_t c) const;
};
} // namespace zUICustomExtrasManager

// The controller of an extras icon ("ExtrasIcon"), and of the cursor and marker elements: an
// offset kept across motion resets, and on a grid cell its own model, shown once revealed.
struct zUICustomExtrasIcon : zUICustom {
    float offset_x = 0.0f, offset_y = 0.0f;
    float carried[2] = {};
    uint8_t no_offset = 0;
    uint8_t revealed = 1; // shows its own model and animates
    uint8_t hidden = 0;   // refuses "Visible"
    xModelInstance* own_model = nullptr;
    void* own_anim_table = nullptr;
    float target_x = 0.0f, target_y = 0.0f, target_w = 0.0f, target_h = 0.0f;
    xModelInstance* held = nullptr; // the shared model, taken away during an update

    using zUICustom::zUICustom;
    void ResetMotion() override;
    void PostInitMotion() override;
    bool HandleEvent(xBase* from, uint32_t event, const float* param, xParamWidget widget,
                     uint32_t widgetID) override;
    void PreUpdate(float dt) override;
    void PostUpdate(float dt) override;
    // The element's model goes back to its own, which the element frees.
    void Exit() override;
    // Moves the element's motion base (and place) by (x, y) minus the offset; the offset
    // becomes (x, y).
    void MoveTo(float x, float y);
};

// The art viewer: pictures of a gallery in an image element with a slideshow, a caption.
struct zUICustomExtrasArt : zUICustom {
    uint8_t gallery = 1; // from 1
    zUIImage* image = nullptr;
    zUIText* caption = nullptr;
    xGroup* galleries = nullptr; // group of groups of pictures
    xSoundFX* page_sound = nullptr;
    float last_change = -1000.0f; // seconds since start-up (the system clock)

    explicit zUICustomExtrasArt(zUI* o);
    bool HandleEvent(xBase* from, uint32_t event, const float* param, xParamWidget widget,
                     uint32_t widgetID) override;
    void FindObjects();
    void UpdateCaption();
};

// The sound player: a list of a sound set's sounds, one played at a time.
struct zUICustomExtrasSound : zUICustom {
    uint8_t count = 0, current = 0, sound_set = 1;
    xGroup* sound_sets = nullptr; // group of groups of sound effects
    xGroup* entries = nullptr;    // group of the list's text elements
    xSoundFX* move_sound = nullptr;
    xSoundFX* blocked_sound = nullptr;
    xSoundFX* playing = nullptr;

    explicit zUICustomExtrasSound(zUI* o);
    bool HandleEvent(xBase* from, uint32_t event, const float* param, xParamWidget widget,
                     uint32_t widgetID) override;
    void FindObjects();
};
