/*
 * Plays a credits roll kept as a big-endian byte asset. xCMstart restores a scrambled roll in
 * place and makes it current. xCMupdate advances its clock, scaled by a pad's analog axis obtained
 * through the game hooks, and stops it at the end time held at header offset 16; xCMrender draws
 * every item whose time window holds the clock. A roll is a header, then chunks, each a preset
 * table followed by items that name a preset and a window; chunk and item sizes and text offsets
 * are checked against the roll's stated end before use. All state is file-wide, so one roll runs
 * at a time, and xCMsetDest's rectangle places all drawing.
 */
#include "core/credits/xCM.h"

#include "core/base/xBase.h"
#include "core/pack/xST.h"
#include "core/text/xTextBox.h"
#include "core/util/xEndian.h"
#include "core/util/xUtil.h"
#include "host/gfx/hostRwIm2D.h"
#include "host/gfx/hostRwRaster.h"
#include "host/gfx/hostRwRenderState.h"
#include "platform/pad/iPad.h"
#include "platform/system/iSystem.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t EV_CREDITS_ENDED = 530;
constexpr uint32_t ASSET_TEXTURE = xFourCC('R', 'W', 'T', 'X');

xCMGameHooks sHooks{};
uint8_t* credits_data = nullptr; // the running roll's bytes, null when idle
uint32_t sSize = 0;
// XCM_IDLE_TIME while no roll runs; xCMstart sets 0.
float credits_time = XCM_IDLE_TIME;
// The receiver of the ended event in xCMstop; 0 sends nothing.
uint32_t credits_parentID = 0;
// The drawing rectangle in fractions of the framebuffer; the default covers it all.
float destX = 0.0f, destY = 0.0f, destWidth = 1.0f, destHeight = 1.0f;

