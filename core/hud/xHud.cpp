/*
 * Runs the HUD widgets: image, model, text, font-meter and unit-meter objects built in place over
 * scene object storage, each kind plugging setup, update, render and destroy into a shared widget
 * through an ops table. Widgets animate by motives, per-frame updaters from a per-scene pool that
 * move fields of the current render context; show and hide queue them to slide a widget between
 * home and off screen and to fade its alpha. Module update and render walk each kind's widgets, in
 * a fixed order, through the installed objects service; render lends the current camera's rasters
 * to the HUD camera.
 */
#include "core/hud/xHud.h"

#include "core/anim/xAnim.h"
#include "core/base/xBaseKind.h"
#include "core/math/xMath3.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xLightKit.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/text/xText.h"
#include "core/util/xUtil.h"
#include "host/gfx/hostRpWorld.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwIm2D.h"
#include "host/gfx/hostRwRaster.h"
#include "host/gfx/hostRwRenderState.h"
#include "platform/model/iModel.h"
#include "platform/render/iDraw.h"
#include "platform/system/iSystem.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

namespace xhud {

namespace {

// A pool block: a link word, then the motive.
struct block {
    block* next_free;
    motive m;
};

// The pool comes from the active heap in scene_enter; nothing here frees it, and the next
// scene_enter replaces it.
block* sPool = nullptr;
block* sFree = nullptr;
uint32_t sInUse = 0;

motive* take() {
    // Null when every block is taken or scene_enter's allocation failed; add_motive then drops the
    // motive.
    if (sFree == nullptr)
        return nullptr;
    block* b = sFree;
    sFree = b->next_free;
    sInUse++;
    return &b->m;
}

void give(motive* m) {
    // Steps back from the motive to its block by the member offset, so m must be a pointer that
    // take returned.
    block* b = reinterpret_cast<block*>(reinterpret_cast<uint8_t*>(m) - offsetof(block, m));
    b->next_free = sFree;
    sFree = b;
    sInUse--;
}

// The life limit: true when the motive is to end now, where it stands.
bool outlived(motive& m, float dt) {
    // A life of 0 means no limit. When the timer passes the life the motive ends as it stands: its
    // value keeps the partial move and no finish callback runs.
    if (m.life == 0.0f)
        return false;
    m.life_timer += dt;
    if (m.life_timer > m.life) {
        m.life_timer = 0.0f;
        return true;
    }
    return false;
}

// One refinement of the reciprocal square root, capped at 100,000; 0 for nothing to go.
float distance(float dx, float dy) {
    // For dx 3, dy 4: d2 is 25, r is 0.2, the refinement keeps 0.2, and d2 * r gives 5. Zero and
    // NaN fail the test below and give 0.
    const float d2 = dx * dx + dy * dy;
    if (!(d2 > 0.0f))
        return 0.0f;
    float r = 1.0f / std::sqrt(d2);
    r = r * (1.5f - 0.5f * d2 * r * r);
    const float dist = d2 * r;
    return dist > 100000.0f ? 100000.0f : dist;
}

void hideLeft(widget& w, motive&) {
    w.hide(left, false, false);
}
void hideRight(widget& w, motive&) {
    w.hide(right, false, false);
}
void hideTop(widget& w, motive&) {
    w.hide(top, false, false);
}
void hideBottom(widget& w, motive&) {
    w.hide(bottom, false, false);
}

} // namespace

uint32_t motives_in_use() {
    return sInUse;
}

void widget::scene_enter() {
    // Takes MOTIVE_POOL_SIZE blocks aligned to 8 from the active heap and threads them into the
    // free list; any earlier pool is forgotten and the counter restarts at 0.
    sPool = static_cast<block*>(
        xMemAlloc(static_cast<unsigned>(gActiveHeap), MOTIVE_POOL_SIZE * sizeof(block), 8));
    sFree = nullptr;
    sInUse = 0;
    if (sPool == nullptr)
        return;
    // Counting down and pushing on the front leaves sFree at sPool[0], so blocks are handed out in
    // index order.
    for (uint32_t i = MOTIVE_POOL_SIZE; i-- > 0;) {
        sPool[i].next_free = sFree;
        sFree = &sPool[i];
    }
}

bool linear_motive_update(widget& w, motive& m, float dt) {
    // Each frame moves *value by dt * speed and totals the move. When the step would reach or pass
    // end - total, the value gets only the remainder, the total becomes end exactly, finish runs
    // and the motive is dropped. Example: end 1, total 0.9, speed 2, dt 0.1: delta 0.2 passes the
    // 0.1 left, so the value gains 0.1.
    if (outlived(m, dt))
        return false;
    const float delta = dt * m.speed;
    const float remaining = m.end - m.total;
    if (!m.reverse) {
        if ((delta >= 0.0f && delta >= remaining) || (delta < 0.0f && delta <= remaining)) {
            if (m.value != nullptr)
                *m.value += remaining;
            m.total = m.end;
            if (m.finish != nullptr)
                m.finish(w, m);
            return false;
        }
        if (m.value != nullptr)
            *m.value += delta;
        m.total += delta;
        return true;
    }
    // Reverse motives subtract the step from the value while adding it to the total, and end once
    // the total reaches end; the last correction subtracts the remainder.
    if (remaining <= 0.0f) {
        if (m.value != nullptr)
            *m.value -= remaining;
        m.total = m.end;
        if (m.finish != nullptr)
            m.finish(w, m);
        return false;
    }
    if (m.value != nullptr)
        *m.value -= delta;
    m.total += delta;
    return true;
}

bool accelerate_motive_update(widget&, motive& m, float dt) {
    if (outlived(m, dt))
        return false;
    const float v = m.speed;
    m.speed = v + m.accel * dt;
    // The frame's move uses the speed at its start, v dt plus half a dt squared, while speed gains
    // a dt for the next frame; no finish callback runs on arrival.
    const float delta = v * dt + 0.5f * m.accel * dt * dt;
    const float remaining = m.end - m.total;
    if ((delta >= 0.0f && delta >= remaining) || (delta < 0.0f && delta <= remaining)) {
        if (m.value != nullptr)
            *m.value += remaining;
        m.total = m.end;
        return false;
    }
    if (m.value != nullptr)
        *m.value += delta;
    m.total += delta;
    return true;
}

bool shake_motive_update(widget&, motive& m, float dt) {
    if (outlived(m, dt))
        return false;
    // After 100 steps the total displacement is undone, so the value returns to where it started
    // and the motive ends.
    m.step++;
    if (m.step > 100) {
        if (m.value != nullptr)
            *m.value -= m.total;
        m.total = 0.0f;
        m.step = 0;
        return false;
    }
    // Steps 1, 2, 3, 4 add -s, +s, +s, -s, summing to zero, and the speed is scaled by accel only
    // after the fourth step's delta is taken, so the value is back at its start after every fourth
    // step.
    static const float sign[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
    const float delta = m.speed * sign[m.step % 4];
    if (m.step % 4 == 0)
        m.speed *= m.accel;
    if (m.value != nullptr)
        *m.value += delta;
    m.total += delta;
    return true;
}

bool delay_motive_update(widget& w, motive& m, float dt) {
    // outlived is tested first: with the life set to delay + 0.1, a frame that carries the timer
    // past that ends the motive without its action.
    if (outlived(m, dt))
        return false;
    m.total += dt;
    // The action in context runs on the first frame whose total passes end.
    if (m.end - m.total >= 0.0f)
        return true;
    if (m.context != nullptr)
        m.context(w, m);
    return false;
}

bool widget::load(xAssetView view, uint32_t size) {
    visible = 1;
    enabled = 0;
    timing = 0;
    time = 0.0f;
    activity = 0;
    motives = nullptr;
    pending = nullptr;
    pending_tail = nullptr;
    current = render_context{};
    // The record must fit at the kind's size; otherwise no event callback is set and false is
    // returned, which leaves ops null and makes as_widget refuse the object.
    const widget_asset* a = view.fits(0, size) ? view.at<widget_asset>(0) : nullptr;
    if (a == nullptr) {
        base.eventFunc = nullptr;
        asset = nullptr;
        home = current;
        return false;
    }
    base.eventFunc = cb_dispatch;
    home = render_context{};
    // Positions and sizes become screen fractions of 640 by 480: x 320 becomes 0.5, h 48 becomes
    // 0.1. Depth is kept as is and the colour starts white and opaque.
    home.x = a->x / 640.0f;
    home.y = a->y / 480.0f;
    home.z = a->z;
    home.w = a->w / 640.0f;
    home.h = a->h / 480.0f;
    home.r = home.g = home.b = home.a = 1.0f;
    current = home;
    return true;
}

void widget::add_motive(const motive& m) {
    motive* n = take();
    if (n == nullptr)
        return;
    *n = m;
    // pending_tail is set only while update_motives walks the list. Motives added then, as by a
    // finish or delay action, go on the front of the pending list and join the queue after the
    // walk, so they do not run in the frame they were added and the walked list does not change
    // under it.
    if (pending_tail != nullptr) {
        n->next = pending;
        if (pending == nullptr)
            pending_tail = &n->next;
        pending = n;
        return;
    }
    n->next = motives;
    motives = n;
}

void widget::update_motives(float dt) {
    if (timing)
        time += dt;
    pending_tail = &pending;
    motive** link = &motives;
    // Walks by link address so a finished motive is unlinked in place and its block returned.
    while (*link != nullptr) {
        motive* m = *link;
        if (m->update != nullptr && m->update(*this, *m, dt)) {
            link = &m->next;
            // A running exclusive motive stops the walk: motives behind it, queued earlier, wait
            // until it ends. Pending motives are then spliced in ahead of the rest.
            if (m->exclusive)
                break;
        } else {
            *link = m->next;
            give(m);
        }
    }
    if (pending != nullptr) {
        *pending_tail = motives;
        motives = pending;
        pending = nullptr;
    }
    pending_tail = nullptr;
    if (motives == nullptr)
        activity = 0;
}

void widget::clear_motives() {
    activity = 0;
    while (motives != nullptr) {
        motive* m = motives;
        // A motive with no finish counts as complete; one whose finish returns false keeps its
        // value where it is. A complete one jumps its value to its end.
        const bool complete = m->finish == nullptr || m->finish(*this, *m);
        if (complete && m->value != nullptr) {
            *m->value += m->end - m->total;
            m->total = m->end;
        }
        motives = m->next;
        give(m);
    }
}

void widget::hide(move_direction dir, bool clear, bool immediate) {
    if (clear)
        clear_motives();
    // Activity is 2 while hiding, 1 while showing and 0 once the queue empties or is cleared.
    activity = 2;
    const render_context& o = home;
    // The offset of the home rectangle's centre from the screen centre, in screen fractions. A
    // widget centred on the screen has no way out and only turns transparent.
    const float cx = o.x - 0.5f + 0.5f * o.w, cy = o.y - 0.5f + 0.5f * o.h;
    if (std::fabs(cx) + std::fabs(cy) <= 0.0001f) {
        current.a = 0.0f;
        return;
    }
    float tx, ty;
    // The target lies off screen along the ray from the screen centre through the widget centre,
    // leaving by whichever side the larger offset points to. Example: home x 0.8, y 0.4, w and h
    // 0.1 give cx 0.35, cy -0.05, so tx 0.6 and ty about -0.086, and dx = 0.5 + 0.6 - 0.05 - 0.8 =
    // 0.25 moves the left edge to 1.05.
    if (std::fabs(cx) <= std::fabs(cy)) {
        ty = cy >= 0.0f ? 0.5f + o.h : -0.5f - o.h;
        tx = ty * cx / cy;
    } else {
        tx = cx >= 0.0f ? 0.5f + o.w : -0.5f - o.w;
        ty = tx * cy / cx;
    }
    const float dx = 0.5f + tx - 0.5f * o.w - current.x;
    const float dy = 0.5f + ty - 0.5f * o.h - current.y;
    const float dist = distance(dx, dy);
    float* value = nullptr;
    float d = 0.0f;
    // The direction only picks the axis; the sign of the move comes from where the widget sits.
    if (dir == left || dir == right) {
        value = &current.x;
        d = dx;
    } else if (dir == top || dir == bottom) {
        value = &current.y;
        d = dy;
    }
    if (value != nullptr) {
        if (immediate) {
            *value += d;
        } else {
            motive m{};
            m.value = value;
            m.end = d;
            // The slide starts at rest and speeds up at 25 times distance times d, with a life of
            // 2 seconds.
            m.accel = 5.0f * dist * 5.0f * d;
            m.life = 2.0f;
            m.update = accelerate_motive_update;
            add_motive(m);
        }
    }
    if (immediate) {
        current.a = 0.0f;
        update_motives(0.0f);
    } else {
        motive m{};
        m.value = &current.a;
        // The fade takes alpha from its current value to 0 at that value per second, so it lasts
        // about one second.
        m.speed = -current.a;
        m.end = -current.a;
        m.life = 2.0f;
        m.start_speed = -current.a;
        m.update = linear_motive_update;
        add_motive(m);
    }
}

void widget::show(move_direction dir, bool clear, bool immediate) {
    if (clear)
        clear_motives();
    activity = 1;
    const float dx = home.x - current.x, dy = home.y - current.y;
    // Within 0.0001 of home, or when immediate, the widget snaps to its home position, depth and
    // alpha.
    if (dx * dx + dy * dy <= 1e-8f || immediate) {
        current.x = home.x;
        current.y = home.y;
        current.z = home.z;
        current.a = home.a;
        return;
    }
    const float dist = distance(dx, dy);
    const float vx = 10.0f * dx, vy = 10.0f * dy;
    // Starts at ten times the offset per second and slows so that speed reaches zero exactly at
    // home: along the axis the acceleration is -50 times the offset. Example: dx 0.3 gives speed 3
    // and accel -15, and after 0.2 seconds the widget has moved 0.3.
    const float k = -(vx * vx + vy * vy) / (2.0f * dist);
    motive m{};
    m.life = 1.0f;
    m.update = accelerate_motive_update;
    if (dir == left || dir == right) {
        m.value = &current.x;
        m.speed = vx;
        m.end = dx;
        m.accel = k * dx / dist;
        m.start_speed = vx;
        add_motive(m);
    } else if (dir == top || dir == bottom) {
        m.value = &current.y;
        m.speed = vy;
        m.end = dy;
        m.accel = k * dy / dist;
        m.start_speed = vy;
        // A vertical slide is exclusive, so motives queued before it wait until it arrives; the
        // fade added next goes ahead of it and still runs.
        m.exclusive = 1;
        add_motive(m);
    }
    motive f{};
    f.value = &current.a;
    // The fade runs at three times the missing alpha per second, so it completes in a third of a
    // second.
    f.speed = 3.0f * (home.a - current.a);
    f.end = home.a - current.a;
    f.life = 1.0f;
    f.start_speed = f.speed;
    f.update = linear_motive_update;
    add_motive(f);
}

void widget::delay_hide_widget(move_direction dir, float delay) {
    static void (*const actions[4])(widget&, motive&) = {hideLeft, hideRight, hideTop, hideBottom};
    // Directions past 3 queue nothing; the cast also turns a negative value into a large one.
    if (static_cast<uint32_t>(dir) > 3)
        return;
    motive m{};
    m.end = delay;
    m.context = actions[dir];
    m.life = delay + 0.1f;
    m.update = delay_motive_update;
    add_motive(m);
}

void widget::dispatcher(uint32_t event) {
    // Events 1 and 2 enable and disable; 3 and 503 set visible, 4 and 504 clear it; 286 and 287
    // slide in and out, clearing the queue first. Everything else is ignored.
    switch (event) {
    case 1:
        enabled = 1;
        break;
    case 2:
        enabled = 0;
        break;
    case 3:
    case 503:
        visible = 1;
        break;
    case 4:
    case 504:
        visible = 0;
        break;
    case 286:
        show(left, true, false);
        break;
    case 287:
        hide(left, true, false);
        break;
    default:
        break;
    }
}

int32_t cb_dispatch(xBase*, xBase* to, uint32_t event, const float*, xParamWidget, uint32_t) {
    // Objects that are not loaded HUD widgets are answered without effect.
    if (widget* w = as_widget(to))
        w->dispatcher(event);
    return 1;
}

} // namespace xhud

// ---- The widget kinds ----------------------------------------------------------------------

namespace xhud {

// Acceleration of a meter's value change per second squared; set_value gives it the sign of the
// change.
float tweak_accel = 50.0f;
// Least time between two tick sounds of one meter.
float tweak_min_ping_time = 0.05f;
// Scales a meter's speed into the value passed with its tick sound.
float tweak_pitch_scale = 0.01f;
// Seconds between the animation times of neighbouring units of a unit meter.
float tweak_anim_time_delta = 0.1f;

namespace {

constexpr uint32_t ASSET_MODL = xFourCC('M', 'O', 'D', 'L');
constexpr uint32_t ASSET_MINF = xFourCC('M', 'I', 'N', 'F');
constexpr uint32_t ASSET_RWTX = xFourCC('R', 'W', 'T', 'X');

// The record sizes of the kinds' assets: a shorter record is refused, and the links follow
// each record at that size.
constexpr uint32_t IMAGE_SIZE = 192, MODEL_SIZE = 168, UNIT_METER_SIZE = 412, FONT_METER_SIZE = 352,
                   TEXT_SIZE = 396;

// Empty until set_game_services: with no objects service, update, render, init and destroy reach
// no widget.
game_services sServices = {};
bool sInited = false;

// Type hashes, computed once.
struct type_hashes {
    uint32_t hud, image, model, meter, font_meter, unit_meter, text;
};
const type_hashes& hashes() {
    static const type_hashes h = {
        xStrHash("hud"),       xStrHash("hud:image"),      xStrHash("hud:model"),
        xStrHash("hud:meter"), xStrHash("hud:meter:font"), xStrHash("hud:meter:unit"),
        xStrHash("hud:text")};
    return h;
}

bool visibleEnabled(const widget& w) {
    return w.visible && w.enabled;
}
bool shown(const widget& w) {
    // Drawn only while visible, enabled and above 1/510 alpha, which makes at least half of one
    // step of a 0-255 byte.
    return visibleEnabled(w) && w.current.a > 1.0f / 510.0f;
}
bool transparent(const widget& w) {
    return w.current.a >= -0.00001f && w.current.a <= 0.00001f;
}

void disableOnly(widget& w) {
    w.enabled = 0;
}
void presetupOnly(widget& w) {
    w.presetup();
}

// The whole part of a meter's value, which comes from its record or from events: past the
// 32-bit range it stops at the range's end, and a value that is not a number counts as 0.
int32_t wholePart(float v) {
    // Only NaN fails v == v. The float limits are 2^31, and other values are cut toward zero.
    if (!(v == v))
        return 0;
    if (v >= 2147483648.0f)
        return INT32_MAX;
    if (v < -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

uint8_t alphaByte(float f) {
    // Zero, negative and NaN give 0; fractions are dropped, not rounded.
    if (!(f > 0.0f))
        return 0;
    if (f >= 255.0f)
        return 255;
    return static_cast<uint8_t>(f);
}

// ---- image ----

void imageDestroy(widget& w) {
    image_widget& iw = static_cast<image_widget&>(w);
    // With layers null, imageRender returns at once and imageUpdate moves no strobe.
    iw.raster = nullptr;
    iw.layers = nullptr;
    iw.vertices = nullptr;
    iw.indices = nullptr;
    iw.vertex_capacity = 0;
    iw.index_capacity = 0;
    iw.enabled = 0;
}

void imageUpdate(widget& w, float dt) {
    image_widget& iw = static_cast<image_widget&>(w);
    iw.update_motives(dt);
    if (!shown(iw) || iw.layers == nullptr)
        return;
    for (uint32_t i = 0; i < iw.layers_update; i++) {
        image_layer& l = iw.layers[i];
        // Only strobe layers (type 4) with a positive period move, and only among the first
        // layers_update layers, while the widget is shown.
        if (l.type != 4 || l.strobe_period <= 0.0f)
            continue;
        const float hpx = 480.0f * iw.current.h;
        const float grow = hpx > 0.0f ? l.strobe_band / hpx : 0.0f;
        // The phase grows by (1 + band / frame height in pixels) / period per second. Example:
        // period 2, band 48, h 0.2 (96 pixels) give 0.75 a second, wrapping after about 1.33
        // seconds; each wrap uses up one repeat.
        l.strobe_phase += dt * (1.0f + grow) / l.strobe_period;
        if (l.strobe_phase > 1.0f) {
            l.strobe_phase = 0.0f;
            if (l.strobe_repeats > 0)
                l.strobe_repeats--;
        }
    }
}

// The layer's vertex colour: white at the widget's and the layer's alpha.
void layerColour(image_vertex* v, int n, const image_widget& w, const image_layer& l) {
    // 255 times the widget's alpha times the layer's, truncated and held to a byte.
    const uint8_t a = alphaByte(255.0f * w.current.a * l.alpha);
    for (int i = 0; i < n; i++) {
        v[i].r = v[i].g = v[i].b = 255;
        v[i].a = a;
    }
}

void quad(image_vertex* v, float x0, float y0, float x1, float y1, float u0, float v0, float u1,
          float v1) {
    // Corners go top-left, top-right, bottom-left, bottom-right; imageRender's quad indices 0-2-1
    // and 1-2-3 rely on this order.
    v[0].x = x0, v[0].y = y0, v[0].u = u0, v[0].v = v0;
    v[1].x = x1, v[1].y = y0, v[1].u = u1, v[1].v = v0;
    v[2].x = x0, v[2].y = y1, v[2].u = u0, v[2].v = v1;
    v[3].x = x1, v[3].y = y1, v[3].u = u1, v[3].v = v1;
}

struct layer_frame {
    float X, Y, W, H; // pixels
};

layer_frame frameOf(const image_widget& w) {
    // The position scales by the frame buffer size while width and height scale by 640 by 480.
    return {w.current.x * static_cast<float>(FB_XRES), w.current.y * static_cast<float>(FB_YRES),
            640.0f * w.current.w, 480.0f * w.current.h};
}

float rasterW(const image_widget& w) {
    return w.raster != nullptr ? static_cast<float>(RwRasterGetWidth(w.raster)) : 1.0f;
}
float rasterH(const image_widget& w) {
    return w.raster != nullptr ? static_cast<float>(RwRasterGetHeight(w.raster)) : 1.0f;
}

// Each writes the layer's vertices at the write position and returns how many (4 for a quad,
// 10 or 12 for the wipes), 0 for nothing.
int renderOneToOne(image_widget& w, const image_layer& l, image_vertex* v) {
    const layer_frame f = frameOf(w);
    const float rw = rasterW(w), rh = rasterH(w);
    // Size on screen is twice the texel span: u from 0 to 0.5 on a 64-wide raster gives 64 pixels.
    // A missing raster counts as 1 texel.
    float width = (l.u_right - l.u_left) * rw * 2.0f;
    float height = (l.v_bottom - l.v_top) * rh * 2.0f;
    float x = f.X, y = f.Y;
    // Type 0 anchors at the frame's top-left, 1 bottom-left, 2 bottom-right, 3 top-right; 5
    // centres the scaled image and shifts it by the layer offset. UVs are then pulled in by half a
    // texel on each side.
    switch (l.type) {
    case 1:
        y = f.Y + f.H - height;
        break;
    case 2:
        x = f.X + f.W - width;
        y = f.Y + f.H - height;
        break;
    case 3:
        x = f.X + f.W - width;
        break;
    case 5:
        width *= l.scale_x;
        height *= l.scale_y;
        x = f.X + 0.5f * (f.W - width) + l.offset_x;
        y = f.Y + 0.5f * (f.H - height) + l.offset_y;
        break;
    default:
        break;
    }
    const float hu = 0.5f / rw, hv = 0.5f / rh;
    quad(v, x, y, x + width, y + height, l.u_left + hu, l.v_top + hv, l.u_right - hu,
         l.v_bottom - hv);
    return 4;
}

int strobeBand(image_widget& w, const image_layer& l, image_vertex* v, bool special) {
    const layer_frame f = frameOf(w);
    // A normal strobe with no repeats left draws nothing; type 13 ignores repeats.
    if (!special && l.strobe_repeats == 0)
        return 0;
    const float B = l.strobe_band;
    const float T = (l.strobe_to - l.strobe_from) * f.H + B;
    // The band, B pixels tall, starts just below the frame at phase 0 and travels T pixels up by
    // phase 1. Example: H 100, B 20, from 0, to 1, phase 0.5: T is 120, bottom 60, top 40.
    float bottom = (f.H + B) - T * l.strobe_phase;
    float top = bottom - B;
    if (bottom > f.H)
        bottom = f.H;
    // A normal strobe stays inside the filled part: fill 0.3 keeps its top below 70 of 100 pixels.
    const float limit = special ? 0.0f : (1.0f - l.fill) * f.H;
    if (top < limit)
        top = limit;
    if (top >= bottom)
        return 0;
    float vt, vb;
    // Type 13 squeezes the layer's whole v range into the band; a normal strobe takes the v slice
    // under the band.
    if (special) {
        vt = l.v_top;
        vb = l.v_bottom;
    } else {
        vt = l.v_top + (top / f.H) * (l.v_bottom - l.v_top);
        vb = l.v_top + (bottom / f.H) * (l.v_bottom - l.v_top);
    }
    quad(v, f.X, f.Y + top, f.X + f.W, f.Y + bottom, l.u_left, vt, l.u_right, vb);
    return 4;
}

int renderVariableTop(image_widget& w, const image_layer& l, image_vertex* v) {
    const layer_frame f = frameOf(w);
    // Fills from the bottom up: fill 0.25 on a 100-pixel frame covers the lowest 25 pixels with
    // the lowest quarter of the texture.
    const float h = l.fill * f.H;
    quad(v, f.X, f.Y + f.H - h, f.X + f.W, f.Y + f.H, l.u_left,
         l.v_bottom + l.fill * (l.v_top - l.v_bottom), l.u_right, l.v_bottom);
    return 4;
}

int renderVariableRight(image_widget& w, const image_layer& l, image_vertex* v) {
    const layer_frame f = frameOf(w);
    // Fills from the left edge rightwards, cutting the texture at the same fraction.
    quad(v, f.X, f.Y, f.X + l.fill * f.W, f.Y + f.H, l.u_left, l.v_top,
         l.u_left + l.fill * (l.u_right - l.u_left), l.v_bottom);
    return 4;
}

// The rectangle scaled about (sx0, sy0) relative to the pivot, turned counter-clockwise by
// the fill, then placed at the pivot moved by (mx, my).
int rotated(image_widget& w, const image_layer& l, image_vertex* v, float px, float py, float mx,
            float my) {
    const layer_frame f = frameOf(w);
    // The fill is the turn: 0.25 is a quarter turn. UVs are laid first with zero positions, which
    // the loop then overwrites.
    const float a = l.fill * 6.2831853f;
    const float c = std::cos(a), s = std::sin(a);
    const float cx[4] = {f.X, f.X + f.W, f.X, f.X + f.W};
    const float cy[4] = {f.Y, f.Y, f.Y + f.H, f.Y + f.H};
    quad(v, 0, 0, 0, 0, l.u_left, l.v_top, l.u_right, l.v_bottom);
    for (int i = 0; i < 4; i++) {
        const float dx = (cx[i] - px) * l.scale_x, dy = (cy[i] - py) * l.scale_y;
        // Counter-clockwise on a screen whose y points down.
        v[i].x = px + mx + dx * c + dy * s;
        v[i].y = py + my - dx * s + dy * c;
    }
    return 4;
}

int renderRotateCcw(image_widget& w, const image_layer& l, image_vertex* v) {
    const layer_frame f = frameOf(w);
    return rotated(w, l, v, f.X + l.offset_x, f.Y + l.offset_y, 0.0f, 0.0f);
}

int renderOffsetRotateCcw(image_widget& w, const image_layer& l, image_vertex* v) {
    const layer_frame f = frameOf(w);
    return rotated(w, l, v, f.X + 0.5f * f.W, f.Y + 0.5f * f.H, l.offset_x, l.offset_y);
}

// A point of the rectangle's outline at the angle (0 straight up, counter-clockwise).
void outlinePoint(const layer_frame& f, const image_layer& l, float angle, image_vertex& v) {
    // Angle 0 points up and a quarter turn points left. t is the distance to the nearer edge, and
    // 1e30 for a zero component keeps that axis from being chosen. Example: W 100, H 50 at a
    // quarter turn give the left edge's midpoint with u_left and the middle v.
    const float dx = -std::sin(angle), dy = -std::cos(angle);
    const float hw = 0.5f * f.W, hh = 0.5f * f.H;
    const float tx = dx != 0.0f ? hw / std::fabs(dx) : 1e30f;
    const float ty = dy != 0.0f ? hh / std::fabs(dy) : 1e30f;
    const float t = tx < ty ? tx : ty;
    const float x = hw + dx * t, y = hh + dy * t;
    v.x = f.X + x;
    v.y = f.Y + y;
    v.u = l.u_left + (x / f.W) * (l.u_right - l.u_left);
    v.v = l.v_top + (y / f.H) * (l.v_bottom - l.v_top);
}

// A fan of eight octants about (the centre of) the rectangle, the last cut at the fill angle;
// unused points collapse onto the cut.
void wipeFan(const layer_frame& f, const image_layer& l, float fill, image_vertex* v) {
    // Vertex 0 is the centre with the middle UV; vertices 1 to 9 sit on the outline every 45
    // degrees from straight up.
    v[0].x = f.X + 0.5f * f.W;
    v[0].y = f.Y + 0.5f * f.H;
    v[0].u = 0.5f * (l.u_left + l.u_right);
    v[0].v = 0.5f * (l.v_top + l.v_bottom);
    const float end = fill * 6.2831853f;
    for (int i = 0; i <= 8; i++) {
        float a = static_cast<float>(i) * 0.78539816f;
        // Angles past the cut clamp to it, so later triangles have no area. Example: fill 0.3 cuts
        // at 108 degrees: points at 0, 45 and 90, then 108 for the rest.
        if (a > end)
            a = end;
        outlinePoint(f, l, a, v[1 + i]);
    }
}

int renderCounterClockwise(image_widget& w, const image_layer& l, image_vertex* v) {
    // The fill is clamped to 0..1 and gives 10 vertices, which imageRender joins as eight
    // triangles.
    const float fill = l.fill < 0.0f ? 0.0f : (l.fill > 1.0f ? 1.0f : l.fill);
    wipeFan(frameOf(w), l, fill, v);
    return 10;
}

int renderHalfCcw(image_widget& w, const image_layer& l, image_vertex* v) {
    // Two half wipes: the left half's fan and the right half's, each of four octants over
    // the layer's height fraction of the rectangle.
    const layer_frame f = frameOf(w);
    const float fill = l.fill < 0.0f ? 0.0f : (l.fill > 1.0f ? 1.0f : l.fill);
    // Each half is half as wide and the layer's height fraction tall; each fan is cut at half the
    // fill angle, so a full fill reaches 180 degrees.
    const layer_frame halves[2] = {{f.X, f.Y, 0.5f * f.W, f.H * l.height_fraction},
                                   {f.X + 0.5f * f.W, f.Y, 0.5f * f.W, f.H * l.height_fraction}};
    for (int h = 0; h < 2; h++) {
        // The second fan starts at vertex 6, over the first fan's points past 180 degrees, which
        // its indices do not use; imageRender joins vertices 0 to 5 and 6 to 11.
        image_vertex* o = v + 6 * h;
        wipeFan(halves[h], l, fill * 0.5f, o);
        (void)o;
    }
    return 12;
}

int renderRandomV(image_widget& w, const image_layer& l, image_vertex* v) {
    const layer_frame f = frameOf(w);
    // A new random v start each frame, between v_top and v_bottom, so the image jumps between
    // frames.
    const float start = l.v_top + xrand_GenRandFloat() * (l.v_bottom - l.v_top);
    quad(v, f.X, f.Y, f.X + f.W, f.Y + f.H, l.u_left, start, l.u_right,
         start + (f.W - 1.0f) / rasterW(w));
    return 4;
}

int renderLayer(image_widget& w, uint32_t index, image_vertex* v) {
    if (w.layers == nullptr || index >= w.layers_draw)
        return 0;
    const image_layer& l = w.layers[index];
    // A layer with zero alpha is skipped unless it is a mask layer (blend mode 4), which draws at
    // any alpha.
    if (l.alpha == 0.0f && (l.flags & 0xF) != 4)
        return 0;
    int n = 0;
    switch (l.type) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 5:
        n = renderOneToOne(w, l, v);
        break;
    case 4:
        n = strobeBand(w, l, v, false);
        break;
    case 13:
        n = strobeBand(w, l, v, true);
        break;
    case 8:
        n = renderVariableTop(w, l, v);
        break;
    case 9:
        n = renderVariableRight(w, l, v);
        break;
    case 6:
        n = renderRotateCcw(w, l, v);
        break;
    case 7:
        n = renderOffsetRotateCcw(w, l, v);
        break;
    case 10:
        n = renderCounterClockwise(w, l, v);
        break;
    case 11:
        n = renderHalfCcw(w, l, v);
        break;
    case 12:
        n = renderRandomV(w, l, v);
        break;
    default:
        break;
    }
    if (n != 0)
        layerColour(v, n, w, l);
    return n;
}

void flushLayers(image_widget& w) {
    if (w.vertices_used == 0 || w.indices_used == 0) {
        w.vertices_used = w.indices_used = 0;
        return;
    }
    // The batch becomes temporary Im2D vertices, each with the widget's reciprocal camera z, drawn
    // as an indexed triangle list and popped. If the temporary memory runs out the batch is
    // dropped; either way the counts restart at 0.
    RwIm2DVertex* out = static_cast<RwIm2DVertex*>(
        xMemPushTemp(static_cast<unsigned>(w.vertices_used * sizeof(RwIm2DVertex))));
    if (out != nullptr) {
        for (uint32_t i = 0; i < w.vertices_used; i++) {
            const image_vertex& s = w.vertices[i];
            RwIm2DVertexSetScreenX(&out[i], s.x);
            RwIm2DVertexSetScreenY(&out[i], s.y);
            RwIm2DVertexSetScreenZ(&out[i], s.z);
            RwIm2DVertexSetRecipCameraZ(&out[i], w.rcz);
            RwIm2DVertexSetIntRGBA(&out[i], s.r, s.g, s.b, s.a);
            RwIm2DVertexSetU(&out[i], s.u, w.rcz);
            RwIm2DVertexSetV(&out[i], s.v, w.rcz);
        }
        RwIm2DRenderIndexedPrimitive(rwPRIMTYPETRILIST, out, w.vertices_used, w.indices,
                                     w.indices_used);
        xMemPopTemp(out);
    }
    w.vertices_used = w.indices_used = 0;
}

void setBlend(uint32_t mode) {
    // Mode 1 is normal alpha blending, 2 adds the source by its alpha, 8 adds the source weighted
    // by the destination alpha a mode 4 layer wrote. Other modes, 0 included, leave the blend
    // state as it is.
    switch (mode) {
    case 1:
        RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(rwBLENDSRCALPHA));
        RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(rwBLENDINVSRCALPHA));
        iDrawSetFBMSK(0xFF000000u, 0xFFFFFFFFu);
        break;
    case 2:
        RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(rwBLENDSRCALPHA));
        RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(rwBLENDONE));
        iDrawSetFBMSK(0xFF000000u, 0xFFFFFFFFu);
        break;
    case 4:
        // Only the destination alpha is written: a mask for the layers after it.
        RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(rwBLENDONE));
        RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(rwBLENDZERO));
        iDrawSetFBMSK(0x00FFFFFFu, 0xFFFFFFFFu);
        break;
    case 8:
        RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(rwBLENDDESTALPHA));
        RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(rwBLENDONE));
        iDrawSetFBMSK(0xFF000000u, 0xFFFFFFFFu);
        break;
    default:
        break;
    }
}

