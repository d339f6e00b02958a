/*
 * Keeps the extras unlock list and runs the extras screen. InitExtrasList fills sExtrasList from
 * the ini's "Extra" keys with running chest totals as thresholds. GivePlayerTreasureChest raises
 * the chest count and runs the unlock timer when a threshold is crossed. The list answers unlock,
 * costume and cheat queries. On the screen, the Controller builds a grid of icon elements whose
 * zUICustomExtrasIcon controllers it reveals, moves and animates. It creates the art and sound
 * viewer controllers, and selecting an art or sound extra hands focus to them. sExtrasList,
 * zUICustomCurrentChatter and zUICustomNoChatter are shared across all of these.
 */
#include "game/ui/zUICustomExtras.h"

#include "core/base/xBaseKind.h"
#include "core/group/xGroup.h"
#include "core/ini/xIni.h"
#include "core/logic/xTimer.h"
#include "core/snd/xSndMgr.h"
#include "core/snd/xSoundFX.h"
#include "core/str/xString.h"
#include "core/text/xText.h"
#include "game/event/zEvent.h"
#include "game/hud/zHud.h"
#include "game/menu/zMenu.h"
#include "game/player/zPlayer.h"
#include "game/scene/zScene.h"
#include "game/sound/zFMV.h"
#include "game/ui/zUI.h"
#include "game/zGameExtras.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "core/math/xColor.h"
#include "platform/camera/iCamera.h"
#include "platform/time/iTime.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace zUICustomExtrasManager {

// Only the first entries() slots are in use. InitExtrasList fills them in ini order and clears the
// rest.
zUIExtra sExtrasList[ZUI_EXTRAS_MAX] = {};
int32_t sNumExtras = 0;
// Threshold of the first locked entry, set by UpdateChestsNeeded and EnterScreen. It keeps its
// last value once nothing is locked.
uint8_t sNumChestsNeeded = 0;

// Indexed by a movie extra's id, which loading limits to 1..ZUI_EXTRAS_MOVIES. Slot 0 holds 0,
// which SelectCurrentIcon treats as no movie.
const uint32_t sExtrasMovieList[ZUI_EXTRAS_MOVIES + 1] = {0,  82, 83, 50, 51, 52, 53, 54,
                                                          55, 56, 57, 58, 59, 60, 61};

namespace {

// When SetCostumeQuery has set this, IsCostumeEnabled answers through it alone.
uint32_t (*sCostumeQuery)(int32_t) = nullptr;

constexpr uint32_t EV_RUN = 18;

// Clamps sNumExtras into 0..ZUI_EXTRAS_MAX, so every walk over the list stays inside the array.
int32_t entries() {
    return sNumExtras < 0 ? 0 : (sNumExtras < ZUI_EXTRAS_MAX ? sNumExtras : ZUI_EXTRAS_MAX);
}

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// The next number of the value: blanks skipped, the number read (its leading digits, as the
// console's 32-bit atol reads them), the rest past it. False when the number does not fit
// in 32 bits.
bool nextNumber(const char*& s, int64_t* out) {
    while (*s != '\0' && blank(*s))
        s++;
    errno = 0;
    char* end = nullptr;
    // For "  12 7", s first moves past the blanks, strtoll reads 12, and the loop below leaves s
    // at " 7" for the next call.
    const long long v = std::strtoll(s, &end, 10);
    const bool fits = errno != ERANGE && v >= INT32_MIN && v <= INT32_MAX;
    *out = end == s ? 0 : v;
    // The whole token is consumed up to the next blank, so "12x" reads as 12 and "x" is skipped.
    while (*s != '\0' && !blank(*s))
        s++;
    return fits;
}

// Every unlock test compares thresholds against this count.
int32_t chests() {
    return globals.player.totalSocks;
}

} // namespace

