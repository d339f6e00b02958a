// The cruise bubble's effects and its reach into the scene: the missile overlay (speed lines,
// reticle, target markers, timer), the trail of wake ribbons and bubbles, the blast rings,
// the bubble's own drawing, the lock-on test, the triggers' enter and exit events, the
// damage a hit or the blast deals, and the concert of note hazards at the upgraded level.
#include "game/player/zEntCruiseBubble.h"

#include "core/base/xBase.h"
#include "core/base/xBaseKind.h"
#include "core/camera/xCamera.h"
#include "core/collision/xBound.h"
#include "core/collision/xCollide.h"
#include "core/entity/xEnt.h"
#include "core/font/xFont.h"
#include "core/fx/xDecal.h"
#include "core/fx/xFX.h"
#include "core/fx/xFXRibbon.h"
#include "core/math/xMath.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/snd/xSndMgr.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/enemy/zNMECommon.h"
#include "game/enemy/zNMEHazard.h"
#include "game/entity/zEntButton.h"
#include "game/entity/zEntModelInfo.h"
#include "game/entity/zEntTrigger.h"
#include "game/entity/zPlatform.h"
#include "game/event/zEvent.h"
#include "game/fx/zFX.h"
#include "game/player/zEntPlayer.h"
#include "game/render/zRenderState.h"
#include "game/scene/zScene.h"
#include "game/sound/zStreamedSound.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRpSkin.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwIm3D.h"
#include "host/gfx/hostRwRaster.h"
#include "host/gfx/hostRwRenderState.h"
#include "platform/camera/iCamera.h"
#include "platform/model/iModel.h"
#include "platform/render/iDraw.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace cruise_bubble {

namespace {

// Asset type tags that limit lookups by type: models for the HUD pieces, textures for the ribbon
// raster and the bubble's layers.
constexpr uint32_t ASSET_MODL = xFourCC('M', 'O', 'D', 'L');
constexpr uint32_t ASSET_RWTX = xFourCC('R', 'W', 'T', 'X');

// Ids of the events sent to pressed buttons and to other hit entities, and of the trigger links
// for the missile entering; the exit event comes from the header.
constexpr uint32_t EVENT_BUTTON_PRESS = 55;
constexpr uint32_t EVENT_HIT_CRUISE_BUBBLE = 455;
constexpr uint32_t EVENT_ENTER_CRUISE = 513;
// The trigger's state bit: the missile is inside.
constexpr uint32_t TRIGGER_CRUISE_INSIDE = 0x2;
// A button the bubble may press, by its press mask.
constexpr uint32_t BUTTON_BY_BUBBLE = 0x10;
// A paddle the bubble may push, by its platform flags.
constexpr uint16_t PADDLE_BY_BUBBLE = 0x20;
// The enemy damage kind of the bubble.
constexpr int32_t DAMAGE_CRUISE_BUBBLE = 11;
// The first character's one-liner after a bubble pressed a button, and its delay.
constexpr uint32_t LINE_BUTTON = 15;
// The delay handed to PlaySoundDelayed for the button one-liner.
constexpr float LINE_BUTTON_DELAY = 0.2f;

// Every function here reads and writes this one shared record through the short alias.
CruiseBubble& S = CruiseBubble::shared;

// Reads current_tweak on every call, so a launch that switches between the normal and cheat groups
// takes effect at the next call. Callers keep the reference only for the length of one call.
const tweak_group& T() {
    return *current_tweak;
}

// Used for fades and glows, which must stay in 0 to 1 however large dt or the rates get.
float clamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// Rounds half up, then clamps to 0..255 before the cast, so an out-of-range float never reaches
// the narrowing conversion. For example 306.0 gives 255, -3.4 gives 0, and 127.5 gives 128.
uint8_t byteOf(float v) {
    const float r = std::floor(v + 0.5f);
    return static_cast<uint8_t>(r < 0.0f ? 0.0f : (r > 255.0f ? 255.0f : r));
}

// A wave-guitar power level above 1 selects the _super reticle angles.
bool upgraded() {
    return globals.player.powerUp[ZPLAYER_POWERUP_WAVEGUITAR] > 1;
}

// The missile's root matrix, or null until the model and its matrices exist. Callers must check
// for null.
const xMat4x3* missle_mat() {
    const xModelInstance* m = S.missle_model;
    return m != nullptr && m->Mat != nullptr ? &m->Mat[0] : nullptr;
}

// A HUD model by name: the model-info asset name + ".minf", else the model of the name, else
// of name + ".dff"; none when none of them is there.
xModelInstance* load_hud_model(const char* name) {
    // The name is hashed once, and the suffixed names are derived from that hash with xStrHashCat.
    const uint32_t id = xStrHash(name);
    uint32_t size = 0;
    // A model-info asset takes precedence, but only when zEntIsModelInfo accepts its bytes at the
    // size the lookup reported.
    if (void* info = xSTFindAsset(xStrHashCat(id, ".minf"), &size))
        if (zEntIsModelInfo(info, size))
            return zEntRecurseModelInfo(info, size, nullptr);
    // Tries the bare name first and then name + ".dff"; the first model asset found wins.
    for (const uint32_t model : {id, xStrHashCat(id, ".dff")})
        if (void* atomic = xSTFindAssetOfType(model, ASSET_MODL, nullptr))
            return xModelInstanceAllocReuse(static_cast<RpAtomic*>(atomic), nullptr, 0, 0, nullptr,
                                            nullptr);
    // Null is a valid result: render_flat and the HUD code skip a missing model.
    return nullptr;
}

// Null when no texture asset has that name.
RwTexture* texture_named(const char* name) {
    return static_cast<RwTexture*>(xSTFindAssetOfType(xStrHash(name), ASSET_RWTX, nullptr));
}

// A flat model in a rectangle of the screen, with the HUD's flat matrix.
void render_flat(xModelInstance* model, const basic_rect& rect, uint8_t alpha) {
    if (model == nullptr || model->Mat == nullptr)
        return;
    // Near-unit scale in x and y and a depth squashed to 0.01, so the model draws as a flat
    // picture inside the rectangle.
    xMat4x3 flat = {};
    flat.right = {1.01f, 0.0f, 0.0f};
    flat.up = {0.0f, 1.01f, 0.0f};
    flat.at = {0.0f, 0.0f, 0.01f};
    // Each instance on the Next chain gets the flat matrix and the alpha only for its own draw.
    for (xModelInstance* m = model; m != nullptr; m = m->Next) {
        if (m->Mat == nullptr || m->Atomic == nullptr)
            continue;
        // The instance's real matrix is saved and put back after the draw, so the HUD pose never
        // leaks into the model's matrix.
        const xMat4x3 kept = m->Mat[0];
        m->Mat[0] = flat;
        iModelSetMaterialAlpha(m->Atomic, alpha);
        xModelRender2D(*m, rect, xVec3{0.0f, 0.0f, 1.0f}, xVec3{0.0f, 0.0f, -0.01f});
        m->Mat[0] = kept;
    }
}

void set_blend(int32_t src, int32_t dst) {
    RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(src));
    RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(dst));
}