void imageRender(widget& wb) {
    image_widget& w = static_cast<image_widget&>(wb);
    // Nothing is drawn at zero alpha, without layers or without buffer sizes.
    if (transparent(w) || w.layers == nullptr || w.layers_draw == 0 || w.vertex_capacity == 0 ||
        w.index_capacity == 0)
        return;
    // Both buffers live on the temporary stack for this render only; indices are pushed last and
    // so are popped first, here and at the end.
    w.vertices = static_cast<image_vertex*>(
        xMemPushTemp(static_cast<unsigned>(w.vertex_capacity) * sizeof(image_vertex)));
    w.indices = static_cast<uint16_t*>(
        xMemPushTemp(static_cast<unsigned>(w.index_capacity) * sizeof(uint16_t)));
    if (w.vertices == nullptr || w.indices == nullptr) {
        if (w.indices != nullptr)
            xMemPopTemp(w.indices);
        if (w.vertices != nullptr)
            xMemPopTemp(w.vertices);
        w.vertices = nullptr;
        w.indices = nullptr;
        return;
    }
    const float z = RwIm2DGetNearScreenZ();
    // Every vertex starts white and opaque at the near screen depth, as the layer writers set only
    // position, UV and colour. The reciprocal camera z is one over the current camera's near
    // plane, else 5.
    for (uint32_t i = 0; i < w.vertex_capacity; i++)
        w.vertices[i] = {0.0f, 0.0f, z, 255, 255, 255, 255, 0.0f, 0.0f};
    const RwCamera* cam = RwCameraGetCurrentCamera();
    w.rcz = cam != nullptr && cam->nearPlane > 0.0f ? 1.0f / cam->nearPlane : 5.0f;
    w.vertices_used = w.indices_used = 0;

    // Depth test and write are off, so layers draw in order over each other.
    RwRenderStateSet(rwRENDERSTATEZTESTENABLE, rwIntState(0));
    RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwIntState(0));
    RwRenderStateSet(rwRENDERSTATECULLMODE, rwIntState(2));
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, w.raster);

    uint32_t mode = 0;
    for (uint32_t i = 0; i < w.layers_draw; i++) {
        const uint32_t m = w.layers[i].flags & 0xF;
        // A batch is flushed when the blend mode changes, or when the next layer might not fit: 12
        // vertices and 24 indices are kept free, the most any layer takes. Starting at mode 0
        // makes the first layer with a nonzero mode set its blend.
        if (m != mode || w.vertices_used + 12 >= w.vertex_capacity ||
            w.indices_used + 24 >= w.index_capacity) {
            flushLayers(w);
            if (m != mode)
                setBlend(m);
            mode = m;
        }
        if (w.vertices_used + 12 > w.vertex_capacity || w.indices_used + 24 > w.index_capacity)
            continue; // capacities too small for one layer: nothing to draw it into
        image_vertex* v = w.vertices + w.vertices_used;
        const int n = renderLayer(w, i, v);
        if (n == 0)
            continue;
        const uint16_t b = w.vertices_used;
        uint16_t* ix = w.indices + w.indices_used;
        int k = 0;
        if (n == 4) {
            // Two triangles per quad, over the corner order quad writes.
            const uint16_t q[6] = {0, 2, 1, 1, 2, 3};
            for (uint16_t e : q)
                ix[k++] = static_cast<uint16_t>(b + e);
        } else if (n == 10) {
            // Ten vertices: eight triangles fanning from the centre over the nine outline points.
            for (int j = 1; j <= 8; j++) {
                ix[k++] = b;
                ix[k++] = static_cast<uint16_t>(b + j);
                ix[k++] = static_cast<uint16_t>(b + j + 1);
            }
        } else {
            // Twelve vertices: four triangles about the first centre, four about the second at
            // vertex 6.
            for (int j = 1; j <= 4; j++) {
                ix[k++] = b;
                ix[k++] = static_cast<uint16_t>(b + j);
                ix[k++] = static_cast<uint16_t>(b + j + 1);
            }
            for (int j = 7; j <= 10; j++) {
                ix[k++] = static_cast<uint16_t>(b + 6);
                ix[k++] = static_cast<uint16_t>(b + j);
                ix[k++] = static_cast<uint16_t>(b + j + 1);
            }
        }
        w.vertices_used = static_cast<uint16_t>(w.vertices_used + n);
        w.indices_used = static_cast<uint16_t>(w.indices_used + k);
    }
    flushLayers(w);
    // Back to normal alpha blending and the default write mask for what draws next.
    RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(rwBLENDSRCALPHA));
    RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(rwBLENDINVSRCALPHA));
    iDrawSetFBMSK(0xFF000000u, 0xFFFFFFFFu);
    xMemPopTemp(w.indices);
    xMemPopTemp(w.vertices);
    w.vertices = nullptr;
    w.indices = nullptr;
}