// Only the enabled flags are cleared; types, ids and thresholds stay.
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
    // At most 50 counts of at most 255 each: the total stays small.
    int64_t total = 0;
    int index = 0;
    int key = 0;
    while (index >= 0) {
        const char* value = xIniGetString(ini, "Extra", "", index);
        // The loop ends when the lookup leaves index negative or returns no value.
        if (index < 0 || value == nullptr)
            break;
        // Counts every key, kept or not (1-based), so the report names the key's position.
        key++;
        if (sNumExtras >= ZUI_EXTRAS_MAX)
            break; // the list is full: later keys are ignored
        const char* s = value;
        int64_t type = 0, id = 0, n = 0;
        // nextNumber is called before each &&, so all three numbers are consumed even after one
        // fails.
        bool fit = nextNumber(s, &type);
        fit = nextNumber(s, &id) && fit;
        fit = nextNumber(s, &n) && fit;
        // The movie id range keeps sExtrasMovieList lookups in bounds. Costume ids 1..4 name the
        // first four rows of sExtraCostumeList.
        const bool kept = fit && type >= 0 && type <= ZUI_EXTRA_CHEAT && id >= 0 && id <= 255 &&
                          (type != ZUI_EXTRA_MOVIE || (id >= 1 && id <= ZUI_EXTRAS_MOVIES)) &&
                          (type != ZUI_EXTRA_COSTUME || (id >= 1 && id <= 4));
        if (!kept) {
            OSReport("INI: \"Extra\" key %d, \"%s\": a number out of range; the extra is left "
                     "out\n",
                     key, value);
            continue;
        }
        // A threshold is one byte: a count outside 0..255 is taken as the nearest of them.
        total += n < 0 ? 0 : (n > 255 ? 255 : n);
        // Only kept entries advance sNumExtras, so rejected keys leave no gap.
        zUIExtra& e = sExtrasList[sNumExtras++];
        e.type = static_cast<uint8_t>(type);
        e.index = static_cast<uint8_t>(id);
        e.threshold = static_cast<uint8_t>(total); // the low 8 bits; the total goes on uncut
        e.enabled = 0;
    }
}

// An entry unlocks once the chests reach its threshold; with threshold 8, 8 chests unlock it. An
// out-of-range index counts as locked.
bool IsUnlocked(int32_t i) {
    return i >= 0 && i < entries() && sExtrasList[i].threshold <= chests();
}

// First locked entry in list order, or entries() when all are unlocked.
int32_t FirstLocked() {
    const int32_t n = entries();
    for (int32_t i = 0; i < n; i++)
        if (!IsUnlocked(i))
            return i;
    return n;
}

// Leaves the count unchanged when nothing is locked.
void UpdateChestsNeeded() {
    const int32_t i = FirstLocked();
    if (i < entries())
        sNumChestsNeeded = sExtrasList[i].threshold;
}

uint8_t GetNumChestsNeeded() {
    return sNumChestsNeeded;
}

// Only costume and cheat entries flip; other types and bad indexes return false.
bool ToggleExtra(int32_t i) {
    if (i < 0 || i >= entries())
        return false;
    zUIExtra& e = sExtrasList[i];
    if (e.type != ZUI_EXTRA_COSTUME && e.type != ZUI_EXTRA_CHEAT)
        return false;
    e.enabled = e.enabled ? 0 : 1;
    // Turning a costume off, or toggling a cheat, changes nothing else.
    if (e.type != ZUI_EXTRA_COSTUME || !e.enabled)
        return true;
    // Costume ids 1..4 map to rows 0..3. Rows from 4 on are costumes switched by cheat flags.
    const int32_t row = e.index - 1;
    if (row < 0 || row >= 4)
        return true;
    const uint32_t character = sExtraCostumeList[row].character;
    // Enabling a costume turns off the character's other list costumes and clears its cheat
    // costume flags, so only this one stays on.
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
    // The first row in table order that belongs to the player and is on gives the tag; 0 means
    // none.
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
    // Only the first cheat entry with the id decides; later duplicates are never read.
    for (int32_t i = 0; i < entries(); i++) {
        const zUIExtra& e = sExtrasList[i];
        if (e.type == ZUI_EXTRA_CHEAT && e.index == id)
            return e.enabled != 0;
    }
    return false;
}

// n may be negative. The sum is taken in 64 bits and clamped to 0..INT32_MAX.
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
    // True only when this change crossed a threshold upward. With 6 chests plus 3 and threshold 8,
    // it holds. A negative n never crosses one.
    for (int32_t i = 0; i < entries() && !unlocked; i++) {
        const int64_t t = sExtrasList[i].threshold;
        unlocked = before < t && t <= after;
    }
    if (!unlocked)
        return false;
    xBase* timer = zSceneFindObject(ZUI_EXTRAS_UNLOCK_TIMER);
    // The unlock timer runs only when the object really is a timer.
    if (timer != nullptr && timer->baseType == 14 && timer->kind == &xTimerKind)
        zEntEvent(timer, EV_RUN);
    return true;
}

// ---- The extras screen ----------------------------------------------------------------------

