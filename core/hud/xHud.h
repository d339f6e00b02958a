// HUD widgets: the scene objects that draw the heads-up display, made from "hud:" dynamic
// assets. Every widget shares a record (what is drawn now and its home values, from the
// asset), the Enable, Visible and Show/Hide Hud events, and a small animation engine of
// "motives" that move, fade and shake one of its values, from a pool of 100 per scene.
#pragma once

#include "core/base/xDynAsset.h"
#include "core/text/xTextBox.h"
#include "core/snd/xSndMgr.h"

#include <cstdint>

struct RwCamera;
struct RwRaster;
struct xLightKit;
struct xModelInstance;

namespace xhud {

struct widget;
struct widget_ops;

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
    float life;                                 // most seconds it runs; 0 for no limit
    float life_timer;                           // seconds run against life
    float total;                                // change applied so far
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
    const widget_ops* ops;  // the kind's operations; null when the record was refused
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

    // The kind's operations (nothing for a refused record).
    void setup();
    void update(float dt);
    void render();
    void destroy();
    uint32_t type() const;
    bool is(uint32_t id) const;

    // Builds the scene's motive pool from the active level heap; before widgets are made.
    static void scene_enter();
};

// The event function of every widget object.
int32_t cb_dispatch(xBase* from, xBase* to, uint32_t event, const float* param, xParamWidget widget,
                    uint32_t widgetID);

// ---- The widget kinds ------------------------------------------------------------------

// The operations each kind gives its widgets (a kind leaves none null).
struct widget_ops {
    void (*destroy)(widget& w);
    uint32_t (*type)();
    // Whether the id is the hash of the kind's type name or of one of its bases'.
    bool (*is)(uint32_t id);
    void (*setup)(widget& w);
    void (*update)(widget& w, float dt);
    void (*render)(widget& w);
};

// An image layer: what an owner asks an image widget to draw (no record gives any).
struct image_layer {
    uint32_t type;  // render type 0..13
    uint32_t flags; // low 4 bits: blend mode 1, 2, 4 or 8
    float u_left, v_top, u_right, v_bottom;
    float fill;
    float strobe_from, strobe_to;
    float height_fraction;
    float offset_x, offset_y; // pixels
    float scale_x, scale_y;
    float alpha;
    float strobe_phase;
    float strobe_period; // seconds
    float strobe_band;   // pixels
    int32_t strobe_repeats;
};
static_assert(sizeof(image_layer) == 19 * 4);

// One vertex of a layer: pixels, depth, colour, texture coordinates.
struct image_vertex {
    float x, y, z;
    uint8_t r, g, b, a;
    float u, v;
};
static_assert(sizeof(image_vertex) == 24);

struct image_widget : widget {
    RwRaster* raster; // the texture's, or null
    image_layer* layers;
    uint32_t layers_update; // layers the update steps
    uint32_t layers_draw;   // layers drawn
    image_vertex* vertex_at;
    image_vertex* vertices; // valid only while it draws
    uint16_t* indices;
    uint16_t vertices_used, indices_used;
    float rcz; // reciprocal near clip of the camera, 5 until the first draw
    uint16_t vertex_capacity, index_capacity;
    // The plate: the layer a widget whose record names a texture draws until an owner gives
    // it layers of its own (see image_plate).
    image_layer plate;
};

// Set-up of an image widget with a texture and no layers gives it its plate: one layer
// (a bar filled from the left, fill 1, blend mode 1, the whole texture, alpha 1) that
// stretches the texture over the widget's rectangle, with room for it (16 vertices, 32
// indices). Without a texture, or with an owner's layers, the widget is left as it is.
void image_plate(image_widget& w);

// Every text widget holds up to 127 characters and the NUL.
constexpr uint32_t TEXT_WIDGET_SIZE = 128;

struct text_widget : widget {
    char text[TEXT_WIDGET_SIZE];
    xtextbox tb;
    // Copies at most 127 characters and the NUL.
    void set_text(const char* s);
};

struct model_widget : widget {
    uint32_t model_id;
    xModelInstance* model; // null when the record's model was not found
    float scale_x, scale_y;
    // The scale into the widget and its model, the position into the context.
    void set_params(xModelInstance*& m, render_context& ctx, float sx, float sy, float x, float y);
};

// The common part of both meters' records.
struct meter_asset : widget_asset {
    be<float> start_value, min_value, max_value;
    be<float> increment_time, decrement_time; // seconds per unit when a change starts
    be<uint32_t> start_increment_sound, increment_sound;
    be<uint32_t> start_decrement_sound, decrement_sound;
};
static_assert(sizeof(meter_asset) == 76);

struct meter_widget : widget {
    const meter_asset* meter;
    float value, min_value, max_value;
    float speed, end_value, accel;
    float ping_delay; // seconds since the last tick
    iSndHandle pings[5];
    uint32_t ping_oldest, ping_next;
    // Starts a change toward v: a rise or fall that speeds up, or a jump for a change of
    // 0.01 or less (or a change time under 0.01 s).
    void set_value(float v);
    void set_value_immediate(float v);
    // The meter's update: the motives, then the change of this frame with its ticks.
    void updater(float dt);
};

