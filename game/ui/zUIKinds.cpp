// The six kinds of menu element: text, user string, image, nine-part box, model and the
// invisible controller.
#include "game/ui/zUI.h"

#include "core/anim/xAnim.h"
#include "core/base/xBaseKind.h"
#include "core/math/xMath3.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/text/xText.h"
#include "core/text/xTextBox.h"
#include "core/util/xUtil.h"
#include "game/entity/zEnt.h"
#include "game/event/zEvent.h"
#include "game/ui/zUIMgr.h"
#include "game/zAnimList.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwIm2D.h"
#include "host/gfx/hostRwRaster.h"
#include "host/gfx/hostRwRenderState.h"
#include "platform/system/iSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// Event numbers the kinds below answer to or raise themselves. EV_ANIM_FIRST..EV_ANIM_LAST is an
// inclusive range that a model element passes on to its animation.
enum : uint32_t {
    EV_UI_ADD_CHAR = 179,
    EV_UI_DEL_CHAR = 180,
    EV_UI_STRING_EMPTY = 181,
    EV_UI_STRING_FULL = 182,
    EV_UI_SEND_AS_CHEAT = 183,
    EV_UI_SET_MAX_CHARS = 184,
    EV_ANIM_FIRST = 195,
    EV_ANIM_LAST = 202,
    EV_PLAY_MOVIE = 294,
    EV_SET_TEXT = 334,
    EV_CHANGE_TEXTURE = 501,
    EV_UI_RESET_MOTION = 659,
    EV_UI_SET_BOX_UVS = 794,
};

// Type tags checked against the asset table. A BINK asset makes an image element play a movie
// instead of referencing a texture. MODL is the type a model element's id is looked up as.
constexpr uint32_t ASSET_BINK = xFourCC('B', 'I', 'N', 'K');
constexpr uint32_t ASSET_MODL = xFourCC('M', 'O', 'D', 'L');

// Stands in for a missing text. A text pointer left at this string is not null, so textReady does
// not look the id up again every frame.
const char kEmpty[] = "";

// Self-events reach the element's links like any other event.
void selfEvent(zUI& ui, uint32_t event) {
    // The event has no parameters and no widget. Its sender and receiver are both the element.
    zEntEvent(&ui.base, 0, &ui.base, event, nullptr, xParamWidget::none(), 0,
              FORCE_EVENT_IF_ENABLED);
}

// Maps the 640x480 menu space to framebuffer pixels. With FB_XRES 1280, x = 320 becomes 640; py
// does the same vertically against 480.
float px(float x) {
    return x * static_cast<float>(FB_XRES) / 640.0f;
}
float py(float y) {
    return y * static_cast<float>(FB_YRES) / 480.0f;
}

// Keeps the near-screen Z at least 1e-5 away from zero and keeps its sign. An exact 0 becomes
// +1e-5, because the sign test only picks the negative value for z < 0.
float screenZ() {
    float z = RwIm2DGetNearScreenZ();
    if (std::fabs(z) < 1e-5f)
        z = z < 0.0f ? -1e-5f : 1e-5f;
    return z;
}

// Starts from a zeroed vertex, so any field not set here is zero. The reciprocal camera Z and both
// UV reciprocals are fixed at 1.
void vertex(RwIm2DVertex& v, float x, float y, float u, float t, const uint8_t (&c)[4]) {
    v = RwIm2DVertex{};
    RwIm2DVertexSetScreenX(&v, x);
    RwIm2DVertexSetScreenY(&v, y);
    RwIm2DVertexSetScreenZ(&v, screenZ());
    RwIm2DVertexSetRecipCameraZ(&v, 1.0f);
    RwIm2DVertexSetU(&v, u, 1.0f);
    RwIm2DVertexSetV(&v, t, 1.0f);
    RwIm2DVertexSetIntRGBA(&v, c[0], c[1], c[2], c[3]);
}

// Turns (x, y) about (cx, cy) by the element's rotation in degrees.
void turn(float& x, float& y, float cx, float cy, float degrees) {
    // Zero degrees returns at once. Any other angle is folded into (0, 360]: -90 becomes 270, and
    // 360 folds to 0 and then back to 360. That gives th = 0, which leaves the point where it is.
    // For 90 degrees, th is 270 degrees (cs 0, sn -1), so (cx+1, cy) moves to (cx, cy+1). With y
    // growing downwards, that is a clockwise turn on screen.
    if (degrees == 0.0f)
        return;
    float a = std::fmod(degrees, 360.0f);
    if (a <= 0.0f)
        a += 360.0f;
    const float th = (360.0f - a) * 0.01745329f;
    const float cs = std::cos(th), sn = std::sin(th);
    const float dx = x - cx, dy = y - cy;
    x = cx + dx * cs + dy * sn;
    y = cy - dx * sn + dy * cs;
}

// Asset address modes 0, 1 and 2 give wrap, clamp and mirror. Any other value gives the "no
// addressing" mode.
RwTextureAddressMode addressing(uint8_t mode) {
    switch (mode) {
    case 0:
        return rwTEXTUREADDRESSWRAP;
    case 1:
        return rwTEXTUREADDRESSCLAMP;
    case 2:
        return rwTEXTUREADDRESSMIRROR;
    default:
        return rwTEXTUREADDRESSNATEXTUREADDRESS;
    }
}

// ---- Text ----------------------------------------------------------------------------------

const zUITextAsset& textAsset(const zUI& ui) {
    return *static_cast<const zUITextAsset*>(ui.asset);
}

// The key getSortKey reports for a text element: the asset's text id. Images report their texture,
// models their model, and the other kinds their own base id.
uint32_t textSortKey(const zUI& ui) {
    return textAsset(ui).text;
}

// Clearing the pointer makes the next textReady look the text up again by the asset's id. The
// shadow colour goes back to the asset's.
void textReset(zUI& ui) {
    zUIBaseDoReset(ui);
    zUIText& t = static_cast<zUIText&>(ui);
    t.text = nullptr;
    std::memcpy(t.shadowColor, textAsset(ui).shadowColor, 4);
}

