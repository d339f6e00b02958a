#include "core/font/xFont.h"

#include "fontFixture.h"
#include "host/gfx/hostRwRenderState.h"

#include <gtest/gtest.h>

#include <vector>

using namespace fontfixture;

namespace {

class xFontTest : public fontTest {};

// The glyph quad of a shadowed glyph: the second six of its twelve vertices.
struct quad {
    float x0, y0, x1, y1, u0, v0, u1, v1;
};
quad quadAt(const xfont_vertex* v) {
    return {v[0].x, v[0].y, v[5].x, v[5].y, v[0].u, v[0].v, v[5].u, v[5].v};
}

} // namespace

// ---- Start-up: the spacing and glyph passes ---------------------------------------------

TEST_F(xFontTest, SpacingPassFindsInkOffsetsWidthsAndTheMostFrequentBottom) {
    // Ink boxes: A at x 2..5, rows 1..7 (bottom 1 + 7 + 1 = 9); B at x 1..6, rows 2..7
    // (bottom 9); C at x 0..2, all ten rows (bottom 11); D at x 3..3, rows 0..3 (bottom 5).
    shelf().add(TEX_ID,
                makeTexture(32, 64, {{2, 1, 4, 7}, {1, 2, 6, 6}, {0, 0, 3, 10}, {3, 0, 1, 4}}));
    const font_asset r = row("ABCD", 0, 1);
    xFontBuild(&r, 1, findTexture);
    ASSERT_EQ(xFontCount(), 1u);
    const xfont_data& f = *xFontData(0);
    EXPECT_EQ(f.asset.baseline, 9);
    const struct {
        char c;
        int offset, size, cellX;
    } cases[] = {{'A', 2, 4, 0}, {'B', 1, 6, 8}, {'C', 0, 3, 16}, {'D', 3, 1, 24}};
    for (const auto& c : cases) {
        const uint8_t g = f.char_index[static_cast<uint8_t>(c.c)];
        ASSERT_LT(g, f.size) << c.c;
        EXPECT_EQ(f.asset.char_pos[g].offset, c.offset) << c.c;
        EXPECT_EQ(f.asset.char_pos[g].size, c.size) << c.c;
        // Texture rectangle: from the ink's left edge, (width - 0.5) across, the cell's
        // height less half a texel down.
        EXPECT_FLOAT_EQ(f.tex_bounds[g].x, (c.cellX + c.offset) / 32.0f) << c.c;
        EXPECT_FLOAT_EQ(f.tex_bounds[g].y, 0.0f) << c.c;
        EXPECT_FLOAT_EQ(f.tex_bounds[g].w, (c.size - 0.5f) / 32.0f) << c.c;
        EXPECT_FLOAT_EQ(f.tex_bounds[g].h, 9.5f / 64.0f) << c.c;
        // Box in cell units: the baseline above the cell's top, the ink plus the extra
        // texel of space.x across a cell of du + space.x.
        EXPECT_FLOAT_EQ(f.dims[g].y, -0.9f) << c.c;
        EXPECT_FLOAT_EQ(f.dims[g].w, (c.size + 1.0f) / 9.0f) << c.c;
        EXPECT_FLOAT_EQ(f.scale[g].x, c.size / (c.size + 1.0f)) << c.c;
    }
}

TEST_F(xFontTest, GlyphTableFlagsAndBlankGlyphs) {
    // Capitals serve the lower case (font 0's flag): "a" takes the glyph of "A".
    buildEven("AB\xC4", XFONT_CAPS_SERVE_LOWER);
    const xfont_data* f = xFontData(0);
    EXPECT_EQ(f->char_index['a'], f->char_index['A']);
    EXPECT_EQ(f->char_index['b'], f->char_index['B']);
    EXPECT_EQ(f->char_index[0xE4], f->char_index[0xC4]);
    EXPECT_EQ(f->char_index['c'], XFONT_NO_GLYPH);

    xFontSetBatchObserver(collect);
    drawn().clear();
    const xfont h = handle(0.1f, 0.1f);
    h.start_render();
    h.irender("a", 0.1f, 0.5f);
    h.stop_render();
    const std::vector<xfont_vertex> lower = drawn();
    drawn().clear();
    h.start_render();
    h.irender("A", 0.1f, 0.5f);
    h.stop_render();
    ASSERT_EQ(lower.size(), 12u);
    ASSERT_EQ(drawn().size(), 12u);
    for (int i = 0; i < 12; i++) {
        EXPECT_EQ(lower[i].u, drawn()[i].u);
        EXPECT_EQ(lower[i].x, drawn()[i].x);
    }
}

