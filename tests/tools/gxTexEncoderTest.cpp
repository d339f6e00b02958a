/*
 * Round-trips pictures through the texture encoder and the host decoder. gxTexEncode makes texels
 * and a palette for a format, hostGxTexDecode turns level 0 back into RGBA, and each channel must
 * come back within the format's tolerance. Further tests cover alpha in 5A3 and the compressed
 * format, the layout and averaging of mip levels, and requests the encoder refuses.
 */
#include "host/gfx/hostGxTexture.h"
#include "tools/lib/gxTexEncoder.h"
#include "tools/lib/mdlWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

std::vector<uint8_t> decodeLevel0(uint32_t format, uint32_t paletteFormat, uint32_t w, uint32_t h,
                                  const std::vector<uint8_t>& palette,
                                  const std::vector<uint8_t>& texels) {
    std::vector<uint8_t> out(size_t{w} * h * 4);
    hostGxTexDecode(format, paletteFormat, w, h, texels.data(), palette.data(), out.data());
    return out;
}

// The weights 77 + 150 + 29 sum to 256, so the shift keeps the result in 0..255: white gives 255.
int luma(const uint8_t* p) {
    return (77 * p[0] + 150 * p[1] + 29 * p[2]) >> 8;
}

TEST(gxTexEncoder, EveryFormatKeepsThePictureWithinItsPrecision) {
    // 13 x 10 (not whole blocks of any format), checkered in cells of 4 that fall on the
    // compressed format's sub-blocks; one colour translucent.
    mdlTexture t = mdlChecker("t", 13, 4, {200, 120, 40, 255}, {30, 60, 250, 255});
    t.height = 10;
    t.rgba.resize(13 * 10 * 4);
    const struct {
        const char* name;
        uint32_t format, palette;
        int tolerance;  // per colour channel
        bool intensity; // grey: compare the luma; alpha is the intensity (or dropped)
        bool alpha;     // alpha kept (else opaque, or the intensity)
    } cases[] = {
        {"I4", HOST_GX_TF_I4, 0, 8, true, false},
        {"I8", HOST_GX_TF_I8, 0, 0, true, false},
        {"IA4", HOST_GX_TF_IA4, 0, 8, true, true},
        {"IA8", HOST_GX_TF_IA8, 0, 0, true, true},
        {"RGB565", HOST_GX_TF_RGB565, 0, 4, false, false},
        {"RGB5A3", HOST_GX_TF_RGB5A3, 0, 4, false, false},
        {"RGBA8", HOST_GX_TF_RGBA8, 0, 0, false, true},
        {"C4/RGB565", HOST_GX_TF_C4, HOST_GX_TL_RGB565, 4, false, false},
        {"C8/RGB5A3", HOST_GX_TF_C8, HOST_GX_TL_RGB5A3, 4, false, false},
        {"C14X2/IA8", HOST_GX_TF_C14X2, HOST_GX_TL_IA8, 0, true, true},
        {"CMPR", HOST_GX_TF_CMPR, 0, 4, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at 99 so a lookup that writes nothing fails the check below.
        uint32_t named = 99;
        // Only the name before '/', so "C4/RGB565" looks up "C4".
        ASSERT_TRUE(gxTexFormatFromName(
            std::string(c.name).substr(0, std::string(c.name).find('/')), &named));
        EXPECT_EQ(named, c.format);
        std::vector<uint8_t> palette, texels;
        ASSERT_TRUE(gxTexEncode(c.format, c.palette, 13, 10, 1, t.rgba, &palette, &texels));
        EXPECT_EQ(texels.size(), hostGxTexLevelSize(c.format, 13, 10));
        EXPECT_EQ(palette.size(), size_t{hostGxTexPaletteEntries(c.format)} * 2);
        const std::vector<uint8_t> out = decodeLevel0(c.format, c.palette, 13, 10, palette, texels);
        for (size_t p = 0; p < 13 * 10; p++) {
            const uint8_t* in = &t.rgba[p * 4];
            const uint8_t* o = &out[p * 4];
            const int want = luma(in);
            for (int k = 0; k < 3; k++)
                ASSERT_LE(std::abs(o[k] - (c.intensity ? want : in[k])), c.tolerance) << p;
            // Grey formats without alpha decode alpha equal to the intensity; every other case
            // must come back opaque.
            ASSERT_EQ(o[3], c.intensity && !c.alpha ? o[0] : 255) << p;
        }
    }
}

TEST(gxTexEncoder, AlphaSurvivesTheFormatsThatKeepIt) {
    // Four pixels: opaque red, a dark colour at alpha 96, a grey at alpha 10, opaque green.
    std::vector<uint8_t> rgba = {255, 0, 0, 255, 16, 32, 48, 96, 9, 9, 9, 10, 0, 255, 0, 255};
    std::vector<uint8_t> palette, texels;
    // 5A3: translucent texels take the 3-bit alpha form.
    ASSERT_TRUE(gxTexEncode(HOST_GX_TF_RGB5A3, 0, 2, 2, 1, rgba, &palette, &texels));
    std::vector<uint8_t> out = decodeLevel0(HOST_GX_TF_RGB5A3, 0, 2, 2, palette, texels);
    EXPECT_EQ(out[3], 255);
    EXPECT_NEAR(out[7], 96, 18);
    EXPECT_NEAR(out[4], 16, 8);
    // Compressed: a texel under half alpha makes its sub-block three-colour, that texel
    // transparent black and the others opaque.
    ASSERT_TRUE(gxTexEncode(HOST_GX_TF_CMPR, 0, 2, 2, 1, rgba, &palette, &texels));
    out = decodeLevel0(HOST_GX_TF_CMPR, 0, 2, 2, palette, texels);
    // Pixel 2, at alpha 10, is under half: its four bytes come back zero.
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 8, out.begin() + 12),
              (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(out[3], 255);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[13], 255);
}