// The shadow's alpha follows the frame's alpha, scaled by the asset's shadow alpha. A frame alpha
// of 128 and a shadow alpha of 200 give 128*200/255, which truncates to 100.
void textApplyMotionFrame(zUI& ui, const zUIMotionFrame& f) {
    zUIBaseApplyMotionFrame(ui, f);
    zUIText& t = static_cast<zUIText&>(ui);
    t.shadowColor[3] = static_cast<uint8_t>(f.color[3] * textAsset(ui).shadowColor[3] / 255);
}

// Indexed by the asset's justify values 0..2. textBox turns any larger value into centre
// (horizontal) or middle (vertical).
const uint32_t kJustifyX[3] = {0, xtextbox::JUSTIFY_CENTRE, xtextbox::JUSTIFY_RIGHT};
const uint32_t kJustifyY[3] = {0, xtextbox::JUSTIFY_MIDDLE, xtextbox::JUSTIFY_BOTTOM};

// The text's scale: the East Asian enlargement, or shrinking a text whose widest (tallest)
// line passes 0.95 of the box so that it just fits.
void textScale(const zUITextAsset& a, const xtextbox& tb, float& hs, float& vs) {
    hs = vs = 1.0f;
    if (zUIMgrIsCJK() && (a.textFlags & 0x1)) {
        hs = zUIMgrHScale();
        vs = zUIMgrVScale();
    } else if (!zUIMgrIsCJK() && (a.textFlags & 0x2)) {
        xtextbox probe = tb;
        probe.bounds.w = 1e8f;
        probe.bounds.h = 1e8f;
        const xtextbox::layout& l = probe.temp_layout(false);
        float widest = 0.0f, tallest = 0.0f;
        for (uint32_t i = 0; i < l.lines_size && i < xtextbox::layout::MAX_LINES; i++) {
            widest = std::max(widest, l.lines[i].bounds.w);
            tallest = std::max(tallest, l.lines[i].bounds.h);
        }
        if (widest != 0.0f && widest > 0.95f * tb.bounds.w)
            hs = 0.95f * tb.bounds.w / widest;
        if (tallest != 0.0f && tallest > 0.95f * tb.bounds.h)
            vs = 0.95f * tb.bounds.h / tallest;
    }
}

// The text object a text element draws with, its text set, before any scaling.
xtextbox textBox(const zUIText& t) {
    // Every size is converted to fractions of the 640x480 screen. The space is the pitch minus the
    // character width, so one character's advance equals the pitch. Example: charWidth 16 and
    // pitch 20 give width 0.025 and space 0.00625.
    const zUI& ui = t;
    const zUITextAsset& a = textAsset(ui);
    xtextbox tb = xtextbox::create();
    tb.font.id = a.font;
    tb.font.width = a.charWidth / 640.0f;
    tb.font.height = a.charHeight / 480.0f;
    tb.font.space = a.pitch / 640.0f - tb.font.width;
    tb.font.color = {ui.color[0], ui.color[1], ui.color[2], ui.color[3]};
    tb.font.shadow_color = {t.shadowColor[0], t.shadowColor[1], t.shadowColor[2], t.shadowColor[3]};
    tb.font.shadow_x = a.shadowX;
    tb.font.shadow_y = a.shadowY;
    tb.font.clip = {ui.rect.x / 640.0f, ui.rect.y / 480.0f, ui.rect.w / 640.0f, ui.rect.h / 480.0f};
    // The layout bounds are the clip rectangle shrunk by the asset's four insets. Text is clipped
    // to the whole element but laid out inside the insets.
    tb.bounds = {tb.font.clip.x + a.insetLeft / 640.0f, tb.font.clip.y + a.insetTop / 480.0f,
                 tb.font.clip.w - (a.insetLeft + a.insetRight) / 640.0f,
                 tb.font.clip.h - (a.insetTop + a.insetBottom) / 480.0f};
    tb.flags = (a.justifyX < 3 ? kJustifyX[a.justifyX] : xtextbox::JUSTIFY_CENTRE) |
               (a.justifyY < 3 ? kJustifyY[a.justifyY] : xtextbox::JUSTIFY_MIDDLE);
    tb.line_space = 0.0f;
    // An element whose text is still null lays out the empty string.
    tb.set_text(t.text != nullptr ? t.text : kEmpty);
    return tb;
}

// Looks the text up by the asset's id when it has none yet; false when there is nothing to
// draw.
bool textReady(const zUI& ui) {
    // Caches the looked-up pointer in the element through a const_cast, because render paths only
    // hold a const element. A failed lookup stores kEmpty, and the function then answers false.
    const zUIText& t = static_cast<const zUIText&>(ui);
    if (t.text == nullptr) {
        const char* s = xTextFindString(textAsset(ui).text, nullptr);
        const_cast<zUIText&>(t).text = s != nullptr ? s : kEmpty;
    }
    return t.text[0] != '\0';
}

// The text object scaled as drawn: the character size and advance, and the box and clip
// moved up by half the height gained.
xtextbox scaledTextBox(const zUIText& t) {
    // When the text is shrunk (hs < 1), the space is recomputed from pitch*hs so the advance
    // shrinks with the characters. For hs > 1 the space stays as textBox set it, so the advance
    // grows by the width gained.
    const zUITextAsset& a = textAsset(t);
    xtextbox tb = textBox(t);
    float hs = 1.0f, vs = 1.0f;
    textScale(a, tb, hs, vs);
    tb.font.width *= hs;
    if (hs < 1.0f)
        tb.font.space = a.pitch / 640.0f * hs - tb.font.width;
    tb.font.height *= vs;
    if (vs != 1.0f) {
        const float up = 0.5f * tb.font.height * (vs - 1.0f);
        tb.bounds.y -= up;
        tb.font.clip.y -= up;
    }
    return tb;
}