// Where a world point shows on the screen, in fractions of it, through the game camera.
bool project(const xVec3& p, float& sx, float& sy) {
    xCamera& cam = globals.camera;
    // This fallback view window is used when there is no render camera: half-width tan(fov/2), and
    // three quarters of that for the height. A 90-degree fov gives wx 1 and wy 0.75.
    float wx = std::tan(cam.fov * (xPI / 180.0f) * 0.5f), wy = 0.75f * wx;
    if (RwCamera* rc = cam.render_camera) {
        // Pushes the game camera's matrix to the render camera first, so the view window read next
        // matches the current view.
        iCameraUpdatePos(rc, &cam.mat);
        if (const RwV2d* w = RwCameraGetViewWindow(rc)) {
            wx = w->x;
            wy = w->y;
        }
    }
    const xVec3 d = p - cam.mat.pos;
    const float z = d.x * cam.mat.at.x + d.y * cam.mat.at.y + d.z * cam.mat.at.z;
    // Points on or behind the camera plane, a degenerate window, or NaN all return false and leave
    // sx and sy untouched. lock_target pre-fills both with 0.5 for that case.
    if (!(z > 0.0f) || !(wx > 0.0f) || !(wy > 0.0f))
        return false;
    const float x = d.x * cam.mat.right.x + d.y * cam.mat.right.y + d.z * cam.mat.right.z;
    const float y = d.x * cam.mat.up.x + d.y * cam.mat.up.y + d.z * cam.mat.up.z;
    // A point with x = z*wx maps to 0 and one with x = -z*wx maps to 1; y works the same way, with
    // positive y giving a smaller sy. For example z 10, wx 1, x 5 gives sx 0.25.
    sx = 0.5f - 0.5f * x / (z * wx);
    sy = 0.5f - 0.5f * y / (z * wy);
    return true;
}

} // namespace

// ---- HUD ------------------------------------------------------------------------------------

hud_type hud = {};

void init_hud() {
    // A zero mark count turns the overlay off for both update_hud and render_hud until show_hud
    // turns it on.
    hud.mark_count = 0;
    hud.alpha = hud.alpha_rate = hud.glow = 0.0f;
    hud.reticle_model = load_hud_model("ui_3dicon_reticle");
    hud.target_model = load_hud_model("ui_3dicon_target_lock");
    hud.frame_model = load_hud_model("ui_3dicon_missile_frame02");
    // Only the first instance's atomic is used for the scrolling frame.
    hud.frame_atomic = hud.frame_model != nullptr ? hud.frame_model->Atomic : nullptr;
    hud.frame_uvs = nullptr;
    hud.frame_uv_count = 0;
    const RpGeometry* g =
        hud.frame_atomic != nullptr ? RpAtomicGetGeometry(hud.frame_atomic) : nullptr;
    if (g != nullptr && g->numVertices > 0 && g->texCoords != nullptr) {
        // Eight bytes per vertex, one float each for u and v. The size is computed in 64 bits and
        // refused above 32 bits, so the request cannot wrap. A failed allocation leaves frame_uvs
        // null, and the frame then never scrolls.
        const uint64_t bytes = uint64_t(g->numVertices) * 8;
        if (void* mem = bytes > 0xFFFFFFFFu ? nullptr
                                            : xMemAlloc(static_cast<unsigned>(gActiveHeap),
                                                        static_cast<uint32_t>(bytes), 0)) {
            hud.frame_uvs = static_cast<float*>(mem);
            for (int32_t i = 0; i < g->numVertices; i++) {
                hud.frame_uvs[2 * i] = g->texCoords[i].u;
                hud.frame_uvs[2 * i + 1] = g->texCoords[i].v;
            }
            hud.frame_uv_count = g->numVertices;
        }
        // Offsets are reset only when the geometry has texture coordinates.
        hud.uv_offset[0] = hud.uv_offset[1] = 0.0f;
    }
    // Start-up speeds from the group in use; update_hud replaces them every frame, scaled by the
    // missile's speed.
    hud.uv_speed[0] = T().hud_wind_du;
    hud.uv_speed[1] = T().hud_wind_dv;
}

void show_hud(bool on) {
    const tweak_group& t = T();
    if (!on) {
        // Turning off drops the reticle and every target marker at once, with no fade out.
        hud.mark_count = 0;
        if (hud.frame_model != nullptr)
            hud.frame_model->Alpha = 0.0f;
        return;
    }
    hud.alpha = 0.0f;
    // The overlay fades in over hud_time_fade while its glow decays from 1 over hud_time_glow. A
    // fade time of 0.5 gives rate 2, so the overlay is fully visible after half a second.
    hud.alpha_rate = 1.0f / t.hud_time_fade;
    hud.glow = 1.0f;
    hud.glow_rate = -1.0f / t.hud_time_glow;
    // The reticle always takes entry 0, and any earlier target markers are discarded.
    hud.mark_count = 1;
    hud_mark& m = hud.marks[0];
    m.flags = HUD_MARK_REFRESHED;
    m.w = m.h = t.hud_reticle_size;
    // Centred: a size of 0.1 spans 0.45 to 0.55 of the screen on both axes.
    m.x = m.y = 0.5f - 0.5f * t.hud_reticle_size;
    m.alpha = 0.0f;
    m.alpha_rate = 1.0f / t.hud_time_fade;
    m.glow = 1.0f;
    m.glow_rate = -1.0f / t.hud_time_glow;
    m.intensity = 1.0f;
    m.target = nullptr;
    m.model = hud.reticle_model;
    if (hud.frame_model != nullptr)
        hud.frame_model->Alpha = 0.0f;
}

void flash_hud() {
    // Restarts only the overlay-wide glow; each mark's own glow is left as it is.
    hud.glow = 1.0f;
    hud.glow_rate = -1.0f / T().hud_time_glow;
}

