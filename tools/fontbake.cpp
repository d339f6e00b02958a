// fontbake: writes the three font textures ("font_vq", "font1_vq", "font_numbers") as
// texture dictionaries, each glyph rendered from a TrueType font with FreeType.
//
//     fontbake OUTDIR FONTFILE
//
// Every cell of the built-in font rows (core/font/xFont.h) gets its Windows-1252 character,
// white, its coverage in alpha, standing on a common baseline row of the cell; a glyph that
// does not fit its cell is rendered smaller until it does. The textures are written to
// OUTDIR/NAME.rwtx. Built without FreeType, the dictionaries hold no texture: the game then
// finds no font and draws no text.

#include "core/font/xFont.h"
#include "tools/lib/mdlWriter.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#ifdef QV27_HAVE_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#endif

namespace {

struct textureSize {
    const char* name;
    uint32_t width, height;
};
const textureSize kTextures[3] = {
    {"font_vq", 256, 256}, {"font1_vq", 256, 256}, {"font_numbers", 128, 128}};

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

#ifdef QV27_HAVE_FREETYPE

// The Unicode character of a Windows-1252 byte.
uint32_t unicodeOf(uint8_t c) {
    static const uint16_t high[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    if (c >= 0x80 && c < 0xA0)
        return high[c - 0x80];
    return c;
}

// Renders one character into its cell: the largest size up to `size` pixels whose glyph fits
// the cell, its bottom on the baseline row, centred across.
void renderCell(FT_Face face, uint32_t code, int size, int baseline, mdlTexture& t, int x0, int y0,
                int du, int dv) {
    for (int s = size; s >= size / 2; s--) {
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(s)) != 0 ||
            FT_Load_Char(face, code, FT_LOAD_RENDER) != 0)
            return;
        const FT_Bitmap& b = face->glyph->bitmap;
        const int w = static_cast<int>(b.width), h = static_cast<int>(b.rows);
        const int top = baseline - face->glyph->bitmap_top;
        const bool fits = w <= du && top >= 0 && top + h <= dv;
        if (!fits && s > size / 2)
            continue;
        const int left = (du - w) / 2;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                const int cx = left + x, cy = top + y;
                if (cx < 0 || cy < 0 || cx >= du || cy >= dv)
                    continue;
                const uint8_t a = b.buffer[y * b.pitch + x];
                uint8_t* p = &t.rgba[(static_cast<size_t>(y0 + cy) * t.width + x0 + cx) * 4];
                p[3] = a > p[3] ? a : p[3];
            }
        return;
    }
}

#endif

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fontbake OUTDIR FONTFILE\n");
        return 2;
    }
    const std::string outDir = argv[1];
    std::vector<mdlTexture> textures(3);
    for (int i = 0; i < 3; i++) {
        mdlTexture& t = textures[static_cast<size_t>(i)];
        t.name = kTextures[i].name;
        t.width = kTextures[i].width;
        t.height = kTextures[i].height;
        t.filterAddressing = 0x3302; // linear, clamped in u and v
        t.rgba.assign(static_cast<size_t>(t.width) * t.height * 4, 255);
        for (size_t p = 3; p < t.rgba.size(); p += 4)
            t.rgba[p] = 0;
    }
    bool baked = false;
#ifdef QV27_HAVE_FREETYPE
    FT_Library lib;
    FT_Face face;
    if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, argv[2], 0, &face) != 0) {
        std::fprintf(stderr, "fontbake: cannot open the font \"%s\"\n", argv[2]);
        return 1;
    }
    for (const font_asset& row : default_font_assets) {
        if (row.tex_id >= 3)
            continue;
        mdlTexture& t = textures[row.tex_id];
        // The glyph size and baseline row for the cell height: a capital fills about two
        // thirds of the cell, with room for accents above and descenders below.
        const int size = row.dv * 4 / 5 + (row.dv >= 20 ? 1 : 0);
        const int baseline = row.dv - (row.dv + 4) / 5;
        for (int i = 0; i < XFONT_MAX_CHARS && row.char_set[i] != '\0'; i++) {
            const int col = (row.flags & XFONT_BY_COLUMN) ? i / row.line_size : i % row.line_size;
            const int line = (row.flags & XFONT_BY_COLUMN) ? i % row.line_size : i / row.line_size;
            const int x0 = row.u + row.du * col, y0 = row.v + row.dv * line;
            if (x0 + row.du > static_cast<int>(t.width) || y0 + row.dv > static_cast<int>(t.height))
                continue;
            renderCell(face, unicodeOf(static_cast<uint8_t>(row.char_set[i])), size, baseline, t,
                       x0, y0, row.du, row.dv);
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    baked = true;
#else
    (void)argv[2];
#endif
    for (const mdlTexture& t : textures) {
        std::vector<mdlTexture> one;
        if (baked)
            one.push_back(t);
        if (!writeFile(outDir + "/" + t.name + ".rwtx", mdlWriteTexDict(one))) {
            std::fprintf(stderr, "fontbake: cannot write %s/%s.rwtx\n", outDir.c_str(),
                         t.name.c_str());
            return 1;
        }
    }
    return 0;
}
