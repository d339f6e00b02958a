// The graphics library's frame-buffer copies, adding combine stages, pixel counters and
// draw-sync tokens, as the glow and the flare test use them.
#include "host/gfx/hostGxCopy16.h"
#include "host/gfx/hostRender.h"
#include "testKit.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace qv27test;

namespace {

class gxExtras : public ::testing::Test {
  protected:
    testCamera* cam = nullptr;
    void SetUp() override {
        ASSERT_TRUE(startKit(16, 16));
        cam = new testCamera(16, 16);
        const RwRGBA black{0, 0, 0, 255};
        RwCameraClear(cam->camera, &black, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        ASSERT_EQ(RwCameraBeginUpdate(cam->camera), cam->camera);
        setState(rwRENDERSTATEZTESTENABLE, 0);
        setState(rwRENDERSTATEZWRITEENABLE, 0);
        setState(rwRENDERSTATEVERTEXALPHAENABLE, 1);
        setState(rwRENDERSTATESRCBLEND, rwBLENDONE);
        setState(rwRENDERSTATEDESTBLEND, rwBLENDZERO);
        GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
    }
    void TearDown() override {
        GXSetAddStages(0, 0);
        delete cam;
    }
    void setPixel(int x, int y, std::array<uint8_t, 4> c) {
        RwRaster* r = RwCameraGetRaster(cam->camera);
        uint8_t* p = r->pixels + (static_cast<size_t>(y) * r->width + x) * 4;
        for (int i = 0; i < 4; i++)
            p[i] = c[i];
    }
    void quad(float x0, float y0, float x1, float y1, float z, RwUInt8 a = 255) {
        RwIm2DVertex v[4] = {
            im2d(x0, y0, z, 255, 255, 255, a, 0, 0), im2d(x1, y0, z, 255, 255, 255, a, 1, 0),
            im2d(x0, y1, z, 255, 255, 255, a, 0, 1), im2d(x1, y1, z, 255, 255, 255, a, 1, 1)};
        RwIm2DRenderPrimitive(rwPRIMTYPETRISTRIP, v, 4);
    }
};

} // namespace

// The 16-bit copy writes each pixel's top 5, 6 and 5 bits of red, green and blue as one
// big-endian texel, alpha dropped, over whole rows and rows whose width leaves a remainder.
TEST_F(gxExtras, TheSixteenBitCopyCutsEachPixelToFiveSixFiveBitsBigEndian) {
    const struct {
        std::array<uint8_t, 4> pixel;
        uint8_t hi, lo;
    } known[] = {
        {{255, 255, 255, 0}, 0xFF, 0xFF},      {{0, 0, 0, 255}, 0x00, 0x00},
        {{0x12, 0x34, 0x56, 7}, 0x11, 0xAA}, // 00010 001101 01010
        {{0xF8, 0x00, 0x00, 255}, 0xF8, 0x00}, {{0x00, 0xFC, 0x00, 255}, 0x07, 0xE0},
        {{0x07, 0x03, 0xFF, 255}, 0x00, 0x1F},
    };
    uint32_t seed = 99;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            std::array<uint8_t, 4> c;
            for (uint8_t& b : c)
                b = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
            setPixel(x, y, c);
        }
    for (int i = 0; i < 6; i++)
        setPixel(9 + i, 3, known[i].pixel); // in the second group of eight and the remainder
    // With the wide runs off, with 256-bit vectors and at the widest the processor has
    // (sixteen at a time).
    for (int wide : {0, 1, 2})
        for (int width : {16, 13}) {
            SCOPED_TRACE(width);
            SCOPED_TRACE(wide);
            hostRenderSetWideRuns(wide);
            std::vector<uint8_t> copy(static_cast<size_t>(width) * 16 * 2, 0xEE);
            GXSetTexCopySrc(0, 0, static_cast<RwUInt16>(width), 16);
            GXSetTexCopyDst(static_cast<RwUInt16>(width), 16, GX_TF_RGB565, 0);
            GXCopyTex(copy.data(), 0);
            for (int i = 0; i < 6 && 9 + i < width; i++) {
                const size_t at = (3 * static_cast<size_t>(width) + 9 + i) * 2;
                EXPECT_EQ(copy[at], known[i].hi) << i;
                EXPECT_EQ(copy[at + 1], known[i].lo) << i;
            }
            const RwRaster* r = RwCameraGetRaster(cam->camera);
            size_t wrong = 0;
            for (int y = 0; y < 16; y++)
                for (int x = 0; x < width; x++) {
                    const uint8_t* p = r->pixels + (static_cast<size_t>(y) * r->width + x) * 4;
                    const unsigned t = (p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3;
                    const size_t at = (static_cast<size_t>(y) * width + x) * 2;
                    wrong += copy[at] != (t >> 8) || copy[at + 1] != (t & 0xFF);
                }
            EXPECT_EQ(wrong, 0u);
        }
    hostRenderSetWideRuns(2);
}

// A 16-bit texture object's texels become opaque colours, each channel's top bits repeated
// below it, in texel order: over a group of sixteen, one of eight and a remainder.
TEST_F(gxExtras, SixteenBitTexelsExpandToOpaqueColoursInTexelOrder) {
    const struct {
        uint8_t hi, lo;
        std::array<int, 4> colour;
    } known[] = {
        {0xFF, 0xFF, {255, 255, 255, 255}}, {0x00, 0x00, {0, 0, 0, 255}},
        {0xF8, 0x00, {255, 0, 0, 255}},     {0x07, 0xE0, {0, 255, 0, 255}},
        {0x00, 0x1F, {0, 0, 255, 255}},     {0x11, 0xAA, {16, 52, 82, 255}},
    };
    constexpr int n = 27;
    std::vector<uint8_t> texels(n * 2);
    for (int i = 0; i < n; i++) {
        texels[i * 2] = known[i % 6].hi;
        texels[i * 2 + 1] = known[i % 6].lo;
    }
    for (int wide : {0, 1, 2}) {
        SCOPED_TRACE(wide);
        hostRenderSetWideRuns(wide);
        GXTexObj obj;
        GXInitTexObj(&obj, texels.data(), n, 1, GX_TF_RGB565);
        ASSERT_NE(obj.raster, nullptr);
        ASSERT_NE(obj.raster->pixels, nullptr);
        for (int i = 0; i < n; i++) {
            const RwUInt8* p = obj.raster->pixels + i * 4;
            EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), known[i % 6].colour) << i;
        }
    }
    hostRenderSetWideRuns(2);
}