uint32_t imageType() {
    return hashes().image;
}
bool imageIs(uint32_t id) {
    return id == hashes().image || id == hashes().hud;
}

// ---- text ----

void textSetup(widget& wb) {
    text_widget& w = static_cast<text_widget&>(wb);
    w.presetup();
    // The text box id sits at byte 40 of the record and the text id at byte 44.
    const xAssetView view(const_cast<xDynAsset*>(w.asset), TEXT_SIZE);
    const uint32_t boxId = view.u32(40);
    const uint32_t textId = view.u32(44);
    // When the text_box service fills the box and the text, a text id with a string overrides that
    // text, and the box font's colour becomes the home and current colour; otherwise the widget
    // gets a default box.
    if (sServices.text_box != nullptr && boxId != 0 &&
        sServices.text_box(boxId, &w.tb, w.text, TEXT_WIDGET_SIZE)) {
        if (textId != 0) {
            if (const char* t = xTextFindString(textId, nullptr))
                w.set_text(t);
        }
        const xColor_tag c = w.tb.font.color;
        w.current.r = w.home.r = c.r / 255.0f;
        w.current.g = w.home.g = c.g / 255.0f;
        w.current.b = w.home.b = c.b / 255.0f;
        w.current.a = w.home.a = c.a / 255.0f;
    } else {
        w.tb = xtextbox::create();
    }
}