// A rectangle under one unit in either direction, or an empty text, draws nothing. The layout is
// built again on every draw.
void textRender(const zUI& ui) {
    if (ui.rect.w < 1.0f || ui.rect.h < 1.0f || !textReady(ui))
        return;
    xtextbox tb = scaledTextBox(static_cast<const zUIText&>(ui));
    if (tb.font.width > 0.0f && tb.font.height > 0.0f)
        tb.render(tb.temp_layout(false), 0, -1);
}

// EV_SET_TEXT takes the string id from widgetID. An id with no string shows nothing, and is not
// looked up again until the next reset. Other events are reported as not handled.
bool textHandleEvent(zUI& ui, xBase*, uint32_t event, const float*, xParamWidget,
                     uint32_t widgetID) {
    if (event != EV_SET_TEXT)
        return false;
    const char* s = xTextFindString(widgetID, nullptr);
    static_cast<zUIText&>(ui).text = s != nullptr ? s : kEmpty;
    return true;
}

// ---- User string -----------------------------------------------------------------------------

const zUIUserStringAsset& stringAsset(const zUI& ui) {
    return *static_cast<const zUIUserStringAsset*>(ui.asset);
}

// Sort key used by the kinds that have no asset id of their own to group by: the user string, the
// box and the controller.
uint32_t ownId(const zUI& ui) {
    return ui.base.id;
}

// Runs the text reset first, then points the text at the element's own buffer, so drawing shows
// what the player typed. The limit is the smaller of the asset's maxLength and capacity, and the
// buffer starts empty.
void stringReset(zUI& ui) {
    textReset(ui);
    zUIUserString& s = static_cast<zUIUserString&>(ui);
    s.maxLength = std::min<int32_t>(stringAsset(ui).maxLength, stringAsset(ui).capacity);
    s.length = 0;
    if (s.buffer != nullptr)
        s.buffer[0] = '\0';
    s.text = s.buffer != nullptr ? s.buffer : kEmpty;
}

bool stringHandleEvent(zUI& ui, xBase*, uint32_t event, const float* param, xParamWidget,
                       uint32_t widgetID) {
    zUIUserString& s = static_cast<zUIUserString&>(ui);
    const int32_t capacity = stringAsset(ui).capacity;
    switch (event) {
    case EV_UI_ADD_CHAR:
        // param[0] is the character code; a null param appends code 0. A character is only added
        // while the length is below both the limit and the capacity. The character that reaches
        // the limit raises EV_UI_STRING_FULL. With a limit of 3, the third character raises it and
        // a fourth is ignored, though the event still counts as handled.
        if (s.buffer != nullptr && s.length < s.maxLength && s.length < capacity) {
            const int code = param != nullptr ? static_cast<int>(param[0]) : 0;
            s.buffer[s.length++] = static_cast<char>(code);
            s.buffer[s.length] = '\0';
            if (s.length >= s.maxLength)
                selfEvent(ui, EV_UI_STRING_FULL);
        }
        return true;
    case EV_UI_DEL_CHAR:
        // Deleting from an empty string does nothing. Deleting the last character raises
        // EV_UI_STRING_EMPTY.
        if (s.buffer != nullptr && s.length >= 1) {
            s.buffer[--s.length] = '\0';
            if (s.length == 0)
                selfEvent(ui, EV_UI_STRING_EMPTY);
        }
        return true;
    // Accepted as handled; nothing is done with it here.
    case EV_UI_SEND_AS_CHEAT:
        return true;
    case EV_UI_SET_MAX_CHARS: {
        // The new limit is read from param[1], not param[0], and clamped to 0..capacity: with
        // capacity 10, a value of 20 gives 10. Text longer than the new limit is cut to it. No
        // FULL event is raised.
        const int32_t n = param != nullptr ? static_cast<int32_t>(param[1]) : 0;
        s.maxLength = std::clamp(n, 0, capacity);
        if (s.buffer != nullptr && s.length > s.maxLength) {
            s.length = s.maxLength;
            s.buffer[s.length] = '\0';
        }
        return true;
    }
    case EV_SET_TEXT: {
        uint32_t len = 0;
        const char* t = xTextFindString(widgetID, &len);
        // A missing string, or an element without a buffer, empties the text and raises
        // EV_UI_STRING_EMPTY.
        if (t == nullptr || s.buffer == nullptr) {
            s.length = 0;
            if (s.buffer != nullptr)
                s.buffer[0] = '\0';
            selfEvent(ui, EV_UI_STRING_EMPTY);
            return true;
        }
        // The text's first character is a marker and is dropped; what follows is copied up to
        // the buffer's capacity, and the length is what was copied.
        const char* from = len > 0 ? t + 1 : t;
        // Example: a found text "Xabc" of length 4 copies "abc", giving length 3. The copy is
        // capped by the capacity, and EV_UI_STRING_FULL is raised once the length reaches the
        // limit.
        const uint32_t avail = len > 0 ? len - 1 : 0;
        const uint32_t n = std::min<uint32_t>(avail, static_cast<uint32_t>(capacity));
        std::memcpy(s.buffer, from, n);
        s.buffer[n] = '\0';
        s.length = static_cast<int32_t>(n);
        if (s.length >= s.maxLength)
            selfEvent(ui, EV_UI_STRING_FULL);
        return true;
    }
    default:
        return false;
    }
}

// ---- Image -----------------------------------------------------------------------------------

const zUIImageAsset& imageAsset(const zUI& ui) {
    return *static_cast<const zUIImageAsset*>(ui.asset);
}

uint32_t imageSortKey(const zUI& ui) {
    return imageAsset(ui).texture;
}

// Asset flag 0x2 marks the image as alpha-blended. imageRender ignores it while a movie is
// playing.
bool imageBlends(const zUI& ui) {
    return (imageAsset(ui).imageFlags & 0x2) != 0;
}

// True only when the asset table knows the id and its type tag is BINK.
bool isMovie(uint32_t id) {
    PKRAssetTOCInfo info{};
    return xSTGetAssetInfo(id, &info) != 0 && info.typeref != nullptr &&
           info.typeref->typetag == ASSET_BINK;
}