void update_hud(float dt) {
    if (hud.mark_count == 0)
        return;
    const tweak_group& t = T();
    hud.alpha = clamp01(hud.alpha + hud.alpha_rate * dt);
    hud.glow = clamp01(hud.glow + hud.glow_rate * dt);

    // f is the speed as a fraction of the maximum, and it drives both the frame's opacity and its
    // scroll. With a maximum of 20 and a speed of 10, the wind scrolls at half the tweak speed and
    // the frame shows at alpha 0.5. At rest nothing scrolls.
    const float f = missle_speed() / t.missle_fly_max_vel;
    hud.uv_speed[0] = t.hud_wind_du * f;
    hud.uv_speed[1] = t.hud_wind_dv * f;
    if (hud.frame_model != nullptr)
        hud.frame_model->Alpha = f;
    if (hud.uv_speed[0] != 0.0f || hud.uv_speed[1] != 0.0f) {
        for (int i = 0; i < 2; i++)
            hud.uv_offset[i] = std::fmod(hud.uv_offset[i] + hud.uv_speed[i] * dt, 1.0f);
        RpGeometry* g =
            hud.frame_atomic != nullptr ? RpAtomicGetGeometry(hud.frame_atomic) : nullptr;
        if (g != nullptr && hud.frame_uvs != nullptr && g->texCoords != nullptr &&
            RpGeometryLock(g, rpGEOMETRYLOCKTEXCOORDS) != nullptr) {
            // Writes only as many vertices as both the saved copy and the current geometry hold.
            const int32_t n =
                g->numVertices < hud.frame_uv_count ? g->numVertices : hud.frame_uv_count;
            for (int32_t i = 0; i < n; i++) {
                // Each frame starts from the saved original coordinates plus the offset, so
                // rounding errors do not build up in the geometry.
                g->texCoords[i].u = hud.frame_uvs[2 * i] + hud.uv_offset[0];
                g->texCoords[i].v = hud.frame_uvs[2 * i + 1] + hud.uv_offset[1];
            }
            RpGeometryUnlock(g);
        }
    }

    // A target marker that lock_target did not refresh since the last update starts fading out.
    // Entry 0, the reticle, is skipped here.
    for (uint32_t i = 1; i < hud.mark_count; i++)
        if ((hud.marks[i].flags & HUD_MARK_REFRESHED) == 0)
            hud.marks[i].alpha_rate = -1.0f / t.hud_time_fade;
    // A faded entry is replaced by the last one and i does not advance, so the moved entry is
    // handled in the same pass. The order of the marks is not preserved.
    for (uint32_t i = 0; i < hud.mark_count;) {
        hud_mark& m = hud.marks[i];
        m.alpha = clamp01(m.alpha + m.alpha_rate * dt);
        m.glow = clamp01(m.glow + m.glow_rate * dt);
        if (m.alpha <= 0.0f) {
            hud.mark_count--;
            m = hud.marks[hud.mark_count];
        } else {
            i++;
        }
    }
    // The refreshed bits are cleared after the fade pass, so a marker stays only while lock_target
    // refreshes it every frame.
    for (uint32_t i = 1; i < hud.mark_count; i++)
        hud.marks[i].flags &= ~HUD_MARK_REFRESHED;
}

void render_hud() {
    if (hud.mark_count == 0)
        return;
    const tweak_group& t = T();
    zRenderState(25);
    // The speed-lines frame is drawn additively as a centred square hud_wind_size wide, and only
    // while its opacity is above 0.
    if (hud.frame_model != nullptr && hud.frame_model->Alpha > 0.0f) {
        set_blend(rwBLENDSRCALPHA, rwBLENDONE);
        const float s = t.hud_wind_size;
        const basic_rect r = {0.5f - 0.5f * s, 0.5f - 0.5f * s, s, s};
        render_flat(hud.frame_model, r, byteOf(255.0f * hud.frame_model->Alpha));
    }
    set_blend(rwBLENDSRCALPHA, rwBLENDINVSRCALPHA);
    for (uint32_t i = 0; i < hud.mark_count; i++) {
        const hud_mark& m = hud.marks[i];
        // A mark's visible alpha is the product of its intensity, the overlay's alpha and its own
        // alpha.
        const float a = m.intensity * hud.alpha * m.alpha;
        if (a > 0.0f)
            render_flat(m.model, basic_rect{m.x, m.y, m.w, m.h}, byteOf(255.0f * a));
    }
    set_blend(rwBLENDSRCALPHA, rwBLENDONE);
    // Glow pass, additive: the mark's glow plus the overlay's glow, capped at 1.
    for (uint32_t i = 0; i < hud.mark_count; i++) {
        const hud_mark& m = hud.marks[i];
        float g = m.glow + hud.glow;
        if (g <= 0.0f)
            continue;
        if (g > 1.0f)
            g = 1.0f;
        const float a = m.intensity * hud.alpha * m.alpha;
        if (!(a > 0.0f))
            continue;
        // Three copies, each grown by s in width and height around the same centre, with alpha ca,
        // 0.75ca and 0.5ca. For example g 1 and hud_glow_size 0.03 give s 0.01, so a 0.1-wide mark
        // is redrawn at 0.1, 0.11 and 0.12.
        const float s = g * t.hud_glow_size / 3.0f;
        basic_rect r = {m.x, m.y, m.w, m.h};
        float ca = a * g;
        const float step = 0.25f * ca;
        for (int copy = 0; copy < 3; copy++) {
            render_flat(m.model, r, byteOf(255.0f * ca));
            ca -= step;
            r.x -= 0.5f * s;
            r.y -= 0.5f * s;
            r.w += s;
            r.h += s;
        }
    }
    // Plain alpha blending is restored before the timer text.
    set_blend(rwBLENDSRCALPHA, rwBLENDINVSRCALPHA);
    render_timer(hud.alpha, hud.glow);
}

char* timer_text(float life, char (&out)[TIMER_TEXT_SIZE]) {
    // Seconds beyond two digits still print whole; a life too long for an int is clamped.
    double l = life;
    // Negative values and NaN both fail the test and become 0.
    if (!(l > 0.0))
        l = 0.0;
    // At 2147483 seconds, 100*l is still below 2^31, so both int casts stay in range.
    if (l > 2147483.0)
        l = 2147483.0;
    const int32_t secs = static_cast<int32_t>(l);
    // For a life of 3.456: secs is 3 and 100*l is 345.6, which truncates to 345, giving hundredths
    // 45 and the text "03:45".
    const int32_t hundredths = static_cast<int32_t>(100.0 * l) - 100 * secs;
    std::snprintf(out, TIMER_TEXT_SIZE, "%02d:%02d", secs, hundredths);
    return out;
}

void render_timer(float alpha, float glow) {
    const float* life = missile_life();
    // missile_life is null unless the missile thread is flying, so the timer shows only during
    // flight.
    if (life == nullptr)
        return;
    const tweak_group& t = T();
    // A negative font index, or one past the loaded fonts, draws nothing.
    if (t.hud_timer_font < 0 || static_cast<uint32_t>(t.hud_timer_font) >= xFontCount())
        return;
    char text[TIMER_TEXT_SIZE];
    timer_text(*life, text);
    xfont font = {};
    font.id = static_cast<uint32_t>(t.hud_timer_font);
    // At full glow the glyphs grow by hud_timer_glow_size in both directions.
    font.width = t.hud_timer_font_width + glow * t.hud_timer_glow_size;
    font.height = t.hud_timer_font_height + glow * t.hud_timer_glow_size;
    font.space = 0.0f;
    // Red runs from 128 to 255 with glow, green and blue from 0 to 20, and alpha follows the
    // overlay. At glow 0 the colour is (128, 0, 0, alpha).
    font.color = {byteOf(128.0f + glow * 127.0f), byteOf(glow * 20.0f), byteOf(glow * 20.0f),
                  byteOf(255.0f * alpha)};
    font.shadow_color = g_BLACK;
    font.shadow_x = font.shadow_y = 2.0f;
    font.clip = {0.0f, 0.0f, 1.0f, 1.0f};
    const basic_rect b = font.bounds(text);
    // Above 0.95 glow the text is drawn with a different frame-buffer mask and HDR_brightening
    // set; both go back after the draw, so the calls must stay paired.
    const bool bright = glow > 0.95f;
    if (bright) {
        iDrawSetFBMSK(0, 0xFFFFFFFFu, true);
        HDR_brightening = 1;
    }
    font.start_render();
    // Centred on (hud_timer_x, hud_timer_y); subtracting b.y removes the text bounds' own vertical
    // offset.
    font.irender(text, t.hud_timer_x - 0.5f * b.w, t.hud_timer_y - 0.5f * b.h - b.y);
    font.stop_render();
    if (bright) {
        iDrawSetFBMSK(0xFF000000u, 0xFFFFFFFFu, true);
        HDR_brightening = 0;
    }
}