void textUpdate(widget& wb, float dt) {
    text_widget& w = static_cast<text_widget&>(wb);
    w.update_motives(dt);
    // The box takes the text again each frame, with its hash, and follows the current rectangle,
    // so motives move and clip it.
    w.tb.set_text(w.text);
    w.tb.text_hash = xStrHash(w.text);
    w.tb.bounds = {w.current.x, w.current.y, w.current.w, w.current.h};
    w.tb.font.clip = w.tb.bounds;
}

void textRender(widget& wb) {
    text_widget& w = static_cast<text_widget&>(wb);
    xtextbox::layout& l = w.tb.temp_layout(true);
    w.tb.render(l, 0, -1);
}

uint32_t textType() {
    return hashes().text;
}
bool textIs(uint32_t id) {
    return id == hashes().text || id == hashes().hud;
}

// ---- model ----

void modelUpdate(widget& wb, float dt) {
    model_widget& w = static_cast<model_widget&>(wb);
    w.update_motives(dt);
    // The model animates only while shown; a hidden widget's animation stands still.
    if (shown(w) && w.model != nullptr && w.model->Anim != nullptr) {
        xAnimPlayUpdate(w.model->Anim, dt);
        xAnimPlayEval(w.model->Anim);
    }
}

void modelRender(widget& wb) {
    model_widget& w = static_cast<model_widget&>(wb);
    // Skipped at alpha near zero; the widget's scale goes on the model each frame, with 1 for z.
    if (!(std::fabs(w.current.a) > 0.00001f) || w.model == nullptr)
        return;
    w.model->Scale = {w.scale_x, w.scale_y, 1.0f};
    render_model(*w.model, w.current);
}

