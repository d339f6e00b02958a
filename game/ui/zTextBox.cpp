/*
 * Text boxes: load binds each box to its asset, finds its backdrop texture and default text, and
 * marks it dirty. Events and the set/add/clear calls replace the borrowed text pieces and mark the
 * box dirty again. activate and deactivate link a box into one doubly linked active list headed by
 * `head_active`. render_all walks that list, rebuilds each dirty box's xtextbox layout from the
 * asset through init_textbox, then draws the backdrop by its mode and the text. init_textbox takes
 * the asset rectangle minus its insets, can grow it to fit the text up to max_height, and sets the
 * clip to that rectangle plus the insets.
 */
#include "game/ui/zTextBox.h"

#include "core/base/xBaseKind.h"
#include "core/event/xEvent.h"
#include "core/pack/xST.h"
#include "core/text/xText.h"
#include "core/util/xUtil.h"
#include "host/gfx/hostRwIm2D.h"
#include "host/gfx/hostRwRaster.h"
#include "platform/system/iSystem.h"

#include <bit>
#include <cstring>

namespace {

constexpr uint32_t EVENT_VISIBLE = 3;
constexpr uint32_t EVENT_INVISIBLE = 4;
constexpr uint32_t EVENT_BACKDROP_ON = 77;
constexpr uint32_t EVENT_BACKDROP_OFF = 78;
constexpr uint32_t EVENT_SET_TEXT = 334;
constexpr uint32_t EVENT_ADD_TEXT = 338;
constexpr uint32_t EVENT_CLEAR_TEXT = 339;

// The most recently activated box comes first; each box links through next and prev.
ztextbox* head_active = nullptr;

// Justification values to text flags: left, centre, right and top, centre, bottom.
const uint32_t xjlookup[3] = {0, xtextbox::JUSTIFY_CENTRE, xtextbox::JUSTIFY_RIGHT};
// Justify values of 3 and above get no flag, so they fall back to left or top.
const uint32_t yjlookup[3] = {0, xtextbox::JUSTIFY_MIDDLE, xtextbox::JUSTIFY_BOTTOM};

// "{blahblah}" is accepted and shows nothing.
void parseNothing(xtextbox::jot&, const xtextbox&, const xtextbox&, const xtextbox::split_tag&) {}
// One tag, registered by init.
const xtextbox::tag_type new_tags[] = {{{"blahblah", 8}, parseNothing, nullptr, nullptr}};

// The asset bytes are taken in order as the red, green, blue and alpha of xColor_tag.
xColor_tag colorOf(const uint8_t (&c)[4]) {
    return {c[0], c[1], c[2], c[3]};
}

// Rebuilds the xtextbox from the asset. Example: bounds (0.1, 0.2, 0.5, 0.3) with insets (0.01,
// 0.02, 0.01, 0.02) give text bounds (0.11, 0.22, 0.48, 0.26).
void init_textbox(ztextbox& e) {
    const ztextboxAsset& a = *e.asset;
    xtextbox& tb = e.tb;
    tb.flags = 0;
    tb.font.id = a.font;
    tb.font.width = a.width;
    tb.font.height = a.height;
    tb.font.space = a.space;
    tb.line_space = a.line_space;
    tb.font.color = colorOf(a.color);
    const float left = a.inset[0], top = a.inset[1], right = a.inset[2], bottom = a.inset[3];
    tb.bounds = {a.bounds[0] + left, a.bounds[1] + top, a.bounds[2] - left - right,
                 a.bounds[3] - top - bottom};
    const uint32_t xj = a.xjustify, yj = a.yjustify;
    tb.flags |= xj < 3 ? xjlookup[xj] : 0;
    tb.flags |= yj < 3 ? yjlookup[yj] : 0;
    // The pieces are set before any measuring, because yextent lays them out.
    tb.set_text(e.pieces, e.pieces_size);
    const uint32_t expand = a.expand;
    const float maxHeight = a.max_height;
    // Growth happens only for expand values 0 to 2, and only when max_height is larger than the
    // asset height. The text is measured against max_height minus the insets.
    if (expand < 3 && maxHeight > static_cast<float>(a.bounds[3])) {
        const float base = tb.bounds.h;
        tb.bounds.h = maxHeight - top - bottom;
        int size = 0;
        const float h = tb.yextent(tb.bounds.h, size, tb.temp_layout(true), 0, -1);
        // Example: base height 0.26 and measured 0.36 give d = 0.10. Expand 0 moves y up by 0.10,
        // 1 moves it up by 0.05 (growing both ways), and 2 keeps y (growing down). Text that
        // already fits keeps the base height.
        if (h > base) {
            const float d = h - base;
            if (expand == 1)
                tb.bounds.y -= 0.5f * d;
            else if (expand == 0)
                tb.bounds.y -= d;
            tb.bounds.h = h;
        } else {
            tb.bounds.h = base;
        }
    }
    // The clip is the final bounds plus the insets, so every backdrop mode covers the margin
    // around the text.
    tb.font.clip = {tb.bounds.x - left, tb.bounds.y - top, tb.bounds.w + left + right,
                    tb.bounds.h + top + bottom};
}

// Restores the asset's text (an id with no string leaves the box empty) and its shadow colour and
// offset.
void defaultText(ztextbox& e) {
    e.pieces_size = 0;
    const uint32_t id = e.asset->text;
    if (id != 0) {
        if (const char* t = xTextFindString(id, nullptr))
            e.pieces[e.pieces_size++] = t;
    }
    const ztextboxAsset& a = *e.asset;
    e.tb.font.shadow_color = colorOf(a.shadow_color);
    e.tb.font.shadow_x = a.shadow_offset[0];
    e.tb.font.shadow_y = a.shadow_offset[1];
}

// One quad of two triangles: top-left, bottom-left, top-right, then top-right, bottom-left,
// bottom-right.
void quad(RwIm2DVertex* v, float x0, float y0, float x1, float y1, float u0, float v0, float u1,
          float v1, xColor_tag c) {
    // Each vertex gets the near-screen z and a reciprocal camera z of 1, as plain 2D screen quads.
    const float z = RwIm2DGetNearScreenZ();
    const float p[6][4] = {{x0, y0, u0, v0}, {x0, y1, u0, v1}, {x1, y0, u1, v0},
                           {x1, y0, u1, v0}, {x0, y1, u0, v1}, {x1, y1, u1, v1}};
    for (int k = 0; k < 6; k++) {
        v[k] = RwIm2DVertex{};
        RwIm2DVertexSetScreenX(&v[k], p[k][0]);
        RwIm2DVertexSetScreenY(&v[k], p[k][1]);
        RwIm2DVertexSetScreenZ(&v[k], z);
        RwIm2DVertexSetRecipCameraZ(&v[k], 1.0f);
        RwIm2DVertexSetU(&v[k], p[k][2], 1.0f);
        RwIm2DVertexSetV(&v[k], p[k][3], 1.0f);
        RwIm2DVertexSetIntRGBA(&v[k], c.r, c.g, c.b, c.a);
    }
}

// The clip is kept in screen fractions; this scales it to frame-buffer pixels. For example, x =
// 0.25 becomes a quarter of FB_XRES.
basic_rect pixels(const basic_rect& r) {
    const float w = static_cast<float>(FB_XRES), h = static_cast<float>(FB_YRES);
    return {r.x * w, r.y * h, r.w * w, r.h * h};
}

// The backdrop colour fills the clip rectangle.
void render_bk_fill(const ztextbox& e) {
    render_fill_rect(e.tb.font.clip, colorOf(e.asset->backdrop_color));
}

// The whole texture is stretched over the clip rectangle and tinted by the backdrop colour.
void render_bk_tex_scale(const ztextbox& e) {
    const basic_rect r = pixels(e.tb.font.clip);
    RwIm2DVertex v[6];
    quad(v, r.x, r.y, r.x + r.w, r.y + r.h, 0.0f, 0.0f, 1.0f, 1.0f,
         colorOf(e.asset->backdrop_color));
    xfont::set_render_state(e.bgtex);
    RwIm2DRenderPrimitive(rwPRIMTYPETRILIST, v, 6);
    xfont::restore_render_state();
}

void render_bk_tex_wrap(const ztextbox&) {}

// A nine-piece frame: the corners keep fixed screen and texture sizes, while the edges and centre
// stretch.
void render_bk_by_pieces(const ztextbox& e) {
    const ztextboxAsset& a = *e.asset;
    const basic_rect r = pixels(e.tb.font.clip);
    const float bw = a.screen_border[0] * static_cast<float>(FB_XRES);
    const float bh = a.screen_border[1] * static_cast<float>(FB_YRES);
    const float ub = a.texture_border[0], vb = a.texture_border[1];
    // Example: a clip 100 pixels wide at x = 50 with a 10-pixel border gives column lines at 50,
    // 60, 140 and 150.
    const float xs[4] = {r.x, r.x + bw, r.x + r.w - bw, r.x + r.w};
    const float ys[4] = {r.y, r.y + bh, r.y + r.h - bh, r.y + r.h};
    const float us[4] = {0.0f, ub, 1.0f - ub, 1.0f};
    const float vs[4] = {0.0f, vb, 1.0f - vb, 1.0f};
    const xColor_tag c = colorOf(a.backdrop_color);
    // 9 quads of 6 vertices each, drawn in one call.
    RwIm2DVertex v[54];
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 3; col++)
            quad(v + (row * 3 + col) * 6, xs[col], ys[row], xs[col + 1], ys[row + 1], us[col],
                 vs[row], us[col + 1], vs[row + 1], c);
    xfont::set_render_state(e.bgtex);
    RwIm2DRenderPrimitive(rwPRIMTYPETRILIST, v, 54);
    xfont::restore_render_state();
}