// Big-endian whatever the host: bytes 12 34 56 78 read as 0x12345678.
uint32_t u32At(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint16_t u16At(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
// memcpy reinterprets the bits without breaking aliasing rules.
float f32At(const uint8_t* p) {
    const uint32_t v = u32At(p);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

// The usable end of a roll: its stated size when the bytes hold it, else 0 (not played).
uint32_t rollEnd(const uint8_t* d, uint32_t size) {
    if (d == nullptr || size < XCM_HEADER_SIZE || u32At(d) != XCM_MAGIC)
        return 0;
    // The header's own size at offset 20 limits the roll: with size 1000, a stated 800 gives 800
    // and a stated 1200 gives 0.
    const uint32_t stated = u32At(d + 20);
    if (stated < XCM_HEADER_SIZE || stated > size)
        return 0;
    return stated;
}

// A text of the asset at `offset`: inside [from, end) and terminated there, else null.
const char* textAt(const uint8_t* d, uint32_t offset, uint32_t from, uint32_t end) {
    // Offset 0 means no text. memchr requires a terminator before end, so drawing never reads past
    // the roll.
    if (offset == 0 || offset < from || offset >= end)
        return nullptr;
    const void* nul = std::memchr(d + offset, 0, end - offset);
    return nul != nullptr ? reinterpret_cast<const char*>(d + offset) : nullptr;
}

// Character sizes are in 640 by 480 units, divided down in drawText; box sizes are fractions of
// the destination.
struct style {
    uint32_t font;
    uint8_t color[4];
    float charW, charH;
    float boxW, boxH;
};

// Bytes 16 to 23 of a style are not read.
style styleAt(const uint8_t* p) {
    style s{};
    s.font = u32At(p);
    std::memcpy(s.color, p + 4, 4);
    s.charW = f32At(p + 8);
    s.charH = f32At(p + 12);
    s.boxW = f32At(p + 24);
    s.boxH = f32At(p + 28);
    return s;
}

void drawText(const char* text, const style& s, float x, float y, uint32_t justify, float a) {
    if (text == nullptr || text[0] == '\0')
        return;
    xtextbox tb = xtextbox::create();
    tb.font.id = s.font;
    // For example, charW 32 with destWidth 1 gives a width of 0.05.
    tb.font.width = s.charW / 640.0f * destWidth;
    tb.font.height = s.charH / 480.0f * destHeight;
    tb.font.space = 0.0f;
    // The fade scales only the alpha, so colour stays fixed while the item fades; the clamp keeps
    // the byte in range.
    const uint8_t alpha = static_cast<uint8_t>(std::clamp(s.color[3] * a, 0.0f, 255.0f));
    tb.font.color = {s.color[0], s.color[1], s.color[2], alpha};
    tb.font.shadow_color = {0, 0, 0, static_cast<uint8_t>(std::clamp(255.0f * a, 0.0f, 255.0f))};
    tb.font.shadow_x = 2.0f;
    tb.font.shadow_y = 2.0f;
    tb.font.clip = {0.0f, 0.0f, 1.0f, 1.0f};
    // Item positions are destination fractions, moved into the rectangle set by xCMsetDest.
    tb.bounds = {x * destWidth + destX, y * destHeight + destY, s.boxW * destWidth,
                 s.boxH * destHeight};
    tb.flags = justify;
    tb.line_space = 0.0f;
    tb.set_text(text);
    // A non-positive glyph size, from a zero style or destination, draws nothing.
    if (tb.font.width > 0.0f && tb.font.height > 0.0f)
        tb.render(tb.temp_layout(false), 0, -1);
}

void vertex(RwIm2DVertex& v, float x, float y, float u, float t, uint8_t alpha) {
    v = RwIm2DVertex{};
    RwIm2DVertexSetScreenX(&v, x);
    RwIm2DVertexSetScreenY(&v, y);
    RwIm2DVertexSetScreenZ(&v, 0.0f);
    RwIm2DVertexSetRecipCameraZ(&v, 1.0f);
    RwIm2DVertexSetU(&v, u, 1.0f);
    RwIm2DVertexSetV(&v, t, 1.0f);
    RwIm2DVertexSetIntRGBA(&v, 255, 255, 255, alpha);
}

// One white quad of the current raster from (x0, y0) to (x1, y1) in destination fractions.
void Im2DRenderQuadAlpha(float x0, float y0, float x1, float y1, float a) {
    // Fractions become pixels: x0 0.25 with destX 0 and destWidth 1 on a 640-wide framebuffer
    // gives 160.
    const float W = static_cast<float>(FB_XRES), H = static_cast<float>(FB_YRES);
    const float l = (x0 * destWidth + destX) * W, r = (x1 * destWidth + destX) * W;
    const float t = (y0 * destHeight + destY) * H, b = (y1 * destHeight + destY) * H;
    const uint8_t alpha = static_cast<uint8_t>(std::clamp(a * 255.0f, 0.0f, 255.0f));
    RwIm2DVertex v[4];
    // This strip order makes two triangles that cover the quad.
    vertex(v[0], l, t, 0, 0, alpha);
    vertex(v[1], l, b, 0, 1, alpha);
    vertex(v[2], r, t, 1, 0, alpha);
    vertex(v[3], r, b, 1, 1, alpha);
    RwIm2DRenderPrimitive(rwPRIMTYPETRISTRIP, v, 4);
}

void drawTexture(const uint8_t* block, float y, float a) {
    // The texture's "address" is never written into the asset: it is found by id each time.
    RwTexture* tex =
        static_cast<RwTexture*>(xSTFindAssetOfType(u32At(block), ASSET_TEXTURE, nullptr));
    if (tex != nullptr)
        RwRenderStateSet(rwRENDERSTATETEXTURERASTER, tex->raster);
    // Only the states that could be read are restored afterwards.
    int32_t src = 0, dst = 0, ztest = 0, zwrite = 0;
    const bool hadSrc = RwRenderStateGet(rwRENDERSTATESRCBLEND, &src) != 0;
    const bool hadDst = RwRenderStateGet(rwRENDERSTATEDESTBLEND, &dst) != 0;
    const bool hadZT = RwRenderStateGet(rwRENDERSTATEZTESTENABLE, &ztest) != 0;
    const bool hadZW = RwRenderStateGet(rwRENDERSTATEZWRITEENABLE, &zwrite) != 0;
    // Alpha blending with depth off lets the quad blend over the scene regardless of depth.
    RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(rwBLENDSRCALPHA));
    RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(rwBLENDINVSRCALPHA));
    RwRenderStateSet(rwRENDERSTATEZTESTENABLE, rwIntState(0));
    RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwIntState(0));
    // The block holds the texture id at 0 and left, width and height at 8, 16 and 20; y comes from
    // the chunk's scroll.
    const float left = f32At(block + 8), w = f32At(block + 16), h = f32At(block + 20);
    Im2DRenderQuadAlpha(left, y, left + w, y + h, a);
    if (hadSrc)
        RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(src));
    if (hadDst)
        RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(dst));
    if (hadZT)
        RwRenderStateSet(rwRENDERSTATEZTESTENABLE, rwIntState(ztest));
    if (hadZW)
        RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwIntState(zwrite));
}