uint32_t modelType() {
    return hashes().model;
}
bool modelIs(uint32_t id) {
    return id == hashes().model || id == hashes().hud;
}

// ---- meters ----

bool meterIs(uint32_t id) {
    return id == hashes().meter || id == hashes().hud;
}

void fontMeterUpdate(widget& wb, float dt) {
    font_meter_widget& w = static_cast<font_meter_widget&>(wb);
    w.updater(dt);
    // The character size follows the current width and height, so motives that change them resize
    // the digits.
    w.style.char_width = w.current.w;
    w.style.char_height = w.current.h;
    w.font.id = w.style.font;
    w.font.width = w.style.char_width;
    w.font.height = w.style.char_height;
    w.font.space = w.style.space;
    // Each alpha scales the record's alpha byte by the widget's alpha and rounds.
    w.style.color.a = alphaByte(w.current.a * w.home_style.color.a + 0.5f);
    w.style.shadow_color.a = alphaByte(w.current.a * w.home_style.shadow_color.a + 0.5f);
    // Rounds halves up and the rest toward zero: 4.6 gives 5, -4.6 gives -4. The text is printed
    // again only when that number changes.
    const int32_t rounded = wholePart(w.value + 0.5f);
    if (rounded != w.last_value) {
        std::snprintf(w.value_text, sizeof(w.value_text), "%d", rounded);
        w.last_value = rounded;
    }
}

