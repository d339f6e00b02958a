/*
 * Builds bitmap fonts from texture grids and draws text as batched screen quads. xFontBuild copies
 * each font_asset row, measures each glyph's ink in its raster (reset_font_spacing), derives
 * texture rectangles and box sizes from that (init_font_data), then collects localised page
 * textures named lfont_0, lfont_1 and on. Drawing runs between start_render and stop_render, or
 * set_render_state and restore_render_state, which save and restore eight render states in one
 * shared array. irender decodes one- or two-byte codes and queues six vertices per glyph in a
 * shared buffer; xfont_flush submits it when it fills or the bound texture changes. The file also
 * keeps an eight-slot model cache and the blinking work-in-progress overlay.
 */
#include "core/font/xFont.h"

#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/text/xText.h"
#include "core/text/xTextBox.h"
#include "core/util/xUtil.h"
#include "host/gfx/hostRwIm2D.h"
#include "host/gfx/hostRwRaster.h"
#include "host/gfx/hostRwRenderState.h"
#include "platform/system/iSystem.h"

#include <cstdio>
#include <cstring>

// A tex_id below 3 indexes these names, and xFontBuild replaces it with the hash of the name.
const char* const default_font_texture[3] = {"font_vq", "font1_vq", "font_numbers"};

// clang-format off
const font_asset default_font_assets[XFONT_MAX_FONTS] = {
    {1, 0, 0, 18, 22, 14, 0, {0, 0}, XFONT_CAPS_SERVE_LOWER, 0.0f,
     "\x7E\x7B\x7D\x23\x41\x42\x43\x44\x45\x46\x47\x48\x49\x4A\x4B\x4C"
     "\x4D\x4E\x4F\x50\x51\x52\x53\x54\x55\x56\x57\x58\x59\x5A\x30\x31"
     "\x32\x33\x34\x35\x36\x37\x38\x39\x3F\x21\x2E\x2C\x2D\x3A\xAE\x22"
     "\x27\x26\x28\x29\x3C\x3E\x2F\x25\xFC\xFB\xF9\xE2\xE4\xE0\xEA\xE8"
     "\xE9\xEE\xF6\xF4\xE7\xDF\x2B\xDC\xDB\xD9\xC2\xC4\xC0\xCA\xC8\xC9"
     "\xCE\xD6\xD4\xC7",
     {}},
    {0, 0, 0, 18, 22, 14, 0, {1, 0}, 0, 0.0f,
     "\x41\x42\x43\x44\x45\x46\x47\x48\x49\x4A\x4B\x4C\x4D\x4E\x4F\x50"
     "\x51\x52\x53\x54\x55\x56\x57\x58\x59\x5A\x61\x62\x63\x64\x65\x66"
     "\x67\x68\x69\x6A\x6B\x6C\x6D\x6E\x6F\x70\x71\x72\x73\x74\x75\x76"
     "\x77\x78\x79\x7A\x30\x31\x32\x33\x34\x35\x36\x37\x38\x39\x3F\x21"
     "\x2E\x2C\x3B\x3A\x2B\x2D\x3D\x2F\x26\x28\x29\x25\x22\x27\x5F\x3C"
     "\x3E\x2A\x5B\x5D\xDC\xDB\xD9\xC2\xC4\xC0\xCA\xC8\xC9\xCE\xD6\xD4"
     "\xC7\xDF\xFC\xFB\xF9\xE2\xE4\xE0\xEA\xE8\xE9\xEE\xF6\xF4\xE7\x7E"
     "\xA9\xAE\x99\x40\x7C",
     {}},
    {1, 148, 232, 6, 8, 18, 0, {0, 0}, XFONT_CAPS_SERVE_LOWER | XFONT_FIXED_WIDTH, 0.0f,
     "\x30\x31\x32\x33\x34\x35\x36\x37\x38\x39\x41\x42\x43\x44\x45\x46"
     "\x47\x48\x49\x4A\x4B\x4C\x4D\x4E\x4F\x50\x51\x52\x53\x54\x55\x56"
     "\x57\x58\x59\x5A\x2C\x2E\x2F\x2A\x2B\x2D\x3D\x3A\x3B\x25\x3C\x3E"
     "\x5B\x5D\x7C\x28\x29\x5F",
     {}},
    {2, 0, 0, 32, 32, 4, 0, {0, 0}, 0, 0.0f, "\x31\x32\x33\x34\x35\x36\x37\x38\x39\x30", {}},
};
// clang-format on