// Id 0 drops the texture. A movie id starts the movie, unless globals.demoType is 2; then nothing
// happens and the old texture stays. Any other id is referenced as a texture, with `flag` passed
// on.
void imageSetTexture(zUIImage& im, uint32_t id, bool flag) {
    if (id == 0) {
        im.texture.Reference(static_cast<RwTexture*>(nullptr));
    } else if (isMovie(id)) {
        if (globals.demoType != 2)
            im.texture.PlayMovie(id, 1, 0, 0, 0);
    } else {
        im.texture.Reference(id, flag);
    }
}

// Goes back to the asset's own texture, replacing any texture or movie set by events.
void imageReset(zUI& ui) {
    zUIBaseDoReset(ui);
    zUIImage& im = static_cast<zUIImage&>(ui);
    imageSetTexture(im, imageAsset(ui).texture, false);
}

// Rotation returns to the asset's value and scrolling to zero. imageInitMotion then records both
// as the base that each motion frame's offsets are added to.
void imageResetMotion(zUI& ui) {
    zUIBaseDoResetMotion(ui);
    zUIImage& im = static_cast<zUIImage&>(ui);
    im.rotation = imageAsset(ui).rotation;
    im.scrollU = im.scrollV = 0.0f;
}

void imageInitMotion(zUI& ui) {
    zUIBaseDoInitMotion(ui);
    zUIImage& im = static_cast<zUIImage&>(ui);
    im.baseRotation = im.rotation;
    im.baseScrollU = im.scrollU;
    im.baseScrollV = im.scrollV;
}

// Brings a scroll offset into [0, 1). For example, 2.3 becomes 0.3, and -1.25 becomes -1.25 + (1 -
// (-1)) = 0.75.
float wrapScroll(float s) {
    if (s >= 1.0f)
        return s - std::trunc(s);
    if (s < 0.0f)
        return s + (1.0f - std::trunc(s));
    return s;
}

void imageApplyMotionFrame(zUI& ui, const zUIMotionFrame& f) {
    zUIBaseApplyMotionFrame(ui, f);
    zUIImage& im = static_cast<zUIImage&>(ui);
    const zUIImageAsset& a = imageAsset(ui);
    im.rotation = im.baseRotation + f.angle;
    im.scrollU = im.baseScrollU + f.scrollU;
    im.scrollV = im.baseScrollV + f.scrollV;
    // Mode 1 is clamp in addressing(), so a clamped axis keeps its raw scroll. Wrapped and
    // mirrored axes are folded back into range.
    if (a.addressU != 1)
        im.scrollU = wrapScroll(im.scrollU);
    if (a.addressV != 1)
        im.scrollV = wrapScroll(im.scrollV);
}

// A playing movie is dropped when the element is hidden. Showing it again does not restart the
// movie.
void imageInvisible(zUI& ui) {
    zUIImage& im = static_cast<zUIImage&>(ui);
    if (im.texture.IsMoviePlaying())
        im.texture.Reference(static_cast<RwTexture*>(nullptr));
    zUIBaseInvisible(ui);
}

void imageRender(const zUI& ui) {
    zUIImage& im = const_cast<zUIImage&>(static_cast<const zUIImage&>(ui));
    const zUIImageAsset& a = imageAsset(ui);
    RwTexture* tex = im.texture.GetTexture();
    if (tex == nullptr)
        return;
    // Without blending, the alpha test function is saved here and set to "always", and blending is
    // switched to plain replace.
    const bool blend = !im.texture.IsMoviePlaying() && (a.imageFlags & 0x2) != 0;
    int32_t alphaTest = 0;
    bool hadAlphaTest = false;
    if (blend) {
        RwRenderStateSet(rwRENDERSTATEVERTEXALPHAENABLE, rwIntState(1));
        RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(rwBLENDSRCALPHA));
        RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(rwBLENDINVSRCALPHA));
    } else {
        hadAlphaTest = RwRenderStateGet(rwRENDERSTATEALPHATESTFUNCTION, &alphaTest) != 0;
        RwRenderStateSet(rwRENDERSTATEALPHATESTFUNCTION, rwIntState(rwALPHATESTFUNCTIONALWAYS));
        RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(rwBLENDONE));
        RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(rwBLENDZERO));
    }
    RwRenderStateSet(rwRENDERSTATESHADEMODE, rwIntState(rwSHADEMODEGOURAUD));
    RwRenderStateSet(rwRENDERSTATETEXTUREFILTER, rwIntState(rwFILTERLINEAR));
    RwRenderStateSet(rwRENDERSTATETEXTUREADDRESSU, rwIntState(addressing(a.addressU)));
    RwRenderStateSet(rwRENDERSTATETEXTUREADDRESSV, rwIntState(addressing(a.addressV)));
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, tex->raster);

    const zUIRect& r = ui.rect;
    // Corners in the order top-left, top-right, bottom-left, bottom-right. All four turn about the
    // rectangle's centre.
    float xs[4] = {r.x, r.x + r.w, r.x, r.x + r.w};
    float ys[4] = {r.y, r.y, r.y + r.h, r.y + r.h};
    const float cx = r.x + r.w * 0.5f, cy = r.y + r.h * 0.5f;
    for (int k = 0; k < 4; k++)
        turn(xs[k], ys[k], cx, cy, im.rotation);
    float uv[4][2];
    const RwRaster* ras = tex->raster;
    // With flag 0x1 the UVs cover the asset's w x h texels of the raster: a.w of 100 on a 128-wide
    // raster gives u = 0.78125. Otherwise the element's own UVs are used; they come from the asset
    // at creation and from EV_UI_SET_BOX_UVS.
    if ((a.imageFlags & 0x1) && ras != nullptr && ras->width > 0 && ras->height > 0) {
        const float uw = a.w / static_cast<float>(ras->width);
        const float vh = a.h / static_cast<float>(ras->height);
        const float t[4][2] = {{0, 0}, {uw, 0}, {0, vh}, {uw, vh}};
        std::memcpy(uv, t, sizeof uv);
    } else {
        std::memcpy(uv, im.uv, sizeof uv);
    }
    RwIm2DVertex v[4];
    // Strip order: top-left, bottom-left, top-right, bottom-right.
    const int order[4] = {0, 2, 1, 3};
    for (int k = 0; k < 4; k++) {
        const int c = order[k];
        uint8_t col[4];
        // Each corner's colour is the element colour times the asset's colour for that corner,
        // divided by 255. The scroll offsets move every UV alike.
        for (int i = 0; i < 4; i++)
            col[i] = static_cast<uint8_t>(ui.color[i] * a.cornerColor[c][i] / 255);
        vertex(v[k], px(xs[c]), py(ys[c]), uv[c][0] + im.scrollU, uv[c][1] + im.scrollV, col);
    }
    RwIm2DRenderPrimitive(rwPRIMTYPETRISTRIP, v, 4);
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
    // Restores the saved alpha test, or "greater or equal" when it could not be read or was 0.
    // Blending is then set to source alpha over inverse source alpha, whatever it was before.
    if (!blend) {
        RwRenderStateSet(rwRENDERSTATEALPHATESTFUNCTION,
                         rwIntState(hadAlphaTest && alphaTest != 0
                                        ? alphaTest
                                        : rwALPHATESTFUNCTIONGREATEREQUAL));
        RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(rwBLENDSRCALPHA));
        RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(rwBLENDINVSRCALPHA));
    }
}