namespace {

enum : uint32_t {
    EV_ENABLE = 1,
    EV_DISABLE = 2,
    EV_VISIBLE = 3,
    EV_STOP = 19,
    EV_PLAY = 24,
    EV_PAD_X = 63,
    EV_PAD_SQUARE = 64,
    EV_PAD_TRIANGLE = 66,
    EV_PAD_UP = 73,
    EV_PAD_DOWN = 74,
    EV_PAD_RIGHT = 75,
    EV_PAD_LEFT = 76,
    EV_UI_SELECT = 79,
    EV_UI_UNSELECT = 80,
    EV_UI_FOCUS_ON_SELECT = 94,
    EV_UI_FOCUS_OFF_UNSELECT = 95,
    EV_ANIM_PLAY_LOOP = 196,
    EV_ANIM_STOP = 197,
    EV_UI_RESET = 210,
    EV_SCENE_ENTER = 477,
    EV_CHANGE_TEXTURE = 501,
    EV_UI_MOTION_FINISHED = 555,
    EV_UI_SIGNAL_UP = 682,
    EV_UI_SIGNAL_DOWN = 683,
};

constexpr uint32_t ART_GALLERIES = 0x4AC6CE9A;
constexpr uint32_t ART_IMAGE = 0xC1D950EF;
constexpr uint32_t ART_CAPTION = 0x562DB998;
constexpr uint32_t SOUND_SETS = 0xAC9A6C39;
constexpr uint32_t SOUND_ENTRIES = 0xAFEE33A2;
constexpr float PAGE_SECONDS = 0.5f;

// Used only through the difference between two readings, for the art viewer's page delay.
float secondsNow() {
    return iTimeDiffSec(iTimeGet());
}

// The scene object with the id when it is of the kind, else null.
xBase* findOfKind(uint32_t id, const xBaseKind& kind) {
    xBase* b = zSceneFindObject(id);
    return b != nullptr && b->kind == &kind ? b : nullptr;
}
xGroup* findGroup(uint32_t id) {
    return reinterpret_cast<xGroup*>(findOfKind(id, xGroupKind));
}
xSoundFX* findSound(uint32_t id) {
    return reinterpret_cast<xSoundFX*>(findOfKind(id, xSoundFXKind));
}
zUIText* findText(uint32_t id) {
    return reinterpret_cast<zUIText*>(findOfKind(id, zUITextKind));
}

// The group's i-th member when it is a group / a menu element.
xGroup* memberGroup(xGroup* g, uint32_t i) {
    xBase* b = g != nullptr ? xGroupGetItemPtr(g, i) : nullptr;
    return b != nullptr && b->kind == &xGroupKind ? reinterpret_cast<xGroup*>(b) : nullptr;
}
zUI* memberUI(xGroup* g, uint32_t i) {
    return g != nullptr ? zUIOf(xGroupGetItemPtr(g, i)) : nullptr;
}
uint32_t members(xGroup* g) {
    return g != nullptr ? xGroupGetCount(g) : 0;
}

zUIModel* asModel(zUI* ui) {
    return ui != nullptr && ui->base.kind == &zUIModelKind ? static_cast<zUIModel*>(ui) : nullptr;
}

// dynamic_cast gives null for elements with another controller or none, so callers can tell icon
// cells from other elements.
zUICustomExtrasIcon* iconOf(zUI* ui) {
    return ui != nullptr ? dynamic_cast<zUICustomExtrasIcon*>(ui->custom) : nullptr;
}

void play(xSoundFX* s) {
    if (s != nullptr)
        zEntEvent(&s->base, EV_PLAY);
}

void send(zUI* ui, uint32_t event, const float* param = nullptr) {
    if (ui != nullptr)
        zEntEvent(&ui->base, event, param);
}

void animLoop(zUI* ui) {
    const float p[4] = {2.0f, 0.0f, 0.0f, 0.0f};
    send(ui, EV_ANIM_PLAY_LOOP, p);
}

// The text shows the string-table entry whose name hash matches.
void showText(zUIText* t, const char* name) {
    if (t != nullptr)
        t->text = xTextFindString(xStrHash(name), nullptr);
}

// Room for a voice: the menu sounds stop, and when no voice is free the first music track
// when the second plays.
bool roomForVoice() {
    return zMenuVQ_EnsureFreeAudioStream(true);
}

} // namespace

// Type 2, id 7 gives "EXTRAS DESCRIPTION 02-07". The % 100 keeps two digits, and the locked name
// ignores type and id.
void DescriptionName(char* out, uint32_t size, bool locked, uint32_t type, uint32_t id) {
    if (locked)
        std::snprintf(out, size, "EXTRAS DESCRIPTION LOCKED");
    else
        std::snprintf(out, size, "EXTRAS DESCRIPTION %02u-%02u", type % 100u, id % 100u);
}

// Type 3 switched on gives "EXTRAS TYPE ACTION 03 ON".
void TypeName(char* out, uint32_t size, uint32_t type, bool on) {
    std::snprintf(out, size, "EXTRAS TYPE ACTION %02u %s", type % 100u, on ? "ON" : "OFF");
}

// Cells are row-major: with 4 columns, row 1 column 2 is slot 6. Anything outside the grid gives
// null.
zUI* Controller::Icon(uint32_t r, uint32_t c) const {
    if (icons == nullptr || r >= rows || c >= cols)
        return nullptr;
    return icons[r * cols + c];
}