namespace {

// Cell size of a localised page, in texture units (21 texels of 256), 12 cells a row.
constexpr float PAGE_CELL = 21.0f / 256.0f;
constexpr int PAGE_COLUMNS = 12;
// 12 columns by 12 rows. A code of 256 or more lies on page (code - 256) / 144 at cell (code -
// 256) % 144: code 400 is page 1, cell 0.
constexpr uint32_t PAGE_GLYPHS = 144;

// Only the first active_fonts_size entries are built. A font id indexes this array, and an id past
// the count draws and measures nothing.
xfont_data active_fonts[XFONT_MAX_FONTS];
uint32_t active_fonts_size = 0;

RwTexture* codepage_textures[XFONT_MAX_PAGES];
uint32_t codepage_textures_size = 0;

// Shared by every font and filled only with whole quads of 6 vertices.
xfont_vertex vert_buffer[XFONT_BATCH_VERTS];
uint32_t vert_buffer_used = 0;
// Counts flushes that drew something; xFontBatchDraws reads it.
uint32_t batch_draws = 0;
void (*sBatchObserver)(const xfont_vertex*, uint32_t) = nullptr;
RwRaster* current_raster = nullptr;
// Near-screen Z read at the start of a pass and given to every vertex of that pass.
float nsz = 0.0f;

// The 8 render states a text pass saves and restores.
const RwRenderState kSavedStates[8] = {rwRENDERSTATEFOGENABLE,   rwRENDERSTATESRCBLEND,
                                       rwRENDERSTATEDESTBLEND,   rwRENDERSTATEVERTEXALPHAENABLE,
                                       rwRENDERSTATESHADEMODE,   rwRENDERSTATEZWRITEENABLE,
                                       rwRENDERSTATEZTESTENABLE, rwRENDERSTATETEXTUREFILTER};
// A single set of saved values, so a second save before the restore overwrites the first pass's
// values.
RwInt32 oldrs[8];

// An id of 0 marks a free slot; stamp is the model_cache_stamp value of the entry's last use, the
// lowest being the least recently used.
struct model_cache_entry {
    uint32_t id;
    uint32_t stamp;
    xModelInstance* model;
};
model_cache_entry model_cache[8];
// Each instance gets its own one-matrix array from model_cache_matrices, wired up in xFontBuild.
xModelInstance model_cache_instances[8];
xMat4x3 model_cache_matrices[8];
uint32_t model_cache_stamp = 0;

xFontOverlaySettings (*sOverlaySource)() = nullptr;
float sWipTimer = 0.0f;
const char* sWipText = nullptr;
// TXT_WIP is looked up once after each build; xFontBuild clears this flag.
bool sWipLooked = false;

float fbWidth() {
    return static_cast<float>(FB_XRES);
}
float fbHeight() {
    return static_cast<float>(FB_YRES);
}

// Decodes the character at text[i] (within n bytes, stopping at a NUL): its code and its
// length in bytes; 0 at the end or at a lead byte without its second byte.
uint32_t decode(const char* text, unsigned long i, unsigned long n, uint32_t& code) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    if (c < 0x80) {
        code = c;
        return 1;
    }
    if (i + 1 >= n || text[i + 1] == '\0')
        return 0;
    // The lead byte's low 7 bits form the high part and the second byte's low 7 bits the low part:
    // bytes 0x82 0x00 give 256, page 0, cell 0.
    code = ((c & 0x7Fu) << 7) + (static_cast<uint8_t>(text[i + 1]) & 0x7Fu);
    return 2;
}

// Saves the eight states, then sets alpha blending with no fog, depth test or depth write. The
// texture raster is not among the saved states; restoreStates simply clears it.
void saveAndSetStates(RwRaster* raster) {
    for (int i = 0; i < 8; i++) {
        oldrs[i] = 0;
        RwRenderStateGet(kSavedStates[i], &oldrs[i]);
    }
    RwRenderStateSet(rwRENDERSTATEFOGENABLE, rwIntState(0));
    RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(rwBLENDSRCALPHA));
    RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(rwBLENDINVSRCALPHA));
    RwRenderStateSet(rwRENDERSTATEVERTEXALPHAENABLE, rwIntState(1));
    RwRenderStateSet(rwRENDERSTATESHADEMODE, rwIntState(rwSHADEMODEFLAT));
    RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwIntState(0));
    RwRenderStateSet(rwRENDERSTATEZTESTENABLE, rwIntState(0));
    RwRenderStateSet(rwRENDERSTATETEXTUREFILTER, rwIntState(rwFILTERLINEAR));
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, raster);
    // Tracks the bound raster so xfont_set_texture can skip a rebind.
    current_raster = raster;
}

void restoreStates() {
    for (int i = 0; i < 8; i++)
        RwRenderStateSet(kSavedStates[i], rwIntState(oldrs[i]));
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
    current_raster = nullptr;
}