TEST(gxTexEncoder, MipLevelsFollowTheTopLevelAndBadRequestsAreRefused) {
    // A 4 x 4 checker of 1-pixel cells averages to grey on level 1.
    mdlTexture t = mdlChecker("t", 4, 1, {0, 0, 0, 255}, {255, 255, 255, 255});
    std::vector<uint8_t> palette, texels;
    ASSERT_TRUE(gxTexEncode(HOST_GX_TF_I8, 0, 4, 4, 3, t.rgba, &palette, &texels));
    ASSERT_EQ(texels.size(), hostGxTexDataSize(HOST_GX_TF_I8, 4, 4, 3));
    // Levels 4 × 4, 2 × 2 and 1 × 1; level 0's one block takes 32 bytes, so level 1 starts at 32
    // and level 2 at 64, each the mean of black and white, 128.
    EXPECT_EQ(texels[32], 128); // level 1 starts after level 0's one block
    EXPECT_EQ(texels[64], 128);
    // Refused: four levels where 4 × 4 has only three, zero levels, format 7, C8 with palette
    // format 3, and a width of 5 against a 4 × 4 picture.
    EXPECT_FALSE(gxTexEncode(HOST_GX_TF_I8, 0, 4, 4, 4, t.rgba, &palette, &texels));
    EXPECT_FALSE(gxTexEncode(HOST_GX_TF_I8, 0, 4, 4, 0, t.rgba, &palette, &texels));
    EXPECT_FALSE(gxTexEncode(7, 0, 4, 4, 1, t.rgba, &palette, &texels));
    EXPECT_FALSE(gxTexEncode(HOST_GX_TF_C8, 3, 4, 4, 1, t.rgba, &palette, &texels));
    EXPECT_FALSE(gxTexEncode(HOST_GX_TF_I8, 0, 5, 4, 1, t.rgba, &palette, &texels));
    uint32_t f;
    EXPECT_FALSE(gxTexFormatFromName("RGB555", &f));
    // Palette format names match in lower case too.
    EXPECT_TRUE(gxTexPaletteFormatFromName("rgb5a3", &f));
    EXPECT_EQ(f, HOST_GX_TL_RGB5A3);
}

} // namespace