void Controller::InitScreen() {
    // 1. The viewers, on members 1 and 2 of the parameter's group.
    xGroup* viewers = findGroup(viewers_id);
    // The viewer controllers are created here and attached to the elements, replacing any
    // controller they had.
    if (zUI* s = memberUI(viewers, 1)) {
        sound_player = new zUICustomExtrasSound(s);
        s->custom = sound_player;
    }
    if (zUI* a = memberUI(viewers, 2)) {
        art_viewer = new zUICustomExtrasArt(a);
        a->custom = art_viewer;
    }
    // 2. The screen's objects.
    xGroup* grid = findGroup(ZUI_EXTRAS_GRID);
    xGroup* tmpl = findGroup(ZUI_EXTRAS_TEMPLATES);
    for (int32_t t = 0; t < ZUI_EXTRAS_TEMPLATE_COUNT; t++) {
        zUI* ui = memberUI(tmpl, static_cast<uint32_t>(t));
        // A template counts only as a model element with an asset, because its position and model
        // are read below.
        templates[t] = asModel(ui) != nullptr && ui->asset != nullptr ? ui : nullptr;
    }
    cursor = findGroup(ZUI_EXTRAS_CURSOR);
    marker = findGroup(ZUI_EXTRAS_MARKER);
    description_text = findText(ZUI_EXTRAS_DESCRIPTION);
    type_text = findText(ZUI_EXTRAS_TYPE_TEXT);
    move_sound = findSound(ZUI_EXTRAS_MOVE_SOUND);
    blocked_sound = findSound(ZUI_EXTRAS_BLOCKED_SOUND);
    select_sound = findSound(ZUI_EXTRAS_SELECT_SOUND);
    // Rows are the grid's members and columns the first row's members, each capped at 255 to fit a
    // byte.
    const uint32_t nrows = members(grid);
    const uint32_t ncols = members(memberGroup(grid, 0));
    rows = static_cast<uint8_t>(nrows < 255 ? nrows : 255);
    cols = static_cast<uint8_t>(ncols < 255 ? ncols : 255);
    icons = nullptr;
    if (rows != 0 && cols != 0) {
        const uint32_t cells = uint32_t(rows) * cols;
        // If allocation fails, rows and cols become 0, so Icon and every grid loop see an empty
        // grid.
        icons = static_cast<zUI**>(zUIAllocate(cells * static_cast<uint32_t>(sizeof(zUI*))));
        if (icons == nullptr)
            rows = cols = 0;
        for (uint32_t i = 0; icons != nullptr && i < cells; i++)
            icons[i] = nullptr;
    }
    // Template 0's position is the origin for every icon target and cursor offset.
    base_x = base_y = 0.0f;
    if (templates[0] != nullptr) {
        base_x = templates[0]->asset->x;
        base_y = templates[0]->asset->y;
    }
    // 3. Every cell takes its own model from the template of its extra's type (cells past
    // the list take the locked look) and shows the first template's until revealed.
    zUIModel* shared = asModel(templates[0]);
    for (uint32_t r = 0; r < rows; r++) {
        xGroup* line = memberGroup(grid, r);
        for (uint32_t c = 0; c < cols && c < members(line); c++) {
            zUI* ui = memberUI(line, c);
            zUIModel* m = asModel(ui);
            zUICustomExtrasIcon* ctl = iconOf(ui);
            if (m == nullptr || ctl == nullptr)
                continue;
            icons[r * cols + c] = ui;
            // Cell (r, c) shows extra r * cols + c, so the list fills the grid row by row.
            const uint32_t i = r * cols + c;
            const uint32_t type = static_cast<int32_t>(i) < entries() ? sExtrasList[i].type : 0u;
            zUI* t = type < uint32_t(ZUI_EXTRAS_TEMPLATE_COUNT) ? templates[type] : nullptr;
            if (t == nullptr)
                t = templates[0];
            if (ctl->own_model == nullptr && t != nullptr) {
                const auto* ta = static_cast<const zUIModelAsset*>(t->asset);
                // The element's previous model is freed unless it is the shared one. The icon then
                // gets its own model and animation table, built once, from its type's template.
                if (m->model != nullptr && m->model != (shared ? shared->model : nullptr))
                    xModelInstanceFree(m->model);
                m->model = nullptr;
                ctl->own_model = zUIModelBuild(*m, ta->model, ta->animList, &ctl->own_anim_table);
            }
            if (t != nullptr) {
                // The type template's offset and size are kept, to be applied when the icon is
                // revealed.
                ctl->target_x = t->asset->x - base_x;
                ctl->target_y = t->asset->y - base_y;
                ctl->target_w = t->asset->w;
                ctl->target_h = t->asset->h;
            }
            // Until revealed, each cell shows template 0's shared model.
            m->model = shared != nullptr ? shared->model : nullptr;
            m->animTable = shared != nullptr ? shared->animTable : nullptr;
            ctl->revealed = 0;
        }
    }
    row = col = 0;
}

