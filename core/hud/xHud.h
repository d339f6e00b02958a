// HUD widgets: the scene objects that draw the heads-up display, made from "hud:" dynamic
// assets. Every widget shares a record (what is drawn now and its home values, from the
// asset), the Enable, Visible and Show/Hide Hud events, and a small animation engine of
// "motives" that move, fade and shake one of its values, from a pool of 100 per scene.
#pragma once

#include "core/base/xDynAsset.h"

#include <cstdint>

namespace xhud {

struct widget;

// What a widget draws: position (x, y of the top-left corner as fractions of the screen),
// depth z, size w, h, a spare value, rotation about x, y, z in radians, colour factors.
struct render_context {
    float x, y, z, w, h, spare;
    float rx, ry, rz;
    float r, g, b, a;
};

// One animated change of one value of a widget.
struct motive {
    float* value; // null: a pure timer
    float speed;  // per second (a shake: its amplitude)
    float end;    // total change (a delay: its seconds)
    float accel;  // per second (a shake: the amplitude factor every four steps)
    // A delay's action when it has run out; a shake counts its steps in `step`.
    void (*context)(widget&, motive&);
    uint32_t step;
    float life;       // most seconds it runs; 0 for no limit
    float life_timer; // seconds run against life
    float total;      // change applied so far
    bool (*update)(widget&, motive&, float dt); // false ends it
    // Called when a linear motive completes and when motives are cleared: whether the value
    // goes to its end then (null counts as yes).
    bool (*finish)(widget&, motive&);
    float start_speed;
    uint8_t exclusive; // while it runs, the motives behind it wait this frame
    uint8_t reverse;   // linear only: the change is subtracted
    motive* next;
};

bool linear_motive_update(widget& w, motive& m, float dt);
bool accelerate_motive_update(widget& w, motive& m, float dt);
bool shake_motive_update(widget& w, motive& m, float dt);
bool delay_motive_update(widget& w, motive& m, float dt);

// The pool every widget takes its motives from: 100 for the scene.
constexpr uint32_t MOTIVE_POOL_SIZE = 100;
// Motives taken from the pool now.
uint32_t motives_in_use();

enum move_direction { left = 0, right = 1, top = 2, bottom = 3 };

// The common part of every widget record: the dynamic header, then position and size in
// pixels of a 640 x 480 screen, z as it is.
struct widget_asset : xDynAsset {
    be<float> x, y, z, w, h;
    be<uint32_t> unused;
};
static_assert(sizeof(widget_asset) == 40);

// Every widget kind begins with this record.
struct widget : xDynObject {
    uint8_t visible; // may be drawn; 1 on load
    uint8_t enabled; // updated and may be drawn; 0 on load
    uint8_t timing;  // time counts while set
    float time;
    render_context current; // what is drawn this frame
    render_context home;    // from the asset
    uint32_t activity;      // 0 idle, 1 showing, 2 hiding
    motive* motives;
    motive* pending;
    motive** pending_tail; // set only while update runs the list

    // The common part from a record that holds at least `size` bytes (the kind's own
    // record); false, and the widget left disabled and without events, when it is shorter.
    bool load(xAssetView view, uint32_t size);
    void presetup() { activity = 0; }
    // Runs the motives of this frame.
    void update_motives(float dt);
    // Enable (1), Disable (2), Visible (3, 503), Invisible (4, 504), Show Hud (286), Hide
    // Hud (287).
    void dispatcher(uint32_t event);
    // Takes a motive from the pool and links it; nothing when the pool is empty.
    void add_motive(const motive& m);
    // Ends every motive, completing those whose finish allows it.
    void clear_motives();
    void show(move_direction dir, bool clear, bool immediate);
    void hide(move_direction dir, bool clear, bool immediate);
    void delay_hide_widget(move_direction dir, float delay);

    // Builds the scene's motive pool from the active level heap; before widgets are made.
    static void scene_enter();
};

// The event function of every widget object.
int32_t cb_dispatch(xBase* from, xBase* to, uint32_t event, const float* param,
                    xParamWidget widget, uint32_t widgetID);

struct model_widget : widget {};
struct font_meter_widget : widget {};
struct unit_meter_widget : widget {};
struct text_widget : widget {};
struct image_widget : widget {};

} // namespace xhud

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind xHudModelWidgetKind;
extern const xBaseKind xHudFontMeterWidgetKind;
extern const xBaseKind xHudUnitMeterWidgetKind;
extern const xBaseKind xHudTextWidgetKind;
extern const xBaseKind xHudImageWidgetKind;