void render_screen() {
    // All three flags are needed: the ability available, the ability set up, and the overlay on.
    const uint32_t on = FLAG_AVAILABLE | FLAG_INITED | FLAG_OVERLAY;
    if ((S.flags & on) != on || missle_locked())
        return;
    render_hud();
}

// ---- Lock-on --------------------------------------------------------------------------------

void lock_target(int32_t index, const xVec3* pos, float intensity) {
    const tweak_group& t = T();
    // Index -1 appends a new marker while fewer than 33 entries, reticle included, are used. A
    // full table silently drops the new target.
    if (index == -1) {
        if (hud.mark_count >= HUD_MARKS)
            return;
        index = static_cast<int32_t>(hud.mark_count++);
        hud_mark& n = hud.marks[index];
        // A new marker starts invisible with full glow; the alpha rate set below fades it in.
        n.alpha = 0.0f;
        n.glow = 1.0f;
        n.glow_rate = -1.0f / t.hud_time_glow;
        n.intensity = 1.0f;
        n.model = hud.target_model;
    }
    // Entry 0 (the reticle), indices past the used entries, and a null position are not touched.
    if (index < 1 || static_cast<uint32_t>(index) >= hud.mark_count || pos == nullptr)
        return;
    hud_mark& m = hud.marks[index];
    // When the point cannot be projected, the marker sits at the screen's centre.
    float sx = 0.5f, sy = 0.5f;
    project(*pos, sx, sy);
    m.w = m.h = t.hud_target_size;
    m.x = sx - 0.5f * m.w;
    m.y = sy - 0.5f * m.h;
    m.flags |= HUD_MARK_REFRESHED;
    // A positive rate fades the marker in; update_hud turns the rate negative once refreshes stop.
    m.alpha_rate = 1.0f / t.hud_time_fade;
    m.model = hud.target_model;
    // The position is kept by address, and check_lock_target finds an entity's marker by comparing
    // this pointer. One entity therefore keeps one marker from frame to frame.
    m.target = pos;
    m.intensity = intensity;
}

bool check_lock_target(xEnt* ent, float& best_angle) {
    if (ent == nullptr)
        return false;
    const tweak_group& t = T();
    // The address of the bound's centre serves as the entity's identity in the marker table.
    const xVec3* p = &xBoundCenter(ent->bound);
    const xMat4x3& cam = globals.camera.mat;
    const xVec3 d = *p - cam.pos;
    // Distance along the camera's forward axis. A value outside [reticle_dist_min,
    // reticle_dist_max], or NaN, is rejected.
    const float along = d.x * cam.at.x + d.y * cam.at.y + d.z * cam.at.z;
    if (!(along >= t.reticle_dist_min && along <= t.reticle_dist_max))
        return false;
    const float len2 = d.x * d.x + d.y * d.y + d.z * d.z;
    float len = 100000.0f;
    if (len2 > 0.0f) {
        const float est = 1.0f / std::sqrt(len2);
        // One Newton step of the inverse square root, then len = len2 * r, which approximates the
        // distance. For len2 25 and est 0.2, r is 0.2*(1.5 - 0.5) = 0.2 and len is 5. A zero len2
        // keeps 100000.
        const float r = est * (1.5f - 0.5f * len2 * est * est);
        if (r > 1e-5f)
            len = len2 * r;
    }
    float angle = 0.0f;
    if (std::fabs(len) > 1e-5f) {
        // The cosine of the angle between the camera's forward axis and the entity, clamped so
        // rounding cannot push acos past its domain.
        float c = along / len;
        c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
        angle = std::acos(c);
    }
    const float show = upgraded() ? t.reticle_ang_show_super : t.reticle_ang_show;
    const float hide = upgraded() ? t.reticle_ang_hide_super : t.reticle_ang_hide;
    // At or beyond the hide angle nothing is refreshed, so an existing marker starts fading.
    if (!(angle < hide))
        return false;
    int32_t index = -1;
    for (uint32_t i = 1; i < hud.mark_count; i++)
        if (hud.marks[i].target == p) {
            index = static_cast<int32_t>(i);
            break;
        }
    bool best = false;
    // Only an entity that already has a marker can become the best target, so a newly seen entity
    // must wait one frame to be chosen.
    if (angle < best_angle && index != -1) {
        best_angle = angle;
        best = true;
    }
    // Inside the show angle a marker is created or refreshed at full intensity. Between show and
    // hide only an existing marker is refreshed, dimming linearly: with show 0.2, hide 0.4 and an
    // angle of 0.3, the intensity is 0.5.
    if (angle < show)
        lock_target(index, p, 1.0f);
    else if (index != -1)
        lock_target(index, p, (hide - angle) / (hide - show));
    return best;
}

// ---- Triggers -------------------------------------------------------------------------------

namespace {

// Every enabled trigger of the scene, as the trigger it is.
template <class F> void for_each_trigger(xScene* scene, F&& f) {
    // A null scene or trigger array does nothing.
    if (scene == nullptr || scene->trigs == nullptr)
        return;
    for (uint32_t i = 0; i < scene->numTrigs; i++) {
        xEnt* ent = scene->trigs[i];
        // Skips null slots, disabled bases and anything whose kind is not the trigger kind. The
        // kind check is what allows the reinterpret_cast below.
        if (ent == nullptr || ent->base.kind != &zEntTriggerKind || !xBaseIsEnabled(&ent->base))
            continue;
        f(*reinterpret_cast<zEntTrigger*>(ent));
    }
}

bool has_link(const xBase& b, uint32_t event) {
    // True when any link fires on that source event; a null link array counts as having no links.
    for (uint32_t l = 0; l < b.linkCount && b.link != nullptr; l++)
        if (b.link[l].srcEvent == event)
            return true;
    return false;
}

} // namespace