// Indexed by backdrop_mode; render_backdrop leaves modes 4 and above undrawn.
void (*const render_bk_table[4])(const ztextbox&) = {render_bk_fill, render_bk_tex_scale,
                                                     render_bk_tex_wrap, render_bk_by_pieces};

// A text id travels in the bits of a float parameter.
uint32_t idParam(const float* param) {
    // The float's bits are read as the id, not its numeric value; a missing parameter gives id 0.
    return param != nullptr ? std::bit_cast<uint32_t>(param[0]) : 0;
}

} // namespace

// Clears the active list without unlinking its boxes, so boxes from an earlier scene are simply
// forgotten.
void ztextbox::init() {
    xtextbox::register_tags(new_tags, 1);
    head_active = nullptr;
}

// A loaded box is not on the active list until it is activated or receives Visible.
void ztextbox::load(ztextbox& e, xAssetView view) {
    xDynAssetBaseInit(e.base, view, sizeof(ztextboxAsset));
    e.asset = view.at<ztextboxAsset>(0);
    e.flags = 0;
    e.next = nullptr;
    e.prev = nullptr;
    e.pieces_size = 0;
    e.bgtex = nullptr;
    e.tb = xtextbox::create();
    e.tb.context = &e;
    if (e.asset == nullptr) {
        // Too short for a text box: it keeps its base and takes no events.
        e.base.eventFunc = nullptr;
        return;
    }
    e.base.eventFunc = ztextboxEventCB;
    // The texture must be a loaded asset of the RWTX type; otherwise bgtex stays null.
    if (const uint32_t tex = e.asset->backdrop_texture; tex != 0) {
        const RwTexture* t = static_cast<const RwTexture*>(
            xSTFindAssetOfType(tex, xFourCC('R', 'W', 'T', 'X'), nullptr));
        e.bgtex = t != nullptr ? t->raster : nullptr;
    }
    // DIRTY makes the first render build the layout; the backdrop starts shown.
    e.flags = DIRTY | BACKDROP;
    defaultText(e);
}