void fontMeterRender(widget& wb) {
    font_meter_widget& w = static_cast<font_meter_widget&>(wb);
    // The shadow pass draws first, at the style's shadow offset, then the main pass over it; a
    // pass whose alpha is 0 is skipped.
    if (w.style.shadow_color.a != 0) {
        w.font.color = w.style.shadow_color;
        w.font.start_render();
        w.font.irender(w.value_text, w.current.x + w.style.shadow_x,
                       w.current.y + w.style.shadow_y);
        w.font.stop_render();
    }
    if (w.style.color.a != 0) {
        w.font.color = w.style.color;
        // The main pass also gives the font its own black shadow at 2, 2.
        w.font.shadow_color = {0, 0, 0, 255};
        w.font.shadow_x = 2.0f;
        w.font.shadow_y = 2.0f;
        w.font.start_render();
        w.font.irender(w.value_text, w.current.x, w.current.y);
        w.font.stop_render();
    }
}

uint32_t fontMeterType() {
    return hashes().font_meter;
}
bool fontMeterIs(uint32_t id) {
    return id == hashes().font_meter || meterIs(id);
}

uint32_t unitCount(const unit_meter_widget& w) {
    // Rounds the maximum, so 2.6 gives 3, capped at UNIT_METER_UNITS; anything below 0.5 and NaN
    // give no units.
    const float n = w.max_value + 0.5f;
    if (!(n > 0.0f))
        return 0;
    return n >= static_cast<float>(UNIT_METER_UNITS) ? UNIT_METER_UNITS : static_cast<uint32_t>(n);
}

bool unitFull(const unit_meter_widget& w, uint32_t i, uint32_t n) {
    // Forward meters fill from unit 0: unit i is full at value i + 1. Otherwise they fill from the
    // last: with 3 units and value 1, only unit 2 is full.
    return w.fill_forward ? w.value >= static_cast<float>(i + 1)
                          : w.value >= static_cast<float>(n - i);
}

void unitMeterUpdate(widget& wb, float dt) {
    unit_meter_widget& w = static_cast<unit_meter_widget&>(wb);
    w.updater(dt);
    if (!shown(w))
        return;
    w.anim_time += dt;
    const uint32_t n = unitCount(w);
    for (uint32_t i = 0; i < n; i++) {
        // Slot 1 holds the full unit's model, slot 0 the empty one's.
        xModelInstance* m = w.model[i][unitFull(w, i, n) ? 1 : 0];
        if (m == nullptr || m->Anim == nullptr || m->Anim->NumSingle == 0)
            continue;
        xAnimSingle& s = m->Anim->Single[0];
        const float d =
            s.State != nullptr && s.State->Data != nullptr ? s.State->Data->Duration : 0.0f;
        if (!(d > 0.0f))
            continue;
        // Each unit plays at the shared time plus i times tweak_anim_time_delta, wrapped into the
        // clip's duration, so neighbours play out of step.
        s.Time = std::fmod(static_cast<float>(i) * tweak_anim_time_delta + w.anim_time, d);
        xAnimPlayEval(m->Anim);
    }
}

void unitMeterRender(widget& wb) {
    unit_meter_widget& w = static_cast<unit_meter_widget&>(wb);
    if (!(std::fabs(w.current.a) > 0.00001f))
        return;
    const uint32_t n = unitCount(w);
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t state = unitFull(w, i, n) ? 1 : 0;
        xModelInstance* m = w.model[i][state];
        if (m == nullptr)
            continue;
        // Each unit is placed at the widget's position plus i steps plus the offset for its state,
        // sized by the state's scale factors.
        const unit_placement& u = w.unit[state];
        render_context c = w.current;
        const float fi = static_cast<float>(i);
        c.x = w.current.x + fi * w.step_x + u.x;
        c.y = w.current.y + fi * w.step_y + u.y;
        c.z = w.current.z + fi * w.step_z + u.z;
        c.w = w.current.w * u.w;
        c.h = w.current.h * u.h;
        c.spare = w.current.spare * u.spare;
        render_model(*m, c);
    }
}

uint32_t unitMeterType() {
    return hashes().unit_meter;
}
bool unitMeterIs(uint32_t id) {
    return id == hashes().unit_meter || meterIs(id);
}

void imageSetup(widget& w) {
    w.presetup();
    // A widget without layers gets the plate: one layer showing the whole raster.
    image_plate(static_cast<image_widget&>(w));
}

const widget_ops kImageOps = {imageDestroy, imageType,   imageIs,
                              imageSetup,   imageUpdate, imageRender};
const widget_ops kTextOps = {disableOnly, textType, textIs, textSetup, textUpdate, textRender};
const widget_ops kModelOps = {disableOnly,  modelType,   modelIs,
                              presetupOnly, modelUpdate, modelRender};
const widget_ops kFontMeterOps = {disableOnly,  fontMeterType,   fontMeterIs,
                                  presetupOnly, fontMeterUpdate, fontMeterRender};
const widget_ops kUnitMeterOps = {disableOnly,  unitMeterType,   unitMeterIs,
                                  presetupOnly, unitMeterUpdate, unitMeterRender};

// ---- loading ----

// The common first steps of every kind; false when the record is shorter than the kind's.
template <typename T> T* begin(xBase* object, xAssetView view, uint32_t size) {
    // Builds the kind's record over the object storage with all fields value-initialised. A record
    // shorter than the kind gets base init with size 0; load then fails and null is returned with
    // ops unset.
    T* w = new (object) T{};
    w->asset = view.at<xDynAsset>(0);
    xDynAssetBaseInit(w->base, view, view.fits(0, size) ? size : 0);
    if (!w->load(view, size))
        return nullptr;
    return w;
}

void imageInit(xBase* object, xAssetView view, const xBaseKind&) {
    image_widget* w = begin<image_widget>(object, view, IMAGE_SIZE);
    if (w == nullptr)
        return;
    w->ops = &kImageOps;
    w->rcz = 5.0f;
    // The texture id is at byte 40; a missing texture leaves the raster null and no plate is made.
    if (const RwTexture* t =
            static_cast<const RwTexture*>(xSTFindAssetOfType(view.u32(40), ASSET_RWTX, nullptr)))
        w->raster = RwTextureGetRaster(t);
}

void textInit(xBase* object, xAssetView view, const xBaseKind&) {
    text_widget* w = begin<text_widget>(object, view, TEXT_SIZE);
    if (w == nullptr)
        return;
    w->ops = &kTextOps;
    w->tb = xtextbox::create();
}

void modelInit(xBase* object, xAssetView view, const xBaseKind&) {
    model_widget* w = begin<model_widget>(object, view, MODEL_SIZE);
    if (w == nullptr)
        return;
    w->ops = &kModelOps;
    w->model_id = view.u32(40);
    w->model = load_model(w->model_id);
    w->scale_x = w->scale_y = 1.0f;
}

void meterLoad(meter_widget& w, xAssetView view) {
    const meter_asset* a = view.at<meter_asset>(0);
    w.meter = a;
    // The value starts at the record's start value, at rest.
    w.value = w.end_value = a->start_value;
    w.min_value = a->min_value;
    w.max_value = a->max_value;
    w.speed = 0.0f;
    // A high starting ping delay lets the first tick sound at once; ping handles start at -1.
    w.ping_delay = 10.0f;
    for (iSndHandle& h : w.pings)
        h = -1;
    w.ping_oldest = w.ping_next = 0;
}

void fontMeterInit(xBase* object, xAssetView view, const xBaseKind&) {
    font_meter_widget* w = begin<font_meter_widget>(object, view, FONT_METER_SIZE);
    if (w == nullptr)
        return;
    w->ops = &kFontMeterOps;
    meterLoad(*w, view);
    const font_meter_asset* a = view.at<font_meter_asset>(0);
    font_meter_style& s = w->style;
    s.font = a->font;
    s.char_width = a->char_width;
    s.char_height = a->char_height;
    s.space = a->space;
    s.shadow_x = a->shadow_x;
    s.shadow_y = a->shadow_y;
    s.color = {a->color[0], a->color[1], a->color[2], a->color[3]};
    s.shadow_color = {a->shadow_color[0], a->shadow_color[1], a->shadow_color[2],
                      a->shadow_color[3]};
    w->home_style = s;
    // Anything but the first value printed, so that the first update prints.
    const int32_t whole = wholePart(w->value);
    // A value of 7 gives -13. Near the bottom of the range INT32_MAX is used so the subtraction
    // cannot overflow.
    w->last_value = whole >= INT32_MIN + 20 ? whole - 20 : INT32_MAX;
    w->font = {};
    w->font.id = s.font;
    w->font.width = s.char_width;
    w->font.height = s.char_height;
    w->font.space = s.space;
    w->font.clip = {0.0f, 0.0f, 1.0f, 1.0f};
}