bool imageHandleEvent(zUI& ui, xBase*, uint32_t event, const float* param, xParamWidget widget,
                      uint32_t widgetID) {
    zUIImage& im = static_cast<zUIImage&>(ui);
    switch (event) {
    case EV_CHANGE_TEXTURE:
        // A widget object is never taken for a texture: only ids name textures here.
        if (widget.object == nullptr && widgetID != 0)
            imageSetTexture(im, widgetID, param != nullptr && param[0] != 0.0f);
        return true;
    case EV_PLAY_MOVIE:
        // param[0] and param[1] are two flags, and param[2] and param[3] are two numbers. Without
        // a param, all four are false or zero. Nothing starts when globals.demoType is 2 or the id
        // is 0.
        if (globals.demoType != 2 && widgetID != 0)
            im.texture.PlayMovie(widgetID, param != nullptr && param[0] != 0.0f,
                                 param != nullptr && param[1] != 0.0f,
                                 param != nullptr ? static_cast<uint32_t>(param[2]) : 0,
                                 param != nullptr ? static_cast<uint32_t>(param[3]) : 0);
        return true;
    case EV_UI_SET_BOX_UVS:
        // Left, top, right and bottom become the four corner UVs, in the same corner order
        // imageRender uses.
        if (param != nullptr) {
            const float l = param[0], t = param[1], r = param[2], b = param[3];
            const float c[4][2] = {{l, t}, {r, t}, {l, b}, {r, b}};
            std::memcpy(im.uv, c, sizeof c);
        }
        return true;
    default:
        return false;
    }
}

// ---- Box -------------------------------------------------------------------------------------

const zUIBoxAsset& boxAsset(const zUI& ui) {
    return *static_cast<const zUIBoxAsset*>(ui.asset);
}

void boxReset(zUI& ui) {
    zUIBaseDoReset(ui);
    zUIBox& b = static_cast<zUIBox&>(ui);
    // Each of the nine parts goes back to its asset texture.
    for (int k = 0; k < 9; k++)
        b.part[k].Reference(boxAsset(ui).part[k].texture, false);
}

void boxResetMotion(zUI& ui) {
    zUIBaseDoResetMotion(ui);
    // Unlike the image, the box keeps no base rotation: each motion frame sets the angle outright.
    static_cast<zUIBox&>(ui).rotation = 0.0f;
}

void boxApplyMotionFrame(zUI& ui, const zUIMotionFrame& f) {
    zUIBaseApplyMotionFrame(ui, f);
    static_cast<zUIBox&>(ui).rotation = f.angle;
}

void boxRenderPart(const zUIBox& b, int part, float x0, float y0, float x1, float y1, float tu,
                   float tv, float angle, float cx, float cy) {
    const zUIBoxPart& p = boxAsset(b).part[part];
    // A part that the asset marks as not drawn, or that has no texture, is skipped.
    if (!p.drawn)
        return;
    RwTexture* tex = const_cast<xTextureHandle&>(b.part[part]).GetTexture();
    if (tex == nullptr)
        return;
    const uint32_t t = p.turn;
    // A part turned 90 or 270 degrees swaps its repeat counts so that they follow the part's
    // texture axes. A count of exactly 1 clamps; any other count wraps.
    if (t == 90 || t == 270)
        std::swap(tu, tv);
    RwRenderStateSet(rwRENDERSTATETEXTUREADDRESSU,
                     rwIntState(tu != 1.0f ? rwTEXTUREADDRESSWRAP : rwTEXTUREADDRESSCLAMP));
    RwRenderStateSet(rwRENDERSTATETEXTUREADDRESSV,
                     rwIntState(tv != 1.0f ? rwTEXTUREADDRESSWRAP : rwTEXTUREADDRESSCLAMP));
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, tex->raster);
    float xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
    // Parts are tinted by their own RGB and take only their alpha from the element. Each UV is
    // multiplied by the repeat count of its axis.
    const uint8_t col[4] = {p.r, p.g, p.b, b.color[3]};
    RwIm2DVertex v[4];
    for (int k = 0; k < 4; k++) {
        turn(xs[k], ys[k], cx, cy, angle);
        vertex(v[k], px(xs[k]), py(ys[k]), p.uv[k][0] * tu, p.uv[k][1] * tv, col);
    }
    RwImVertexIndex idx[4] = {0, 2, 1, 3};
    RwIm2DRenderIndexedPrimitive(rwPRIMTYPETRISTRIP, v, 4, idx, 4);
}

