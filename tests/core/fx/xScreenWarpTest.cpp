// Screen warps: the pool and the warpers' clocks, what the grid of texture coordinates does
// under each warper, when the frame is copied and drawn back, and a picture of a static lens.
#include "core/fx/xScreenWarp.h"

#include "core/mem/xMemMgr.h"
#include "core/str/xString.h"
#include "host/gfx/hostGxCopy16.h"
#include "host/gfx/hostRwEngine.h"
#include "host/gfx/hostRwIm2D.h"
#include "host/os/hostOS.h"
#include "platform/render/iDraw.h"
#include "platform/system/iSystem.h"
#include "testGolden.h"
#include "testKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace qv27test;
namespace xsw = xScreenWarp;

namespace {

class screenWarp : public ::testing::Test {
  protected:
    uint32_t xres = 0, yres = 0;
    testCamera* cam = nullptr;
    xsw::grid_uv uv[xsw::GRID * xsw::GRID];

    void SetUp() override {
        OSInit();
        xMemInit();
        xMemPushBase();
        xres = FB_XRES;
        yres = FB_YRES;
        FB_XRES = 640;
        FB_YRES = 480;
        xsw::scene_enter();
    }
    void TearDown() override {
        xsw::reset();
        delete cam;
        FB_XRES = xres;
        FB_YRES = yres;
        xMemPopBase(-1);
    }
    // The kit on a w x h frame, the camera at the origin looking along +z.
    void startCamera(uint16_t w, uint16_t h) {
        ASSERT_TRUE(startKit(w, h));
        FB_XRES = w;
        FB_YRES = h;
        cam = new testCamera(w, h);
        const RwV2d window = {1.0f, 0.75f};
        RwCameraSetViewWindow(cam->camera, &window);
        ASSERT_EQ(RwCameraBeginUpdate(cam->camera), cam->camera);
        RwCameraEndUpdate(cam->camera);
        xsw::scene_enter();
    }
    static float plainU(int i) { return i / 16.0f; }
    static float plainV(int j) { return j / 16.0f; }
    bool moved(int i, int j) const {
        const xsw::grid_uv& e = uv[i * xsw::GRID + j];
        return e.u != plainU(i) || e.v != plainV(j);
    }
};

} // namespace

TEST_F(screenWarp, AOneShotShockwaveIsFreedAfterItsPeriod) {
    EXPECT_EQ(xsw::emit({0, 0, 10}, 4, 1.0f, xsw::TYPE_SHOCKWAVE, 1, 1, 0), nullptr);
    EXPECT_EQ(xsw::active_count(), 1);
    xsw::update(0.5f);
    EXPECT_EQ(xsw::active_count(), 1);
    xsw::update(0.5f);
    EXPECT_EQ(xsw::active_count(), 0);
}

TEST_F(screenWarp, ALoopingRippleRunsUntilRemovedAndModifyWrapsItsTime) {
    xsw::warper* w = xsw::emit({0, 0, 10}, 4, 1.0f, xsw::TYPE_RIPPLE, 1, 2, xsw::FLAG_LOOP);
    ASSERT_NE(w, nullptr);
    xsw::update(2.5f);
    EXPECT_EQ(xsw::active_count(), 1);
    // 2.5 s into a 1 s period: half of it left.
    EXPECT_NEAR(w->time, 0.5f, 1e-5f);
    xsw::modify(w, {0, 0, 10}, 4, 0.3f, xsw::TYPE_RIPPLE, 1, 2, xsw::FLAG_LOOP);
    EXPECT_NEAR(w->time, 0.2f, 1e-5f);
    EXPECT_NEAR(w->rate, 1.0f / 0.3f, 1e-4f);
    // A change of type moves it to the other list; it keeps running.
    xsw::modify(w, {0, 0, 10}, 4, 0.3f, xsw::TYPE_LENS, 1, 2, xsw::FLAG_LOOP);
    EXPECT_EQ(w->type, xsw::TYPE_LENS);
    xsw::update(10.0f);
    EXPECT_EQ(xsw::active_count(), 1);
    xsw::remove(w);
    EXPECT_EQ(xsw::active_count(), 0);
    // Removing it again does not free it twice.
    xsw::remove(w);
    EXPECT_EQ(xsw::active_count(), 0);
}