void Controller::EnterScreen() {
    const int32_t cells = int32_t(rows) * cols;
    const int32_t n = cells < entries() ? cells : entries();
    const int32_t seen = globals.player.extrasSeenSocks;
    int32_t i = 0;
    // The walk stops at the first locked entry; later entries are not looked at.
    for (; i < n && IsUnlocked(i); i++) {
        zUI* ui = icons[i];
        zUICustomExtrasIcon* ctl = iconOf(ui);
        if (ctl == nullptr)
            continue;
        const zUIExtra& e = sExtrasList[i];
        // Revealing happens once per icon. It swaps in the icon's own model and moves and resizes
        // it to the stored target.
        if (!ctl->revealed && e.type != ZUI_EXTRA_NOTHING) {
            ctl->revealed = 1;
            if (zUIModel* m = asModel(ui)) {
                m->model = ctl->own_model;
                m->animTable = ctl->own_anim_table;
            }
            ctl->MoveTo(ctl->target_x, ctl->target_y);
            if (ctl->target_w != 0.0f)
                ui->baseRect.w = ui->rect.w = ctl->target_w;
            if (ctl->target_h != 0.0f)
                ui->baseRect.h = ui->rect.h = ctl->target_h;
        }
        // Entries unlocked since the last visit are selected. With 5 chests seen and thresholds 3
        // and 8, cell 0 is unselected and cell 1 selected.
        send(ui, int32_t(e.threshold) > seen ? EV_UI_SELECT : EV_UI_UNSELECT);
        ctl->hidden = 0;
        if ((e.type == ZUI_EXTRA_COSTUME || e.type == ZUI_EXTRA_CHEAT) && e.enabled)
            animLoop(ui);
    }
    // The first locked cell is hidden, its threshold becomes the chests needed, and the markers
    // move onto it.
    zUI* firstLocked = nullptr;
    if (i < n) {
        sNumChestsNeeded = sExtrasList[i].threshold;
        firstLocked = icons[i];
        if (zUICustomExtrasIcon* ctl = iconOf(firstLocked))
            ctl->hidden = 1;
    }
    // With nothing locked, the markers go to -1000, -1000.
    float mx = -1000.0f, my = -1000.0f;
    if (firstLocked != nullptr && firstLocked->asset != nullptr) {
        mx = firstLocked->asset->x - base_x;
        my = firstLocked->asset->y - base_y;
    }
    for (uint32_t k = 0; k < members(marker); k++) {
        zUI* ui = memberUI(marker, k);
        if (ui == nullptr || ui->asset == nullptr)
            continue;
        if (zUICustomExtrasIcon* ctl = iconOf(ui))
            ctl->MoveTo(mx, my);
        // Motion restarts after the move, so the icon's ResetMotion applies the new offset.
        zUIDoResetMotion(*ui);
    }
    // keep_cursor, set when a viewer was opened, keeps the cursor on the same cell on return. It
    // is cleared either way.
    if (!keep_cursor)
        ResetAura();
    keep_cursor = 0;
    if (zPlayerVQ* player = zPlayerGet())
        player->GetTreasureChestHud()->show(false);
}

void Controller::ResetAura() {
    // no_offset keeps ResetMotion from adding the old offset. The offsets are then zeroed, so the
    // later MoveTo starts from zero.
    for (uint32_t k = 0; k < members(cursor); k++) {
        zUI* ui = memberUI(cursor, k);
        zUICustomExtrasIcon* ctl = iconOf(ui);
        if (ui == nullptr || ui->asset == nullptr)
            continue;
        if (ctl != nullptr)
            ctl->no_offset = 1;
        zUIDoResetMotion(*ui);
        if (ctl != nullptr) {
            ctl->no_offset = 0;
            ctl->offset_x = ctl->offset_y = 0.0f;
        }
    }
    MoveSelection(0, 0, false);
}

void Controller::MoveSelection(uint8_t r, uint8_t c, bool sound) {
    // Row and column arrive as bytes, so moving up from row 0 passes 255. Icon rejects it, and the
    // edges block instead of wrapping.
    zUI* icon = Icon(r, c);
    if (icon == nullptr || icon->asset == nullptr) {
        if (sound)
            play(blocked_sound);
        return;
    }
    row = r;
    col = c;
    // Every cursor member moves to the same offset as the chosen cell.
    for (uint32_t k = 0; k < members(cursor); k++)
        if (zUICustomExtrasIcon* ctl = iconOf(memberUI(cursor, k)))
            ctl->MoveTo(icon->asset->x - base_x, icon->asset->y - base_y);
    RefreshTexts();
    if (sound)
        play(move_sound);
}