// The ink rectangle of a cell: a texel is ink when its alpha is not zero in a cell whose
// top-left texel is near white (an alpha-keyed cell), else when its red is not zero.
// False when the cell holds no ink.
bool find_bounds(const uint8_t* pixels, int stride, int x0, int y0, int w, int h, int& ix, int& iy,
                 int& iw, int& ih) {
    const uint8_t* first = pixels + static_cast<size_t>(y0) * stride + static_cast<size_t>(x0) * 4;
    // Four bytes per texel. The cell counts as keyed when its top-left texel has red of at least
    // 240 and equal red, green and blue.
    const bool keyed = first[0] >= 240 && first[0] == first[1] && first[1] == first[2];
    const int channel = keyed ? 3 : 0;
    int left = w, top = h, right = -1, bottom = -1;
    for (int y = 0; y < h; y++) {
        const uint8_t* row = pixels + static_cast<size_t>(y0 + y) * stride;
        for (int x = 0; x < w; x++) {
            if (row[static_cast<size_t>(x0 + x) * 4 + channel] == 0)
                continue;
            left = x < left ? x : left;
            right = x > right ? x : right;
            top = y < top ? y : top;
            bottom = y > bottom ? y : bottom;
        }
    }
    // right stays -1 only when no texel had ink.
    if (right < 0)
        return false;
    ix = left;
    iy = top;
    // Ink in columns 3 through 9 gives ix 3 and iw 7.
    iw = right - left + 1;
    ih = bottom - top + 1;
    return true;
}

// Cell of character i: its column and row in the grid.
void cellOf(const font_asset& a, int i, int& col, int& row) {
    // With line_size 14, character 20 sits at column 1, row 6 when filled by column, else at
    // column 6, row 1.
    if (a.flags & XFONT_BY_COLUMN) {
        col = i / a.line_size;
        row = i % a.line_size;
    } else {
        col = i % a.line_size;
        row = i / a.line_size;
    }
}

int charCount(const font_asset& a) {
    int n = 0;
    // Stops at the first NUL or at XFONT_MAX_CHARS, whichever comes first.
    while (n < XFONT_MAX_CHARS && a.char_set[n] != '\0')
        n++;
    return n;
}

// The spacing pass: each character's ink offset and width in its cell, and the baseline
// (the most frequent glyph bottom). False when the raster cannot be read or a cell lies
// outside it.
bool reset_font_spacing(font_asset& a, RwRaster* raster) {
    // The zero checks also keep cellOf from dividing by a zero line_size.
    if (raster == nullptr || a.du == 0 || a.dv == 0 || a.line_size == 0)
        return false;
    const int n = charCount(a);
    const int width = RwRasterGetWidth(raster), height = RwRasterGetHeight(raster);
    // Every cell is checked against the raster before it is locked, so a bad row fails without a
    // lock. The sums are 64-bit so that u + du * col cannot overflow.
    for (int i = 0; i < n; i++) {
        int col, row;
        cellOf(a, i, col, row);
        const int64_t x = int64_t(a.u) + int64_t(a.du) * col,
                      y = int64_t(a.v) + int64_t(a.dv) * row;
        if (x + a.du > width || y + a.dv > height)
            return false;
    }
    uint8_t* pixels = RwRasterLock(raster, 0, rwRASTERLOCKREAD);
    if (pixels == nullptr)
        return false;
    // Rows are read as width times 4 bytes, with no padding between them.
    const int stride = width * 4;
    uint32_t histogram[256] = {};
    a.baseline = 0;
    for (int i = 0; i < n; i++) {
        int col, row;
        cellOf(a, i, col, row);
        const int x = a.u + a.du * col, y = a.v + a.dv * row;
        int ix = 0, iy = 0, iw = 0, ih = 0;
        const bool ink = find_bounds(pixels, stride, x, y, a.du, a.dv, ix, iy, iw, ih);
        if (a.flags & XFONT_FIXED_WIDTH) {
            // Fixed-width fonts ignore the measured ink: each glyph spans its whole cell.
            a.char_pos[i] = {0, a.du};
        } else {
            // A cell with no ink keeps offset 0 and width 0.
            a.char_pos[i] = {static_cast<uint8_t>(ix), static_cast<uint8_t>(iw)};
        }
        if (!ink)
            continue;
        // iy + ih is one past the last ink row, and this adds one more: ink on rows 4 through 17
        // gives 19. Only a strictly higher count moves the baseline, so on a tie the earlier value
        // stays.
        const int bottom = iy + ih + 1;
        if (bottom < 256) {
            histogram[bottom]++;
            if (histogram[bottom] > histogram[a.baseline])
                a.baseline = static_cast<uint8_t>(bottom);
        }
    }
    RwRasterUnlock(raster);
    return true;
}

