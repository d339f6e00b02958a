/*
 * Checks the host decoding of the console's blocked texture formats into plain RGBA bytes, the
 * block-padded byte sizes of levels and mip chains, and the texture dictionary reader that builds
 * rasters from stored console texels. Texel bytes go through hostGxTexDecode after decode checks
 * that their size matches hostGxTexLevelSize and that the palette holds two bytes per entry.
 * Dictionaries are written by mdlWriteTexDict and read back through a memory stream by readDict. A
 * failed read must leave E_RW_BADDATA as the error.
 */
#include "host/gfx/hostGxTexture.h"
#include "host/gfx/hostRwStream.h"
#include "host/gfx/hostRwTexDict.h"
#include "tools/lib/mdlWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

typedef std::array<int, 4> px;

// Decoded picture: four bytes per pixel, row by row, so at() reads (y * width + x) * 4.
struct decoded {
    RwUInt32 width;
    std::vector<RwUInt8> rgba;
    px at(RwUInt32 x, RwUInt32 y) const {
        const RwUInt8* p = &rgba[(size_t{y} * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

// Every call with an empty palette also requires hostGxTexPaletteEntries to give zero for that
// format, because the palette size is compared with entries times two.
decoded decode(RwUInt32 format, RwUInt32 paletteFormat, RwUInt32 w, RwUInt32 h,
               const std::vector<RwUInt8>& texels, const std::vector<RwUInt8>& palette = {}) {
    EXPECT_EQ(texels.size(), hostGxTexLevelSize(format, w, h));
    EXPECT_EQ(palette.size(), size_t{hostGxTexPaletteEntries(format)} * 2);
    // Pre-filling with 0xEE makes any byte the decoder leaves unwritten show up as a wrong value.
    decoded d{w, std::vector<RwUInt8>(size_t{w} * h * 4, 0xEE)};
    hostGxTexDecode(format, paletteFormat, w, h, texels.data(),
                    palette.empty() ? nullptr : palette.data(), d.rgba.data());
    return d;
}

// Writes a 16-bit value big-endian, high byte first, matching how the 16-bit formats are stored.
void put16(std::vector<RwUInt8>& v, size_t at, RwUInt16 x) {
    v[at] = static_cast<RwUInt8>(x >> 8);
    v[at + 1] = static_cast<RwUInt8>(x);
}

TEST(hostGxTexture, IntensityFormatsDecodeToGreyWithTheirAlpha) {
    // I4, 3 x 2 inside one 8 x 8 block: rows are 4 bytes, high nibble first.
    std::vector<RwUInt8> i4(32, 0);
    // Each 4-bit intensity widens by repeating its nibble, and alpha takes the same value: 3
    // becomes 0x33 and C becomes 0xCC.
    i4[0] = 0x3C;
    i4[1] = 0xF0;
    i4[4] = 0x10;
    i4[5] = 0x80;
    decoded d = decode(HOST_GX_TF_I4, 0, 3, 2, i4);
    EXPECT_EQ(d.at(0, 0), (px{0x33, 0x33, 0x33, 0x33}));
    EXPECT_EQ(d.at(1, 0), (px{0xCC, 0xCC, 0xCC, 0xCC}));
    EXPECT_EQ(d.at(2, 0), (px{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(d.at(0, 1), (px{0x11, 0x11, 0x11, 0x11}));
    EXPECT_EQ(d.at(1, 1), (px{0, 0, 0, 0}));
    EXPECT_EQ(d.at(2, 1), (px{0x88, 0x88, 0x88, 0x88}));

    // I8, 9 x 1: two 8 x 4 blocks side by side; texel 8 is the second block's first.
    std::vector<RwUInt8> i8(64, 0);
    // An 8 x 4 block of I8 takes 32 bytes, so a width of 9 needs two blocks and the second block's
    // first byte is at offset 32.
    i8[0] = 0x40;
    i8[7] = 0x7F;
    i8[32] = 0xA0;
    d = decode(HOST_GX_TF_I8, 0, 9, 1, i8);
    EXPECT_EQ(d.at(0, 0), (px{0x40, 0x40, 0x40, 0x40}));
    EXPECT_EQ(d.at(7, 0), (px{0x7F, 0x7F, 0x7F, 0x7F}));
    EXPECT_EQ(d.at(8, 0), (px{0xA0, 0xA0, 0xA0, 0xA0}));

    // IA4: alpha in the high nibble; IA8: alpha byte first.
    std::vector<RwUInt8> ia4(32, 0);
    ia4[0] = 0x5A;
    EXPECT_EQ(decode(HOST_GX_TF_IA4, 0, 1, 1, ia4).at(0, 0), (px{0xAA, 0xAA, 0xAA, 0x55}));
    std::vector<RwUInt8> ia8(32, 0);
    // IA8 blocks are 4 x 4 at two bytes per texel, so texel 5 sits in row 1, column 1, at bytes 10
    // and 11.
    ia8[10] = 0x80; // texel 5: (1, 1)
    ia8[11] = 0x20;
    EXPECT_EQ(decode(HOST_GX_TF_IA8, 0, 2, 2, ia8).at(1, 1), (px{0x20, 0x20, 0x20, 0x80}));
}

TEST(hostGxTexture, ColourFormatsWidenTheirFields) {
    // RGB565, 4 x 4: one block of sixteen big-endian texels.
    std::vector<RwUInt8> c565(32, 0);
    put16(c565, 0, 0xF800);
    put16(c565, 2, 0x07E0);
    put16(c565, 4, 0x001F);
    // 0x8410 splits into 16, 32 and 16. Repeating the top bits gives (16 << 3) | (16 >> 2) = 132
    // for red and (32 << 2) | (32 >> 4) = 130 for green.
    put16(c565, 30, 0x8410);
    decoded d = decode(HOST_GX_TF_RGB565, 0, 4, 4, c565);
    EXPECT_EQ(d.at(0, 0), (px{255, 0, 0, 255}));
    EXPECT_EQ(d.at(1, 0), (px{0, 255, 0, 255}));
    EXPECT_EQ(d.at(2, 0), (px{0, 0, 255, 255}));
    EXPECT_EQ(d.at(3, 3), (px{132, 130, 132, 255}));

    // RGB5A3: both forms, opaque 5:5:5 with the top bit and 3:4:4:4 without.
    std::vector<RwUInt8> c5a3(32, 0);
    put16(c5a3, 0, 0x8443);
    // With the top bit clear the alpha is 3 bits, here 3. It widens to (3 << 5) | (3 << 2) | (3 >>
    // 1) = 109, and A, 5 and C are repeated as nibbles.
    put16(c5a3, 2, 0x3A5C);
    put16(c5a3, 4, 0x7F00);
    put16(c5a3, 6, 0x0FFF);
    d = decode(HOST_GX_TF_RGB5A3, 0, 4, 1, c5a3);
    EXPECT_EQ(d.at(0, 0), (px{8, 16, 24, 255}));
    EXPECT_EQ(d.at(1, 0), (px{0xAA, 0x55, 0xCC, 109}));
    EXPECT_EQ(d.at(2, 0), (px{255, 0, 0, 255}));
    EXPECT_EQ(d.at(3, 0), (px{255, 255, 255, 0}));

    // RGBA8: (A, R) pairs in the first 32 bytes, (G, B) pairs in the second.
    std::vector<RwUInt8> c8888(64, 0);
    c8888[10] = 0x11; // texel 5 = (1, 1): A
    c8888[11] = 0x22; // R
    c8888[42] = 0x33; // G
    c8888[43] = 0x44; // B
    // A 3 x 3 picture is padded to one whole 4 x 4 block, so the 64 bytes cover it.
    d = decode(HOST_GX_TF_RGBA8, 0, 3, 3, c8888);
    EXPECT_EQ(d.at(1, 1), (px{0x22, 0x33, 0x44, 0x11}));
    EXPECT_EQ(d.at(0, 0), (px{0, 0, 0, 0}));
}

TEST(hostGxTexture, PaletteFormatsLookUpTheirEntries) {
    // C4 over RGB565, 10 x 1: the second 8 x 8 block holds texels 8 and 9.
    std::vector<RwUInt8> pal565(32, 0);
    // A C4 palette has 16 entries of two bytes each. Entry 3 is red and entry 15 is blue.
    put16(pal565, 2 * 3, 0xF800);
    put16(pal565, 2 * 15, 0x001F);
    std::vector<RwUInt8> c4(64, 0);
    // High nibble first: texel 0 takes index 3 and texel 1 takes index 0, which is the zeroed
    // entry, giving opaque black.
    c4[0] = 0x30;
    c4[32] = 0x0F;
    decoded d = decode(HOST_GX_TF_C4, HOST_GX_TL_RGB565, 10, 1, c4, pal565);
    EXPECT_EQ(d.at(0, 0), (px{255, 0, 0, 255}));
    EXPECT_EQ(d.at(1, 0), (px{0, 0, 0, 255}));
    EXPECT_EQ(d.at(9, 0), (px{0, 0, 255, 255}));

    // C8 over RGB5A3, 2 x 5: a second block row starts at y = 4.
    std::vector<RwUInt8> pal5a3(512, 0);
    put16(pal5a3, 2 * 200, 0x3A5C);
    std::vector<RwUInt8> c8(64, 0);
    // C8 blocks are 8 x 4 texels of 32 bytes, so the second block holds rows 4 to 7.
    c8[32 + 1] = 200; // (1, 4)
    d = decode(HOST_GX_TF_C8, HOST_GX_TL_RGB5A3, 2, 5, c8, pal5a3);
    EXPECT_EQ(d.at(1, 4), (px{0xAA, 0x55, 0xCC, 109}));

    // C14X2 over IA8: only the low 14 bits index.
    std::vector<RwUInt8> palIA8(2 * 16384, 0);
    put16(palIA8, 2 * 5, 0x7F40);
    put16(palIA8, 2 * 16383, 0xFF01);
    std::vector<RwUInt8> c14(32, 0);
    // 0xC005 keeps index 5 after its top two bits are dropped. 0x3FFF selects the last of the
    // 16384 entries.
    put16(c14, 0, 0xC005);
    put16(c14, 2, 0x3FFF);
    d = decode(HOST_GX_TF_C14X2, HOST_GX_TL_IA8, 2, 1, c14, palIA8);
    EXPECT_EQ(d.at(0, 0), (px{0x40, 0x40, 0x40, 0x7F}));
    EXPECT_EQ(d.at(1, 0), (px{1, 1, 1, 0xFF}));
}

TEST(hostGxTexture, CompressedBlocksHaveFourOrThreeColours) {
    // 6 x 5: one 8 x 8 block cut at the picture's edge. Sub-block 0 (top left) in the
    // four-colour mode (c0 > c1), sub-block 1 (top right) and 2 (bottom left) in the
    // three-colour mode with index 3 transparent.
    std::vector<RwUInt8> cmpr(32, 0);
    // Each 4 x 4 sub-block is 8 bytes: two RGB565 colours followed by four index bytes, one per
    // row with the first texel in the top two bits.
    put16(cmpr, 0, 0xF800);
    put16(cmpr, 2, 0x001F);
    // In four-colour mode, index 2 is (2 c0 + c1) / 3, which gives (170, 0, 85), and index 3 is
    // (c0 + 2 c1) / 3.
    cmpr[4] = 0x1B; // row 0: indices 0 1 2 3
    // Here c0 is smaller than c1, so index 0 gives blue at (4, 0) and index 1 gives red at (5, 0).
    // Columns 6 and 7 fall outside the 6-wide picture.
    put16(cmpr, 8, 0x001F);
    put16(cmpr, 10, 0xF800);
    cmpr[12] = 0x1B;
    put16(cmpr, 16, 0x07E0);
    put16(cmpr, 18, 0x07E0);
    // 0xC0 gives index 3 to (0, 4), which decodes to transparent black, and index 0 to (1, 4).
    cmpr[20] = 0xC0; // (0, 4): index 3
    decoded d = decode(HOST_GX_TF_CMPR, 0, 6, 5, cmpr);
    EXPECT_EQ(d.at(0, 0), (px{255, 0, 0, 255}));
    EXPECT_EQ(d.at(1, 0), (px{0, 0, 255, 255}));
    EXPECT_EQ(d.at(2, 0), (px{170, 0, 85, 255}));
    EXPECT_EQ(d.at(3, 0), (px{85, 0, 170, 255}));
    EXPECT_EQ(d.at(4, 0), (px{0, 0, 255, 255}));
    EXPECT_EQ(d.at(5, 0), (px{255, 0, 0, 255}));
    EXPECT_EQ(d.at(0, 4), (px{0, 0, 0, 0}));
    EXPECT_EQ(d.at(1, 4), (px{0, 255, 0, 255}));
    // Equal colours are the three-colour mode too: index 2 is their average.
    std::vector<RwUInt8> flat(32, 0);
    put16(flat, 0, 0x8410);
    put16(flat, 2, 0x8410);
    flat[4] = 0x80;
    EXPECT_EQ(decode(HOST_GX_TF_CMPR, 0, 1, 1, flat).at(0, 0), (px{132, 130, 132, 255}));
}

TEST(hostGxTexture, LevelSizesArePaddedToWholeBlocks) {
    // Worked examples: I4 at 9 x 8 needs two 8 x 8 blocks of 32 bytes, giving 64. RGBA8 at 5 x 5
    // needs 2 x 2 blocks of 64 bytes, giving 256. CMPR at 16 x 9 needs 2 x 2 blocks of 32 bytes,
    // giving 128. The unknown format 7 gives 0.
    const struct {
        RwUInt32 format, w, h;
        uint64_t bytes;
    } cases[] = {
        {HOST_GX_TF_I4, 9, 8, 64},     {HOST_GX_TF_I8, 8, 5, 64},
        {HOST_GX_TF_IA8, 5, 4, 64},    {HOST_GX_TF_RGBA8, 4, 4, 64},
        {HOST_GX_TF_RGBA8, 5, 5, 256}, {HOST_GX_TF_C14X2, 1, 1, 32},
        {HOST_GX_TF_CMPR, 16, 9, 128}, {7, 4, 4, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hostGxTexLevelSize(c.format, c.w, c.h), c.bytes) << c.format;
    // 16 x 8 RGB565 with all 5 levels: 16x8, 8x4, 4x2, 2x1, 1x1.
    EXPECT_EQ(hostGxTexDataSize(HOST_GX_TF_RGB565, 16, 8, 5), 256u + 64 + 32 + 32 + 32);
    // The level count runs until the larger side reaches 1: 16, 8, 4, 2, 1 gives five levels.
    EXPECT_EQ(hostGxTexMaxMips(16, 8), 5u);
    EXPECT_EQ(hostGxTexMaxMips(1, 1), 1u);
}

// ---- The texture dictionary's native textures -------------------------------------------

RwTexDictionary* readDict(const std::vector<uint8_t>& bytes) {
    // The stream reads directly from the caller's bytes, which must stay alive until the stream is
    // closed.
    RwMemory mem = {const_cast<RwUInt8*>(bytes.data()), static_cast<RwUInt32>(bytes.size())};
    RwStream* s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
    EXPECT_TRUE(RwStreamFindChunk(s, rwID_TEXDICTIONARY, nullptr, nullptr));
    RwTexDictionary* d = RwTexDictionaryStreamRead(s);
    RwStreamClose(s, nullptr);
    RwError e;
    RwErrorGet(&e);
    // Only a refused dictionary has its error code checked.
    if (!d) {
        EXPECT_EQ(e.errorCode, E_RW_BADDATA);
    }
    return d;
}

// For palette formats, stored holds the palette followed by the texels. Otherwise it holds the
// texels of every mip level in turn.
mdlTexture storedTexture(RwUInt32 format, RwUInt32 w, RwUInt32 h, std::vector<uint8_t> stored,
                         RwUInt32 mips = 1, RwUInt32 paletteFormat = HOST_GX_TL_RGB565) {
    mdlTexture t;
    t.name = "t";
    t.width = w;
    t.height = h;
    t.format = format;
    t.paletteFormat = paletteFormat;
    t.mips = mips;
    t.stored = std::move(stored);
    return t;
}

TEST(hostRwTexDict, RastersKeepTheirConsoleFormatAndDepth) {
    std::vector<uint8_t> pal(32, 0), c4(32, 0);
    put16(pal, 2, 0x07E0);
    c4[0] = 0x01;
    // Palette first (entry 1 is green), then the C4 block, where texel 0 takes index 0 and texel 1
    // takes index 1.
    std::vector<uint8_t> c4data = pal;
    c4data.insert(c4data.end(), c4.begin(), c4.end());
    std::vector<uint8_t> cmpr(32, 0);
    put16(cmpr, 0, 0xFFFF);
    const std::vector<mdlTexture> textures = {
        storedTexture(HOST_GX_TF_C4, 2, 1, c4data),
        storedTexture(HOST_GX_TF_CMPR, 8, 8, cmpr),
        storedTexture(HOST_GX_TF_RGB565, 4, 4, std::vector<uint8_t>(3 * 32, 0), 3),
    };
    RwTexDictionary* d = readDict(mdlWriteTexDict(textures));
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->numTextures, 3);
    const RwRaster* r = d->textures[0]->raster;
    EXPECT_EQ(r->gcnFormat, HOST_GX_TF_C4);
    EXPECT_EQ(RwRasterGetDepth(r), 4);
    EXPECT_TRUE(RwRasterGetFormat(r) & rwRASTERFORMATPAL4);
    // The raster's pixels are four bytes per texel, so byte 5 is texel 1's green.
    EXPECT_EQ(r->pixels[4 + 1], 255); // texel 1: palette entry 1, green
    EXPECT_EQ(d->textures[1]->raster->gcnFormat, HOST_GX_TF_CMPR);
    EXPECT_EQ(RwRasterGetDepth(d->textures[1]->raster), 4);
    // Three levels of a 4 x 4 RGB565 texture, at 4 x 4, 2 x 2 and 1 x 1, each pad to one 32-byte
    // block, giving the 96 bytes stored.
    EXPECT_EQ(RwRasterGetDepth(d->textures[2]->raster), 16);
    EXPECT_TRUE(RwRasterGetFormat(d->textures[2]->raster) & rwRASTERFORMATMIPMAP);
    RwTexDictionaryDestroy(d);
}

TEST(hostRwTexDict, SizesMipsOrPalettesThatDoNotFitRefuseTheDictionary) {
    const std::vector<uint8_t> block(32, 0);
    std::vector<uint8_t> c8(512 + 32, 0);
    // "too wide" stores exactly the I4 size (1024 blocks of 32 bytes), so its refusal rests on the
    // width alone. "more mips" asks for 4 levels when a 4 x 4 texture has only 3.
    const struct {
        const char* what;
        mdlTexture t;
    } cases[] = {
        {"texels short of the size", storedTexture(HOST_GX_TF_RGB565, 5, 4, block)},
        {"a mip level missing", storedTexture(HOST_GX_TF_RGB565, 4, 4, block, 2)},
        {"more mips than the size has",
         storedTexture(HOST_GX_TF_RGB565, 4, 4, std::vector<uint8_t>(32 * 4, 0), 4)},
        {"no mips", storedTexture(HOST_GX_TF_RGB565, 4, 4, block, 0)},
        {"palette missing", storedTexture(HOST_GX_TF_C8, 4, 4, block)},
        {"unknown palette format", storedTexture(HOST_GX_TF_C8, 8, 4, c8, 1, 3)},
        {"unknown format", storedTexture(7, 4, 4, block)},
        {"zero width", storedTexture(HOST_GX_TF_RGB565, 0, 4, block)},
        {"too wide", storedTexture(HOST_GX_TF_I4, 8192, 1, std::vector<uint8_t>(32768, 0))},
    };
    for (const auto& c : cases) {
        // A valid 8 x 4 I8 texture comes first in each dictionary.
        SCOPED_TRACE(c.what);
        // A good texture before it goes too: the dictionary is refused whole.
        EXPECT_EQ(readDict(mdlWriteTexDict({storedTexture(HOST_GX_TF_I8, 8, 4, block), c.t})),
                  nullptr);
    }
    // The same palette texture with its palette format in range reads.
    RwTexDictionary* d =
        readDict(mdlWriteTexDict({storedTexture(HOST_GX_TF_C8, 8, 4, c8, 1, HOST_GX_TL_RGB5A3)}));
    // 512 bytes of palette for 256 entries followed by one 32-byte C8 block matches the size, so
    // only the palette format differs from the refused case.
    EXPECT_NE(d, nullptr);
    RwTexDictionaryDestroy(d);
}

} // namespace