void notify_triggers(xScene* scene, const xVec3& center, float radius, const xVec3& vel) {
    const xSphere sphere = {center, radius};
    for_each_trigger(scene, [&](zEntTrigger& trig) {
        xBase& b = trig.ent.ent.base;
        // The inside bit records which side of the trigger the missile was on at the last test.
        const bool inside = (trig.entered & TRIGGER_CRUISE_INSIDE) != 0;
        // Only the transition the trigger listens for is tested: entry while outside, exit while
        // inside. A trigger with only an enter link stays marked after entry and is not tested
        // again until clear_trigger_marks clears its bit.
        const bool enter = !inside && has_link(b, EVENT_ENTER_CRUISE);
        const bool exit = inside && has_link(b, EVENT_EXIT_CRUISE);
        if (!enter && !exit)
            return;
        // The sphere test also takes the missile's velocity.
        const bool hit = zEntTriggerHitsSphere(trig, sphere, vel);
        if (hit)
            trig.entered |= TRIGGER_CRUISE_INSIDE;
        else
            trig.entered &= ~TRIGGER_CRUISE_INSIDE;
        // Events fire only on a change of side, never on every frame spent inside.
        if (enter && hit)
            zEntEvent(&b, EVENT_ENTER_CRUISE);
        else if (exit && !hit)
            zEntEvent(&b, EVENT_EXIT_CRUISE);
    });
}

void clear_trigger_marks() {
    // Walks the current scene, not the scene passed to notify_triggers.
    for_each_trigger(globals.sceneCur, [](zEntTrigger& trig) {
        if ((trig.entered & TRIGGER_CRUISE_INSIDE) == 0)
            return;
        trig.entered &= ~TRIGGER_CRUISE_INSIDE;
        // The bit is cleared even when the trigger has no exit link; the event goes only to
        // triggers that listen for it.
        if (has_link(trig.ent.ent.base, EVENT_EXIT_CRUISE))
            zEntEvent(&trig.ent.ent.base, EVENT_EXIT_CRUISE);
    });
}

// ---- Damage ---------------------------------------------------------------------------------

namespace {

xVec3 unit_or_up(const xVec3& v) {
    const float l2 = v.x * v.x + v.y * v.y + v.z * v.z;
    // Vectors shorter than about 1e-5 give world up instead of dividing by a near-zero length.
    if (l2 < 1e-10f)
        return {0.0f, 1.0f, 0.0f};
    const float l = std::sqrt(l2);
    return {v.x / l, v.y / l, v.z / l};
}

void press_button(_zEntButton& button) {
    // Only buttons whose press mask admits the bubble, and that are not down or going down, are
    // pressed, so a button already on its way down is not pressed again.
    if ((button.pressMask & BUTTON_BY_BUBBLE) == 0 || button.state == ZBUTTON_STATE_DOWN ||
        button.state == ZBUTTON_STATE_GOING_DOWN)
        return;
    zEntEvent(&button.ent.ent.base, EVENT_BUTTON_PRESS);
    const xModelInstance* m = button.ent.ent.model;
    const xVec3* at = m != nullptr && m->Mat != nullptr ? &m->Mat[0].pos : nullptr;
    // The press sound plays at the button model's position, or with no position when the model has
    // no matrix.
    xSndMgrPlay(xSndMgrGetSoundGroup(xStrHash("Button_press")), 0, at, nullptr, nullptr, nullptr,
                nullptr);
    // A one-in-four chance (both low random bits set). The player index and the one-liner count
    // are checked before indexing.
    if ((xrand_GenRandInt32() & 3) == 3 && gCurrentPlayer >= 0 && gCurrentPlayer <= 3) {
        zStreamedSoundList& lines = sPlayerOneLiners[gCurrentPlayer];
        if (lines.count > LINE_BUTTON && lines.sounds != nullptr)
            lines.sounds[LINE_BUTTON].PlaySoundDelayed(LINE_BUTTON_DELAY);
    }
}

void push_paddle(zPlatform& plat, const xVec3& loc, const xVec3& norm, float radius,
                 bool explosive) {
    // Only paddle platforms whose asset carries the bubble flag are pushed.
    if (zPlatformType(&plat) != ZPLATFORM_PADDLE || plat.passet == nullptr ||
        (plat.passet->flags & PADDLE_BY_BUBBLE) == 0)
        return;
    xEnt& e = plat.ent.ent;
    xCollis coll = {};
    coll.optr = &e;
    coll.mptr = e.model;
    // A very large starting distance lets any hit the tests report count as nearer.
    coll.dist = 1e38f;
    xVec3 dir = norm;
    // A blast pushes only when its sphere meets the paddle's bound and, for collision type 5, also
    // the collision model (or the render model when there is none).
    if (explosive) {
        const xSphere sphere = {loc, radius};
        coll.flags = 0x600;
        xSphereHitsBound(&sphere, &e.bound, &coll);
        if ((coll.flags & 1) == 0)
            return;
        if (e.collisionType == 5) {
            xModelInstance* model = e.collModel != nullptr ? e.collModel : e.model;
            xCollis mc = {};
            mc.flags = 0x600;
            mc.dist = 1e38f;
            if (model == nullptr || xSphereHitsModel(&sphere, model, &mc) == 0)
                return;
            mc.optr = &e;
            mc.mptr = model;
            // The model result replaces the bound result, with the object and model pointers set
            // again.
            coll = mc;
        }
        // A blast pushes along the direction the collision reports rather than along the given
        // normal.
        dir = unit_or_up(coll.tohit);
    } else {
        // A direct hit runs no collision test and pushes along the given normal.
        coll.flags = 0x201;
    }
    zPlatform_PaddleCollide(&coll, &loc, &dir, 1);
}

} // namespace

void damage_entity(xEnt* ent, const xVec3& loc, const xVec3& dir, const xVec3& norm, float radius,
                   bool explosive) {
    // A null entity, or a list that already holds 32 entries, does nothing. Each call records the
    // entity before dispatching on its kind.
    if (ent == nullptr || S.hit_count >= 32)
        return;
    S.hit_ents[S.hit_count++] = ent;
    const xBaseKind* kind = ent->base.kind;
    // The checks run in this order: button, platform, NPC enemy, then any other entity.
    if (kind == &zEntButtonKind) {
        press_button(*reinterpret_cast<_zEntButton*>(ent));
    } else if (zPlatform_Is(&ent->base)) {
        push_paddle(*reinterpret_cast<zPlatform*>(ent), loc, norm, radius, explosive);
    } else if (ent->base.baseType == BT_ENEMY && kind != nullptr && (kind->flags & XKIND_NPC)) {
        // A blast pushes an enemy from the blast centre toward the enemy's bound centre; a direct
        // hit uses the flight direction.
        const xVec3 d = explosive ? unit_or_up(xBoundCenter(ent->bound) - loc) : dir;
        // The static CruiseBubble::base is the damage source for every hit.
        zNMECommonFromEnt(ent)->Damage(DAMAGE_CRUISE_BUBBLE, &CruiseBubble::base, &d, -1, 1);
    } else {
        // The first parameter tells the receiver whether the blast (1) or a direct hit (0) struck
        // it.
        const float param[4] = {explosive ? 1.0f : 0.0f, 0.0f, 0.0f, 0.0f};
        zEntEvent(&ent->base, EVENT_HIT_CRUISE_BUBBLE, param);
    }
}