TEST_F(gxExtras, AHalfSizeCopyAveragesEachTwoByTwoBlockAndAPlainCopyKeepsThePixels) {
    setPixel(0, 0, {0, 40, 200, 255});
    setPixel(1, 0, {100, 40, 200, 255});
    setPixel(0, 1, {0, 40, 0, 0});
    setPixel(1, 1, {101, 40, 0, 0});
    setPixel(2, 0, {7, 8, 9, 10});
    std::vector<uint8_t> half(8 * 8 * 4, 0xEE);
    GXSetTexCopySrc(0, 0, 16, 16);
    GXSetTexCopyDst(8, 8, GX_TF_RGBA8, 1);
    GXCopyTex(half.data(), 0);
    // (0 + 100 + 0 + 101) / 4 = 50.25, (200 + 200) / 4 = 100, (255 + 255) / 4 = 127.5.
    EXPECT_EQ(half[0], 50);
    EXPECT_EQ(half[1], 40);
    EXPECT_EQ(half[2], 100);
    EXPECT_EQ(half[3], 128);
    EXPECT_EQ(half[4 * 63], 0); // black, opaque elsewhere
    EXPECT_EQ(half[4 * 63 + 3], 255);

    std::vector<uint8_t> plain(4 * 4 * 4, 0xEE);
    GXSetTexCopySrc(0, 0, 4, 4);
    GXSetTexCopyDst(4, 4, GX_TF_RGBA8, 0);
    GXCopyTex(plain.data(), 0);
    EXPECT_EQ((std::array<int, 4>{plain[8], plain[9], plain[10], plain[11]}),
              (std::array<int, 4>{7, 8, 9, 10}));
    EXPECT_EQ(plain[4 * 5], 101);

    // Copied texels drawn back as a texture, unfiltered, give the pixels again.
    GXTexObj obj;
    GXInitTexObj(&obj, plain.data(), 4, 4, GX_TF_RGBA8);
    GXLoadTexObj(&obj);
    setState(rwRENDERSTATETEXTUREFILTER, rwFILTERNEAREST);
    quad(8, 8, 12, 12, 0.5f);
    EXPECT_EQ(cam->pixel(10, 8), (std::array<int, 4>{7, 8, 9, 10}));
    EXPECT_EQ(cam->pixel(9, 9), (std::array<int, 4>{101, 40, 0, 0}));
}