TEST_F(xFontTest, AMissingSpaceGetsHalfACellOrAWholeOneInAFixedWidthFont) {
    const struct {
        uint32_t flags;
        float advance;
    } cases[] = {{0, 0.5f}, {XFONT_FIXED_WIDTH, 1.0f}};
    for (const auto& c : cases) {
        buildEven("AB", c.flags);
        const xfont h = handle(0.1f, 0.1f);
        EXPECT_FLOAT_EQ(h.bounds(" ").w, 0.1f * c.advance) << c.flags;
        // The line feed takes no room.
        EXPECT_FLOAT_EQ(h.bounds("\n").w, 0.0f);
        xFontBuild(nullptr, 0, nullptr);
        shelf().clear();
    }
}

TEST_F(xFontTest, AMissingTextureOrAGridLargerThanItsRasterDropsTheFont) {
    shelf().add(TEX_ID, makeTexture(32, 64, evenBoxes(4)));
    shelf().add(0x99, makeTexture(32, 20, evenBoxes(4)));
    // Rows: a missing texture; a grid of 12 characters in 3 rows of 10 texels on a raster
    // 20 texels high; the good font.
    const font_asset rows[3] = {row("AB", 0, 0, 0x77), row("ABCDEFGHIJKL", 0, 0, 0x99),
                                row("XY", 0, 0, TEX_ID)};
    xFontBuild(rows, 3, findTexture);
    ASSERT_EQ(xFontCount(), 1u);
    EXPECT_EQ(xFontData(0)->asset.tex_id, TEX_ID);
    EXPECT_NE(xFontData(0)->char_index['X'], XFONT_NO_GLYPH);
    EXPECT_EQ(xFontData(1), nullptr);
    // A handle of a font that is not there draws and measures nothing.
    xfont h = handle(0.1f, 0.1f);
    h.id = 1;
    EXPECT_EQ(h.bounds("XY").w, 0.0f);
    uint32_t used = 0;
    h.irender("XY", 0.1f, 0.5f);
    xFontBatch(&used);
    EXPECT_EQ(used, 0u);
}

TEST_F(xFontTest, BuiltInRowsHoldTheirCharacterCounts) {
    const struct {
        int font;
        size_t chars;
    } cases[] = {{0, 84}, {1, 117}, {2, 54}, {3, 10}};
    for (const auto& c : cases)
        EXPECT_EQ(std::strlen(default_font_assets[c.font].char_set), c.chars) << c.font;
    EXPECT_EQ(default_font_assets[1].char_set[114], '\x99'); // the trade mark sign
}

// ---- Drawing -------------------------------------------------------------------------------

TEST_F(xFontTest, TwoByteCodesAndTheMarker) {
    buildEven("AB\xFC");
    const xfont h = handle(0.1f, 0.1f);
    const xfont_data* f = xFontData(0);
    h.start_render();
    // 0x81 0x7C is ((1 << 7) + 0x7C) = 0xFC.
    h.irender("\x81\x7C", 0.1f, 0.5f);
    uint32_t used = 0;
    const xfont_vertex* v = xFontBatch(&used);
    ASSERT_EQ(used, 12u);
    const quad q = quadAt(v + 6);
    EXPECT_FLOAT_EQ(q.u0, f->tex_bounds[2].x);
    EXPECT_FLOAT_EQ(q.v0, f->tex_bounds[2].y);
    // Code 0x3FFF draws nothing and takes no room.
    h.irender("\xFF\x7F", 0.1f, 0.5f);
    xFontBatch(&used);
    EXPECT_EQ(used, 12u);
    EXPECT_EQ(h.bounds("\xFF\x7F").w, 0.0f);
    EXPECT_FLOAT_EQ(h.bounds("A\xFF\x7F"
                             "B")
                        .w,
                    h.bounds("AB").w);
    // A lead byte without its second byte ends the text.
    h.irender("\x81", 0.1f, 0.5f);
    xFontBatch(&used);
    EXPECT_EQ(used, 12u);
    h.stop_render();
}