// ---- Trail ----------------------------------------------------------------------------------

xFXRibbon wake_ribbon[2];
xDecalEmitter explode_decal;

namespace {

// Seven nodes with times from 0 to 1 for the normal look; configure_look passes 7 or 4 as
// curve_size, which must match each array's length.
const xFXRibbon::curve_node wake_ribbon_curve[7] = {
    {0.0f, 255, 0, 0, 50, 0.0f},   {0.1f, 255, 0, 255, 100, 0.5f}, {0.3f, 0, 0, 255, 50, 1.0f},
    {0.5f, 0, 255, 255, 50, 0.6f}, {0.7f, 0, 255, 0, 50, 0.8f},    {0.9f, 255, 255, 0, 50, 0.3f},
    {1.0f, 255, 255, 255, 0, 0.0f}};
const xFXRibbon::curve_node cheat_wake_ribbon_curve[4] = {{0.0f, 255, 155, 155, 100, 0.0f},
                                                          {0.1f, 255, 155, 155, 100, 0.5f},
                                                          {0.9f, 255, 155, 155, 100, 2.0f},
                                                          {1.0f, 0, 0, 0, 0, 0.0f}};
// Three nodes each for the normal and cheat explosion, matching the count of 3 given to set_curve.
const xDecalEmitter::curve_node explode_curve[3] = {{0.0f, {255, 255, 255, 255}, 0.1f},
                                                    {0.5f, {255, 255, 255, 255}, 2.55f},
                                                    {1.0f, {255, 255, 255, 0}, 5.0f}};
const xDecalEmitter::curve_node cheat_explode_curve[3] = {{0.0f, {255, 255, 255, 255}, 0.1f},
                                                          {0.5f, {255, 255, 255, 255}, 3.55f},
                                                          {1.0f, {255, 255, 255, 0}, 7.0f}};

// One config whose address both wake ribbons are given.
xFXRibbon::config_type wake_config = {};
// Keeps configure_look off the decal emitter until init_effects has initialised it.
bool decal_ready = false;

void configure_look(bool cheat) {
    // Loads the defaults first, so no value from the previous look carries over.
    xFXRibbon::load_default_config(wake_config);
    wake_config.life_time = 1.5f;
    wake_config.blend_src = 5;
    wake_config.blend_dst = 2;
    wake_config.pivot = 1.0f;
    RwTexture* staff = texture_named("cruise_guitar_staff");
    // Without the staff texture the ribbons get a null raster.
    wake_config.raster = staff != nullptr ? staff->raster : nullptr;
    wake_config.curve = cheat ? cheat_wake_ribbon_curve : wake_ribbon_curve;
    wake_config.curve_size = cheat ? 4 : 7;
    for (xFXRibbon& r : wake_ribbon)
        r.set_config(&wake_config);
    if (!decal_ready)
        return;
    explode_decal.set_default_config();
    explode_decal.flags = 3;
    explode_decal.life_time = 0.5f;
    explode_decal.blend_src = 5;
    explode_decal.blend_dst = 2;
    explode_decal.set_curve(cheat ? cheat_explode_curve : explode_curve, 3);
    explode_decal.set_texture("par_cruise_explode");
    explode_decal.refresh_config();
}

} // namespace

void init_effects() {
    // The bubble's own drawing is hooked onto the missile atomic only when the model and its
    // atomic exist.
    if (S.missle_model != nullptr && S.missle_model->Atomic != nullptr)
        RpAtomicSetRenderCallBack(S.missle_model->Atomic, custom_bubble_render);
    for (xFXRibbon& r : wake_ribbon)
        r.create(0);
    explode_decal.init(1, "Cruise Bubble Explosion");
    decal_ready = true;
    configure_look(false);
}

void configure_effects() {
    // The cheat look flag picks the curves; call this per launch after the flag is set.
    configure_look((S.flags & FLAG_CHEAT_LOOK) != 0);
}

uint32_t add_trail_sample(const xVec3& p0, const xVec3& s0, const xVec3& p1, const xVec3& s1,
                          float dt) {
    const tweak_group& t = T();
    // Bubbles per second times dt accumulate; whole bubbles are spawned and the fraction carries
    // over. With rate 30 and dt 0.05 the accumulator reaches 1.5, so one bubble spawns per line
    // and 0.5 is kept.
    S.bubble_time += dt * t.trail_bubble_rate;
    const float whole = std::floor(S.bubble_time);
    uint32_t k = 0;
    if (whole >= 1.0f) {
        S.bubble_time -= whole;
        // Clamped before the cast, so a huge count never overflows the conversion.
        k = whole > 4294967040.0f ? 0xFFFFFF00u : static_cast<uint32_t>(whole);
        const float r = t.trail_bubble_emit_radius;
        const xVec3 zero = {};
        // Three parallel lines: the centre and one trail_bubble_emit_radius to each side along the
        // side vector.
        const xVec3 a[3] = {p0, p0 + s0 * r, p0 - s0 * r};
        const xVec3 b[3] = {p1, p1 + s1 * r, p1 - s1 * r};
        for (int i = 0; i < 3; i++)
            zFX_SpawnBubbleTrail(&a[i], &b[i], k, &zero, nullptr);
    }
    const float w = t.trail_wake_emit_radius;
    // The started flag goes to both inserts; update_trail clears it after its first frame, so only
    // that frame's samples pass 1.
    const int32_t started = (S.flags & FLAG_TRAIL_STARTED) != 0 ? 1 : 0;
    wake_ribbon[0].insert(p1 + s1 * w, s1, 1.0f, 1.0f, started);
    // The second ribbon is mirrored, with its point and side vector both flipped.
    wake_ribbon[1].insert(p1 - s1 * w, s1 * -1.0f, 1.0f, 1.0f, started);
    return k;
}

void update_trail(float dt) {
    // Needs a shown missile whose model has more than 8 bones, because bone 8's matrix is read
    // below.
    if ((S.flags & FLAG_MISSLE_SHOWN) == 0 || S.missle_model == nullptr ||
        S.missle_model->Mat == nullptr || S.missle_model->BoneCount <= 8)
        return;
    // Sampling accumulates at trail_sample_rate per second, with at least one sample per frame.
    // With rate 60 and dt 1/30, two samples run and nothing carries over. With rate 20 and dt
    // 1/60, one sample runs and the accumulator is reset to 0 rather than carried.
    const float x = S.trail_time + dt * T().trail_sample_rate;
    float whole = std::floor(x);
    if (whole < 1.0f) {
        whole = 1.0f;
        S.trail_time = 0.0f;
    } else {
        S.trail_time = x - whole;
    }
    // A sample rate far beyond the frame's needs is held to what the ribbons can keep.
    const uint32_t n = whole > 1024.0f ? 1024u : static_cast<uint32_t>(whole);
    xMat4x3 m;
    // Bone 8's matrix is the trail's origin and orientation.
    xModelGetBoneMat(m, *S.missle_model, 8);
    xQuat q;
    xQuatFromMat(&q, &m);
    const float step = 1.0f / static_cast<float>(n);
    const xVec3 d = m.pos - S.trail_mat.pos;
    xMat4x3 prev = S.trail_mat;
    // Each step slerps the orientation from last frame's quaternion toward this frame's, and moves
    // the position linearly. The right vector of each step gives the side direction for the
    // sample.
    for (uint32_t i = 1; i <= n; i++) {
        xQuat r;
        xQuatSlerp(&r, &S.trail_quat, &q, static_cast<float>(i) * step);
        xMat4x3 next = {};
        xQuatToMat(&r, &next);
        next.pos = prev.pos + d * step;
        add_trail_sample(prev.pos, prev.right, next.pos, next.right, dt);
        prev = next;
    }
    // The last step's frame and the current quaternion become the start of the next frame's
    // interpolation.
    S.trail_mat = prev;
    S.trail_quat = q;
    S.flags &= ~FLAG_TRAIL_STARTED;
}