void boxRender(const zUI& ui) {
    const zUIBox& b = static_cast<const zUIBox&>(ui);
    const zUIBoxAsset& a = boxAsset(ui);
    const zUIRect& r = ui.rect;
    const float aw = a.w, ah = a.h;
    // Corners scale with the element: cornerW 8 on a 64-wide asset drawn 128 wide gives cw = 16.
    // An asset size of 0 gives corners of size 0. x0..x3 and y0..y3 split the rectangle into a 3x3
    // grid.
    const float cw = aw != 0.0f ? a.cornerW * r.w / aw : 0.0f;
    const float ch = ah != 0.0f ? a.cornerH * r.h / ah : 0.0f;
    const float x0 = r.x, x1 = r.x + cw, x2 = r.x + r.w - cw, x3 = r.x + r.w;
    const float y0 = r.y, y1 = r.y + ch, y2 = r.y + r.h - ch, y3 = r.y + r.h;
    const float cx = r.x + r.w * 0.5f, cy = r.y + r.h * 0.5f;
    RwRenderStateSet(rwRENDERSTATEVERTEXALPHAENABLE, rwIntState(1));
    RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(rwBLENDSRCALPHA));
    RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(rwBLENDINVSRCALPHA));
    RwRenderStateSet(rwRENDERSTATESHADEMODE, rwIntState(rwSHADEMODEFLAT));
    RwRenderStateSet(rwRENDERSTATETEXTUREFILTER, rwIntState(rwFILTERLINEAR));
    // The inner size normally follows the element. With tileOnAsset it is the asset's own inner
    // size, so the repeat counts do not change when the element is resized.
    float iw = x2 - x1, ih = y2 - y1;
    if (a.tileOnAsset) {
        iw = aw - 2.0f * a.cornerW;
        ih = ah - 2.0f * a.cornerH;
    }
    // A repeat count is the inner length over the tile length: 48 over 16 gives 3. A switched-off
    // tiling or a zero tile length gives 1, which boxRenderPart draws clamped.
    auto tiles = [](bool on, float inner, float len) {
        return on && len != 0.0f ? inner / len : 1.0f;
    };
    const float side = tiles(a.tileLeftRight != 0, ih, a.edgeTileY);
    const float top = tiles(a.tileTopBottom != 0, iw, a.edgeTileX);
    const float cu = tiles(a.tileCentre != 0, iw, a.centreTileW);
    const float cv = tiles(a.tileCentre != 0, ih, a.centreTileH);
    const float rot = b.rotation;
    // Parts 0-3 are the corners, 4 and 5 the left and right edges, 6 and 7 the top and bottom
    // edges, and 8 the centre. All of them turn about the element's centre.
    boxRenderPart(b, 0, x0, y0, x1, y1, 1, 1, rot, cx, cy);
    boxRenderPart(b, 1, x2, y0, x3, y1, 1, 1, rot, cx, cy);
    boxRenderPart(b, 2, x0, y2, x1, y3, 1, 1, rot, cx, cy);
    boxRenderPart(b, 3, x2, y2, x3, y3, 1, 1, rot, cx, cy);
    boxRenderPart(b, 4, x0, y1, x1, y2, 1, side, rot, cx, cy);
    boxRenderPart(b, 5, x2, y1, x3, y2, 1, side, rot, cx, cy);
    boxRenderPart(b, 6, x1, y0, x2, y1, top, 1, rot, cx, cy);
    boxRenderPart(b, 7, x1, y2, x2, y3, top, 1, rot, cx, cy);
    boxRenderPart(b, 8, x1, y1, x2, y2, cu, cv, rot, cx, cy);
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
}

bool boxHandleEvent(zUI& ui, xBase*, uint32_t event, const float* param, xParamWidget widget,
                    uint32_t widgetID) {
    if (event != EV_CHANGE_TEXTURE)
        return false;
    // A widget object, or id 0, names no texture; the event is still reported as handled.
    if (widget.object != nullptr || widgetID == 0)
        return true; // no texture named: ignored
    zUIBox& b = static_cast<zUIBox&>(ui);
    // param[0] picks the part: 0 sets all nine, and 1..9 set that one part; other values change
    // nothing. The flag is param[0] != 0, so all nine are referenced with the flag off. A single
    // part is always referenced with it on: param[0] = 3 sets part index 2 with flag true.
    const int n = param != nullptr ? static_cast<int>(param[0]) : 0;
    const bool flag = param != nullptr && param[0] != 0.0f;
    if (n == 0) {
        for (int k = 0; k < 9; k++)
            b.part[k].Reference(widgetID, flag);
    } else if (n >= 1 && n <= 9) {
        b.part[n - 1].Reference(widgetID, flag);
    }
    return true;
}

void boxExit(zUI& ui) {
    zUIBox& b = static_cast<zUIBox&>(ui);
    for (int k = 0; k < 9; k++) {
        // Runs each handle's destructor, then builds a default handle in its place, so a later
        // reset or destruction finds a valid empty handle.
        b.part[k].~xTextureHandle();
        new (&b.part[k]) xTextureHandle();
    }
}

void imageExit(zUI& ui) {
    zUIImage& im = static_cast<zUIImage&>(ui);
    im.texture.~xTextureHandle();
    new (&im.texture) xTextureHandle();
}

// ---- Model -----------------------------------------------------------------------------------

const zUIModelAsset& modelAsset(const zUI& ui) {
    return *static_cast<const zUIModelAsset*>(ui.asset);
}

uint32_t modelSortKey(const zUI& ui) {
    return modelAsset(ui).model;
}

// Builds the model only while the element has none, so repeated calls keep the first instance.
void modelInit(zUIModel& m) {
    if (m.model != nullptr)
        return;
    m.model = zUIModelBuild(m, modelAsset(m).model, modelAsset(m).animList, &m.animTable);
}

// After the common update, the model's animation advances by dt and is evaluated every frame.
void modelUpdate(zUI& ui, float dt, uint32_t buttons) {
    zUIBaseDoUpdate(ui, dt, buttons);
    zUIModel& m = static_cast<zUIModel&>(ui);
    if (m.model != nullptr) {
        xModelUpdate(m.model, dt);
        xModelEval(m.model);
    }
}