// The glyph pass: the character table, texture rectangles, boxes and scales, then the blank
// space, line-feed and page template glyphs.
bool init_font_data(xfont_data& fd) {
    const font_asset& a = fd.asset;
    const int n = charCount(a);
    const float W = static_cast<float>(RwRasterGetWidth(fd.raster));
    const float H = static_cast<float>(RwRasterGetHeight(fd.raster));
    if (W <= 0.0f || H <= 0.0f)
        return false;
    fd.iwidth = 1.0f / W;
    fd.iheight = 1.0f / H;
    // XFONT_NO_GLYPH marks every byte the font does not map.
    std::memset(fd.char_index, XFONT_NO_GLYPH, sizeof(fd.char_index));
    const float sx = a.space.x, sy = a.space.y;
    // The baseline as a negative fraction of the cell height: baseline 19 with dv 22 gives about
    // -0.864, which raises the box.
    const float top = -static_cast<float>(a.baseline) / a.dv;
    for (int i = 0; i < n; i++) {
        const uint8_t c = static_cast<uint8_t>(a.char_set[i]);
        fd.char_index[c] = static_cast<uint8_t>(i);
        // Capitals also serve the byte 32 above, and lower case the byte 32 below. A later entry
        // in char_set overwrites any earlier mapping of the same byte.
        if ((a.flags & XFONT_CAPS_SERVE_LOWER) &&
            ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDF)))
            fd.char_index[c + 32] = static_cast<uint8_t>(i);
        if ((a.flags & XFONT_LOWER_SERVE_CAPS) &&
            ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE)))
            fd.char_index[c - 32] = static_cast<uint8_t>(i);
        int col, row;
        cellOf(a, i, col, row);
        const float w = a.char_pos[i].size;
        fd.tex_bounds[i] = {(a.u + a.du * col + a.char_pos[i].offset) / W, (a.v + a.dv * row) / H,
                            (w - 0.5f) / W, (a.dv - 0.5f) / H};
        // The advance is in font-box widths: an ink width of 10 in an 18-wide cell with no extra
        // space gives about 0.556.
        fd.dims[i] = {0.0f, top, (w + sx) / (a.du + sx), 1.0f};
        // Shrinks the drawn quad so the extra space stays empty. A zero denominator gives a scale
        // of 0 instead of a division by zero.
        fd.scale[i] = {w + sx != 0.0f ? w / (w + sx) : 0.0f,
                       a.dv + sy != 0.0f ? a.dv / (a.dv + sy) : 0.0f};
    }
    fd.size = static_cast<uint32_t>(n);
    // Blank glyphs take the slots right after the character set, so their index is always at least
    // fd.size.
    int next = n;
    auto blank = [&](float advance) {
        fd.tex_bounds[next] = {0.0f, 0.0f, 0.0f, 0.0f};
        fd.dims[next] = {0.0f, top, advance, 1.0f};
        fd.scale[next] = {1.0f, 1.0f};
        return static_cast<uint8_t>(next++);
    };
    // A space is added only when char_set has none: half a box wide, or a full box for fixed-width
    // fonts.
    if (fd.char_index[uint8_t(' ')] == XFONT_NO_GLYPH)
        fd.char_index[uint8_t(' ')] = blank((a.flags & XFONT_FIXED_WIDTH) ? 1.0f : 0.5f);
    if (fd.char_index[uint8_t('\n')] == XFONT_NO_GLYPH)
        fd.char_index[uint8_t('\n')] = blank(0.0f);
    // Its box sizes and places every localised-page character in irender.
    fd.page_glyph = blank(1.0f);
    RwTextureSetFilterMode(fd.texture, rwFILTERLINEAR);
    return true;
}

RwTexture* findTextureInPacks(uint32_t id) {
    return static_cast<RwTexture*>(xSTFindAssetOfType(id, xFourCC('R', 'W', 'T', 'X'), nullptr));
}

// The glyph of a code and the box advance it takes, or false when it has none.
bool glyphOf(const xfont_data& fd, uint32_t code, uint32_t& glyph) {
    // The marker has no glyph, so it draws nothing and takes no advance.
    if (code == XFONT_MARKER)
        return false;
    if (code >= 256) {
        glyph = fd.page_glyph;
        return true;
    }
    glyph = fd.char_index[code];
    return glyph != XFONT_NO_GLYPH;
}