TEST_F(gxExtras, AddingStagesSumKonstTimesTextureAndClamp) {
    std::vector<uint8_t> texels(4, 0);
    texels[0] = 100;
    texels[1] = 20;
    texels[2] = 255;
    texels[3] = 51;
    GXTexObj obj;
    GXInitTexObj(&obj, texels.data(), 1, 1, GX_TF_RGBA8);
    GXLoadTexObj(&obj);
    const struct {
        int stages;
        RwUInt8 konst;
        std::array<int, 4> want; // round(stages x konst x texel / 255), at most 255
    } rows[] = {
        {5, 95, {186, 37, 255, 95}},
        {1, 95, {37, 7, 95, 19}},
        {5, 255, {255, 100, 255, 255}},
    };
    for (const auto& r : rows) {
        GXSetAddStages(r.stages, r.konst);
        // Vertex colour and alpha take no part.
        RwIm2DVertex v[4] = {im2d(0, 0, 0.5f, 9, 9, 9, 9), im2d(4, 0, 0.5f, 9, 9, 9, 9),
                             im2d(0, 4, 0.5f, 9, 9, 9, 9), im2d(4, 4, 0.5f, 9, 9, 9, 9)};
        RwIm2DRenderPrimitive(rwPRIMTYPETRISTRIP, v, 4);
        EXPECT_EQ(cam->pixel(2, 2), r.want) << r.stages << " x " << int(r.konst);
    }
    // Back to the standard stage: vertex colour x texture.
    GXSetAddStages(0, 0);
    quad(0, 0, 4, 4, 0.5f);
    EXPECT_EQ(cam->pixel(2, 2), (std::array<int, 4>{100, 20, 255, 51}));
}

TEST_F(gxExtras, ThePixelCounterCountsWhatPassesTheDepthTestBetweenClearAndRead) {
    RwRaster* z = RwCameraGetZRaster(cam->camera);
    float* depth = reinterpret_cast<float*>(z->pixels);
    // The left half is covered by something nearer than 0.5.
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 8; x++)
            depth[y * 16 + x] = 0.2f;
    setState(rwRENDERSTATEZTESTENABLE, 1);
    const std::vector<uint8_t> before = cam->picture();
    setState(rwRENDERSTATESRCBLEND, rwBLENDZERO);
    setState(rwRENDERSTATEDESTBLEND, rwBLENDONE);
    GXClearPixMetric();
    quad(4, 0, 12, 4, 0.5f); // 8 x 4 pixels, half of them behind the cover
    RwUInt32 topIn = 0, topOut = 0, bottomIn = 0, bottomOut = 0;
    GXReadPixMetric(&topIn, &topOut, &bottomIn, &bottomOut, nullptr, nullptr);
    EXPECT_EQ(topIn, 16u);
    EXPECT_EQ(bottomOut, 16u);
    EXPECT_EQ(cam->picture(), before);
    // After the read nothing is counted until the next clear.
    quad(4, 0, 12, 4, 0.5f);
    GXClearPixMetric();
    GXReadPixMetric(&topIn, nullptr, nullptr, &bottomOut, nullptr, nullptr);
    EXPECT_EQ(topIn, 0u);
}

TEST_F(gxExtras, DrawSyncTokensAreDoneAsSoonAsPlacedAndWrapAt57344) {
    const RwUInt16 a = _rwDlTokenSet();
    EXPECT_TRUE(_rwDlTokenQueryDone(a));
    EXPECT_EQ(GXReadDrawSync(), a);
    const RwUInt16 b = _rwDlTokenSet();
    EXPECT_EQ(b, (a + 1) % 57344);
    RwUInt16 last = b;
    for (int i = 0; i < 57344; i++)
        last = _rwDlTokenSet();
    EXPECT_EQ(last, b); // a whole round later
    EXPECT_LT(last, 57344);
}