void Controller::RefreshTexts() {
    const int32_t i = int32_t(row) * cols + col;
    char name[48];
    // Locked cells and cells past the list show the locked description and "00 OFF".
    if (!IsUnlocked(i)) {
        DescriptionName(name, sizeof(name), true, 0, 0);
        showText(description_text, name);
        TypeName(name, sizeof(name), 0, false);
        showText(type_text, name);
        return;
    }
    const zUIExtra& e = sExtrasList[i];
    DescriptionName(name, sizeof(name), false, e.type, e.index);
    showText(description_text, name);
    TypeName(name, sizeof(name), e.type, e.enabled != 0);
    showText(type_text, name);
}

void Controller::SelectCurrentIcon() {
    const int32_t i = int32_t(row) * cols + col;
    if (Icon(row, col) == nullptr || !IsUnlocked(i)) {
        play(blocked_sound);
        return;
    }
    play(select_sound);
    const zUIExtra& e = sExtrasList[i];
    zUI* icon = Icon(row, col);
    switch (e.type) {
    case ZUI_EXTRA_MOVIE: {
        // Any remark still playing stops before the movie.
        if (zUICustomCurrentChatter != nullptr)
            zEntEvent(&zUICustomCurrentChatter->base, EV_STOP);
        const uint32_t movie = e.index <= ZUI_EXTRAS_MOVIES ? sExtrasMovieList[e.index] : 0u;
        if (const char* name = movie != 0 ? zFMVFileGetName(movie) : nullptr)
            zFMVPlay(name, 0x90001, 0.1f, 0, true, true);
        // After playback the idle timers restart, and the camera is cleared to a fixed colour and
        // shown.
        zMenuRestartIdleTimers();
        if (RwCamera* cam = globals.camera.render_camera) {
            iCameraClear(cam, xColor_tag{50, 12, 12, 255});
            iCameraShowRaster(cam);
        }
        break;
    }
    case ZUI_EXTRA_SOUND:
    case ZUI_EXTRA_ART: {
        zUICustom* viewer = e.type == ZUI_EXTRA_SOUND ? static_cast<zUICustom*>(sound_player)
                                                      : static_cast<zUICustom*>(art_viewer);
        if (viewer == nullptr)
            break;
        // The 1-based id picks group member id - 1 in the viewer. Focus then moves from the grid's
        // element to the viewer's, which gets EV_UI_FOCUS_ON_SELECT.
        keep_cursor = 1;
        if (e.type == ZUI_EXTRA_SOUND)
            sound_player->sound_set = e.index;
        else
            art_viewer->gallery = e.index;
        send(owner, EV_UI_FOCUS_OFF_UNSELECT);
        send(viewer->owner, EV_UI_FOCUS_ON_SELECT);
        break;
    }
    case ZUI_EXTRA_COSTUME:
    case ZUI_EXTRA_CHEAT:
        ToggleExtra(i);
        // The icon's animation follows the new state: looping when enabled, stopped when off.
        if (sExtrasList[i].enabled)
            animLoop(icon);
        else
            send(icon, EV_ANIM_STOP);
        RefreshTexts();
        break;
    default:
        break;
    }
}

bool Controller::HandleEvent(xBase*, uint32_t event, const float*, xParamWidget, uint32_t) {
    switch (event) {
    case EV_SCENE_ENTER:
        InitScreen();
        // The flag blocks remarks while the extras screen is in the scene.
        zUICustomNoChatter = true;
        return true;
    case EV_UI_FOCUS_ON_SELECT:
        EnterScreen();
        return true;
    // Pad events return false, so the grid element's own handling does not also run.
    case EV_PAD_UP:
        MoveSelection(static_cast<uint8_t>(row - 1), col, true);
        return false;
    case EV_PAD_DOWN:
        MoveSelection(static_cast<uint8_t>(row + 1), col, true);
        return false;
    case EV_PAD_LEFT:
        MoveSelection(row, static_cast<uint8_t>(col - 1), true);
        return false;
    case EV_PAD_RIGHT:
        MoveSelection(row, static_cast<uint8_t>(col + 1), true);
        return false;
    case EV_PAD_X:
        SelectCurrentIcon();
        return false;
    case EV_PAD_TRIANGLE:
        MoveSelection(0, 0, false);
        // Leaving records the chests seen, so the next entry marks only newer unlocks as new. It
        // also hides the chest HUD shown by EnterScreen.
        globals.player.extrasSeenSocks = globals.player.totalSocks;
        if (zPlayerVQ* player = zPlayerGet())
            player->GetTreasureChestHud()->hide();
        zUICustomNoChatter = false;
        return false;
    case EV_UI_MOTION_FINISHED:
        RefreshTexts();
        return true;
    default:
        return true;
    }
}

void Controller::PostUpdate(float dt) {
    // Each template is updated here with its controller's hooks around it, so the shared model
    // animates once per frame while the unrevealed icons skip it.
    for (zUI* t : templates) {
        if (t == nullptr)
            continue;
        if (t->custom != nullptr)
            t->custom->PreUpdate(dt);
        zUIDoUpdate(*t, dt, 0);
        if (t->custom != nullptr)
            t->custom->PostUpdate(dt);
    }
}

} // namespace zUICustomExtrasManager