// ---- Rings and the bubble -------------------------------------------------------------------

namespace {

// Four corners of one camera-facing square at the cursor; rings after the first are joined
// to the strip by two vertices that repeat the previous last and this first corner.
void RenderOneRing(const xVec3& c, float s, xColor_tag colour, RwIm3DVertex*& cursor, int first) {
    const xVec3& r = globals.camera.mat.right;
    const xVec3& u = globals.camera.mat.up;
    // Bottom-left, bottom-right, top-left and top-right around the centre, facing the camera: two
    // triangles in strip order.
    const xVec3 corner[4] = {c - u * s - r * s, c - u * s + r * s, c + u * s - r * s,
                             c + u * s + r * s};
    const float uv[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    auto put = [&](const xVec3& p, float tu, float tv) {
        RwIm3DVertexSetPos(cursor, p.x, p.y, p.z);
        RwIm3DVertexSetNormal(cursor, 0.0f, 0.0f, 0.0f);
        RwIm3DVertexSetRGBA(cursor, colour.r, colour.g, colour.b, colour.a);
        RwIm3DVertexSetU(cursor, tu);
        RwIm3DVertexSetV(cursor, tv);
        cursor++;
    };
    if (first == 0) {
        *cursor = cursor[-1];
        cursor++;
        // The repeated vertices form zero-area triangles that join the squares into one strip.
        put(corner[0], uv[0][0], uv[0][1]);
    }
    for (int k = 0; k < 4; k++)
        put(corner[k], uv[k][0], uv[k][1]);
}

} // namespace

void render_rings() {
    // Draws only while the blast turns the rings on and a ring texture is set.
    if (renderRing == 0 || ringTex == nullptr)
        return;
    // The outer square's half-size is 1.75 times the ring radius, and each next ring halves it: R,
    // R/2, R/4, R/8.
    const float R = 1.75f * ringRadius;
    const RwTexture* tex = static_cast<const RwTexture*>(ringTex);
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, tex->raster);
    set_blend(rwBLENDSRCALPHA, rwBLENDONE);
    RwRenderStateSet(rwRENDERSTATEZTESTENABLE, rwIntState(0));
    RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwIntState(0));
    // The shared alpha is clamped to a byte.
    const uint8_t a = static_cast<uint8_t>(ringAlpha < 0 ? 0 : (ringAlpha > 255 ? 255 : ringAlpha));
    // Four rings of four corners plus three joins of two vertices: 22, exactly what the four calls
    // below write.
    RwIm3DVertex verts[4 * 4 + 3 * 2];
    RwIm3DVertex* cursor = verts;
    RenderOneRing(ringPos, R, {255, 0, 255, a}, cursor, 1);
    RenderOneRing(ringPos, R * 0.5f, {0, 0, 255, a}, cursor, 0);
    RenderOneRing(ringPos, R * 0.25f, {255, 255, 0, a}, cursor, 0);
    RenderOneRing(ringPos, R * 0.125f, {255, 255, 255, a}, cursor, 0);
    const uint32_t n = static_cast<uint32_t>(cursor - verts);
    // Nothing is drawn when the transform fails.
    if (RwIm3DTransform(verts, n, nullptr, 0x19) != nullptr) {
        RwIm3DRenderPrimitive(rwPRIMTYPETRISTRIP);
        RwIm3DEnd();
    }
    // Resets to alpha blending with depth test and write on, whatever they were before.
    set_blend(rwBLENDSRCALPHA, rwBLENDINVSRCALPHA);
    RwRenderStateSet(rwRENDERSTATEZTESTENABLE, rwIntState(1));
    RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwIntState(1));
}

RpAtomic* custom_bubble_render(RpAtomic* atomic) {
    if (atomic == nullptr)
        return atomic;
    const tweak_group& t = T();
    // Both layers scale with the missile's alpha, or with 1 when there is no missile model.
    const float a = S.missle_model != nullptr ? S.missle_model->Alpha : 1.0f;
    // Uses the installed global atomic callback when there is one, otherwise the default.
    auto draw = [atomic] {
        if (gAtomicRenderCallBack != nullptr)
            gAtomicRenderCallBack(atomic);
        else
            AtomicDefaultRenderCallBack(atomic);
    };
    // The cull mode is saved, culling is turned off so both faces draw, and the saved mode is
    // restored at the end.
    RwInt32 cull = 0;
    RwRenderStateGet(rwRENDERSTATECULLMODE, &cull);
    RwRenderStateSet(rwRENDERSTATECULLMODE, rwIntState(rwCULLMODECULLNONE));

    // First pass: the bubble draws with material effects off and skin type 2 under one
    // frame-buffer mask, and then the mask is changed for the layers.
    iDrawSetFBMSK(0xFFFFFFFFu, 0x00FFFFFFu, true);
    AtomicDisableMatFX(atomic);
    RpSkinAtomicSetType(atomic, static_cast<RpSkinType>(2));
    draw();
    iDrawSetFBMSK(0, 0x00FFFFFFu, true);

    // The layers add their light over what is behind the bubble.
    RwInt32 src = 0, dst = 0;
    RwRenderStateGet(rwRENDERSTATESRCBLEND, &src);
    RwRenderStateGet(rwRENDERSTATEDESTBLEND, &dst);
    set_blend(rwBLENDSRCALPHA, rwBLENDONE);
    // A layer whose texture the packs do not hold as a texture is not drawn.
    auto layer = [&](uint32_t texture, float alpha, float coeff) {
        if (texture == 0 || xSTFindAssetOfType(texture, ASSET_RWTX, nullptr) == nullptr)
            return;
        // For example a layer alpha of 0.5 and a missile alpha of 0.8 give material alpha 102.
        iModelSetMaterialAlpha(atomic, byteOf(255.0f * alpha * a));
        xFXAtomicEnvMapSetup(atomic, texture, coeff * a);
        draw();
    };
    // Fresnel first. Material effects are disabled again in between, so the environment layer sets
    // up its own map on a clean atomic.
    layer(t.fresnel_texture, t.material_fresnel_alpha, t.material_fresnel_coeff);
    AtomicDisableMatFX(atomic);
    layer(t.env_texture, t.material_env_alpha, t.material_env_coeff);
    // Restores the blend factors read before the layers.
    set_blend(src, dst);
    RwRenderStateSet(rwRENDERSTATECULLMODE, rwIntState(cull));
    return atomic;
}

