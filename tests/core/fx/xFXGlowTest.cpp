// The glow: its settings, the frame start's alpha, the shrinking passes with their effect
// constants, the scratch memory they borrow, and a glowing quad's bloom.
#include "core/fx/xFX.h"
#include "host/gfx/hostRender.h"
#include "platform/render/iDraw.h"
#include "platform/system/iSystem.h"
#include "testGolden.h"
#include "testKit.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

using namespace qv27test;

namespace {

// Read through the game hook; cleared at 773 to stand for a playing movie.
bool sMayRender = true;
bool mayRender() {
    return sMayRender;
}

// round(stages x konst x texel / 255), at most 255: one shrinking pass over a texel.
int pass(int konst, int texel) {
    // Adding 255 before dividing by 510 rounds to the nearest. pass(95, 20): 19000 + 255 = 19255,
    // / 510 = 37, as round(37.25) = 37.
    const int v = (5 * konst * texel * 2 + 255) / 510;
    return v > 255 ? 255 : v;
}

class glow : public ::testing::Test {
  protected:
    testCamera* cam = nullptr;
    // Stay 0 until start runs, so TearDown restores FB_XRES and FB_YRES only when start replaced
    // them.
    uint32_t xres = 0, yres = 0;
    xFXHighDynamicRangeConfiguration kept{};