void addQuad(const basic_rect& s, const basic_rect& d, xColor_tag c, float skew) {
    // Flushes before a quad that would not fit, so a quad is never split across two draws.
    if (vert_buffer_used >= XFONT_BATCH_VERTS || vert_buffer_used + 6 > XFONT_BATCH_VERTS)
        xfont_flush();
    const float x0 = d.x * fbWidth(), y0 = d.y * fbHeight();
    const float x1 = (d.x + d.w) * fbWidth(), y1 = (d.y + d.h) * fbHeight();
    const float u0 = s.x, v0 = s.y, u1 = s.x + s.w, v1 = s.y + s.h;
    // Skew moves the top edge right and the bottom edge left by that many pixels, slanting the
    // glyph.
    const xfont_vertex tl = {x0 + skew, y0, nsz, c.r, c.g, c.b, c.a, u0, v0};
    const xfont_vertex bl = {x0 - skew, y1, nsz, c.r, c.g, c.b, c.a, u0, v1};
    const xfont_vertex tr = {x1 + skew, y0, nsz, c.r, c.g, c.b, c.a, u1, v0};
    const xfont_vertex br = {x1 - skew, y1, nsz, c.r, c.g, c.b, c.a, u1, v1};
    // Two triangles: tl, bl, tr and tr, bl, br.
    xfont_vertex* v = vert_buffer + vert_buffer_used;
    v[0] = tl;
    v[1] = bl;
    v[2] = tr;
    v[3] = tr;
    v[4] = bl;
    v[5] = br;
    vert_buffer_used += 6;
}

const xfont_data* fontOf(const xfont& f) {
    return f.id < active_fonts_size ? &active_fonts[f.id] : nullptr;
}

} // namespace

// Copies the queue into Im2D vertices and draws them as one triangle list. The observer sees the
// same vertices before the queue is emptied.
void xfont_flush() {
    if (vert_buffer_used == 0)
        return;
    RwIm2DVertex verts[XFONT_BATCH_VERTS];
    for (uint32_t i = 0; i < vert_buffer_used; i++) {
        const xfont_vertex& s = vert_buffer[i];
        RwIm2DVertex& d = verts[i];
        RwIm2DVertexSetScreenX(&d, s.x);
        RwIm2DVertexSetScreenY(&d, s.y);
        RwIm2DVertexSetScreenZ(&d, s.z);
        RwIm2DVertexSetRecipCameraZ(&d, 1.0f);
        RwIm2DVertexSetIntRGBA(&d, s.r, s.g, s.b, s.a);
        RwIm2DVertexSetU(&d, s.u, 1.0f);
        RwIm2DVertexSetV(&d, s.v, 1.0f);
    }
    RwIm2DRenderPrimitive(rwPRIMTYPETRILIST, verts, static_cast<RwInt32>(vert_buffer_used));
    if (sBatchObserver != nullptr)
        sBatchObserver(vert_buffer, vert_buffer_used);
    vert_buffer_used = 0;
    batch_draws++;
}

void xfont_set_texture(RwRaster* raster) {
    // Keeping the same raster lets glyphs share a batch. On a change, the queued quads are drawn
    // first, because they belong to the old texture.
    if (raster == current_raster)
        return;
    xfont_flush();
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, raster);
    current_raster = raster;
}

void xfont_tex_render(const basic_rect& src, const basic_rect& dst, const basic_rect& clip,
                      xColor_tag color, float skew) {
    if (dst.w <= 0.0f || dst.h <= 0.0f)
        return;
    // Clipping trims the destination and moves the source in proportion. With dst x 0.1 and w 0.2,
    // src w 0.1 (rx 0.5) and clip x 0.15, 0.05 comes off the destination and 0.025 off the source.
    const float rx = src.w / dst.w, ry = src.h / dst.h;
    basic_rect d = dst, s = src;
    if (d.x < clip.x) {
        const float cut = clip.x - d.x;
        d.x += cut;
        d.w -= cut;
        s.x += cut * rx;
        s.w -= cut * rx;
    }
    if (d.y < clip.y) {
        const float cut = clip.y - d.y;
        d.y += cut;
        d.h -= cut;
        s.y += cut * ry;
        s.h -= cut * ry;
    }
    const float right = clip.x + clip.w, bottom = clip.y + clip.h;
    if (d.x + d.w > right) {
        const float cut = d.x + d.w - right;
        d.w -= cut;
        s.w -= cut * rx;
    }
    if (d.y + d.h > bottom) {
        const float cut = d.y + d.h - bottom;
        d.h -= cut;
        s.h -= cut * ry;
    }
    // A quad clipped away entirely is dropped.
    if (d.w <= 0.0f || d.h <= 0.0f)
        return;
    addQuad(s, d, color, skew);
}

void xfont_tex_render_shadowed(const xfont& font, const basic_rect& src, const basic_rect& dst,
                               float skew) {
    basic_rect shadow = dst;
    // The shadow offsets are pixels, turned into screen fractions. The shadow is queued first, so
    // the text covers it.
    shadow.x += font.shadow_x / fbWidth();
    shadow.y += font.shadow_y / fbHeight();
    xfont_tex_render(src, shadow, font.clip, font.shadow_color, skew);
    xfont_tex_render(src, dst, font.clip, font.color, skew);
}

void xfont::init() {
    xFontBuild(default_font_assets, XFONT_MAX_FONTS, findTextureInPacks);
}