// Draws every item of every chunk showing at `time`.
void renderRoll(const uint8_t* d, uint32_t end, float time) {
    // Carries across items and chunks, so left, right and inner items align to the last centred or
    // texture item, or to 0 before any.
    float lastLeft = 0.0f; // the left edge of the last centred or texture item
    uint32_t at = XCM_HEADER_SIZE;
    // at never passes end, since it starts at the header size and moves only to a checked chunk
    // end, so the unsigned difference cannot wrap.
    while (end - at >= XCM_CHUNK_HEADER_SIZE) {
        const uint32_t chunkAt = at;
        const uint8_t* chunk = d + at;
        const uint32_t chunkSize = u32At(chunk);
        if (chunkSize < XCM_CHUNK_HEADER_SIZE || chunkSize > end - at)
            return; // a chunk of no size, or past the roll: nothing after it can be found
        const uint32_t chunkEnd = chunkAt + chunkSize;
        const float startPos = f32At(chunk + 16), endPos = f32At(chunk + 24);
        float fades[4];
        for (int k = 0; k < 4; k++)
            fades[k] = f32At(chunk + 36 + 4 * k);
        const uint32_t presets = u32At(chunk + 52);
        // Computed in 64 bits so a huge count cannot wrap and pass the fit test.
        const uint64_t presetBytes = uint64_t(presets) * XCM_PRESET_SIZE;
        // Advanced before the fit test, so a skipped chunk still moves the walk on.
        at = chunkEnd;
        if (presetBytes > chunkSize - XCM_CHUNK_HEADER_SIZE)
            continue; // its presets do not fit: the chunk is skipped
        const uint32_t presetAt = chunkAt + XCM_CHUNK_HEADER_SIZE;
        uint32_t itemAt = presetAt + static_cast<uint32_t>(presetBytes);
        while (chunkEnd - itemAt >= XCM_ITEM_HEADER_SIZE) {
            const uint32_t itemStart = itemAt;
            const uint8_t* item = d + itemAt;
            const uint32_t itemSize = u32At(item);
            if (itemSize < XCM_ITEM_HEADER_SIZE || itemSize > chunkEnd - itemAt)
                break; // no size or past the chunk: the rest of the chunk is skipped
            const uint32_t itemEnd = itemAt + itemSize;
            itemAt = itemEnd;
            const uint32_t preset = u32At(item + 4);
            // An item naming a preset outside the table is skipped.
            if (preset >= presets)
                continue;
            const float s = f32At(item + 8), e = f32At(item + 12);
            // Written negated so a NaN window or time also skips the item.
            if (!(time >= s && time <= e))
                continue;
            // With s 10, e 20 and time 15, f is 0.5; a startPos of 1 and endPos of -0.2 then give
            // y 0.4. A zero-length window gives f 0.
            const float f = e > s ? (time - s) / (e - s) : 0.0f;
            const float y = startPos + f * (endPos - startPos);
            const float a = xCMFade(f, fades);
            // A preset holds its kind at 2 and styles at 12 and 44; a texture preset's block
            // shares offset 12 with the first style.
            const uint8_t* p = d + presetAt + preset * XCM_PRESET_SIZE;
            const uint16_t kind = u16At(p + 2);
            const style s1 = styleAt(p + 12), s2 = styleAt(p + 44);
            // Text offsets are absolute within the roll and may point anywhere after the header.
            const char* t1 = textAt(d, u32At(item + 16), XCM_HEADER_SIZE, end);
            const char* t2 = textAt(d, u32At(item + 20), XCM_HEADER_SIZE, end);
            switch (kind) {
            case CM_ALIGN_CENTER:
                // Centres the box: a boxW of 0.6 gives a left edge of 0.2.
                lastLeft = 0.5f * (1.0f - s1.boxW);
                drawText(t1, s1, lastLeft, y, xtextbox::JUSTIFY_CENTRE, a);
                break;
            case CM_ALIGN_TEXTURE: {
                // The caption is the item's own text after its header.
                const char* caption =
                    itemSize > XCM_ITEM_HEADER_SIZE
                        ? textAt(d, itemStart + XCM_ITEM_HEADER_SIZE,
                                 itemStart + XCM_ITEM_HEADER_SIZE, itemEnd)
                        : nullptr;
                drawTexture(p + 12, y, a);
                lastLeft = 0.5f * (1.0f - s2.boxW);
                drawText(caption, s2, lastLeft, y, xtextbox::JUSTIFY_CENTRE, a);
                // Unbinds the raster so later text is not drawn with this texture.
                RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
                break;
            }
            case CM_ALIGN_LEFT:
                drawText(t1, s1, lastLeft, y, 0, a);
                drawText(t2, s2, lastLeft, y, 0, a);
                break;
            case CM_ALIGN_RIGHT:
                drawText(t1, s1, lastLeft, y, xtextbox::JUSTIFY_RIGHT, a);
                drawText(t2, s2, lastLeft, y, xtextbox::JUSTIFY_RIGHT, a);
                break;
            case CM_ALIGN_INNER:
                drawText(t1, s1, lastLeft, y, xtextbox::JUSTIFY_RIGHT, a);
                drawText(t2, s2, lastLeft, y, 0, a);
                break;
            default:
                break; // other kinds draw nothing
            }
        }
    }
}

} // namespace

