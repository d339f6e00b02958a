// Text boxes: a block of marked-up text in a fixed screen rectangle, optionally over a
// backdrop (a flat colour, a stretched texture or a nine-piece framed texture). Scenes place
// them through "game_object:text_box" assets; events show, hide and change their text, and
// game code sets or reads the text directly. Every shown box is on one active list that the
// scene's post-effect pass draws.
#pragma once

#include "core/base/xDynAsset.h"
#include "core/text/xTextBox.h"
#include "core/util/xEndian.h"

struct xScene;
struct RwRaster;

// The text-box asset (big-endian, 132 bytes, used in place); the links follow it.
struct ztextboxAsset {
    xDynAsset dyn;
    be<uint32_t> text;    // the text asset shown after load and reset (0: none)
    be<float> bounds[4];  // x, y, width, height
    be<uint32_t> font;
    be<float> width, height, space, line_space;
    uint8_t color[4];
    be<float> inset[4];   // left, top, right, bottom
    be<uint32_t> xjustify; // 0 left, 1 centre, 2 right (above: left)
    be<uint32_t> yjustify; // 0 top, 1 centre, 2 bottom (above: top)
    be<uint32_t> expand;   // 0 up, 1 both ways, 2 down, above: no growth
    be<float> max_height;
    be<uint32_t> backdrop_mode; // 0 fill, 1 scaled, 2 wrapped, 3 nine pieces, above: none
    uint8_t backdrop_color[4];
    be<uint32_t> backdrop_texture;
    be<float> texture_border[2]; // nine pieces: texture units
    be<float> screen_border[2];  // nine pieces: screen fractions
    uint8_t shadow_color[4];
    be<float> shadow_offset[2];
};
static_assert(sizeof(ztextboxAsset) == 132);

class ztextbox {
  public:
    static constexpr uint32_t MAX_PIECES = 16;
    enum : uint8_t {
        ACTIVE = 0x80,
        DIRTY = 0x40,    // settings or text changed since the last set-up
        BACKDROP = 0x20, // the backdrop is shown
        SKIP = 0x10,     // on the list, but draws nothing for one frame
    };

    xBase base;
    uint8_t flags;
    // Null when the asset is shorter than its record: such a box takes no events and
    // never shows.
    const ztextboxAsset* asset;
    xtextbox tb; // its context is the box
    const char* pieces[MAX_PIECES]; // borrowed, never copied or freed
    uint32_t pieces_size;
    ztextbox* next;
    ztextbox* prev;
    RwRaster* bgtex; // null when the asset names no texture

    // Once per scene: registers the text-box tags and forgets the previous active list.
    static void init();
    // Scene creation of a "game_object:text_box" asset (132 bytes, then the links).
    static void load(ztextbox& box, xAssetView view);
    // The per-frame walk of the active list (it has nothing to do yet).
    static void update_all(xScene&, float dt);
    // Draws every active box, each set up first when something changed.
    static void render_all();
    // The first box of the active list (then `next`), for the callers that walk it.
    static ztextbox* active_head();

    // Id 0 does nothing; else that text replaces the pieces (none found: empty).
    void set_text(uint32_t id);
    void set_text(const char* s);
    // Appends a piece; null, or a seventeenth, is ignored.
    void add_text(const char* s);
    void clear_text();
    // Runs the set-up now when something changed.
    void refresh();
    // The pieces one after the other, cut to fit `size` bytes with the NUL; nothing for 0.
    void get_text(char* buffer, unsigned long size) const;
    // An active box is left as it is, skip flag included.
    void activate(bool skip_first = false);
    void deactivate();
    void reset();
    void render_backdrop() const;

    bool active() const { return (flags & ACTIVE) != 0; }
};

// Visible (3), Invisible (4), Reset (10), FontBackdropOn (77), FontBackdropOff (78), Scene
// Finish (88), Set Text (334), Add Text (338), Clear Text (339). A text id travels in
// parameter 0's bits.
int32_t ztextboxEventCB(xBase* from, xBase* to, uint32_t event, const float* param,
                        xParamWidget widget, uint32_t widgetID);

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zTextBoxKind;