void xFontBuild(const font_asset* rows, int count, RwTexture* (*find)(uint32_t id)) {
    // Rebuilds from scratch. A row without a texture, with an unreadable raster or with cells
    // outside it is skipped, so a font's id is its place among the rows that built.
    active_fonts_size = 0;
    for (int r = 0; r < count && active_fonts_size < XFONT_MAX_FONTS; r++) {
        xfont_data& fd = active_fonts[active_fonts_size];
        fd = xfont_data{};
        fd.asset = rows[r];
        if (fd.asset.tex_id < 3)
            fd.asset.tex_id = xStrHash(default_font_texture[fd.asset.tex_id]);
        fd.texture = find != nullptr ? find(fd.asset.tex_id) : nullptr;
        fd.raster = fd.texture != nullptr ? RwTextureGetRaster(fd.texture) : nullptr;
        if (fd.raster == nullptr || !reset_font_spacing(fd.asset, fd.raster))
            continue;
        if (init_font_data(fd))
            active_fonts_size++;
    }

    codepage_textures_size = 0;
    // Pages must be numbered without a gap; the first missing name ends the list.
    while (codepage_textures_size < XFONT_MAX_PAGES && find != nullptr) {
        char name[16];
        std::snprintf(name, sizeof(name), "lfont_%u", codepage_textures_size);
        RwTexture* page = find(xStrHash(name));
        if (page == nullptr)
            break;
        RwTextureSetFilterMode(page, rwFILTERLINEAR);
        codepage_textures[codepage_textures_size++] = page;
    }

    // Also resets the model cache, the queue, the overlay state and the bound-raster tracking.
    for (int i = 0; i < 8; i++) {
        model_cache_matrices[i] = xMat4x3{};
        model_cache_instances[i] = xModelInstance{};
        model_cache_instances[i].Mat = &model_cache_matrices[i];
        model_cache_instances[i].MatCapacity = 1;
        model_cache[i] = {0, 0, &model_cache_instances[i]};
    }
    model_cache_stamp = 0;
    vert_buffer_used = 0;
    sWipLooked = false;
    sWipText = nullptr;
    sWipTimer = 0.0f;
    current_raster = nullptr;
}

uint32_t xFontCount() {
    return active_fonts_size;
}

const xfont_data* xFontData(uint32_t id) {
    return id < active_fonts_size ? &active_fonts[id] : nullptr;
}

uint32_t xFontPageCount() {
    return codepage_textures_size;
}

const xfont_vertex* xFontBatch(uint32_t* used) {
    if (used)
        *used = vert_buffer_used;
    return vert_buffer;
}

uint32_t xFontBatchDraws() {
    return batch_draws;
}

void xFontSetBatchObserver(void (*observer)(const xfont_vertex*, uint32_t)) {
    sBatchObserver = observer;
}

void xfont::start_render() const {
    const xfont_data* fd = fontOf(*this);
    nsz = RwIm2DGetNearScreenZ();
    // With no font for this id, the pass binds no texture.
    saveAndSetStates(fd ? fd->raster : nullptr);
}

void xfont::stop_render() const {
    xfont_flush();
    restoreStates();
}

void xfont::set_render_state(RwRaster* raster) {
    nsz = RwIm2DGetNearScreenZ();
    saveAndSetStates(raster);
}

void xfont::restore_render_state() {
    restoreStates();
}