TEST_F(xFontTest, GlyphQuadAndShadowPlacement) {
    buildEven("AB");
    xfont h = handle(0.1f, 0.1f);
    h.color = {10, 20, 30, 40};
    h.shadow_color = {1, 2, 3, 4};
    h.start_render();
    h.irender("A", 0.25f, 0.5f);
    uint32_t used = 0;
    const xfont_vertex* v = xFontBatch(&used);
    ASSERT_EQ(used, 12u);
    // The glyph: 4 ink texels of an 8-texel cell wide, one cell high, its top 0.9 cell above
    // the baseline.
    const quad g = quadAt(v + 6);
    EXPECT_FLOAT_EQ(g.x0, 0.25f * 640.0f);
    EXPECT_FLOAT_EQ(g.y0, (0.5f - 0.09f) * 480.0f);
    EXPECT_FLOAT_EQ(g.x1, (0.25f + 0.05f) * 640.0f);
    EXPECT_FLOAT_EQ(g.y1, (0.5f + 0.01f) * 480.0f);
    EXPECT_EQ(v[6].r, 10);
    EXPECT_EQ(v[6].a, 40);
    // The shadow first, two pixels right and down, in the shadow colour.
    const quad s = quadAt(v);
    EXPECT_FLOAT_EQ(s.x0, g.x0 + 2.0f);
    EXPECT_FLOAT_EQ(s.y0, g.y0 + 2.0f);
    EXPECT_EQ(v[0].r, 1);
    EXPECT_EQ(v[0].a, 4);
    // Corners: top-left, bottom-left, top-right, top-right, bottom-left, bottom-right.
    EXPECT_EQ(v[7].x, v[6].x);
    EXPECT_EQ(v[8].y, v[6].y);
    EXPECT_EQ(v[9].x, v[8].x);
    EXPECT_EQ(v[10].y, v[7].y);
    h.stop_render();
}

TEST_F(xFontTest, BoundsAddOneSpaceBetweenCharactersAndStopAtTheWidth) {
    buildEven("AB");
    xfont h = handle(0.1f, 0.1f);
    h.space = 0.01f;
    const float a = 0.1f * xFontData(0)->dims[0].w;
    EXPECT_FLOAT_EQ(h.bounds("AB").w, 2 * a + 0.01f);
    EXPECT_FLOAT_EQ(h.bounds("A").w, a);
    unsigned long used = 99;
    EXPECT_EQ(h.bounds("", 1ul << 30, 1e38f, used).w, 0.0f);
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(h.bounds(nullptr, 1ul << 30, 1e38f, used).w, 0.0f);
    EXPECT_EQ(used, 0u);
    // The third character would pass the width: it stops there, counted in the bytes read.
    const basic_rect r = h.bounds("ABAB", 1ul << 30, 2.5f * a, used);
    EXPECT_FLOAT_EQ(r.w, 2 * a + 0.01f);
    EXPECT_EQ(used, 3u);
    EXPECT_FLOAT_EQ(r.h, 0.1f);
    EXPECT_FLOAT_EQ(r.y, -0.09f);
}