void modelRender(const zUI& ui) {
    const zUIModel& m = static_cast<const zUIModel&>(ui);
    if (m.model == nullptr || ui.rect.w <= 0.0f || ui.rect.h <= 0.0f)
        return;
    // The rectangle is given to the 2D model draw as fractions of the 640x480 screen. An empty
    // rectangle draws nothing.
    const basic_rect r = {ui.rect.x / 640.0f, ui.rect.y / 480.0f, ui.rect.w / 640.0f,
                          ui.rect.h / 480.0f};
    xModelRender2D(*m.model, r, xVec3{0.0f, 0.0f, 1.0f}, xVec3{0.0f, 0.0f, 0.0f});
}

void modelExit(zUI& ui) {
    zUIModel& m = static_cast<zUIModel&>(ui);
    // Frees the instance the element built, and clears the pointer so that a second exit frees
    // nothing.
    if (m.model != nullptr)
        xModelInstanceFree(m.model);
    m.model = nullptr;
    m.freed = 0;
}

bool modelHandleEvent(zUI& ui, xBase*, uint32_t event, const float* param, xParamWidget, uint32_t) {
    zUIModel& m = static_cast<zUIModel&>(ui);
    // Animation events go to the model's animation table. They count as handled even when the
    // element has no model.
    if (event >= EV_ANIM_FIRST && event <= EV_ANIM_LAST) {
        if (m.model != nullptr)
            zEntAnimEventCore(m.model, static_cast<xAnimTable*>(m.animTable), event, param,
                              nullptr);
        return true;
    }
    if (event == EV_UI_RESET_MOTION) {
        // The element's own handling first, then the animation restarts its state.
        zUIDoResetMotion(ui);
        if (m.model != nullptr && m.model->Anim != nullptr && m.model->Anim->NumSingle > 0) {
            xAnimSingle& single = m.model->Anim->Single[0];
            if (single.State != nullptr)
                xAnimPlaySetState(&single, single.State, 0.0f);
        }
        return true;
    }
    return false;
}

// ---- The operation tables --------------------------------------------------------------------

const zUIOps kTextOps = {.getSortKey = textSortKey,
                         .blends = nullptr,
                         .isText = true,
                         .doSetup = nullptr,
                         .doReset = textReset,
                         .doResetMotion = nullptr,
                         .doHandleEvent = textHandleEvent,
                         .doRender = textRender,
                         .doUpdate = nullptr,
                         .doExit = nullptr,
                         .doInitMotion = nullptr,
                         .doApplyMotionFrame = textApplyMotionFrame,
                         .visible = nullptr,
                         .invisible = nullptr};
// Shares the text's drawing and motion. Its sort key is its own id, and its events go through a
// lambda that forwards to stringHandleEvent.
const zUIOps kStringOps = {
    .getSortKey = ownId,
    .blends = nullptr,
    .isText = true,
    .doSetup = nullptr,
    .doReset = stringReset,
    .doResetMotion = nullptr,
    .doHandleEvent = [](zUI& ui, xBase* from, uint32_t ev, const float* p, xParamWidget w,
                        uint32_t id) { return stringHandleEvent(ui, from, ev, p, w, id); },
    .doRender = textRender,
    .doUpdate = nullptr,
    .doExit = nullptr,
    .doInitMotion = nullptr,
    .doApplyMotionFrame = textApplyMotionFrame,
    .visible = nullptr,
    .invisible = nullptr};
const zUIOps kImageOps = {.getSortKey = imageSortKey,
                          .blends = imageBlends,
                          .isText = false,
                          .doSetup = nullptr,
                          .doReset = imageReset,
                          .doResetMotion = imageResetMotion,
                          .doHandleEvent = imageHandleEvent,
                          .doRender = imageRender,
                          .doUpdate = nullptr,
                          .doExit = imageExit,
                          .doInitMotion = imageInitMotion,
                          .doApplyMotionFrame = imageApplyMotionFrame,
                          .visible = nullptr,
                          .invisible = imageInvisible};
const zUIOps kBoxOps = {.getSortKey = ownId,
                        .blends = nullptr,
                        .isText = false,
                        .doSetup = nullptr,
                        .doReset = boxReset,
                        .doResetMotion = boxResetMotion,
                        .doHandleEvent = boxHandleEvent,
                        .doRender = boxRender,
                        .doUpdate = nullptr,
                        .doExit = boxExit,
                        .doInitMotion = nullptr,
                        .doApplyMotionFrame = boxApplyMotionFrame,
                        .visible = nullptr,
                        .invisible = nullptr};
// A model has no reset of its own, and its motion frames go only through the common frame
// handling.
const zUIOps kModelOps = {.getSortKey = modelSortKey,
                          .blends = nullptr,
                          .isText = false,
                          .doSetup = nullptr,
                          .doReset = nullptr,
                          .doResetMotion = nullptr,
                          .doHandleEvent = modelHandleEvent,
                          .doRender = modelRender,
                          .doUpdate = modelUpdate,
                          .doExit = modelExit,
                          .doInitMotion = nullptr,
                          .doApplyMotionFrame = zUIBaseApplyMotionFrame,
                          .visible = nullptr,
                          .invisible = nullptr};
// A controller draws nothing and handles no events of its own. It only takes the common motion
// frame.
const zUIOps kControllerOps = {.getSortKey = ownId,
                               .blends = nullptr,
                               .isText = false,
                               .doSetup = nullptr,
                               .doReset = nullptr,
                               .doResetMotion = nullptr,
                               .doHandleEvent = nullptr,
                               .doRender = nullptr,
                               .doUpdate = nullptr,
                               .doExit = nullptr,
                               .doInitMotion = nullptr,
                               .doApplyMotionFrame = zUIBaseApplyMotionFrame,
                               .visible = nullptr,
                               .invisible = nullptr};

// ---- Creation --------------------------------------------------------------------------------

// The record and links of a kind whose asset record is `Asset`: a shorter asset is refused
// (the element stays inert and takes no events).
template <typename Asset> const Asset* begin(zUI& ui, xAssetView view) {
    // The base is set up with the kind's asset size. When the view is shorter than that record,
    // at() yields null, and the links are cleared so that no event reaches the element.
    xDynAssetBaseInit(ui.base, view, sizeof(Asset));
    const Asset* a = view.at<Asset>(0);
    if (a == nullptr)
        ui.base.linkCount = 0, ui.base.link = nullptr;
    return a;
}