// ---- Concert effects ------------------------------------------------------------------------

zNMEHazard* cbfxdata[2] = {nullptr, nullptr};

namespace {

// Hazard types the concert starts: 52 and 55 are tracked, 53 and 54 are fired and left alone.
enum : int32_t {
    HAZ_TUNE_BORN = 52,
    HAZ_TUNE_BANG = 53,
    HAZ_TUNE_BOOM = 54,
    HAZ_TUNE_FLYT = 55,
};

// Forgets a tracked hazard the pool discards.
struct HazGone final : HAZNotify {
    // On note 0, either object clears any slot that still points at the hazard, not only its own.
    // Other notes leave the slots untouched.
    int32_t Notify(int32_t note, zNMEHazard* hazard) override {
        if (note == 0)
            for (zNMEHazard*& slot : cbfxdata)
                if (slot == hazard)
                    slot = nullptr;
        return 0;
    }
};
HazGone haz_gone[2];

// An offset or direction in a model's frame: right x + up y + forward z.
xVec3 in_frame(const xMat4x3& m, const xVec3& v) {
    return m.right * v.x + m.up * v.y + m.at * v.z;
}

// A hazard of the type started at pos, turned by rot or along dir; null when the pool has
// none free or the type cannot be configured (the record goes straight back).
zNMEHazard* start_hazard(int32_t type, const xVec3& pos, const xMat3x3* rot, const xVec3* dir,
                         float life) {
    // The pool may be empty, and the caller then gets null.
    zNMEHazard* haz = HAZ_Acquire();
    if (haz == nullptr)
        return nullptr;
    if (haz->ConfigHelper(type) == 0) {
        // A hazard that cannot be configured is handed straight back.
        haz->Discard();
        return nullptr;
    }
    haz->owner = nullptr;
    // A rotation, when given, takes precedence over a direction.
    if (rot != nullptr)
        haz->TypData_RotMatSet(rot);
    else if (dir != nullptr)
        haz->OrientToDir(dir, 1);
    haz->Start(&pos, life);
    return haz;
}

void renew(zNMEHazard& haz) {
    // Sets the fields to fixed values on every timestep: life 1, remaining 0.2, fraction 1 - 0.2/1
    // = 0.8.
    haz.life = 1.0f;
    haz.remaining = 0.2f;
    haz.fraction = clamp01(1.0f - 0.2f / 1.0f);
}

void bang(const xVec3& offset, const xVec3& tilt) {
    // Needs the player's model matrix; without it nothing happens.
    const xModelInstance* pm = globals.player.ent != nullptr ? globals.player.ent->model : nullptr;
    if (pm == nullptr || pm->Mat == nullptr)
        return;
    const xMat4x3& m = pm->Mat[0];
    const xVec3 dir = in_frame(m, tilt);
    // The offset and tilt are read in the player's frame and the hazard starts with life -1. It is
    // not tracked, so the concert never touches it again.
    start_hazard(HAZ_TUNE_BANG, m.pos + in_frame(m, offset), nullptr, &dir, -1.0f);
}

void discard_slot(int32_t slot) {
    if (zNMEHazard* haz = cbfxdata[slot]) {
        // Flags the hazard and forgets it; an empty slot does nothing.
        haz->flags |= 0x4;
        cbfxdata[slot] = nullptr;
    }
}

void track(int32_t slot, zNMEHazard* haz) {
    // A null result is stored as well, which empties the slot. Only a real hazard gets the slot's
    // notify object.
    cbfxdata[slot] = haz;
    if (haz != nullptr)
        haz->notify = &haz_gone[slot];
}

} // namespace

void RockStar_Action(int32_t fx, int32_t tran) {
    const xMat4x3* missle = missle_mat();
    // fx 0 and 1 are mirrored bangs beside the player. fx 2 starts (tran 0) or ends (tran 1) the
    // amplifier's notes in slot 0. fx 3 starts the missile's notes in slot 1. fx 5 ends them and
    // fires a burst at the missile. Any other fx does nothing.
    switch (fx) {
    case 0:
        bang({0.5f, 0.0f, -0.25f}, {1.0f, 2.0f, 1.0f});
        break;
    case 1:
        bang({-0.5f, 0.0f, -0.5f}, {-1.0f, 2.0f, 1.0f});
        break;
    case 2:
        if (tran == 0) {
            const xEnt* amp = CruiseBubble::curSourceSimpObj;
            if (amp == nullptr || amp->model == nullptr || amp->model->Mat == nullptr)
                break;
            const xMat4x3& m = amp->model->Mat[0];
            // The notes start at the amplifier and are turned by its matrix; without an amplifier
            // matrix nothing starts.
            track(0, start_hazard(HAZ_TUNE_BORN, m.pos, &m, nullptr, 1.0f));
        } else if (tran == 1) {
            discard_slot(0);
        }
        break;
    case 3:
        if (missle != nullptr)
            track(1, start_hazard(HAZ_TUNE_FLYT, missle->pos, missle, nullptr, 1.0f));
        break;
    case 5:
        discard_slot(1);
        if (missle != nullptr)
            start_hazard(HAZ_TUNE_BOOM, missle->pos, missle, nullptr, 1.0f);
        break;
    default:
        break;
    }
}

void CBFXtra_SceneTimestep(float) {
    if (zNMEHazard* haz = cbfxdata[0]) {
        const xEnt* amp = CruiseBubble::curSourceSimpObj;
        if (amp != nullptr && amp->model != nullptr && amp->model->Mat != nullptr) {
            // Slot 0 is aimed along the amplifier's forward axis tilted half a unit up, and is
            // renewed only while the amplifier has a matrix.
            const xVec3 dir = in_frame(amp->model->Mat[0], {0.0f, 0.5f, 1.0f});
            haz->OrientToDir(&dir, 1);
            renew(*haz);
        }
    }
    if (zNMEHazard* haz = cbfxdata[1]) {
        // Slot 1 follows the missile's position and rotation while the missile has a matrix. It is
        // renewed either way.
        if (const xMat4x3* m = missle_mat()) {
            haz->PosSet(&m->pos);
            haz->TypData_RotMatSet(m);
        }
        renew(*haz);
    }
}

void CBFXtra_Forget() {
    // Drops both pointers without flagging the hazards or detaching their notify objects.
    cbfxdata[0] = cbfxdata[1] = nullptr;
}

} // namespace cruise_bubble

void zEntCruiseBubbleRenderFX() {
    // The global-namespace entry point, which forwards to render_rings.
    cruise_bubble::render_rings();
}