TEST_F(xFontTest, PagesThenTheFontEachBoundOnceADrawOnEveryChange) {
    buildEven("AB");
    shelf().add(xStrHash("lfont_0"), makeTexture(256, 256, {}));
    shelf().add(xStrHash("lfont_1"), makeTexture(256, 256, {}));
    const font_asset r = row("AB");
    xFontBuild(&r, 1, findTexture);
    ASSERT_EQ(xFontPageCount(), 2u);
    xFontSetBatchObserver(collect);
    drawn().clear();
    const xfont h = handle(0.1f, 0.1f);
    const uint32_t before = xFontBatchDraws();
    h.start_render();
    // Code 256 (page 0, glyph 0: bytes 0x82 0x80), code 416 (page 1, glyph 16: 0x83 0xA0),
    // then "A".
    h.irender("\x82\x80\x83\xA0"
              "A",
              0.0f, 0.5f);
    h.stop_render();
    EXPECT_EQ(xFontBatchDraws() - before, 3u);
    ASSERT_EQ(drawn().size(), 36u);
    // Page glyphs take the template glyph's whole cell, their source one 21/256 cell.
    const quad p0 = quadAt(drawn().data() + 6);
    EXPECT_FLOAT_EQ(p0.x0, 0.0f);
    EXPECT_FLOAT_EQ(p0.u1, 21.0f / 256.0f);
    const quad p1 = quadAt(drawn().data() + 18);
    EXPECT_FLOAT_EQ(p1.x0, 0.1f * 640.0f);
    EXPECT_FLOAT_EQ(p1.u0, (16 % 12) * 21.0f / 256.0f);
    EXPECT_FLOAT_EQ(p1.v0, (16 / 12) * 21.0f / 256.0f);
    const quad a = quadAt(drawn().data() + 30);
    EXPECT_FLOAT_EQ(a.x0, 0.2f * 640.0f);
}

TEST_F(xFontTest, ClippingCutsQuadsAndTheirSourceInProportion) {
    buildEven("AB");
    xfont::set_render_state(nullptr);
    uint32_t used = 0;
    // Half outside on the right: x 0.5 .. 0.7 cut at 0.6.
    xfont_tex_render({0.0f, 0.0f, 1.0f, 1.0f}, {0.5f, 0.25f, 0.2f, 0.5f}, {0.0f, 0.0f, 0.6f, 1.0f},
                     {255, 255, 255, 255});
    const xfont_vertex* v = xFontBatch(&used);
    ASSERT_EQ(used, 6u);
    quad q = quadAt(v);
    EXPECT_FLOAT_EQ(q.x0, 320.0f);
    EXPECT_FLOAT_EQ(q.x1, 384.0f);
    EXPECT_FLOAT_EQ(q.u0, 0.0f);
    EXPECT_FLOAT_EQ(q.u1, 0.5f);
    EXPECT_FLOAT_EQ(q.v1, 1.0f);
    // Cut at the top: a quarter of the height goes, a quarter of the source with it.
    xfont_tex_render({0.0f, 0.0f, 1.0f, 1.0f}, {0.1f, 0.0f, 0.2f, 0.4f}, {0.0f, 0.1f, 1.0f, 1.0f},
                     {255, 255, 255, 255});
    v = xFontBatch(&used);
    ASSERT_EQ(used, 12u);
    q = quadAt(v + 6);
    EXPECT_FLOAT_EQ(q.y0, 48.0f);
    EXPECT_FLOAT_EQ(q.v0, 0.25f);
    // Wholly outside, or empty: no vertices.
    xfont_tex_render({0, 0, 1, 1}, {0.7f, 0.0f, 0.1f, 0.1f}, {0.0f, 0.0f, 0.6f, 1.0f}, {});
    xfont_tex_render({0, 0, 1, 1}, {0.1f, 0.0f, 0.0f, 0.1f}, {0.0f, 0.0f, 1.0f, 1.0f}, {});
    xFontBatch(&used);
    EXPECT_EQ(used, 12u);
    xfont_flush();
    xfont::restore_render_state();
}

TEST_F(xFontTest, TheBatchHolds240VerticesTheNextQuadDrawsItFirst) {
    buildEven("AB");
    xfont::set_render_state(nullptr);
    const uint32_t before = xFontBatchDraws();
    uint32_t used = 0;
    for (int i = 0; i < 40; i++)
        xfont_tex_render({0, 0, 1, 1}, {0.1f, 0.1f, 0.1f, 0.1f}, {0, 0, 1, 1}, {});
    xFontBatch(&used);
    EXPECT_EQ(used, 240u);
    EXPECT_EQ(xFontBatchDraws(), before);
    xfont_tex_render({0, 0, 1, 1}, {0.1f, 0.1f, 0.1f, 0.1f}, {0, 0, 1, 1}, {});
    xFontBatch(&used);
    EXPECT_EQ(used, 6u);
    EXPECT_EQ(xFontBatchDraws(), before + 1);
    xfont_flush();
    xfont::restore_render_state();
}