// ---- Icons ----------------------------------------------------------------------------------

void zUICustomExtrasIcon::MoveTo(float x, float y) {
    // Moves by the change of offset: from offset 10, MoveTo(25) shifts both rects by 15 and stores
    // 25.
    const float dx = x - offset_x, dy = y - offset_y;
    owner->baseRect.x += dx;
    owner->baseRect.y += dy;
    owner->rect.x += dx;
    owner->rect.y += dy;
    offset_x = x;
    offset_y = y;
}

void zUICustomExtrasIcon::ResetMotion() {
    // After a motion reset the current offset is added back, unless ResetAura suppressed it. The
    // select motion reruns for selected elements.
    if (!no_offset) {
        owner->rect.x += offset_x;
        owner->rect.y += offset_y;
    }
    if (owner->selected && owner->selectMotion)
        zUIRunMotion(*owner, owner->selectMotion, true, false);
}

void zUICustomExtrasIcon::PostInitMotion() {
    // Once a motion is set up, it starts from the icon's offset position.
    owner->rect.x += offset_x;
    owner->rect.y += offset_y;
}

bool zUICustomExtrasIcon::HandleEvent(xBase*, uint32_t event, const float*, xParamWidget,
                                      uint32_t) {
    using namespace zUICustomExtrasManager;
    if (event == EV_UI_RESET) {
        // The selected flag survives the reset. Returning false stops the element from resetting a
        // second time.
        const uint8_t selected = owner->selected;
        zUIDoReset(*owner); // the element's reset, then this controller's
        owner->selected = selected;
        return false;
    }
    // A hidden icon swallows becoming visible.
    if (event == EV_VISIBLE && hidden)
        return false;
    return true;
}

void zUICustomExtrasIcon::PreUpdate(float) {
    zUIModel* m = zUICustomExtrasManager::asModel(owner);
    // The model is taken away for the element's own update; PostUpdate puts it back unless that
    // update set one.
    if (m != nullptr && !revealed) {
        held = m->model;
        m->model = nullptr; // the shared model animates once, through the manager
    }
}

void zUICustomExtrasIcon::PostUpdate(float) {
    zUIModel* m = zUICustomExtrasManager::asModel(owner);
    if (m != nullptr && !revealed && m->model == nullptr)
        m->model = held;
    held = nullptr;
}

void zUICustomExtrasIcon::Exit() {
    zUIModel* m = zUICustomExtrasManager::asModel(owner);
    // The icon's own model goes back to the element at exit, and own_model is cleared so it is not
    // handed back twice.
    if (m != nullptr && own_model != nullptr) {
        m->model = own_model;
        m->animTable = own_anim_table;
    } else if (m != nullptr && !revealed) {
        m->model = nullptr; // the shared model is its template's to free
    }
    own_model = nullptr;
}

// ---- The art viewer --------------------------------------------------------------------------

zUICustomExtrasArt::zUICustomExtrasArt(zUI* o) : zUICustom(o) {
    FindObjects();
}

// Also called on scene enter, for objects that did not yet exist when the controller was created.
void zUICustomExtrasArt::FindObjects() {
    using namespace zUICustomExtrasManager;
    galleries = findGroup(ART_GALLERIES);
    image = reinterpret_cast<zUIImage*>(findOfKind(ART_IMAGE, zUIImageKind));
    caption = findText(ART_CAPTION);
    page_sound = findSound(ZUI_EXTRAS_MOVE_SOUND);
}

void zUICustomExtrasArt::UpdateCaption() {
    auto* show = image != nullptr ? dynamic_cast<zUICustomImageSlideshow*>(image->custom) : nullptr;
    // The picture number is the slideshow index plus one: gallery 3 at index 0 gives "EXTRAS ART
    // 03-01".
    const uint32_t picture = show != nullptr ? show->index + 1 : 1;
    char name[32];
    std::snprintf(name, sizeof(name), "EXTRAS ART %02u-%02u", gallery % 100u, picture % 100u);
    zUICustomExtrasManager::showText(caption, name);
}