TEST_F(screenWarp, ThePoolHolds128AndTypesAreFoundByName) {
    for (int i = 0; i < 128; i++)
        ASSERT_NE(xsw::emit({0, 0, 10}, 1, 1, xsw::TYPE_LENS, 1, 1, xsw::FLAG_LOOP), nullptr) << i;
    EXPECT_EQ(xsw::emit({0, 0, 10}, 1, 1, xsw::TYPE_LENS, 1, 1, xsw::FLAG_LOOP), nullptr);
    xsw::reset();
    EXPECT_EQ(xsw::active_count(), 0);

    const struct {
        const char* name;
        int32_t type;
    } rows[] = {{"Warble", 0},       {"Lens", 1},        {"Ripple", 2},  {"shockwave", 3},
                {"Heat Shimmer", 4}, {"Static Lens", 5}, {"Random", -1}, {"Nothing", -1}};
    for (const auto& r : rows)
        EXPECT_EQ(xsw::find_type(xStrHash(r.name)), r.type) << r.name;
}

TEST_F(screenWarp, TheGridsYScaleIsTheFramesHeightOverItsWidth) {
    EXPECT_FLOAT_EQ(xsw::grid.yScale, 0.75f);
    FB_XRES = 512;
    FB_YRES = 480;
    xsw::scene_enter();
    EXPECT_FLOAT_EQ(xsw::grid.yScale, 0.9375f);
    EXPECT_FLOAT_EQ(xsw::grid.yDelta, 0.9375f / 16.0f);
    EXPECT_FLOAT_EQ(xsw::grid.xDelta, 0.0625f);
}

TEST_F(screenWarp, BehindTheCameraOrTooSmallOnScreenNothingChanges) {
    startCamera(64, 48);
    const struct {
        const char* what;
        xVec3 pos;
        float radius;
        bool shows;
    } rows[] = {
        {"behind the camera", {0, 0, -10}, 40, false},
        {"at the camera plane", {0, 0, 0.005f}, 40, false},
        // Radius 2 at depth 10 with view window 1: 2 / (2 x 10) = 0.1 of the screen.
        {"projected radius 0.1", {0, 0, 10}, 2, false},
        {"projected radius 0.2", {0, 0, 10}, 4, true},
        {"off the screen", {300, 0, 10}, 4, false},
    };
    for (const auto& r : rows) {
        xsw::reset();
        xsw::emit(r.pos, r.radius, 1, xsw::TYPE_STATIC_LENS, 1, 1, 0);
        EXPECT_EQ(xsw::animate_uvmap(uv, cam->camera), r.shows) << r.what;
    }
}

TEST_F(screenWarp, AStaticLensPullsTheGridTowardItsCentreAndTheLastRowAndColumnStay) {
    // Screen position (0.5, 0.5), radius 0.4, amount 10.
    xsw::emit({0.5f, 0.5f, 0}, 0.4f, 1, xsw::TYPE_STATIC_LENS, 10, 1, xsw::FLAG_SCREEN);
    ASSERT_TRUE(xsw::animate_uvmap(uv, nullptr));
    // Grid point (4, 8) lies 0.25 left of the centre on its row (the centre's y is
    // 0.5 x 0.75 = 8 x 0.75 / 16): f = 1 - 0.0625 / 0.16, u -= 0.02 x 10 x f x (-0.25).
    const float f = 1.0f - 0.0625f / 0.16f;
    EXPECT_NEAR(uv[4 * 17 + 8].u, 0.25f + 0.2f * f * 0.25f, 1e-6f);
    EXPECT_NEAR(uv[4 * 17 + 8].v, 0.5f, 1e-6f);
    // Mirrored on the other side.
    EXPECT_NEAR(uv[12 * 17 + 8].u, 0.75f - 0.2f * f * 0.25f, 1e-6f);
    // Outside the radius nothing moves.
    EXPECT_FALSE(moved(0, 0));
    EXPECT_FALSE(moved(8, 0));

    // A big lens at the bottom right corner: column 16 and row 16 never move.
    xsw::reset();
    xsw::emit({0.9f, 0.9f, 0}, 0.6f, 1, xsw::TYPE_STATIC_LENS, 10, 1, xsw::FLAG_SCREEN);
    ASSERT_TRUE(xsw::animate_uvmap(uv, nullptr));
    for (int k = 0; k < 17; k++) {
        EXPECT_FALSE(moved(16, k)) << k;
        EXPECT_FALSE(moved(k, 16)) << k;
    }
    EXPECT_TRUE(moved(15, 15));
}