TEST_F(xFontTest, TheEightRenderStatesComeBack) {
    buildEven("AB");
    const RwRenderState states[8] = {rwRENDERSTATEFOGENABLE,   rwRENDERSTATESRCBLEND,
                                     rwRENDERSTATEDESTBLEND,   rwRENDERSTATEVERTEXALPHAENABLE,
                                     rwRENDERSTATESHADEMODE,   rwRENDERSTATEZWRITEENABLE,
                                     rwRENDERSTATEZTESTENABLE, rwRENDERSTATETEXTUREFILTER};
    const RwInt32 values[8] = {1, rwBLENDONE, rwBLENDZERO,    0, rwSHADEMODEGOURAUD,
                               1, 1,          rwFILTERNEAREST};
    for (int i = 0; i < 8; i++)
        RwRenderStateSet(states[i], rwIntState(values[i]));
    const xfont h = handle(0.1f, 0.1f);
    h.start_render();
    RwInt32 v = 0;
    RwRenderStateGet(rwRENDERSTATESRCBLEND, &v);
    EXPECT_EQ(v, rwBLENDSRCALPHA);
    RwRenderStateGet(rwRENDERSTATEZTESTENABLE, &v);
    EXPECT_EQ(v, 0);
    RwRaster* raster = nullptr;
    RwRenderStateGet(rwRENDERSTATETEXTURERASTER, &raster);
    EXPECT_EQ(raster, xFontData(0)->raster);
    h.irender("AB", 0.1f, 0.5f);
    h.stop_render();
    for (int i = 0; i < 8; i++) {
        RwInt32 now = -1;
        RwRenderStateGet(states[i], &now);
        EXPECT_EQ(now, values[i]) << i;
    }
    RwRenderStateGet(rwRENDERSTATETEXTURERASTER, &raster);
    EXPECT_EQ(raster, nullptr);
}

TEST_F(xFontTest, FillRectDrawsAFlatStrip) {
    FB_XRES = 64;
    FB_YRES = 64;
    qv27test::testCamera cam(64, 64);
    RwCameraBeginUpdate(cam.camera);
    render_fill_rect({0.25f, 0.25f, 0.5f, 0.5f}, {200, 100, 50, 255});
    render_fill_rect({0.0f, 0.0f, 0.0f, 1.0f}, {255, 255, 255, 255});
    RwCameraEndUpdate(cam.camera);
    const auto inside = cam.pixel(32, 32);
    EXPECT_EQ(inside[0], 200);
    EXPECT_EQ(inside[1], 100);
    EXPECT_EQ(cam.pixel(5, 5)[0], 0);
    EXPECT_EQ(cam.pixel(1, 32)[0], 0);
}

// ---- The work-in-progress flash ----------------------------------------------------------

TEST_F(xFontTest, WorkInProgressAlphaRisesHoldsFallsAndWrapsAt155) {
    xFontBuild(nullptr, 0, nullptr);
    const struct {
        float t;
        bool shows;
        int alpha;
    } steps[] = {{0.25f, true, 64}, {0.75f, true, 128}, {1.0f, true, 128}, {1.25f, true, 32},
                 {1.5f, false, 0},  {1.75f, true, 51}}; // 1.75 wraps to 0.2: 128 x 0.4
    float at = 0.0f;
    for (const auto& s : steps) {
        uint8_t alpha = 255;
        const bool shows = xFontWipStep(s.t - at, &alpha);
        at = s.t;
        EXPECT_EQ(shows, s.shows) << s.t;
        if (s.shows) {
            EXPECT_NEAR(alpha, s.alpha, 1) << s.t;
        }
    }
    EXPECT_NEAR(xFontWipTimer(), 0.2f, 1e-5f);
}