void xfont::irender(const char* text, unsigned long size, float x, float y) const {
    const xfont_data* fd = fontOf(*this);
    if (text == nullptr || fd == nullptr)
        return;
    const float W = width, H = height;
    const xfont_data& f = *fd;
    const basic_rect& tmpl = f.dims[f.page_glyph];

    // One pass per localised page the text uses, each binding its page once.
    uint32_t drawnPages = 0;
    // Each pass picks the first page in the text that is not yet drawn, binds it and draws only
    // that page's characters. Passes end when none is left. drawnPages holds one bit per page.
    for (uint32_t pass = 0; pass < codepage_textures_size; pass++) {
        int page = -1;
        for (unsigned long i = 0; i < size && text[i] != '\0';) {
            uint32_t code;
            const uint32_t len = decode(text, i, size, code);
            if (len == 0)
                break;
            i += len;
            if (code >= 256 && code != XFONT_MARKER) {
                const uint32_t p = (code - 256) / PAGE_GLYPHS;
                if (p < codepage_textures_size && !(drawnPages & (1u << p))) {
                    page = static_cast<int>(p);
                    break;
                }
            }
        }
        if (page < 0)
            break;
        xfont_set_texture(RwTextureGetRaster(codepage_textures[page]));
        float pen = x;
        for (unsigned long i = 0; i < size && text[i] != '\0';) {
            uint32_t code;
            const uint32_t len = decode(text, i, size, code);
            if (len == 0)
                break;
            i += len;
            if (code == XFONT_MARKER)
                continue;
            if (code >= 256) {
                const uint32_t index = (code - 256) % PAGE_GLYPHS;
                if ((code - 256) / PAGE_GLYPHS == static_cast<uint32_t>(page)) {
                    const basic_rect src = {(index % PAGE_COLUMNS) * PAGE_CELL,
                                            (index / PAGE_COLUMNS) * PAGE_CELL, PAGE_CELL,
                                            PAGE_CELL};
                    const basic_rect dst = {pen, y + tmpl.y * H, W * tmpl.w, H * tmpl.h};
                    xfont_tex_render_shadowed(*this, src, dst, 0.0f);
                }
                // Every page code moves the pen by the template width, even on another page's
                // pass, so the pen tracks the same positions in every pass.
                pen += tmpl.w * W + space;
                continue;
            }
            // Only codes below 256 reach this point, so they index char_index directly.
            const uint8_t g = f.char_index[code];
            if (g != XFONT_NO_GLYPH)
                pen += f.dims[g].w * W + space;
        }
        drawnPages |= 1u << page;
    }

    // The font's own glyphs.
    xfont_set_texture(f.raster);
    float pen = x;
    for (unsigned long i = 0; i < size && text[i] != '\0';) {
        uint32_t code;
        const uint32_t len = decode(text, i, size, code);
        if (len == 0)
            break;
        i += len;
        uint32_t g;
        if (!glyphOf(f, code, g))
            continue;
        // Page codes and blank glyphs have indexes at or past f.size, so here they only move the
        // pen.
        if (code < 256 && g < f.size) {
            const basic_rect& d = f.dims[g];
            const basic_rect dst = {pen + d.x * W, y + d.y * H, d.w * W * f.scale[g].x,
                                    d.h * H * f.scale[g].y};
            const float skew =
                f.asset.skew != 0.0f ? f.asset.skew * (dst.h * fbHeight()) / f.asset.dv : 0.0f;
            xfont_tex_render_shadowed(*this, f.tex_bounds[g], dst, skew);
        }
        pen += f.dims[g].w * W + space;
    }
}

// Measures the text against max_width and returns its box. The width sums each glyph's advance
// plus the spacing between glyphs. size_out is the number of bytes the loop consumed.
basic_rect xfont::bounds(const char* text, unsigned long size, float max_width,
                         unsigned long& size_out) const {
    const xfont_data* fd = fontOf(*this);
    size_out = 0;
    if (fd == nullptr)
        return {0.0f, 0.0f, 0.0f, 0.0f};
    const xfont_data& f = *fd;
    // The line's top and height come from glyph 0's box.
    const basic_rect line = {0.0f, f.dims[0].y * height, 0.0f, f.dims[0].h * height};
    if (text == nullptr)
        return line;
    float total = 0.0f;
    unsigned long i = 0;
    while (i < size && text[i] != '\0') {
        uint32_t code;
        const uint32_t len = decode(text, i, size, code);
        if (len == 0)
            break;
        uint32_t g;
        if (!glyphOf(f, code, g)) {
            i += len;
            continue;
        }
        const float advance = f.dims[g].w * width;
        i += len;
        if (total + advance > max_width)
            break;
        total += advance + space;
    }
    // The trailing spacing is removed: two glyphs of advance 10 with space 2 sum to 24, which ends
    // as 22.
    if (total > 0.0f)
        total -= space;
    size_out = i;
    basic_rect r = line;
    r.w = total;
    return r;
}

basic_rect xfont::bounds(const char* text) const {
    unsigned long used;
    // The size and width are large enough that only the terminating NUL stops the measurement.
    return bounds(text, 1ul << 30, 1e38f, used);
}

void render_fill_rect(const basic_rect& rect, xColor_tag color) {
    if (rect.w <= 0.0f || rect.h <= 0.0f)
        return;
    // Uses the same saved-state array as a text pass, so a call inside one overwrites that pass's
    // saved values.
    xfont::set_render_state(nullptr);
    const float x0 = rect.x * fbWidth(), y0 = rect.y * fbHeight();
    const float x1 = (rect.x + rect.w) * fbWidth(), y1 = (rect.y + rect.h) * fbHeight();
    const float corners[4][2] = {{x0, y0}, {x0, y1}, {x1, y0}, {x1, y1}};
    RwIm2DVertex v[4];
    for (int i = 0; i < 4; i++) {
        v[i] = RwIm2DVertex{};
        RwIm2DVertexSetScreenX(&v[i], corners[i][0]);
        RwIm2DVertexSetScreenY(&v[i], corners[i][1]);
        RwIm2DVertexSetScreenZ(&v[i], nsz);
        RwIm2DVertexSetRecipCameraZ(&v[i], 1.0f);
        RwIm2DVertexSetIntRGBA(&v[i], color.r, color.g, color.b, color.a);
    }
    RwIm2DRenderPrimitive(rwPRIMTYPETRISTRIP, v, 4);
    xfont::restore_render_state();
}