bool zUICustomExtrasArt::HandleEvent(xBase*, uint32_t event, const float*, xParamWidget, uint32_t) {
    using namespace zUICustomExtrasManager;
    switch (event) {
    case EV_SCENE_ENTER:
        FindObjects();
        return true;
    case EV_UI_FOCUS_ON_SELECT: {
        auto* show =
            image != nullptr ? dynamic_cast<zUICustomImageSlideshow*>(image->custom) : nullptr;
        if (show != nullptr) {
            // Gallery n picks member n - 1; gallery 0 gives an empty slideshow.
            show->SetTextureList(gallery >= 1 ? memberGroup(galleries, gallery - 1u) : nullptr);
            show->UpdateTexture();
        }
        UpdateCaption();
        last_change = secondsNow();
        return true;
    }
    case EV_PAD_SQUARE:
    case EV_PAD_X: {
        const float now = secondsNow();
        // Presses within half a second of the last page change are swallowed.
        if (now - last_change < PAGE_SECONDS)
            return false;
        last_change = now;
        if (image != nullptr) {
            // Square steps up and X steps down. The change-texture event then makes the slideshow
            // show the new picture.
            send(image, event == EV_PAD_SQUARE ? EV_UI_SIGNAL_UP : EV_UI_SIGNAL_DOWN);
            send(image, EV_CHANGE_TEXTURE);
        }
        UpdateCaption();
        play(page_sound);
        return false;
    }
    default:
        return true;
    }
}

// ---- The sound player ------------------------------------------------------------------------

zUICustomExtrasSound::zUICustomExtrasSound(zUI* o) : zUICustom(o) {
    FindObjects();
}

void zUICustomExtrasSound::FindObjects() {
    using namespace zUICustomExtrasManager;
    sound_sets = findGroup(SOUND_SETS);
    entries = findGroup(SOUND_ENTRIES);
    move_sound = findSound(ZUI_EXTRAS_MOVE_SOUND);
    blocked_sound = findSound(ZUI_EXTRAS_BLOCKED_SOUND);
}

bool zUICustomExtrasSound::HandleEvent(xBase*, uint32_t event, const float*, xParamWidget,
                                       uint32_t) {
    using namespace zUICustomExtrasManager;
    // Resolved on every event from the 1-based set id.
    xGroup* set = sound_set >= 1 ? memberGroup(sound_sets, sound_set - 1u) : nullptr;
    switch (event) {
    case EV_SCENE_ENTER:
        FindObjects();
        zUICustomNoChatter = false;
        return true;
    case EV_UI_FOCUS_ON_SELECT: {
        const uint32_t n = members(set);
        // Rows past the set's size are disabled. Text rows are named by set and row, so set 2 row
        // 1 is "EXTRAS SOUND 02-01".
        count = static_cast<uint8_t>(n < 255 ? n : 255);
        for (uint32_t i = 0; i < members(entries); i++) {
            zUI* e = memberUI(entries, i);
            if (e == nullptr)
                continue;
            if (e->base.kind == &zUITextKind) {
                char name[32];
                std::snprintf(name, sizeof(name), "EXTRAS SOUND %02u-%02u", sound_set % 100u,
                              (i + 1) % 100u);
                showText(static_cast<zUIText*>(e), name);
            }
            zEntEvent(&e->base, i < count ? EV_ENABLE : EV_DISABLE);
        }
        current = 0;
        // The whole entry group is unselected first, then the first row is selected.
        if (entries != nullptr)
            zEntEvent(&entries->base, EV_UI_UNSELECT);
        send(memberUI(entries, 0), EV_UI_SELECT);
        zUICustomNoChatter = true;
        return true;
    }
    case EV_PAD_DOWN:
    case EV_PAD_UP: {
        const int32_t next = int32_t(current) + (event == EV_PAD_DOWN ? 1 : -1);
        // No wrapping: moves past either end play the blocked sound, and an empty set blocks every
        // move.
        if (next < 0 || next >= int32_t(count)) {
            play(blocked_sound);
            return false;
        }
        current = static_cast<uint8_t>(next);
        if (entries != nullptr)
            zEntEvent(&entries->base, EV_UI_UNSELECT);
        send(memberUI(entries, current), EV_UI_SELECT);
        play(move_sound);
        return false;
    }
    case EV_PAD_X: {
        // Any remark and the viewer's own sound stop before the current row plays. It plays only
        // when it is a sound effect and an audio stream is free.
        if (zUICustomCurrentChatter != nullptr)
            zEntEvent(&zUICustomCurrentChatter->base, EV_STOP);
        if (playing != nullptr)
            zEntEvent(&playing->base, EV_STOP);
        playing = nullptr;
        xBase* s = set != nullptr ? xGroupGetItemPtr(set, current) : nullptr;
        if (roomForVoice() && s != nullptr && s->kind == &xSoundFXKind) {
            zEntEvent(s, EV_PLAY);
            playing = reinterpret_cast<xSoundFX*>(s);
        }
        return false;
    }
    // Returns true, so the element's own back handling also runs.
    case EV_PAD_TRIANGLE:
        if (playing != nullptr)
            zEntEvent(&playing->base, EV_STOP);
        playing = nullptr;
        if (entries != nullptr)
            zEntEvent(&entries->base, EV_UI_UNSELECT);
        zUICustomNoChatter = false;
        return true;
    default:
        return true;
    }
}