TEST_F(screenWarp, AWarpLowOnTheScreenDistortsItsCircleDownToItsBottomEdge) {
    // Centre y 0.8 x 0.75 = 0.6 in grid space, radius 0.3: rows down to 15 lie inside.
    xsw::emit({0.5f, 0.8f, 0}, 0.3f, 1, xsw::TYPE_STATIC_LENS, 10, 1, xsw::FLAG_SCREEN);
    ASSERT_TRUE(xsw::animate_uvmap(uv, nullptr));
    EXPECT_TRUE(moved(7, 15));
    EXPECT_TRUE(moved(9, 14));
}

TEST_F(screenWarp, EachAnimationMovesTheGridItsOwnWay) {
    const struct {
        const char* what;
        int32_t type;
        int32_t flags;
        float advance; // seconds run before looking
        bool uMoves, vMoves;
    } rows[] = {
        {"warble", xsw::TYPE_WARBLE, 0, 0.0f, true, true},
        {"lens mid-way", xsw::TYPE_LENS, 0, 0.25f, true, true},
        {"ripple looping", xsw::TYPE_RIPPLE, xsw::FLAG_LOOP, 0.1f, true, true},
        {"shockwave", xsw::TYPE_SHOCKWAVE, 0, 0.3f, true, true},
        {"heat shimmer: only u", xsw::TYPE_HEAT_SHIMMER, 0, 0.1f, true, false},
    };
    for (const auto& r : rows) {
        xsw::reset();
        xsw::emit({0.5f, 0.5f, 0}, 0.4f, 1, r.type, 2, 2, r.flags | xsw::FLAG_SCREEN);
        xsw::update(r.advance);
        ASSERT_TRUE(xsw::animate_uvmap(uv, nullptr)) << r.what;
        bool u = false, v = false;
        for (int i = 0; i < 17; i++)
            for (int j = 0; j < 17; j++) {
                u |= uv[i * 17 + j].u != plainU(i);
                v |= uv[i * 17 + j].v != plainV(j);
            }
        EXPECT_EQ(u, r.uMoves) << r.what;
        EXPECT_EQ(v, r.vMoves) << r.what;
    }
    // A lens at the very start of its period (p = 1) has not started to bulge.
    xsw::reset();
    xsw::emit({0.5f, 0.5f, 0}, 0.4f, 1, xsw::TYPE_LENS, 2, 2, xsw::FLAG_SCREEN);
    ASSERT_TRUE(xsw::animate_uvmap(uv, nullptr));
    for (int i = 0; i < 17; i++)
        for (int j = 0; j < 17; j++)
            EXPECT_NEAR(uv[i * 17 + j].u, plainU(i), 1e-6f);
}