void xFontInitModelCache() {
    for (model_cache_entry& e : model_cache) {
        e.id = 0;
        e.stamp = 0;
    }
}

xModelInstance* xFontModelCacheLookup(uint32_t modelId) {
    // The stamp rises on every lookup, hit or miss, so the freshest use always has the highest
    // stamp.
    const uint32_t stamp = ++model_cache_stamp;
    model_cache_entry* oldest = &model_cache[0];
    for (model_cache_entry& e : model_cache) {
        // An id of 0 never hits; it always goes to a load.
        if (modelId != 0 && e.id == modelId) {
            e.stamp = stamp;
            return e.model;
        }
        if (e.stamp < oldest->stamp)
            oldest = &e;
    }
    // On a miss the least recently used slot is reloaded, and its matrix is reset to identity
    // before the instance is rebuilt.
    RpAtomic* atomic =
        static_cast<RpAtomic*>(xSTFindAssetOfType(modelId, xFourCC('M', 'O', 'D', 'L'), nullptr));
    if (atomic == nullptr || oldest->model == nullptr)
        return nullptr;
    *oldest->model->Mat = xMat4x3{};
    oldest->model->Mat->right = {1.0f, 0.0f, 0.0f};
    oldest->model->Mat->up = {0.0f, 1.0f, 0.0f};
    oldest->model->Mat->at = {0.0f, 0.0f, 1.0f};
    xModelInstance* inst = xModelInstanceAllocReuse(atomic, nullptr, 0, 0, nullptr, oldest->model);
    if (inst == nullptr)
        return nullptr;
    oldest->id = modelId;
    oldest->stamp = stamp;
    return inst;
}

void xFontSetOverlaySource(xFontOverlaySettings (*source)()) {
    sOverlaySource = source;
}

void xFontPrintTopText() {
    if (sOverlaySource == nullptr)
        return;
    // The settings are pulled afresh on every call. The work-in-progress text blinks under
    // xFontWipStep, and the watermark is drawn whenever its string is not empty.
    const xFontOverlaySettings s = sOverlaySource();
    if (s.flashWIP) {
        if (!sWipLooked) {
            sWipLooked = true;
            sWipText = xTextFindString("TXT_WIP", nullptr);
        }
        uint8_t alpha = 0;
        if (xFontWipStep(s.frameTime, &alpha) && sWipText != nullptr) {
            xtextbox tb = xtextbox::create();
            // Fractions of the screen: 20 pixels out of 640 wide and 20 out of 480 high.
            tb.font.width = 0.03125f;
            tb.font.height = 0.0416667f;
            tb.font.color = {255, 255, 255, alpha};
            tb.font.shadow_color = {0, 0, 0, alpha};
            tb.bounds = {0.0f, 0.875f, 0.953125f, 0.0625f};
            tb.flags = 1;
            tb.set_text(sWipText);
            tb.render(tb.temp_layout(true), 0, -1);
        }
    }
    if (s.watermark != nullptr && s.watermark[0] != '\0') {
        xtextbox tb = xtextbox::create();
        // watermarkSize is in pixels of a 640 by 480 screen.
        tb.font.width = s.watermarkSize / 640.0f;
        tb.font.height = s.watermarkSize / 480.0f;
        tb.font.color = {255, 255, 255, s.watermarkAlpha};
        tb.font.shadow_color = {0, 0, 0, s.watermarkAlpha};
        tb.bounds = {0.0f, 0.05f, 0.95f, 1.5f * tb.font.height};
        tb.flags = 1;
        tb.set_text(s.watermark);
        tb.render(tb.temp_layout(true), 0, -1);
    }
}

bool xFontWipStep(float dt, uint8_t* alpha) {
    sWipTimer += dt;
    // Whole 1.55 s cycles are removed, so even a large step wraps correctly: a timer of 3.2
    // becomes 0.1.
    if (sWipTimer >= 1.55f)
        sWipTimer -= 1.55f * static_cast<float>(static_cast<int>(sWipTimer / 1.55f));
    const float t = sWipTimer;
    // Fades in over 0 to 0.5 s, stays full to 1.0 s, fades out to 1.5 s and is hidden until 1.55
    // s. A time of 0.25 gives f 0.5 and alpha 64; the peak alpha is 128.
    const float f = t < 0.5f ? t / 0.5f : (t <= 1.0f ? 1.0f : 1.5f - t);
    *alpha = f > 0.0f ? static_cast<uint8_t>(128.0f * f) : 0;
    return t < 1.5f;
}

float xFontWipTimer() {
    return sWipTimer;
}
