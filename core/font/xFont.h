// Bitmap fonts: the built-in fonts cut from the font textures at start-up, the localised
// glyph pages, one shared batch of screen quads, string measuring, filled rectangles, the
// model cache of the text markup and the top-of-frame overlays.
//
// Screen positions and sizes are fractions 0..1 of the frame buffer, origin top left.
// Text is a byte string: a byte below 0x80 is one character; a byte of 0x80 or more starts
// a two-byte character ((first & 0x7F) << 7) + (second & 0x7F). Code 0x3FFF is a marker
// that draws nothing and takes no room; codes 256 and up are glyphs of the localised pages.
#pragma once

#include "core/math/xColor.h"

#include <cstdint>

struct RwRaster;
struct RwTexture;
struct xModelInstance;

// A screen rectangle: x, y, width, height.
struct basic_rect {
    float x, y, w, h;
};

constexpr int XFONT_MAX_CHARS = 160;
// Glyph slots: the characters of the set, then the blank space and line-feed glyphs and the
// page template glyph.
constexpr int XFONT_MAX_GLYPHS = XFONT_MAX_CHARS + 3;
constexpr int XFONT_MAX_FONTS = 4;
constexpr int XFONT_MAX_PAGES = 16;
constexpr int XFONT_BATCH_VERTS = 240;
constexpr uint8_t XFONT_NO_GLYPH = 255;
constexpr uint32_t XFONT_MARKER = 0x3FFF;

// Font row flags.
constexpr uint32_t XFONT_CAPS_SERVE_LOWER = 0x1;
constexpr uint32_t XFONT_LOWER_SERVE_CAPS = 0x2;
constexpr uint32_t XFONT_BY_COLUMN = 0x4;
constexpr uint32_t XFONT_FIXED_WIDTH = 0x8;

// One font row: where its grid of cells lies in which texture, and the characters of the
// cells in cell order. `baseline` and `char_pos` are computed at start-up.
struct font_asset {
    uint32_t tex_id; // a value below 3 names a default font texture, replaced by its hash
    uint16_t u, v;   // texel of the top-left cell
    uint8_t du, dv;  // cell size in texels
    uint8_t line_size;
    uint8_t baseline;
    struct {
        int16_t x, y;
    } space;
    uint32_t flags;
    float skew;
    char char_set[XFONT_MAX_CHARS + 1];
    struct {
        uint8_t offset, size;
    } char_pos[XFONT_MAX_CHARS];
};

// The three default font textures, by index.
extern const char* const default_font_texture[3];
// The four built-in font rows.
extern const font_asset default_font_assets[XFONT_MAX_FONTS];

// One loaded font.
struct xfont_data {
    font_asset asset;
    uint32_t size;                           // characters of the set: the glyphs that are drawn
    uint8_t char_index[256];                 // glyph of each code, XFONT_NO_GLYPH for none
    uint8_t page_glyph;                      // the template glyph of localised page characters
    float iwidth, iheight;                   // 1 / texture width and height in texels
    basic_rect tex_bounds[XFONT_MAX_GLYPHS]; // texture rectangle of each glyph
    basic_rect dims[XFONT_MAX_GLYPHS];       // glyph box in cell units: x, y, advance, height
    struct {
        float x, y;
    } scale[XFONT_MAX_GLYPHS]; // part of the box the ink quad fills
    RwTexture* texture;
    RwRaster* raster;
};

// The font handle every text drawing takes by value.
struct xfont {
    uint32_t id;  // index into the loaded fonts
    float width;  // screen width of a full cell advance
    float height; // screen height of a cell
    float space;  // extra advance after every character
    xColor_tag color;
    xColor_tag shadow_color;
    float shadow_x, shadow_y; // drop-shadow offset in pixels
    basic_rect clip;          // nothing is drawn outside it

    // At start-up, after the font pack is loaded: builds the fonts, the pages and the model
    // cache. A font whose texture is missing is left out and later fonts move down.
    static void init();

