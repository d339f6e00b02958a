/*
 * Runs the screen warps: a fixed pool of warpers, a free stack of pool slots, and one intrusive
 * list per warp type holding the active ones. emit pops a slot and links it into its type's list,
 * update runs the clocks down and returns finished one-shots to the stack, and render bends and
 * draws the frame. To draw, render takes a scratch grid from temp memory; animate_uvmap fills it
 * with straight texture coordinates once a warper is on screen and lets each warper's animation
 * displace the entries; draw_warped then copies the frame into a texture and draws it back through
 * that grid. scene_enter must run first, because it sets the grid constants and type ids and frees
 * every slot.
 */
#include "core/fx/xScreenWarp.h"

#include "core/math/xRand.h"
#include "core/str/xString.h"
#include "host/gfx/hostGxCopy16.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwIm2D.h"
#include "host/gfx/hostRwRenderState.h"
#include "platform/mem/iMemMgr.h"
#include "platform/render/iDraw.h"
#include "platform/system/iSystem.h"

#include <cmath>

namespace xScreenWarp {

// Set by scene_enter. For 640 x 480: u, v and x scales are 1 and deltas 1/16, yScale 0.75 and
// yDelta 0.046875, so grid space keeps the screen's aspect.
grid_constants grid;

namespace {

constexpr float PI = 3.14159265358979f;
constexpr int32_t CELLS = GRID - 1;

// Only the first MAX_TYPE (six) names are hashed into type_ids, so find_type returns 0..5 or -1.
const char* const common_warp_names[] = {"Warble",       "Lens",        "Ripple", "Shockwave",
                                         "Heat Shimmer", "Static Lens", "Random"};

warper warp_buffer[POOL_SIZE];
// Free slots; the top of the stack is handed out next.
warper* warp_stack[POOL_SIZE];
int32_t warp_stack_size = 0;
// Head of each type's list of active warpers.
warper* warp_lists[MAX_TYPE];
uint32_t type_ids[MAX_TYPE];

// A push onto a full stack is dropped, so the stack never writes past its end.
void push_free(warper* w) {
    if (warp_stack_size < POOL_SIZE)
        warp_stack[warp_stack_size++] = w;
}

// back addresses whatever field holds this warper (a list head or the previous warper's next), so
// unlinking needs no search. A null back afterwards marks the warper as free, which remove relies
// on.
void unlink(warper* w) {
    if (w->back != nullptr)
        *w->back = w->next;
    if (w->next != nullptr)
        w->next->back = w->back;
    w->next = nullptr;
    w->back = nullptr;
}

// Pushes at the head; the old head's back moves to this warper's next field.
void link(warper* w, int32_t type) {
    w->back = &warp_lists[type];
    w->next = warp_lists[type];
    if (w->next != nullptr)
        w->next->back = &w->next;
    warp_lists[type] = w;
}

// A type out of range becomes warble, so the animation table is always indexed in range.
int32_t clamp_type(int32_t type) {
    return type >= 0 && type < MAX_TYPE ? type : TYPE_WARBLE;
}

void set_fields(warper* w, const xVec3& pos, float radius, float period, int32_t type, float amount,
                float waves, int32_t flags) {
    w->flags = flags;
    w->rate = 1.0f / period;
    w->radius = radius;
    w->amount = amount;
    w->waves = waves;
    w->type = type;
    // With the pointer flag only the address is kept; pos keeps whatever it held before.
    if (flags & FLAG_POS_POINTER) {
        w->ptr = &pos;
    } else {
        w->ptr = nullptr;
        w->pos = pos;
    }
}

float random01() {
    // Scales the draw by 2^-32, so a 32-bit unsigned value maps onto 0..1.
    return static_cast<float>(xrand_GenRandInt32()) * (1.0f / 4294967296.0f);
}

// What one animation works with.
struct warp_args {
    float cx, cy; // centre in grid space
    float r;
    float a;
    float depth;
    float p; // phase: 1 at the start of the period, falling toward 0
    bool loop;
    float waves;
    int32_t col0, col1; // columns scanned: [col0, col1)
    int32_t row0, row1; // rows scanned: [row0, row1]
};

// Calls fn(entry, dx, dy, dd) for each scanned grid point strictly within r of the centre.
template <class Fn> void for_points(grid_uv* uv, const warp_args& w, Fn fn) {
    // Columns are half-open, rows inclusive. dy uses yDelta, so distances are in the
    // aspect-corrected units of cx and cy.
    const float r2 = w.r * w.r;
    for (int32_t i = w.col0; i < w.col1; i++) {
        const float dx = static_cast<float>(i) * grid.xDelta - w.cx;
        for (int32_t j = w.row0; j <= w.row1; j++) {
            const float dy = static_cast<float>(j) * grid.yDelta - w.cy;
            const float dd = dx * dx + dy * dy;
            if (dd < r2)
                fn(uv[i * GRID + j], dx, dy, dd);
        }
    }
}

void animate_warble(grid_uv* uv, const warp_args& w) {
    // f below is 1 at the centre and 0 at the rim; a one-shot also scales by p, so its jitter dies
    // out as the period ends. Every point gets fresh random offsets each frame.
    const float k = 0.00625f * w.a * (w.loop ? 1.0f : w.p);
    const float r2 = w.r * w.r;
    for_points(uv, w, [&](grid_uv& e, float, float, float dd) {
        const float f = 1.0f - dd / r2;
        e.u += f * k * (2.0f * random01() - 1.0f) * grid.uScale;
        e.v += f * k * (2.0f * random01() - 1.0f) * grid.vScale;
    });
}

void animate_lens(grid_uv* uv, const warp_args& w) {
    // p falls from 1 to 0, so the sine sweeps three half-waves: k is 0 at the start, and at p =
    // 0.5 it is 0.02a * 0.5 * sin(1.5pi) = -0.01a, so the bulge swaps between pushing and pulling.
    const float k = 0.02f * w.a * w.p * std::sin(3.0f * PI * (1.0f - w.p));
    const float r2 = w.r * w.r;
    for_points(uv, w, [&](grid_uv& e, float dx, float dy, float dd) {
        const float f = 1.0f - dd / r2;
        e.u -= k * f * dx * grid.uScale;
        e.v -= k * f * dy * grid.vScale;
    });
}

void animate_ripple(grid_uv* uv, const warp_args& w) {
    const float q = w.p - 0.5f;
    // For a one-shot the envelope 1 - 4q^2 is 0 at p = 1 and p = 0 and peaks at p = 0.5; a looping
    // ripple keeps full strength.
    const float k = w.loop ? 0.1f * w.a : 0.1f * w.a * (1.0f - 4.0f * q * q);
    const float r2 = w.r * w.r;
    for_points(uv, w, [&](grid_uv& e, float dx, float dy, float dd) {
        const float f = 1.0f - dd / r2;
        // As p falls, a fixed phase sits at a smaller f, that is farther out, so the rings travel
        // outward.
        const float s = k * f * std::sin(2.0f * PI * w.waves * (f + 1.0f - w.p));
        e.u -= s * dx * grid.uScale;
        e.v -= s * dy * grid.vScale;
    });
}

void animate_shockwave(grid_uv* uv, const warp_args& w) {
    const float k = 0.02f * w.a * w.p;
    for_points(uv, w, [&](grid_uv& e, float dx, float dy, float dd) {
        // Skips points at the centre, where dx / len would divide by nearly zero.
        if (dd <= 1e-5f)
            return;
        const float len = std::sqrt(dd);
        const float rho = len / w.r;
        // The ring is where x lies inside [-pi, pi]: at p = 1 it covers rho up to 1/3, and at p =
        // 0.6 it covers rho from 1/3 to 1, so it spreads outward.
        float x = 3.0f * PI * rho - 5.0f * PI * (1.0f - w.p);
        x = x < -PI ? -PI : (x > PI ? PI : x);
        // A short series for the sine over [-pi, pi].
        const float s = x * (1.0f + x * x * (-0.16605f + 0.00761f * x * x));
        e.u -= k * s * dx / len * grid.uScale;
        e.v -= k * s * dy / len * grid.vScale;
    });
}

void animate_heat_shimmer(grid_uv* uv, const warp_args& w) {
    // Only u moves, giving a sideways shimmer. The phase steps pi/2 per column and 0.8726646 per
    // row.
    const float amp = 0.015f * w.a * (w.loop ? 1.0f : w.p);
    const float r2 = w.r * w.r;
    // Phase of the first scanned point, reduced into [-pi, pi).
    float phi0 = 8.0f * PI * w.p * w.waves + 0.5f * PI * static_cast<float>(w.col0) +
                 0.8726646f * static_cast<float>(w.row0) + PI;
    phi0 = std::fmod(phi0, 2.0f * PI);
    if (phi0 < 0.0f)
        phi0 += 2.0f * PI;
    phi0 -= PI;
    // Each row turns (cos, sin) by this fixed pair.
    constexpr float rc = 0.6440866f, rs = 0.7649526f;
    // Each column needs one sin and one cos; the rotation below advances the row phase. It runs
    // for every row, inside the radius or not, so the phase stays in step.
    for (int32_t i = w.col0; i < w.col1; i++) {
        const float phi = phi0 + 0.5f * PI * static_cast<float>(i - w.col0);
        float c = std::cos(phi), s = std::sin(phi);
        const float dx = static_cast<float>(i) * grid.xDelta - w.cx;
        for (int32_t j = w.row0; j <= w.row1; j++) {
            const float dy = static_cast<float>(j) * grid.yDelta - w.cy;
            const float rho2 = (dx * dx + dy * dy) / r2;
            if (rho2 < 1.0f)
                uv[i * GRID + j].u += amp * (1.0f - rho2) * s * grid.uScale;
            const float nc = c * rc - s * rs;
            s = s * rc + c * rs;
            c = nc;
        }
    }
}

void animate_static_lens(grid_uv* uv, const warp_args& w) {
    // The lens shape without time: constant strength for as long as the warper lives.
    const float k = 0.02f * w.a;
    const float r2 = w.r * w.r;
    for_points(uv, w, [&](grid_uv& e, float dx, float dy, float dd) {
        const float f = 1.0f - dd / r2;
        e.u -= k * f * dx * grid.uScale;
        e.v -= k * f * dy * grid.vScale;
    });
}

typedef void (*animate_fn)(grid_uv*, const warp_args&);
// Indexed by warper type, in type_enum order.
const animate_fn common_warp_animate[MAX_TYPE] = {animate_warble,       animate_lens,
                                                  animate_ripple,       animate_shockwave,
                                                  animate_heat_shimmer, animate_static_lens};

// Truncates toward zero, so -0.5 gives 0; callers clamp with max(0).
int32_t trunc_int(float x) {
    return static_cast<int32_t>(x);
}

} // namespace

void scene_enter() {
    // Falls back to 640 x 480 when the frame size is not positive.
    const float w = FB_XRES > 0 ? static_cast<float>(FB_XRES) : 640.0f;
    const float h = FB_YRES > 0 ? static_cast<float>(FB_YRES) : 480.0f;
    grid.uScale = grid.vScale = grid.xScale = 1.0f;
    grid.uDelta = grid.vDelta = grid.xDelta = 1.0f / CELLS;
    grid.yScale = h / w;
    grid.yDelta = grid.yScale / CELLS;
    for (int32_t t = 0; t < MAX_TYPE; t++)
        type_ids[t] = xStrHash(common_warp_names[t]);
    reset();
}

// The warpers live in the scene's memory and go with it: nothing to undo.
void scene_exit() {}

void reset() {
    for (int32_t t = 0; t < MAX_TYPE; t++)
        warp_lists[t] = nullptr;
    warp_stack_size = 0;
    // Handed out from the first slot on.
    for (int32_t i = POOL_SIZE - 1; i >= 0; i--) {
        warp_buffer[i] = warper{};
        push_free(&warp_buffer[i]);
    }
}

void pre_render() {}

// time starts at the full period, so the phase p starts at 1.
warper* emit(const xVec3& pos, float radius, float period, int32_t type, float amount, float waves,
             int32_t flags) {
    if (warp_stack_size <= 0)
        return nullptr;
    warper* w = warp_stack[--warp_stack_size];
    type = clamp_type(type);
    set_fields(w, pos, radius, period, type, amount, waves, flags);
    w->time = period;
    link(w, type);
    // A one-shot is started but not returned, so the caller cannot touch it later.
    return (flags & FLAG_LOOP) ? w : nullptr;
}

void modify(warper* w, const xVec3& pos, float radius, float period, int32_t type, float amount,
            float waves, int32_t flags) {
    if (w == nullptr)
        return;
    type = clamp_type(type);
    // Relinks only when the type changes, because each type has its own list.
    if (type != w->type) {
        unlink(w);
        link(w, type);
    }
    set_fields(w, pos, radius, period, type, amount, waves, flags);
    // Time is kept, but folded into a shorter period: 3 s left with a new period of 2 s becomes 1
    // s.
    if (w->time > period)
        w->time = std::fmod(w->time, period);
}

void remove(warper* w) {
    // A null back means the warper is already free; ignoring it keeps one slot from being pushed
    // twice.
    if (w == nullptr || w->back == nullptr)
        return;
    unlink(w);
    push_free(w);
}

int32_t find_type(uint32_t id) {
    for (int32_t t = 0; t < MAX_TYPE; t++)
        if (type_ids[t] == id)
            return t;
    return -1;
}

int32_t active_count() {
    // Active slots are those not on the free stack.
    return POOL_SIZE - warp_stack_size;
}

void update(float dt) {
    for (int32_t t = 0; t < MAX_TYPE; t++) {
        warper* w = warp_lists[t];
        while (w != nullptr) {
            // next is read first, because remove unlinks w and clears its next.
            warper* next = w->next;
            w->time -= dt;
            if (w->flags & FLAG_LOOP) {
                if (w->time < 0.0f) {
                    const float x = w->time * w->rate;
                    // Wraps by whole periods. With time -0.3 and rate 2, x = -0.6, and (-0.6 - 0 +
                    // 1) / 2 gives 0.2 s. A larger overshoot of -1.3 gives x = -2.6 and the same
                    // 0.2 s.
                    w->time = (x - std::trunc(x) + 1.0f) / w->rate;
                }
            } else if (w->time <= 0.0f) {
                remove(w);
            }
            w = next;
        }
    }
}

bool animate_uvmap(grid_uv* uv, RwCamera* camera) {
    bool filled = false;
    for (int32_t t = 0; t < MAX_TYPE; t++) {
        for (const warper* w = warp_lists[t]; w != nullptr; w = w->next) {
            const xVec3& pos =
                (w->flags & FLAG_POS_POINTER) && w->ptr != nullptr ? *w->ptr : w->pos;
            float x, y, r, depth;
            if (w->flags & FLAG_SCREEN) {
                x = pos.x;
                y = pos.y;
                r = w->radius;
                depth = 1.0f;
            } else {
                if (camera == nullptr)
                    continue;
                const RwMatrix& m = *RwCameraGetViewMatrix(camera);
                const float cx = m.right.x * pos.x + m.up.x * pos.y + m.at.x * pos.z + m.pos.x;
                const float cy = m.right.y * pos.x + m.up.y * pos.y + m.at.y * pos.z + m.pos.y;
                const float cz = m.right.z * pos.x + m.up.z * pos.y + m.at.z * pos.z + m.pos.z;
                // Points behind the camera or too near it are skipped, since the divisions below
                // need cz > 0.
                if (cz <= 0.01f)
                    continue;
                // The camera's right axis shows toward the left of the screen; the view
                // window spans the screen.
                const RwV2d* win = RwCameraGetViewWindow(camera);
                const float wx = win->x > 0.0f ? win->x : 1.0f;
                const float wy = win->y > 0.0f ? win->y : 1.0f;
                // A point on the view axis (cx = 0) lands at 0.5, the screen centre; the radius
                // shrinks with distance in the same way.
                x = 0.5f - cx / (2.0f * wx * cz);
                y = 0.5f - cy / (2.0f * wy * cz);
                r = w->radius / (2.0f * wx * cz);
                depth = 1.0f / cz;
            }
            // Warpers smaller than 0.1 screen units are skipped; written as !(r > 0.1) so a NaN
            // radius is skipped too. Warpers wholly off screen are skipped as well.
            if (!(r > 0.1f) || x - r > 1.0f || x + r < 0.0f || y - r > 1.0f || y + r < 0.0f)
                continue;
            // The straight grid is filled only once a warper will draw, so a false result leaves
            // the grid untouched and render skips the copy.
            if (!filled) {
                for (int32_t i = 0; i < GRID; i++)
                    for (int32_t j = 0; j < GRID; j++)
                        uv[i * GRID + j] = {static_cast<float>(i) * grid.uDelta,
                                            static_cast<float>(j) * grid.vDelta};
                filled = true;
            }
            warp_args a;
            a.cx = x * grid.xScale;
            a.cy = y * grid.yScale;
            a.r = r;
            // Strength fades in over radii 0.1 to 0.2: r = 0.15 gives half the amount.
            a.a = r > 0.2f ? w->amount : w->amount * (r - 0.1f) * 10.0f;
            a.depth = depth;
            a.p = w->time * w->rate;
            a.loop = (w->flags & FLAG_LOOP) != 0;
            a.waves = w->waves;
            // The last column and row of the grid never move.
            a.col0 = std::max(0, trunc_int(CELLS * (x - r)));
            a.col1 = std::min(CELLS, trunc_int(CELLS * (x + r)) + 2);
            a.row0 = std::max(0, trunc_int(CELLS * (y - r)));
            a.row1 = std::min(CELLS - 1, trunc_int((a.cy + r) / grid.yDelta));
            if (a.col0 >= a.col1 || a.row0 > a.row1)
                continue;
            common_warp_animate[w->type](uv, a);
        }
    }
    return filled;
}

namespace {

RwIm2DVertex strip_vertex(float x, float y, float z, const grid_uv& t) {
    RwIm2DVertex out{};
    out.x = x;
    out.y = y;
    out.z = z;
    out.rhw = 1.0f;
    out.emissiveColor = 0xFFFFFFFFu;
    out.u = t.u;
    out.v = t.v;
    return out;
}

// The frame into a 16-bit texture of scratch memory, drawn back over the screen through the
// grid: 16 vertical strips, screen positions on a regular lattice (an orthographic
// projection of the screen rectangle), texture coordinates from the grid.
void draw_warped(const grid_uv* uv) {
    const int32_t W = static_cast<int32_t>(FB_XRES), H = static_cast<int32_t>(FB_YRES);
    if (W <= 0 || H <= 0)
        return;
    iXFBreset();
    // Two bytes per pixel for RGB565; both the exhausted marker and null give up before anything
    // is copied.
    void* copy = iXFBalloc(static_cast<uint32_t>(W * H * 2));
    if (copy == reinterpret_cast<void*>(IXFB_EXHAUSTED) || copy == nullptr)
        return;
    GXSetTexCopySrc(0, 0, static_cast<RwUInt16>(W), static_cast<RwUInt16>(H));
    GXSetTexCopyDst(static_cast<RwUInt16>(W), static_cast<RwUInt16>(H), GX_TF_RGB565, 0);
    GXCopyTex(copy, 0);

    // Seven states plus the destination blend are saved here and restored after drawing. Blend ONE
    // / ZERO makes the copy replace the frame outright.
    RwInt32 kept[7] = {};
    const RwRenderState keptStates[7] = {
        rwRENDERSTATEZTESTENABLE,       rwRENDERSTATEZWRITEENABLE,  rwRENDERSTATECULLMODE,
        rwRENDERSTATETEXTUREADDRESS,    rwRENDERSTATETEXTUREFILTER, rwRENDERSTATESRCBLEND,
        rwRENDERSTATEVERTEXALPHAENABLE,
    };
    for (int i = 0; i < 7; i++)
        RwRenderStateGet(keptStates[i], &kept[i]);
    RwInt32 keptDest = 0;
    RwRenderStateGet(rwRENDERSTATEDESTBLEND, &keptDest);

    RwRenderStateSet(rwRENDERSTATEZTESTENABLE, rwIntState(0));
    RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwIntState(0));
    RwRenderStateSet(rwRENDERSTATECULLMODE, rwIntState(rwCULLMODECULLNONE));
    RwRenderStateSet(rwRENDERSTATETEXTUREADDRESS, rwIntState(rwTEXTUREADDRESSCLAMP));
    RwRenderStateSet(rwRENDERSTATETEXTUREFILTER, rwIntState(rwFILTERLINEAR));
    RwRenderStateSet(rwRENDERSTATEVERTEXALPHAENABLE, rwIntState(0));
    RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(rwBLENDONE));
    RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(rwBLENDZERO));
    GXTexObj tex;
    GXInitTexObj(&tex, copy, static_cast<RwUInt16>(W), static_cast<RwUInt16>(H), GX_TF_RGB565);
    GXLoadTexObj(&tex);

    const float z = RwIm2DGetNearScreenZ();
    const float sx = static_cast<float>(W) / CELLS, sy = static_cast<float>(H) / CELLS;
    // A cell no warper moved shows the copy as it is, each pixel its own texel: such cells
    // draw as a few rectangles, each as wide and tall as they reach, the same pixels in fewer
    // and longer rows; the other cells as their strips' own triangles. (No two pieces share
    // a pixel, so their order leaves the picture as it is.)
    bool still[CELLS][CELLS];
    // A cell is still when all four corners hold exactly their straight coordinates. The exact
    // compare holds because the fill used the same expressions.
    for (int32_t i = 0; i < CELLS; i++)
        for (int32_t j = 0; j < CELLS; j++) {
            bool plain = true;
            for (int32_t di = 0; di < 2; di++)
                for (int32_t dj = 0; dj < 2; dj++) {
                    const grid_uv& e = uv[(i + di) * GRID + j + dj];
                    plain = plain && e.u == static_cast<float>(i + di) * grid.uDelta &&
                            e.v == static_cast<float>(j + dj) * grid.vDelta;
                }
            still[i][j] = plain;
        }
    auto vertex = [&](int32_t i, int32_t j) {
        return strip_vertex(static_cast<float>(i) * sx, static_cast<float>(j) * sy, z,
                            uv[i * GRID + j]);
    };
    bool drawn[CELLS][CELLS] = {};
    // Greedy rectangles: from a still cell, extend down through still cells, then right while
    // whole columns of that height are still and undrawn. Texture coordinates are linear across
    // such a block, so one quad matches the cells it covers.
    for (int32_t i = 0; i < CELLS; i++)
        for (int32_t j = 0; j < CELLS; j++) {
            if (!still[i][j] || drawn[i][j])
                continue;
            int32_t bottom = j + 1;
            while (bottom < CELLS && still[i][bottom] && !drawn[i][bottom])
                bottom++;
            auto columnFree = [&](int32_t m) {
                for (int32_t k = j; k < bottom; k++)
                    if (!still[m][k] || drawn[m][k])
                        return false;
                return true;
            };
            int32_t right = i + 1;
            while (right < CELLS && columnFree(right))
                right++;
            for (int32_t m = i; m < right; m++)
                for (int32_t k = j; k < bottom; k++)
                    drawn[m][k] = true;
            const RwIm2DVertex a = vertex(i, j), b = vertex(right, j), c = vertex(i, bottom),
                               d = vertex(right, bottom);
            RwIm2DVertex pair[6] = {a, b, c, b, d, c};
            RwIm2DRenderPrimitive(rwPRIMTYPETRILIST, pair, 6);
        }
    RwIm2DVertex strip[GRID * 2];
    for (int32_t i = 0; i < CELLS; i++)
        for (int32_t j = 0; j < CELLS;) {
            if (still[i][j]) {
                j++;
                continue;
            }
            // The strip's own triangles over its run of moved cells, in its order.
            int32_t end = j + 1;
            while (end < CELLS && !still[i][end])
                end++;
            int32_t n = 0;
            for (int32_t k = j; k <= end; k++) {
                strip[n++] = vertex(i, k);
                strip[n++] = vertex(i + 1, k);
            }
            // Exactly four vertices means a single cell.
            if (n == 4) {
                // (Four vertices would go as a quad: the strip's two triangles instead.)
                RwIm2DVertex pair[6] = {strip[0], strip[1], strip[2], strip[2], strip[1], strip[3]};
                RwIm2DRenderPrimitive(rwPRIMTYPETRILIST, pair, 6);
            } else {
                RwIm2DRenderPrimitive(rwPRIMTYPETRISTRIP, strip, n);
            }
            j = end;
        }

    // The copy was bound through the texture object directly, so the raster state is cleared
    // before the saved states are restored.
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
    for (int i = 0; i < 7; i++)
        RwRenderStateSet(keptStates[i], rwIntState(kept[i]));
    RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(keptDest));
}

} // namespace

void render(RwCamera* camera) {
    // No active warper: no temp memory and no frame copy.
    if (active_count() == 0)
        return;
    grid_uv* uv = static_cast<grid_uv*>(iMemPushTemp(sizeof(grid_uv) * GRID * GRID));
    if (uv == nullptr)
        return;
    if (animate_uvmap(uv, camera))
        draw_warped(uv);
    // The grid is popped on every path after a successful push.
    iMemPopTemp(uv);
}

} // namespace xScreenWarp