struct font_meter_asset : meter_asset {
    be<uint32_t> font;
    be<uint32_t> unused80;
    be<float> char_width, char_height, space;
    be<float> shadow_x, shadow_y;
    uint8_t color[4], shadow_color[4];
};
static_assert(sizeof(font_meter_asset) == 112);

// The nine words a font meter draws by.
struct font_meter_style {
    uint32_t font;
    float char_width, char_height, space;
    float shadow_x, shadow_y;
    xColor_tag color, shadow_color;
};

struct font_meter_widget : meter_widget {
    font_meter_style style; // current
    font_meter_style home_style;
    char value_text[12];
    int32_t last_value; // the value last printed
    xfont font;
};

struct unit_meter_unit {
    be<uint32_t> model;
    be<float> x, y, z; // offsets: pixels, pixels, as is
    be<float> w, h;    // pixels of the widget's size that one unit takes
    be<float> spare;
};
static_assert(sizeof(unit_meter_unit) == 28);

struct unit_meter_asset : meter_asset {
    unit_meter_unit unit[2]; // empty, full
    be<float> step_x, step_y, step_z;
    be<uint32_t> fill_forward; // non-zero: units fill from the first
};
static_assert(sizeof(unit_meter_asset) == 148);

constexpr uint32_t UNIT_METER_UNITS = 6;

// A unit's placement in screen fractions (x values / 640, y values / 480) and factors.
struct unit_placement {
    float x, y, z, w, h, spare;
};

struct unit_meter_widget : meter_widget {
    unit_placement unit[2]; // empty, full
    float step_x, step_y, step_z;
    uint32_t fill_forward;
    xModelInstance* model[UNIT_METER_UNITS][2]; // empty and full of each unit
    float anim_time;
};

// Units a unit meter shows (its maximum rounded, at most 6) and whether unit i is full.
uint32_t unit_meter_count(const unit_meter_widget& w);
bool unit_meter_full(const unit_meter_widget& w, uint32_t i);

// Draws a model chain into the context's rectangle: turned by its angles, the right and up
// rows grown by 1 + z, at its alpha; an instance of the alpha pipe writes no depth (and is
// drawn at 254 for 255).
void render_model(xModelInstance& model, const render_context& ctx);

// Tunables of the kinds.
extern float tweak_accel;           // units per second per second of a meter's change
extern float tweak_min_ping_time;   // seconds between two ticks at least
extern float tweak_pitch_scale;     // tick volume per unit per second
extern float tweak_anim_time_delta; // seconds each unit's animation lags the one before

// ---- What the HUD asks of the game -----------------------------------------------------

// The game registers these at start-up. Without them the HUD finds no widgets to walk, text
// widgets take the default style and models come from model assets alone.
struct game_services {
    // The scene's records of a kind and their count (null for none); every record is checked
    // for its kind before it is used.
    xBase* (*objects)(const xBaseKind& kind, int32_t* count);
    // The style, box and text of the text box with that id (let refresh itself first); false
    // when the id names no text box.
    bool (*text_box)(uint32_t id, xtextbox* style, char* text, uint32_t size);
    // The chain of a model-info asset, or null.
    xModelInstance* (*model_info)(void* data, uint32_t size);
};
void set_game_services(const game_services& s);

// The model of a model id: a model-info asset named id + ".minf", else a model named id or
// id + ".dff"; null when there is none.
xModelInstance* load_model(uint32_t id);

// The widget inside a scene object when the object is one of the five kinds; null else.
widget* as_widget(xBase* b);
// The same, only for objects of that kind (or of a kind derived from it: a font meter is a
// meter).
model_widget* as_model_widget(xBase* b);
font_meter_widget* as_font_meter(xBase* b);
unit_meter_widget* as_unit_meter(xBase* b);
meter_widget* as_meter(xBase* b);
text_widget* as_text_widget(xBase* b);
image_widget* as_image_widget(xBase* b);

// ---- The module ------------------------------------------------------------------------

// Per scene: the first call marks the HUD started; later ones disable and destroy every
// widget of the scene.
void init();
// Disables and destroys every widget; the HUD is no longer started.
void destroy();
// Updates every enabled widget, kind by kind in the fixed order: image, model, unit meter,
// font meter, text.
void update(float dt);
// Draws every visible and enabled widget in the same order through the HUD camera, which
// borrows the frame camera's rasters; the frame camera's update is ended for it and begun
// again after. Nothing before init, without a frame camera or without a HUD camera.
void render(RwCamera* hud_camera, xLightKit* light_kit);
// Whether init ran and destroy has not.
bool inited();

} // namespace xhud

struct xBaseKind;
struct xAnimTable;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind xHudModelWidgetKind;
extern const xBaseKind xHudFontMeterWidgetKind;
extern const xBaseKind xHudUnitMeterWidgetKind;
extern const xBaseKind xHudTextWidgetKind;
extern const xBaseKind xHudImageWidgetKind;

// Builds the HUD models' animation table "xHUD": one state "Idle01" (flags 16, user flags 1).
xAnimTable* xHUDCreateAnimTable();