    // Bracket irender calls made outside a text layout: save and set the text render states
    // with this font's raster; stop draws what is batched and restores them.
    void start_render() const;
    void stop_render() const;
    // Draws one line of text with its baseline at y, up to `size` bytes or a NUL; newlines
    // are not interpreted.
    void irender(const char* text, unsigned long size, float x, float y) const;
    void irender(const char* text, float x, float y) const { irender(text, 1ul << 30, x, y); }
    // The box of the text: (0, top, width, height) of a line; measuring stops at the first
    // character whose advance would pass max_width; size_out = the bytes read, the stopping
    // character included.
    basic_rect bounds(const char* text, unsigned long size, float max_width,
                      unsigned long& size_out) const;
    basic_rect bounds(const char* text) const;

    // The same state save and set as start_render, with the given raster, for callers that
    // draw their own textured quads; restore puts the saved states back (no batch draw).
    static void set_render_state(RwRaster* raster);
    static void restore_render_state();
};

// Fills a screen rectangle with a flat colour.
void render_fill_rect(const basic_rect& rect, xColor_tag color);

// Forgets the cached models (ids and stamps to 0); at every scene start.
void xFontInitModelCache();
// The instance of the model with this id through the cache of 8 (the least recently used
// entry is replaced); null when no model has the id, leaving the cache as it was.
xModelInstance* xFontModelCacheLookup(uint32_t modelId);

// Called by the game loop each frame right after the scene is rendered: the work-in-progress
// text and the watermark, as the overlay settings ask.
void xFontPrintTopText();

// What the top-of-frame overlays read each frame: the game's settings and the real frame
// time. Until set, no overlay is drawn.
struct xFontOverlaySettings {
    bool flashWIP;
    const char* watermark; // empty or null: none
    uint8_t watermarkAlpha;
    float watermarkSize;
    float frameTime; // real seconds of the last frame
};
void xFontSetOverlaySource(xFontOverlaySettings (*source)());
// The work-in-progress flash: the timer grows by dt and wraps at 1.55 s; true while the text
// shows (below 1.5 s), with the alpha of both colours, 128 x the fade (up over the first half
// second, full to 1 s, down after).
bool xFontWipStep(float dt, uint8_t* alpha);
float xFontWipTimer();

// Inner operations the markup tags draw with. One quad of `src` (texture units) into `dst`
// (screen units) cut by `clip`, in the colour, onto the batch; the shadowed form first adds
// the quad moved by the shadow offset in the shadow colour. Skew moves the top corners right
// and the bottom corners left by that many pixels.
void xfont_tex_render(const basic_rect& src, const basic_rect& dst, const basic_rect& clip,
                      xColor_tag color, float skew = 0.0f);
void xfont_tex_render_shadowed(const xfont& font, const basic_rect& src, const basic_rect& dst,
                               float skew = 0.0f);
// Draws the batch when it holds vertices.
void xfont_flush();
// Makes the raster the current texture, drawing the batch first when it changes.
void xfont_set_texture(RwRaster* raster);

// The loaded fonts: count and data (null past the count).
uint32_t xFontCount();
const xfont_data* xFontData(uint32_t id);
// Builds fonts from the given rows, finding textures (and the localised pages, by the hash
// of "lfont_%i") with `find`; xfont::init runs it on the built-in rows and the open packs.
void xFontBuild(const font_asset* rows, int count, RwTexture* (*find)(uint32_t id));
// The localised page textures found.
uint32_t xFontPageCount();

// What the batch holds, for tests: its vertices and how many, and the number of batch draws
// since start-up.
struct xfont_vertex {
    float x, y, z;
    uint8_t r, g, b, a;
    float u, v;
};
const xfont_vertex* xFontBatch(uint32_t* used);
uint32_t xFontBatchDraws();
// Called with the vertices of each batch as it is drawn (null: none); for tests and tools.
void xFontSetBatchObserver(void (*observer)(const xfont_vertex* verts, uint32_t count));