ztextbox* ztextbox::active_head() {
    return head_active;
}

void ztextbox::update_all(xScene&, float) {
    for (ztextbox* e = head_active; e != nullptr; e = e->next) {
    }
}

// Draws the boxes in list order, newest first.
void ztextbox::render_all() {
    for (ztextbox* e = head_active; e != nullptr; e = e->next) {
        // The set-up runs before the SKIP check, so a skipped frame still rebuilds the layout.
        if (e->flags & DIRTY) {
            init_textbox(*e);
            e->flags &= static_cast<uint8_t>(~DIRTY);
        }
        // SKIP lasts one pass: it is cleared here, so the box draws from the next frame on.
        if (e->flags & SKIP) {
            e->flags &= static_cast<uint8_t>(~SKIP);
            continue;
        }
        e->render_backdrop();
        e->tb.render(e->tb.temp_layout(true), 0, -1);
    }
}

// Boxes with a short asset, or with the backdrop turned off, draw no backdrop.
void ztextbox::render_backdrop() const {
    if (asset == nullptr || !(flags & BACKDROP))
        return;
    const uint32_t mode = asset->backdrop_mode;
    if (mode < 4)
        render_bk_table[mode](*this);
}

// The old pieces are dropped only for a nonzero id; an id with no string leaves the box empty.
void ztextbox::set_text(uint32_t id) {
    if (id == 0)
        return;
    pieces_size = 0;
    if (const char* t = xTextFindString(id, nullptr))
        pieces[pieces_size++] = t;
    flags |= DIRTY;
}