void unitMeterInit(xBase* object, xAssetView view, const xBaseKind&) {
    unit_meter_widget* w = begin<unit_meter_widget>(object, view, UNIT_METER_SIZE);
    if (w == nullptr)
        return;
    w->ops = &kUnitMeterOps;
    meterLoad(*w, view);
    const unit_meter_asset* a = view.at<unit_meter_asset>(0);
    for (int k = 0; k < 2; k++) {
        const unit_meter_unit& u = a->unit[k];
        // Unit placements become screen fractions like the widget's own; depth and the spare value
        // stay as they are.
        w->unit[k] = {u.x / 640.0f, u.y / 480.0f, u.z, u.w / 640.0f, u.h / 480.0f, u.spare};
    }
    w->step_x = a->step_x / 640.0f;
    w->step_y = a->step_y / 480.0f;
    w->step_z = a->step_z;
    w->fill_forward = a->fill_forward;
    // Every unit slot loads both models, even past the count the maximum gives.
    for (uint32_t i = 0; i < UNIT_METER_UNITS; i++)
        for (int k = 0; k < 2; k++)
            w->model[i][k] = load_model(a->unit[k].model);
    w->anim_time = 0.0f;
}

// Scene set-up, once every object exists: a widget set up here finds the objects its record
// names (a text widget its text box) even when no HUD element owns it.
void sceneSetup(xBase* b, xScene*) {
    if (widget* w = as_widget(b))
        w->setup();
}

// The kinds in the order they are updated and drawn.
const xBaseKind* const kOrder[5] = {&xHudImageWidgetKind, &xHudModelWidgetKind,
                                    &xHudUnitMeterWidgetKind, &xHudFontMeterWidgetKind,
                                    &xHudTextWidgetKind};

template <typename F> void forEachWidget(F f) {
    // The objects service gives the first record of a kind and how many there are; records lie
    // size bytes apart, and a slot holding another kind or a refused widget is skipped.
    if (sServices.objects == nullptr)
        return;
    for (const xBaseKind* kind : kOrder) {
        int32_t n = 0;
        xBase* first = sServices.objects(*kind, &n);
        if (first == nullptr)
            continue;
        for (int32_t i = 0; i < n; i++) {
            xBase* b = reinterpret_cast<xBase*>(reinterpret_cast<uint8_t*>(first) +
                                                static_cast<size_t>(i) * kind->size);
            if (b->kind != kind)
                continue;
            widget* w = as_widget(b);
            if (w != nullptr)
                f(*w);
        }
    }
}

} // namespace

void widget::setup() {
    // Ops is null when the record was refused; every call then does nothing, and type and is fall
    // back to the HUD hash.
    if (ops != nullptr)
        ops->setup(*this);
}
void widget::update(float dt) {
    if (ops != nullptr)
        ops->update(*this, dt);
}
void widget::render() {
    if (ops != nullptr)
        ops->render(*this);
}
void widget::destroy() {
    if (ops != nullptr)
        ops->destroy(*this);
}
uint32_t widget::type() const {
    return ops != nullptr ? ops->type() : hashes().hud;
}
bool widget::is(uint32_t id) const {
    return ops != nullptr ? ops->is(id) : id == hashes().hud;
}

void image_plate(image_widget& w) {
    // No plate over an existing layer list or without a raster.
    if (w.raster == nullptr || w.layers != nullptr)
        return;
    w.plate = image_layer{};
    // Type 9 at fill 1 covers the whole frame with the whole texture, blended by mode 1.
    w.plate.type = 9;
    w.plate.flags = 1;
    w.plate.u_right = w.plate.v_bottom = 1.0f;
    w.plate.fill = 1.0f;
    w.plate.scale_x = w.plate.scale_y = 1.0f;
    w.plate.alpha = 1.0f;
    w.layers = &w.plate;
    w.layers_update = w.layers_draw = 1;
    // 16 vertices and 32 indices leave room for the 12 and 24 that imageRender keeps free.
    w.vertex_capacity = 16;
    w.index_capacity = 32;
}

void text_widget::set_text(const char* s) {
    if (s == nullptr)
        s = "";
    // Copies at most TEXT_WIDGET_SIZE - 1 characters and always ends the string; null sets empty
    // text.
    std::strncpy(text, s, TEXT_WIDGET_SIZE - 1);
    text[TEXT_WIDGET_SIZE - 1] = '\0';
}

void model_widget::set_params(xModelInstance*& m, render_context& ctx, float sx, float sy, float x,
                              float y) {
    // The scale is kept for modelRender, which sets it on the widget's model each frame; here it
    // also goes to m at once.
    scale_x = sx;
    scale_y = sy;
    if (m != nullptr) {
        m->Scale.x = sx;
        m->Scale.y = sy;
    }
    ctx.x = x;
    ctx.y = y;
}

void meter_widget::set_value(float v) {
    const float inc = meter != nullptr ? static_cast<float>(meter->increment_time) : 0.0f;
    const float dec = meter != nullptr ? static_cast<float>(meter->decrement_time) : 0.0f;
    // Changes beyond 0.01 animate when the record gives at least 0.01 seconds for that direction,
    // playing its start sound; the speed starts at one unit per that time and grows by tweak_accel
    // per second. Example: from 3 to 5 with an increment time of 0.5: speed 2, accel 50. Smaller
    // changes or times set the value at once.
    if (v > value + 0.01f && inc >= 0.01f) {
        end_value = v;
        speed = 1.0f / inc;
        accel = tweak_accel;
        xSndMgrPlay(xSndMgrGetSoundGroup(meter->start_increment_sound), 0, nullptr, nullptr,
                    nullptr, nullptr, nullptr);
    } else if (v < value - 0.01f && dec >= 0.01f) {
        end_value = v;
        speed = -1.0f / dec;
        accel = -tweak_accel;
        xSndMgrPlay(xSndMgrGetSoundGroup(meter->start_decrement_sound), 0, nullptr, nullptr,
                    nullptr, nullptr, nullptr);
    } else {
        set_value_immediate(v);
    }
}

void meter_widget::set_value_immediate(float v) {
    value = end_value = v;
    speed = 0.0f;
}

void meter_widget::updater(float dt) {
    update_motives(dt);
    // The ping delay grows every frame, moving or not.
    ping_delay += dt;
    if (speed == 0.0f)
        return;
    const float old = value;
    value += speed * dt;
    speed += accel * dt;
    const bool falling = speed < 0.0f;
    const float heard = std::fabs(speed);
    // Passing the target snaps to it and stops.
    if (falling ? value <= end_value : value >= end_value) {
        value = end_value;
        speed = 0.0f;
    }
    // A tick sounds only when the whole part changes, the direction has a tick sound, and more
    // than tweak_min_ping_time has passed since the last one.
    if (wholePart(old) == wholePart(value) || meter == nullptr)
        return;
    const uint32_t tick = falling ? meter->decrement_sound : meter->increment_sound;
    if (tick == 0 || !(ping_delay > tweak_min_ping_time))
        return;
    ping_delay = 0.0f;
    // Five handles in a ring with one kept free: when four are live the oldest is stopped and
    // dropped first.
    if ((ping_next + 1) % 5 == ping_oldest) {
        xSndMgrStop(pings[ping_oldest]);
        ping_oldest = (ping_oldest + 1) % 5;
    }
    // Faster moves pass a larger value: the speed after this frame's acceleration times
    // tweak_pitch_scale.
    const float volume = tweak_pitch_scale * heard;
    pings[ping_next] =
        xSndMgrPlay(xSndMgrGetSoundGroup(tick), 0, nullptr, nullptr, nullptr, &volume, nullptr);
    ping_next = (ping_next + 1) % 5;
}