void textInit(zUIText* t, xAssetView view) {
    // Each init constructs the element with default members before the base setup. The asset,
    // possibly null, is then handed to zUI_Init with the kind's operation table.
    new (t) zUIText{};
    const zUITextAsset* a = begin<zUITextAsset>(*t, view);
    zUI_Init(*t, a, &kTextOps);
}

void stringInit(zUIUserString* s, xAssetView view) {
    new (s) zUIUserString{};
    const zUIUserStringAsset* a = begin<zUIUserStringAsset>(*s, view);
    if (a != nullptr)
        s->buffer = static_cast<char*>(zUIAllocate(static_cast<uint32_t>(a->capacity) + 1));
    zUI_Init(*s, a, &kStringOps);
}

void imageInit(zUIImage* im, xAssetView view) {
    new (im) zUIImage{};
    const zUIImageAsset* a = begin<zUIImageAsset>(*im, view);
    if (a != nullptr)
        for (int k = 0; k < 4; k++) {
            im->uv[k][0] = a->uv[k][0];
            im->uv[k][1] = a->uv[k][1];
        }
    zUI_Init(*im, a, &kImageOps);
}

void boxInit(zUIBox* b, xAssetView view) {
    new (b) zUIBox{};
    const zUIBoxAsset* a = begin<zUIBoxAsset>(*b, view);
    zUI_Init(*b, a, &kBoxOps);
}

void modelKindInit(zUIModel* m, xAssetView view) {
    new (m) zUIModel{};
    const zUIModelAsset* a = begin<zUIModelAsset>(*m, view);
    if (a != nullptr) {
        m->asset = a; // the model's lookup reads its asset before the common init
        modelInit(*m);
    }
    zUI_Init(*m, a, &kModelOps);
}

void controllerInit(zUIController* c, xAssetView view) {
    new (c) zUIController{};
    const zUIAsset* a = begin<zUIAsset>(*c, view);
    zUI_Init(*c, a, &kControllerOps);
}

} // namespace

xModelInstance* zUIModelBuild(zUIModel& m, uint32_t modelID, uint32_t animListID,
                              void** animTable) {
    *animTable = nullptr;
    RpAtomic* atomic =
        modelID != 0 ? static_cast<RpAtomic*>(xSTFindAssetOfType(modelID, ASSET_MODL, nullptr))
                     : nullptr;
    if (atomic == nullptr)
        return nullptr;
    xModelInstance* model = xModelInstanceAllocReuse(atomic, &m, 0, 0, nullptr, nullptr);
    if (model == nullptr)
        return nullptr;
    *animTable = animListID != 0 ? zAnimListGetTable(animListID) : nullptr;
    xAnimTable* table = static_cast<xAnimTable*>(*animTable);
    // Without an animation table or a scene animation pool, the model is returned without a
    // player.
    if (table == nullptr || xAnimScenePool == nullptr)
        return model;
    // With states in its table the model gets a player from the scene's pool, in "idle" at
    // time 0 when the table has that state.
    xAnimPlay* play = xAnimPoolAlloc(xAnimScenePool, &m, table, model);
    if (play == nullptr || play->NumSingle == 0)
        return model;
    // A table without an "idle" state leaves the player as the pool gave it.
    if (xAnimState* idle = xAnimTableGetState(table, "idle")) {
        xAnimPlaySetState(&play->Single[0], idle, 0.0f);
        play->Single[0].CurrentSpeed = 1.0f;
    }
    return model;
}

// Same path as a reset: id 0 clears the image, a movie id plays, and any other id is referenced
// without the flag.
void zUIImageShow(zUIImage& im, uint32_t id) {
    imageSetTexture(im, id, false);
}

// False for the kinds whose table does not mark them as text, or when the text is empty. Otherwise
// reports the scaled character size and advance as screen fractions. With the earlier example
// unscaled, that is 0.025 wide with an advance of 0.03125.
bool zUITextDrawnFont(const zUI& ui, float* width, float* height, float* advance) {
    if (!ui.ops->isText || !textReady(ui))
        return false;
    const xtextbox tb = scaledTextBox(static_cast<const zUIText&>(ui));
    *width = tb.font.width;
    *height = tb.font.height;
    *advance = tb.font.width + tb.font.space;
    return true;
}

// Each kind pairs a name and base type with its element size, and with linksAt set to its asset
// record's size. The controller uses the bare zUIAsset size.
const xBaseKind zUITextKind = {
    .name = "ui:text",
    .baseType = 80,
    .size = sizeof(zUIText),
    .linksAt = sizeof(zUITextAsset),
    .init = xKindInit<textInit>,
};

const xBaseKind zUIImageKind = {
    .name = "ui:image",
    .baseType = 81,
    .size = sizeof(zUIImage),
    .linksAt = sizeof(zUIImageAsset),
    .init = xKindInit<imageInit>,
};

const xBaseKind zUIModelKind = {
    .name = "ui:model",
    .baseType = 82,
    .size = sizeof(zUIModel),
    .linksAt = sizeof(zUIModelAsset),
    .init = xKindInit<modelKindInit>,
};

const xBaseKind zUIBoxKind = {
    .name = "ui:box",
    .baseType = 87,
    .size = sizeof(zUIBox),
    .linksAt = sizeof(zUIBoxAsset),
    .init = xKindInit<boxInit>,
};

const xBaseKind zUIUserStringKind = {
    .name = "ui:text:user string",
    .baseType = 90,
    .size = sizeof(zUIUserString),
    .linksAt = sizeof(zUIUserStringAsset),
    .init = xKindInit<stringInit>,
};

const xBaseKind zUIControllerKind = {
    .name = "ui:controller",
    .baseType = 123,
    .size = sizeof(zUIController),
    .linksAt = sizeof(zUIAsset),
    .init = xKindInit<controllerInit>,
};