// A null string leaves the box empty.
void ztextbox::set_text(const char* s) {
    pieces_size = 0;
    add_text(s);
    flags |= DIRTY;
}

// Pieces past MAX_PIECES are dropped, but the box is still marked dirty.
void ztextbox::add_text(const char* s) {
    if (s != nullptr && pieces_size < MAX_PIECES)
        pieces[pieces_size++] = s;
    flags |= DIRTY;
}

void ztextbox::clear_text() {
    pieces_size = 0;
    flags |= DIRTY;
}

// Builds the layout outside render_all, for callers that need it right away.
void ztextbox::refresh() {
    if (asset == nullptr || !(flags & DIRTY))
        return;
    init_textbox(*this);
    flags &= static_cast<uint8_t>(~DIRTY);
}

// Copies pieces until the buffer holds size-1 bytes, then adds the NUL. Example: size 6 with
// pieces "abc" and "defg" gives "abcde".
void ztextbox::get_text(char* buffer, unsigned long size) const {
    if (buffer == nullptr || size == 0)
        return;
    unsigned long used = 0;
    for (uint32_t i = 0; i < pieces_size; i++) {
        const unsigned long n = std::strlen(pieces[i]);
        // `used` never exceeds size-1, so this cannot go below zero.
        const unsigned long room = size - 1 - used;
        if (n > room) {
            std::memcpy(buffer + used, pieces[i], room);
            used += room;
            break;
        }
        std::memcpy(buffer + used, pieces[i], n);
        used += n;
    }
    buffer[used] = '\0';
}

// Pushes the box at the head of the list. skip_first keeps it from drawing on the first render_all
// pass.
void ztextbox::activate(bool skip_first) {
    if (flags & ACTIVE)
        return;
    flags |= ACTIVE;
    if (skip_first)
        flags |= SKIP;
    else
        flags &= static_cast<uint8_t>(~SKIP);
    prev = nullptr;
    next = head_active;
    if (head_active != nullptr)
        head_active->prev = this;
    head_active = this;
}

// Unlinks the box; the head moves only when the box has no predecessor.
void ztextbox::deactivate() {
    if (!(flags & ACTIVE))
        return;
    flags &= static_cast<uint8_t>(~ACTIVE);
    if (prev != nullptr)
        prev->next = next;
    else if (head_active == this)
        head_active = next;
    if (next != nullptr)
        next->prev = prev;
    next = nullptr;
    prev = nullptr;
}

// Hides the box, restores its asset text and shows the backdrop again.
void ztextbox::reset() {
    if (asset == nullptr)
        return;
    deactivate();
    pieces_size = 0;
    flags |= DIRTY | BACKDROP;
    defaultText(*this);
}

// Every event is answered with 1; other kinds and boxes with a short asset ignore all events.
int32_t ztextboxEventCB(xBase*, xBase* to, uint32_t event, const float* param, xParamWidget,
                        uint32_t) {
    if (to == nullptr || to->kind != &zTextBoxKind)
        return 1;
    ztextbox& e = *xKindRecord<ztextbox>(to);
    if (e.asset == nullptr)
        return 1;
    switch (event) {
    // Visible with a nonzero id replaces the text before showing the box; id 0 keeps the current
    // text.
    case EVENT_VISIBLE:
        if (const uint32_t id = idParam(param); id != 0)
            e.set_text(id);
        e.activate(false);
        break;
    case EVENT_INVISIBLE:
        e.deactivate();
        break;
    case XEVENT_RESET:
    case XEVENT_SCENE_FINISH:
        e.reset();
        break;
    case EVENT_BACKDROP_ON:
        e.flags |= ztextbox::BACKDROP;
        break;
    case EVENT_BACKDROP_OFF:
        e.flags &= static_cast<uint8_t>(~ztextbox::BACKDROP);
        break;
    case EVENT_SET_TEXT:
        e.set_text(idParam(param));
        break;
    // An id with no string adds nothing.
    case EVENT_ADD_TEXT:
        if (const uint32_t id = idParam(param); id != 0)
            if (const char* t = xTextFindString(id, nullptr))
                e.add_text(t);
        break;
    case EVENT_CLEAR_TEXT:
        e.clear_text();
        break;
    default:
        break;
    }
    return 1;
}

// The kind has no save or load hooks, so text-box state is not stored with the game.
const xBaseKind zTextBoxKind = {
    .name = "game_object:text_box",
    .baseType = 51,
    .size = sizeof(ztextbox),
    .assetSize = sizeof(ztextboxAsset),
    .init = xKindInit<ztextbox::load>,
};