void render_model(xModelInstance& model, const render_context& ctx) {
    const basic_rect rect = {ctx.x, ctx.y, ctx.w, ctx.h};
    xMat3x3 rot;
    // Rotation from the context's Euler angles; right and up scale by 1 + z and at is flattened to
    // 0.01.
    xMat3x3Euler(&rot, ctx.rx, ctx.ry, ctx.rz);
    xMat4x3 mat{};
    mat.right = rot.right * (1.0f + ctx.z);
    mat.up = rot.up * (1.0f + ctx.z);
    mat.at = rot.at * 0.01f;
    mat.pos = {0.0f, 0.0f, 0.0f};
    // Alpha rounds to a byte and is held to 0..255: 0.5 gives 128.
    const int32_t a = static_cast<int32_t>(255.0f * ctx.a + 0.5f);
    const uint8_t alpha = static_cast<uint8_t>(a < 0 ? 0 : (a > 255 ? 255 : a));
    // Each instance in the Next chain is drawn with the same matrix; ones without atomic or matrix
    // are skipped.
    for (xModelInstance* m = &model; m != nullptr; m = m->Next) {
        if (m->Atomic == nullptr || m->Mat == nullptr)
            continue;
        uint8_t materialAlpha = alpha;
        m->Mat[0] = mat;
        void* savedWrite = nullptr;
        RwRenderStateGet(rwRENDERSTATEZWRITEENABLE, &savedWrite);
        // With PipeFlags bits 16-17 equal to 1, depth writes are off and a full alpha drops to
        // 254; otherwise depth writes are on. The earlier write state is restored after the draw.
        if ((m->PipeFlags & 0x30000) == 0x10000) {
            RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwIntState(0));
            if (materialAlpha == 255)
                materialAlpha = 254;
        } else {
            RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwIntState(1));
        }
        iModelSetMaterialAlpha(m->Atomic, materialAlpha);
        // Nonzero source and destination blends from PipeFlags bits 8-11 and 12-15 apply for this
        // instance, then normal alpha blending is set back and material alpha returns to 255.
        const uint32_t src = (m->PipeFlags >> 8) & 0xF, dst = (m->PipeFlags >> 12) & 0xF;
        if (src != 0)
            RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(static_cast<RwInt32>(src)));
        if (dst != 0)
            RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(static_cast<RwInt32>(dst)));
        xModelRender2D(*m, rect, xVec3{0.0f, 0.0f, 1.0f}, xVec3{0.0f, 0.0f, -ctx.z});
        RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, savedWrite);
        if (src != 0)
            RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(rwBLENDSRCALPHA));
        if (dst != 0)
            RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(rwBLENDINVSRCALPHA));
        iModelSetMaterialAlpha(m->Atomic, 255);
    }
}

void set_game_services(const game_services& s) {
    sServices = s;
}

xModelInstance* load_model(uint32_t id) {
    // Id 0 loads nothing. A ".minf" info asset goes to the model_info service first; otherwise a
    // MODL asset by the id, then by the id with ".dff" appended, gets a model instance.
    if (id == 0)
        return nullptr;
    uint32_t size = 0;
    if (void* info = xSTFindAssetOfType(xStrHashCat(id, ".minf"), ASSET_MINF, &size)) {
        if (sServices.model_info != nullptr)
            if (xModelInstance* m = sServices.model_info(info, size))
                return m;
    }
    RpAtomic* atomic = static_cast<RpAtomic*>(xSTFindAssetOfType(id, ASSET_MODL, nullptr));
    if (atomic == nullptr)
        atomic = static_cast<RpAtomic*>(
            xSTFindAssetOfType(xStrHashCat(id, ".dff"), ASSET_MODL, nullptr));
    if (atomic == nullptr)
        return nullptr;
    return xModelInstanceAllocReuse(atomic, nullptr, 0, 0, nullptr, nullptr);
}

widget* as_widget(xBase* b) {
    if (b == nullptr)
        return nullptr;
    const xBaseKind* k = b->kind;
    // Only the five HUD kinds, and only once loaded with asset and ops.
    if (k != &xHudImageWidgetKind && k != &xHudModelWidgetKind && k != &xHudUnitMeterWidgetKind &&
        k != &xHudFontMeterWidgetKind && k != &xHudTextWidgetKind)
        return nullptr;
    widget* w = reinterpret_cast<widget*>(b);
    return w->asset != nullptr && w->ops != nullptr ? w : nullptr;
}

template <typename T> T* asKind(xBase* b, const xBaseKind& kind) {
    return b != nullptr && b->kind == &kind && as_widget(b) != nullptr ? reinterpret_cast<T*>(b)
                                                                       : nullptr;
}

model_widget* as_model_widget(xBase* b) {
    return asKind<model_widget>(b, xHudModelWidgetKind);
}
font_meter_widget* as_font_meter(xBase* b) {
    return asKind<font_meter_widget>(b, xHudFontMeterWidgetKind);
}
unit_meter_widget* as_unit_meter(xBase* b) {
    return asKind<unit_meter_widget>(b, xHudUnitMeterWidgetKind);
}
meter_widget* as_meter(xBase* b) {
    if (font_meter_widget* f = as_font_meter(b))
        return f;
    return as_unit_meter(b);
}
text_widget* as_text_widget(xBase* b) {
    return asKind<text_widget>(b, xHudTextWidgetKind);
}
image_widget* as_image_widget(xBase* b) {
    return asKind<image_widget>(b, xHudImageWidgetKind);
}

uint32_t unit_meter_count(const unit_meter_widget& w) {
    return unitCount(w);
}
bool unit_meter_full(const unit_meter_widget& w, uint32_t i) {
    return i < unitCount(w) && unitFull(w, i, unitCount(w));
}

void init() {
    // The first call only marks the module ready; later calls disable and destroy every widget and
    // leave it ready.
    if (!sInited) {
        sInited = true;
        return;
    }
    forEachWidget([](widget& w) {
        w.enabled = 0;
        w.destroy();
    });
}

void destroy() {
    // Disables and destroys every widget, then marks the module not ready.
    forEachWidget([](widget& w) {
        w.enabled = 0;
        w.destroy();
    });
    sInited = false;
}

bool inited() {
    return sInited;
}

void update(float dt) {
    // Only enabled widgets are updated; visibility does not matter here.
    forEachWidget([dt](widget& w) {
        if (w.enabled)
            w.update(dt);
    });
}

void render(RwCamera* hud, xLightKit* kit) {
    RwCamera* cam = RwCameraGetCurrentCamera();
    // Needs a HUD camera distinct from the current one.
    if (!sInited || hud == nullptr || cam == nullptr || cam == hud)
        return;
    // The HUD camera borrows the current camera's colour and depth rasters, and the current
    // camera's update ends before the HUD camera's begins; the steps below undo this in reverse
    // order and restart the current camera. The light kit is on only while widgets draw.
    RwCameraSetRaster(hud, RwCameraGetRaster(cam));
    RwCameraSetZRaster(hud, RwCameraGetZRaster(cam));
    RwCameraEndUpdate(cam);
    RpWorld* world = cam->world;
    if (world != nullptr)
        RpWorldAddCamera(world, hud);
    RwCameraBeginUpdate(hud);
    if (kit != nullptr && world != nullptr)
        xLightKit_Enable(kit, world);
    forEachWidget([](widget& w) {
        if (visibleEnabled(w))
            w.render();
    });
    if (kit != nullptr && world != nullptr)
        xLightKit_Enable(nullptr, world);
    RwCameraEndUpdate(hud);
    RwCameraSetRaster(hud, nullptr);
    RwCameraSetZRaster(hud, nullptr);
    if (world != nullptr)
        RpWorldRemoveCamera(world, hud);
    RwCameraBeginUpdate(cam);
}

} // namespace xhud

xAnimTable* xHUDCreateAnimTable() {
    xAnimTable* t = xAnimTableNew("xHUD", 0);
    if (t != nullptr)
        xAnimTableNewState(t, "Idle01", 16, 1, 1.0f, nullptr, nullptr, 0.0f, nullptr, nullptr,
                           xAnimDefaultBeforeEnter, nullptr, nullptr);
    return t;
}

// The kinds give only init and scene setup; links follow each record at its kind's size.
const xBaseKind xHudModelWidgetKind = {
    .name = "hud:model",
    .baseType = 58,
    .size = sizeof(xhud::model_widget),
    .linksAt = xhud::MODEL_SIZE,
    .init = xhud::modelInit,
    .setup = xhud::sceneSetup,
};

const xBaseKind xHudFontMeterWidgetKind = {
    .name = "hud:meter:font",
    .baseType = 59,
    .size = sizeof(xhud::font_meter_widget),
    .linksAt = xhud::FONT_METER_SIZE,
    .init = xhud::fontMeterInit,
    .setup = xhud::sceneSetup,
};

const xBaseKind xHudUnitMeterWidgetKind = {
    .name = "hud:meter:unit",
    .baseType = 60,
    .size = sizeof(xhud::unit_meter_widget),
    .linksAt = xhud::UNIT_METER_SIZE,
    .init = xhud::unitMeterInit,
    .setup = xhud::sceneSetup,
};

const xBaseKind xHudTextWidgetKind = {
    .name = "hud:text",
    .baseType = 71,
    .size = sizeof(xhud::text_widget),
    .linksAt = xhud::TEXT_SIZE,
    .init = xhud::textInit,
    .setup = xhud::sceneSetup,
};

const xBaseKind xHudImageWidgetKind = {
    .name = "hud:image",
    .baseType = 28,
    .size = sizeof(xhud::image_widget),
    .linksAt = xhud::IMAGE_SIZE,
    .init = xhud::imageInit,
    .setup = xhud::sceneSetup,
};