TEST_F(screenWarp, TheFrameIsCopiedAndDrawnBackOnlyWithAWarperOnScreen) {
    startCamera(64, 48);
    // A colour that a 16-bit copy cannot keep exactly.
    const RwRGBA odd{13, 17, 250, 255};
    RwCameraClear(cam->camera, &odd, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    ASSERT_EQ(RwCameraBeginUpdate(cam->camera), cam->camera);
    const std::vector<uint8_t> before = cam->picture();
    xsw::emit({0, 0, -10}, 40, 1, xsw::TYPE_STATIC_LENS, 1, 1, 0); // behind: not on screen
    xsw::render(cam->camera);
    RwCameraEndUpdate(cam->camera);
    EXPECT_EQ(cam->picture(), before);

    ASSERT_EQ(RwCameraBeginUpdate(cam->camera), cam->camera);
    xsw::emit({0, 0, 10}, 4, 1, xsw::TYPE_STATIC_LENS, 1, 1, 0);
    xsw::render(cam->camera);
    RwCameraEndUpdate(cam->camera);
    // Far from the lens the picture came back through the 16-bit copy: 5-6-5 bits.
    const auto p = cam->pixel(2, 2);
    EXPECT_EQ(p[0], (13 & 0xF8) | (13 >> 5));
    EXPECT_EQ(p[1], (17 & 0xFC) | (17 >> 6));
    EXPECT_EQ(p[2], (250 & 0xF8) | (250 >> 5));
}

// The frame's 16-bit copy, W x H x 2 bytes, is all the hidden frame buffer's scratch memory
// holds: the kit's frame buffers start on 32 bytes, as the console's do, so none of it is lost
// to rounding and the copy lands at the buffer's first byte, wherever the buffers lie.
TEST_F(screenWarp, TheCopyFillsTheHiddenFrameBufferFromItsFirstByte) {
    startCamera(128, 96);
    VIFrameBuffer* shown = nullptr;
    VIFrameBuffer* hidden = nullptr;
    RwGameCubeGetXFBs(&shown, &hidden);
    ASSERT_NE(hidden, nullptr);
    iXFBreset();
    EXPECT_EQ(iXFBalloc(128 * 96 * 2), static_cast<void*>(hidden->pixels));
    EXPECT_EQ(iXFBalloc(1), reinterpret_cast<void*>(IXFB_EXHAUSTED));
}

TEST_F(screenWarp, AStaticLensAtTheCentre) {
    startCamera(128, 96);
    // A checkerboard of 8-pixel squares, then a strong static lens in the middle.
    RwRaster* r = RwCameraGetRaster(cam->camera);
    const RwRGBA black{0, 0, 0, 255};
    RwCameraClear(cam->camera, &black, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    for (int y = 0; y < r->height; y++)
        for (int x = 0; x < r->width; x++) {
            uint8_t* p = r->pixels + (static_cast<size_t>(y) * r->width + x) * 4;
            const bool light = ((x / 8) + (y / 8)) % 2 == 0;
            p[0] = light ? 240 : 20;
            p[1] = light ? 200 : 40;
            p[2] = light ? 80 : 120;
            p[3] = 255;
        }
    ASSERT_EQ(RwCameraBeginUpdate(cam->camera), cam->camera);
    xsw::emit({0.5f, 0.5f, 0}, 0.35f, 1, xsw::TYPE_STATIC_LENS, 20, 1, xsw::FLAG_SCREEN);
    xsw::render(cam->camera);
    RwCameraEndUpdate(cam->camera);
    expectGoldenPicture("screen_warp_static_lens", cam->picture(), 128, 96);
}

// The picture a frame of warpers leaves is the frame's 16-bit copy drawn back through the 16
// strips of the grid, triangle strip by triangle strip, whichever cells the warpers moved:
// none of them, a lens's and a shockwave's, or nearly all, on a frame whose cells are not a
// whole number of pixels tall.
TEST_F(screenWarp, TheFrameComesBackAsTheSixteenStripsDrawIt) {
    constexpr uint16_t W = 160, H = 120;
    startCamera(W, H);
    RwRaster* r = RwCameraGetRaster(cam->camera);
    uint32_t seed = 7;
    std::vector<uint8_t> frame(static_cast<size_t>(W) * H * 4);
    for (uint8_t& b : frame)
        b = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);

    // The strips as the warp's drawing is given: strip i through grid points (i, j) and
    // (i + 1, j), j from 0 to 16, over the copy, clamped and bilinear, replacing the frame.
    auto stripsDrawBack = [&] {
        std::vector<uint8_t> copy(static_cast<size_t>(W) * H * 2);
        GXSetTexCopySrc(0, 0, W, H);
        GXSetTexCopyDst(W, H, GX_TF_RGB565, 0);
        GXCopyTex(copy.data(), 0);
        RwRenderStateSet(rwRENDERSTATEZTESTENABLE, rwIntState(0));
        RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwIntState(0));
        RwRenderStateSet(rwRENDERSTATECULLMODE, rwIntState(rwCULLMODECULLNONE));
        RwRenderStateSet(rwRENDERSTATETEXTUREADDRESS, rwIntState(rwTEXTUREADDRESSCLAMP));
        RwRenderStateSet(rwRENDERSTATETEXTUREFILTER, rwIntState(rwFILTERLINEAR));
        RwRenderStateSet(rwRENDERSTATEVERTEXALPHAENABLE, rwIntState(0));
        RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(rwBLENDONE));
        RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(rwBLENDZERO));
        GXTexObj tex;
        GXInitTexObj(&tex, copy.data(), W, H, GX_TF_RGB565);
        GXLoadTexObj(&tex);
        const float sx = static_cast<float>(W) / 16, sy = static_cast<float>(H) / 16;
        for (int i = 0; i < 16; i++) {
            RwIm2DVertex strip[xsw::GRID * 2] = {};
            for (int j = 0; j < xsw::GRID; j++)
                for (int side = 0; side < 2; side++) {
                    RwIm2DVertex& v = strip[j * 2 + side];
                    v.x = static_cast<float>(i + side) * sx;
                    v.y = static_cast<float>(j) * sy;
                    v.z = RwIm2DGetNearScreenZ();
                    v.rhw = 1.0f;
                    v.emissiveColor = 0xFFFFFFFFu;
                    v.u = uv[(i + side) * xsw::GRID + j].u;
                    v.v = uv[(i + side) * xsw::GRID + j].v;
                }
            RwIm2DRenderPrimitive(rwPRIMTYPETRISTRIP, strip, xsw::GRID * 2);
        }
        RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
    };
    struct warpCase {
        const char* name;
        float x, y, radius;
        int32_t type;
        float amount;
    };
    const warpCase cases[] = {
        {"a lens that moves nothing", 0.5f, 0.5f, 0.3f, xsw::TYPE_STATIC_LENS, 0.0f},
        {"a lens off the centre", 0.3f, 0.6f, 0.25f, xsw::TYPE_STATIC_LENS, 3.0f},
        {"a shockwave", 0.6f, 0.4f, 0.35f, xsw::TYPE_SHOCKWAVE, 2.0f},
        {"a lens over nearly everything", 0.5f, 0.45f, 0.9f, xsw::TYPE_STATIC_LENS, 1.0f},
    };
    for (const warpCase& wc : cases) {
        SCOPED_TRACE(wc.name);
        xsw::reset();
        xsw::emit({wc.x, wc.y, 0}, wc.radius, 1, wc.type, wc.amount, 1, xsw::FLAG_SCREEN);
        std::memcpy(r->pixels, frame.data(), frame.size());
        ASSERT_EQ(RwCameraBeginUpdate(cam->camera), cam->camera);
        xsw::render(cam->camera);
        RwCameraEndUpdate(cam->camera);
        const std::vector<uint8_t> warped = cam->picture();

        std::memcpy(r->pixels, frame.data(), frame.size());
        ASSERT_TRUE(xsw::animate_uvmap(uv, cam->camera));
        ASSERT_EQ(RwCameraBeginUpdate(cam->camera), cam->camera);
        stripsDrawBack();
        RwCameraEndUpdate(cam->camera);
        EXPECT_TRUE(cam->picture() == warped);
        EXPECT_NE(warped, frame); // the 16-bit copy at least
    }
}
