// A font texture drawn by hand for the font and text tests: cells of 8 x 10 texels, four to a
// row, each with a known ink box, and the glyph pages the tests ask for.
#pragma once

#include "core/font/xFont.h"
#include "core/str/xString.h"
#include "host/gfx/hostRwRaster.h"
#include "platform/system/iSystem.h"
#include "testKit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace fontfixture {

constexpr uint32_t TEX_ID = 0x1234;
constexpr int CELL_W = 8, CELL_H = 10, PER_ROW = 4;

struct inkBox {
    int x, y, w, h; // within the cell
};

// The textures the fixture's finder answers with, by id.
struct textures {
    std::vector<std::pair<uint32_t, RwTexture*>> list;
    void add(uint32_t id, RwTexture* t) { list.push_back({id, t}); }
    RwTexture* find(uint32_t id) const {
        for (const auto& e : list)
            if (e.first == id)
                return e.second;
        return nullptr;
    }
    void clear() {
        for (const auto& e : list)
            RwTextureDestroy(e.second);
        list.clear();
    }
};

inline textures& shelf() {
    static textures t;
    return t;
}

inline RwTexture* findTexture(uint32_t id) {
    return shelf().find(id);
}

// A texture of w x h texels, white with alpha 0, with alpha 255 in the given boxes (cell i's
// box placed in cell i of the grid).
inline RwTexture* makeTexture(int w, int h, const std::vector<inkBox>& boxes) {
    RwRaster* r = RwRasterCreate(w, h, 0, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    for (int i = 0; i < w * h; i++) {
        r->pixels[i * 4 + 0] = r->pixels[i * 4 + 1] = r->pixels[i * 4 + 2] = 255;
        r->pixels[i * 4 + 3] = 0;
    }
    for (size_t i = 0; i < boxes.size(); i++) {
        const int cx = static_cast<int>(i % PER_ROW) * CELL_W,
                  cy = static_cast<int>(i / PER_ROW) * CELL_H;
        for (int y = boxes[i].y; y < boxes[i].y + boxes[i].h; y++)
            for (int x = boxes[i].x; x < boxes[i].x + boxes[i].w; x++)
                r->pixels[((cy + y) * w + cx + x) * 4 + 3] = 255;
    }
    return RwTextureCreate(r);
}

inline font_asset row(const char* chars, uint32_t flags = 0, int16_t spaceX = 0,
                      uint32_t texId = TEX_ID) {
    font_asset a{};
    a.tex_id = texId;
    a.du = CELL_W;
    a.dv = CELL_H;
    a.line_size = PER_ROW;
    a.space = {spaceX, 0};
    a.flags = flags;
    std::strncpy(a.char_set, chars, XFONT_MAX_CHARS);
    return a;
}

// Ink rows 1..7 of every cell, 4 texels wide from texel 2: every glyph's bottom is 9.
inline std::vector<inkBox> evenBoxes(size_t n) {
    return std::vector<inkBox>(n, inkBox{2, 1, 4, 7});
}

// The frame buffer size the fonts draw into, the kit started and the shelf emptied around
// each test.
class fontTest : public ::testing::Test {
  protected:
    uint32_t oldW = 0, oldH = 0;
    void SetUp() override {
        ASSERT_TRUE(qv27test::startKit(64, 64));
        oldW = FB_XRES;
        oldH = FB_YRES;
        FB_XRES = 640;
        FB_YRES = 480;
    }
    void TearDown() override {
        xFontSetBatchObserver(nullptr);
        xFontBuild(nullptr, 0, nullptr);
        shelf().clear();
        FB_XRES = oldW;
        FB_YRES = oldH;
    }
    // One font from a 32 x 64 texture of the characters, every cell inked alike.
    void buildEven(const char* chars, uint32_t flags = 0, int16_t spaceX = 0) {
        shelf().add(TEX_ID, makeTexture(32, 64, evenBoxes(std::strlen(chars))));
        const font_asset r = row(chars, flags, spaceX);
        xFontBuild(&r, 1, findTexture);
        ASSERT_EQ(xFontCount(), 1u);
    }
    static xfont handle(float w, float h) {
        xfont f{};
        f.width = w;
        f.height = h;
        f.color = {255, 255, 255, 255};
        f.shadow_color = {0, 0, 0, 255};
        f.shadow_x = 2.0f;
        f.shadow_y = 2.0f;
        f.clip = {0.0f, 0.0f, 1.0f, 1.0f};
        return f;
    }
};

// The vertices of every batch drawn since the last clear.
inline std::vector<xfont_vertex>& drawn() {
    static std::vector<xfont_vertex> v;
    return v;
}
inline void collect(const xfont_vertex* verts, uint32_t n) {
    drawn().insert(drawn().end(), verts, verts + n);
}

} // namespace fontfixture