void xCMSetGameHooks(const xCMGameHooks& hooks) {
    sHooks = hooks;
}

// Reverses xCMScramble: each byte is XORed with the key byte at i mod 12 and with the previous
// restored byte, so the bytes must be processed in order from the first.
void xCMDescramble(uint8_t* bytes, uint32_t count) {
    uint8_t prev = 0;
    for (uint32_t i = 0; i < count; i++) {
        bytes[i] = static_cast<uint8_t>(bytes[i] ^ prev ^ static_cast<uint8_t>(XCM_KEY[i % 12]));
        prev = bytes[i];
    }
}

// Chains on the plain byte, as xCMDescramble does, so the two calls round-trip.
void xCMScramble(uint8_t* bytes, uint32_t count) {
    uint8_t prev = 0;
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t plain = bytes[i];
        bytes[i] = static_cast<uint8_t>(plain ^ prev ^ static_cast<uint8_t>(XCM_KEY[i % 12]));
        prev = plain;
    }
}

// The third parameter is ignored.
void xCMstart(const void* data, uint32_t size, float, xBase* parent) {
    // The roll is the asset's own bytes, restored in place once.
    uint8_t* d = static_cast<uint8_t*>(const_cast<void*>(data));
    const uint32_t end = rollEnd(d, size);
    if (end == 0)
        return;
    const uint32_t flags = u32At(d + 12);
    if (flags & XCM_FLAG_SCRAMBLED) {
        // The header stays plain; only the bytes after it up to the stated end are restored.
        xCMDescramble(d + XCM_HEADER_SIZE, end - XCM_HEADER_SIZE);
        const uint32_t cleared = flags & ~XCM_FLAG_SCRAMBLED;
        // The cleared flag is stored back big-endian, so a later start or render sees the roll as
        // plain and it is never descrambled twice.
        d[12] = static_cast<uint8_t>(cleared >> 24);
        d[13] = static_cast<uint8_t>(cleared >> 16);
        d[14] = static_cast<uint8_t>(cleared >> 8);
        d[15] = static_cast<uint8_t>(cleared);
    }
    // Starting over a running roll replaces it without sending the ended event.
    credits_data = d;
    sSize = end;
    credits_time = 0.0f;
    if (parent != nullptr)
        credits_parentID = parent->id;
}