    // The configuration is saved before any test changes it, and TearDown puts it back.
    void SetUp() override { xFXHighDynamicRangeGetConfiguration(kept); }
    void start(uint16_t w, uint16_t h) {
        ASSERT_TRUE(startKit(w, h));
        xres = FB_XRES;
        yres = FB_YRES;
        FB_XRES = w;
        FB_YRES = h;
        cam = new testCamera(w, h);
        xFXHighDynamicRangeInit();
        sMayRender = true;
        xFXGameHooks hooks{};
        hooks.glowMayRender = mayRender;
        xFXSetGameHooks(hooks);
    }
    void TearDown() override {
        xFXHighDynamicRangeSetConfiguration(kept);
        xFXHighDynamicRangeEnable(true);
        xFXSetGameHooks(xFXGameHooks{});
        iDrawSetFBMSK(0, 0xFFFFFFFFu);
        delete cam;
        if (xres != 0) {
            FB_XRES = xres;
            FB_YRES = yres;
        }
    }
    void fill(RwRGBA c) {
        // The camera is taken out of update before the clear and put back after, so the picture is
        // cleared and ready for drawing.
        if (RwCameraGetCurrentCamera() == cam->camera)
            RwCameraEndUpdate(cam->camera);
        RwCameraClear(cam->camera, &c, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        ASSERT_EQ(RwCameraBeginUpdate(cam->camera), cam->camera);
    }
    // Every pixel of the picture equal to `want` (within `tolerance` a channel).
    void expectEverywhere(std::array<int, 4> want, int tolerance = 0) {
        const RwRaster* r = RwCameraGetRaster(cam->camera);
        int bad = 0;
        // Reporting stops after five bad pixels, and the break reports each pixel once, on its
        // first bad channel.
        for (int i = 0; i < r->width * r->height && bad < 5; i++)
            for (int c = 0; c < 4; c++)
                if (std::abs(r->pixels[i * 4 + c] - want[c]) > tolerance) {
                    ADD_FAILURE() << "pixel " << i % r->width << "," << i / r->width << " channel "
                                  << c << " is " << int(r->pixels[i * 4 + c]) << ", not "
                                  << want[c];
                    bad++;
                    break;
                }
    }
    // The scratch memory the glow borrows: its start, in the hidden frame buffer.
    static uint8_t* scratchStart() {
        // Resetting the allocator and asking for 0 bytes gives the scratch start without keeping
        // any of it.
        iXFBreset();
        return static_cast<uint8_t*>(iXFBalloc(0));
    }
    static std::array<int, 4> texel(const uint8_t* t) { return {t[0], t[1], t[2], t[3]}; }
};

} // namespace

// ---- Settings ----

TEST_F(glow, BackgroundDefaultsAreClampedAndConfigurationsComeBackAsSet) {
    start(64, 64);
    // 300 is clamped to 255 and -5 to 0; true applies them at once.
    xFXHighDynamicRangeSetBackgroundDefault(300, -5, true);
    EXPECT_EQ(xFXHighDynamicRangeGetBackgroundGlow(), 255);
    EXPECT_EQ(xFXHighDynamicRangeGetBackgroundDarken(), 0);
    // Kept as the normal values too: a reset comes back to them.
    xFXHighDynamicRangeSetBackgroundDefault(40, 50, false);
    EXPECT_EQ(xFXHighDynamicRangeGetBackgroundGlow(), 255);
    xFXHighDynamicRangeEnable(false);
    // A reset brings back the values kept at 710 and turns the effect on again.
    xFXHighDynamicRangeReset();
    EXPECT_EQ(xFXHighDynamicRangeGetBackgroundGlow(), 40);
    EXPECT_EQ(xFXHighDynamicRangeGetBackgroundDarken(), 50);
    EXPECT_TRUE(xFXHighDynamicRangeEnabled());

    // In field order: background_glow, background_darken, downsamples, overbrighten,
    // overbrighten_decay, blur_faster.
    const xFXHighDynamicRangeConfiguration set = {7, 300, 3, 1.5f, 0.25f, false};
    xFXHighDynamicRangeSetConfiguration(set);
    xFXHighDynamicRangeConfiguration got{};
    xFXHighDynamicRangeGetConfiguration(got);
    EXPECT_EQ(got.background_glow, 7);
    EXPECT_EQ(got.background_darken, 300); // no clamping here
    EXPECT_EQ(got.downsamples, 3);
    EXPECT_EQ(got.overbrighten, 1.5f);
    EXPECT_EQ(got.overbrighten_decay, 0.25f);
    EXPECT_FALSE(got.blur_faster);

    // Start-up: 10 and 80, effect on, and normal drawing leaves the alpha channel alone.
    xFXHighDynamicRangeInit();
    EXPECT_EQ(xFXHighDynamicRangeGetBackgroundGlow(), 10);
    EXPECT_EQ(xFXHighDynamicRangeGetBackgroundDarken(), 80);
    EXPECT_EQ(lastSetFBMSK, 0xFF000000u);
}

// The rows make two chains, each step scaled by 0.3: 3.0, 0.9, 0.27 give the default passes' 95,
// 89, 216, and 1.0, 0.3 the loading configuration's 151, 234.
TEST_F(glow, EffectConstantsWrapToTheirLowEightBits) {
    const struct {
        float brightness;
        int konst;
    } rows[] = {{3.0f, 95}, {0.9f, 89}, {0.27f, 216}, {1.0f, 151}, {0.3f, 234}, {0.0f, 51}};
    for (const auto& r : rows)
        EXPECT_EQ(xFXHighDynamicRangeBrightness(r.brightness), r.konst) << r.brightness;
}

TEST_F(glow, TheFrameStartWritesTheBackgroundGlowIntoAlphaOnly) {
    start(64, 64);
    const struct {
        int glow;
        int alpha;
    } rows[] = {{0, 1}, {10, 10}, {200, 200}};
    for (const auto& r : rows) {
        fill({10, 20, 30, 77});
        iDrawSetFBMSK(0xFF000000u, 0xFFFFFFFFu);
        xFXHighDynamicRangeSetBackgroundDefault(r.glow, 0, true);
        xFXHighDynamicRangeStartRender();
        expectEverywhere({10, 20, 30, r.alpha});
        EXPECT_EQ(lastSetFBMSK, 0xFF000000u);
        EXPECT_FALSE(hostRenderGetStates().alphaUpdate);
    }
}

TEST_F(glow, DisabledNeitherPassRunsAndOutsideNormalDrawingOnlyTheFrameStartDoes) {
    start(512, 480);
    fill({10, 20, 30, 255});
    xFXHighDynamicRangeEnable(false);
    xFXHighDynamicRangeStartRender();
    xFXHighDynamicRangeRender(cam->camera);
    // Disabled, neither call changes a pixel, not even alpha.
    expectEverywhere({10, 20, 30, 255});

    // While a movie plays (the game's hook says no) the end of the scene adds nothing,
    // but the frame start still writes the alpha channel.
    xFXHighDynamicRangeEnable(true);
    sMayRender = false;
    fill({200, 200, 200, 255});
    xFXHighDynamicRangeRender(cam->camera);
    expectEverywhere({200, 200, 200, 255});
    xFXHighDynamicRangeSetBackgroundDefault(0, 0, true);
    xFXHighDynamicRangeStartRender();
    // Background glow 0 gives alpha 1 here as in the table at 750.
    expectEverywhere({200, 200, 200, 1});
}

// ---- Passes ----

TEST_F(glow, TheDefaultPassesUse95Then89Then216AndOnlyTheFirstReachesTheScreen) {
    start(512, 480);
    fill({20, 10, 4, 255});
    VIFrameBuffer *a = nullptr, *b = nullptr;
    RwGameCubeGetXFBs(&a, &b);
    // 0xEE in both frame buffers marks every scratch byte no pass wrote.
    std::memset(a->pixels, 0xEE, static_cast<size_t>(a->width) * a->height * 4);
    std::memset(b->pixels, 0xEE, static_cast<size_t>(b->width) * b->height * 4);
    xFXHighDynamicRangeRender(cam->camera);

    uint8_t* base = scratchStart();
    // The scratch holds 256 x 240 first, then 128 x 128, 64 x 64, 32 x 32 textures, 4 bytes a
    // texel.
    const uint8_t* tex1 = base + 256 * 240 * 4;
    const uint8_t* tex2 = tex1 + 128 * 128 * 4;
    const uint8_t* tex3 = tex2 + 64 * 64 * 4;
    const uint8_t* tex4 = tex3 + 32 * 32 * 4;
    // From (20, 10, 4): t1 = (37, 19, 7); t2 = (65, 33, 12), as pass(89, 37) is 33185 / 510 = 65;
    // t3's red, pass(216, 65) = 275, clamps to 255.
    const std::array<int, 4> t1 = {pass(95, 20), pass(95, 10), pass(95, 4), 255};
    const std::array<int, 4> t2 = {pass(89, t1[0]), pass(89, t1[1]), pass(89, t1[2]), 255};
    const std::array<int, 4> t3 = {pass(216, t2[0]), pass(216, t2[1]), pass(216, t2[2]), 255};
    for (const int at : {0, 64 * 128 + 64, 128 * 128 - 1})
        EXPECT_EQ(texel(tex1 + at * 4), t1) << at;
    EXPECT_EQ(texel(tex2 + (32 * 64 + 32) * 4), t2);
    EXPECT_EQ(texel(tex3 + (16 * 32 + 16) * 4), t3);
    EXPECT_EQ(tex4[0], 0xEE); // three passes only

    // The frame gets texture 1 at 128/255, added by its alpha; the corner the passes drew
    // over is the frame again underneath.
    expectEverywhere({20 + t1[0] * 128 / 255, 10 + t1[1] * 128 / 255, 4 + t1[2] * 128 / 255, 255},
                     1);
}

TEST_F(glow, TheLoadingScreensConfigurationRunsTwoPassesWith151And234) {
    start(512, 480);
    xFXHighDynamicRangeSetConfiguration({0, 0, 3, 1.0f, 0.3f, false});
    fill({20, 10, 4, 255});
    VIFrameBuffer *a = nullptr, *b = nullptr;
    RwGameCubeGetXFBs(&a, &b);
    std::memset(a->pixels, 0xEE, static_cast<size_t>(a->width) * a->height * 4);
    std::memset(b->pixels, 0xEE, static_cast<size_t>(b->width) * b->height * 4);
    xFXHighDynamicRangeRender(cam->camera);
    uint8_t* base = scratchStart();
    const uint8_t* tex1 = base + 256 * 240 * 4;
    const uint8_t* tex2 = tex1 + 128 * 128 * 4;
    const uint8_t* tex3 = tex2 + 64 * 64 * 4;
    // pass(151, 20) = 60655 / 510 = 118.
    const std::array<int, 4> t1 = {pass(151, 20), pass(151, 10), pass(151, 4), 255};
    EXPECT_EQ(texel(tex1 + (64 * 128 + 64) * 4), t1);
    EXPECT_EQ(texel(tex2 + (32 * 64 + 32) * 4),
              (std::array<int, 4>{pass(234, t1[0]), pass(234, t1[1]), pass(234, t1[2]), 255}));
    EXPECT_EQ(tex3[0], 0xEE);
}

TEST_F(glow, TheScratchTexturesFitTheHiddenFrameBuffer) {
    const struct {
        uint16_t w, h;
        uintptr_t used;
    } rows[] = {{512, 480, 398688}, {512, 528, 423264}};
    for (const auto& r : rows) {
        delete cam;
        cam = nullptr;
        start(r.w, r.h);
        fill({0, 0, 0, 255});
        xFXHighDynamicRangeRender(cam->camera);
        const uintptr_t end = reinterpret_cast<uintptr_t>(iXFBalloc(0));
        // A 0-byte request after the passes still fits, so their textures stayed inside the hidden
        // frame buffer.
        ASSERT_NE(end, IXFB_EXHAUSTED) << r.h;
        EXPECT_EQ(end - reinterpret_cast<uintptr_t>(scratchStart()), r.used) << r.h;
    }
}

TEST_F(glow, AGlowingQuadBlooms) {
    start(512, 480);
    fill({20, 24, 48, 255});
    // Mask on alpha: the frame start and the dim quad leave the background glow alpha in place.
    iDrawSetFBMSK(0xFF000000u, 0xFFFFFFFFu);
    xFXHighDynamicRangeStartRender();
    setState(rwRENDERSTATEZTESTENABLE, 0);
    setState(rwRENDERSTATEVERTEXALPHAENABLE, 1);
    // ONE and ZERO make each quad replace the pixel outright, alpha included where the mask lets
    // it through.
    setState(rwRENDERSTATESRCBLEND, rwBLENDONE);
    setState(rwRENDERSTATEDESTBLEND, rwBLENDZERO);
    // A dim quad that does not glow, and a bright one that writes glow alpha.
    RwIm2DVertex dim[4] = {
        im2d(60, 300, 0.5f, 90, 90, 90, 255), im2d(180, 300, 0.5f, 90, 90, 90, 255),
        im2d(60, 420, 0.5f, 90, 90, 90, 255), im2d(180, 420, 0.5f, 90, 90, 90, 255)};
    RwIm2DRenderPrimitive(rwPRIMTYPETRISTRIP, dim, 4);
    // Mask cleared: the bright quad writes its alpha 255, which marks it as glowing.
    iDrawSetFBMSK(0, 0xFFFFFFFFu);
    RwIm2DVertex bright[4] = {
        im2d(300, 180, 0.5f, 255, 220, 120, 255), im2d(380, 180, 0.5f, 255, 220, 120, 255),
        im2d(300, 260, 0.5f, 255, 220, 120, 255), im2d(380, 260, 0.5f, 255, 220, 120, 255)};
    RwIm2DRenderPrimitive(rwPRIMTYPETRISTRIP, bright, 4);
    iDrawSetFBMSK(0xFF000000u, 0xFFFFFFFFu);
    xFXHighDynamicRangeRender(cam->camera);
    // Light spills past the bright quad's edge and brightens it; the dim quad's does not.
    EXPECT_GT(cam->pixel(380, 220)[0], 20 + 8);
    EXPECT_GT(cam->pixel(340, 220)[2], 120 + 20);
    // Two pixels past the dim quad's edge the background's red 20 is untouched.
    EXPECT_EQ(cam->pixel(182, 360)[0], 20);
    EXPECT_EQ(cam->pixel(120, 360)[0], 90);
    RwCameraEndUpdate(cam->camera);
    // As the screen shows it: no alpha.
    std::vector<uint8_t> shown = cam->picture();
    // Alpha is forced to 255, so the golden picture ignores the glow alpha the screen never shows.
    for (size_t i = 3; i < shown.size(); i += 4)
        shown[i] = 255;
    expectGoldenPicture("glow_bloom", shown, 512, 480);
}