void xCMstop() {
    if (credits_data == nullptr)
        return;
    // The roll is cleared before the event, so a roll started by the hook stays running.
    credits_data = nullptr;
    sSize = 0;
    credits_time = XCM_IDLE_TIME;
    if (credits_parentID != 0 && sHooks.sendEvent != nullptr)
        sHooks.sendEvent(credits_parentID, EV_CREDITS_ENDED);
}

void xCMsetDest(float x, float y, float width, float height) {
    destX = x;
    destY = y;
    destWidth = width;
    destHeight = height;
}

// Maps -128 to 0, -64 to 0.5, 0 to 1 and 127 to about 2.98 times normal speed.
float xCMSpeedFactor(int8_t v) {
    if (v < 0)
        return (static_cast<float>(v) + 128.0f) / 128.0f;
    return 1.0f + 2.0f * static_cast<float>(v) / 128.0f;
}

void xCMupdate(float dt) {
    if (credits_data == nullptr)
        return;
    const _tagxPad* pad = sHooks.pad != nullptr ? sHooks.pad() : nullptr;
    // Axis 1 of the raw analog data; with no hook or pad the roll runs at normal speed.
    const int8_t v = pad != nullptr ? pad->analogRaw[1] : 0;
    credits_time += dt * xCMSpeedFactor(v);
    // The end time at header offset 16 ends the roll, which also stops it from being drawn.
    if (credits_time >= f32At(credits_data + 16))
        xCMstop();
}

void xCMrender() {
    if (credits_data != nullptr)
        xCMrender(credits_time, credits_data, sSize);
}

// Draws any roll at any time, the running one or not, and reports whether time lies within 0 and
// the roll's end time.
bool xCMrender(float time, const void* data, uint32_t size) {
    const uint8_t* d = static_cast<const uint8_t*>(data);
    const uint32_t end = rollEnd(d, size);
    if (end == 0)
        return false;
    // Scrambled bytes are never drawn: a roll is restored when it starts.
    if ((u32At(d + 12) & XCM_FLAG_SCRAMBLED) == 0)
        renderRoll(d, end, time);
    return time >= 0.0f && time <= f32At(d + 16);
}

float xCMtime() {
    return credits_time;
}

bool xCMrunning() {
    return credits_data != nullptr;
}

// With fades {0, 0.1, 0.9, 1}: f 0.05 gives 0.5, f 0.5 gives 1, and f 0.95 gives 0.5; a ramp of
// zero width gives 1.
float xCMFade(float f, const float fades[4]) {
    const float inS = fades[0], inE = fades[1], outS = fades[2], outE = fades[3];
    float a = 1.0f;
    if (f < inS || f > outE)
        a = 0.0f;
    else if (f < inE)
        a = inE > inS ? (f - inS) / (inE - inS) : 1.0f;
    else if (f > outS)
        a = outE > outS ? (outE - f) / (outE - outS) : 1.0f;
    // Bounds from the asset may be infinite: a range from -inf to +inf makes the fraction
    // inf / inf. Whatever they hold, the fade stays a number from 0 to 1 (an undefined
    // fraction counts as faded out), since it scales colours that become bytes.
    if (!(a >= 0.0f))
        return 0.0f;
    return a < 1.0f ? a : 1.0f;
}
