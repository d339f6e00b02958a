/*
 * Tests of the draw layer run against the host renderer. The fixture starts a 64 x 64 kit and puts
 * the frame-buffer write mask back to all writes on, both before and after each test, so a test
 * that leaves alpha or colour writes off does not leak into the next. The tests cover how
 * iDrawSetFBMSK maps a mask to the renderer's alpha and colour update states and to pixels, the
 * 32-byte scratch allocator iXFBalloc, PAL display offsets, and the animated-UV pipeline.
 */
#include "platform/render/iDraw.h"

#include "host/gfx/hostRender.h"
#include "host/gfx/hostRpRender.h"
#include "platform/model/iModel.h"
#include "platform/system/iSystem.h"
#include "testKit.h"
#include "tools/lib/mdlWriter.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace qv27test;

namespace {

class drawFrame : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(startKit(64, 64));
        // A value of 0 with every bit selected clears the whole mask.
        iDrawSetFBMSK(0, 0xFFFFFFFFu);
    }
    void TearDown() override { iDrawSetFBMSK(0, 0xFFFFFFFFu); }
};

} // namespace

TEST_F(drawFrame, TheWriteMaskSwitchesAlphaAndColourWrites) {
    // Masking the whole top byte turns alpha writes off while colour writes stay on.
    iDrawSetFBMSK(0xFF000000u, 0xFF000000u);
    EXPECT_EQ(lastSetFBMSK, 0xFF000000u);
    EXPECT_FALSE(hostRenderGetStates().alphaUpdate);
    EXPECT_TRUE(hostRenderGetStates().colorUpdate);
    // A top byte neither 0x00 nor 0xFF changes the mask only.
    iDrawSetFBMSK(0x80000000u, 0xFF000000u);
    EXPECT_EQ(lastSetFBMSK, 0x80000000u);
    EXPECT_FALSE(hostRenderGetStates().alphaUpdate);
    // Only the bits selected by the second argument change: the 0x80 top byte stays and 0x00FFFFFF
    // fills the low bits, giving 0x80FFFFFF; the low 24 bits all set turn colour writes off.
    iDrawSetFBMSK(0x00FFFFFFu, 0x00FFFFFFu);
    EXPECT_EQ(lastSetFBMSK, 0x80FFFFFFu);
    EXPECT_FALSE(hostRenderGetStates().colorUpdate);
    iDrawSetFBMSK(0, 0xFFFFFFFFu);
    EXPECT_TRUE(hostRenderGetStates().alphaUpdate);
    EXPECT_TRUE(hostRenderGetStates().colorUpdate);
}

TEST_F(drawFrame, MaskedAlphaLeavesTheFrameBuffersAlphaAsItWas) {
    testCamera cam(8, 8);
    RwRGBA clear{10, 20, 30, 40};
    RwCameraClear(cam.camera, &clear, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    ASSERT_EQ(RwCameraBeginUpdate(cam.camera), cam.camera);
    hostRenderResetStates();
    hostRenderSetTarget(RwCameraGetRaster(cam.camera), nullptr, 0.0f, 1.0f);
    // With alpha masked, the quad writes its colour but the pixel keeps the clear alpha of 40.
    iDrawSetFBMSK(0xFF000000u, 0xFF000000u);
    RwIm2DVertex quad[4] = {
        im2d(0, 0, 0.5f, 200, 100, 50, 255), im2d(8, 0, 0.5f, 200, 100, 50, 255),
        im2d(8, 8, 0.5f, 200, 100, 50, 255), im2d(0, 8, 0.5f, 200, 100, 50, 255)};
    RwIm2DRenderPrimitive(rwPRIMTYPETRIFAN, quad, 4);
    EXPECT_EQ(cam.pixel(4, 4), (std::array<int, 4>{200, 100, 50, 40}));
    // Now colour is masked and alpha is not, so the black quad leaves 200, 100, 50 and only the
    // alpha becomes 255.
    iDrawSetFBMSK(0x00FFFFFFu, 0xFFFFFFFFu);
    RwIm2DVertex quad2[4] = {im2d(0, 0, 0.5f, 0, 0, 0, 255), im2d(8, 0, 0.5f, 0, 0, 0, 255),
                             im2d(8, 8, 0.5f, 0, 0, 0, 255), im2d(0, 8, 0.5f, 0, 0, 0, 255)};
    RwIm2DRenderPrimitive(rwPRIMTYPETRIFAN, quad2, 4);
    EXPECT_EQ(cam.pixel(4, 4), (std::array<int, 4>{200, 100, 50, 255}));
    RwCameraEndUpdate(cam.camera);
}

TEST_F(drawFrame, ScratchMemoryComesIn32ByteStepsUntilTheCopyBufferIsUsedUp) {
    // FB_XRES and FB_YRES are globals that size the copy buffer; they are saved here and restored
    // at the end.
    const uint32_t xres = FB_XRES, yres = FB_YRES;
    FB_XRES = 64;
    FB_YRES = 64;
    iXFBreset();
    uint8_t* a = static_cast<uint8_t*>(iXFBalloc(1));
    uint8_t* b = static_cast<uint8_t*>(iXFBalloc(33));
    uint8_t* c = static_cast<uint8_t*>(iXFBalloc(0));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 32, 0u);
    // A 1-byte request still takes one 32-byte step, and 33 bytes take two steps, so c lies 64
    // past b.
    EXPECT_EQ(b - a, 32);
    EXPECT_EQ(c - b, 64);
    // 64 x 64 x 2 bytes in all: what is left can be had, a byte more cannot.
    const uint32_t left =
        64 * 64 * 2 - 96 - static_cast<uint32_t>(reinterpret_cast<uintptr_t>(a) % 32);
    // Running out is reported as IXFB_EXHAUSTED, not as a null pointer.
    EXPECT_EQ(iXFBalloc(left + 32), reinterpret_cast<void*>(IXFB_EXHAUSTED));
    EXPECT_NE(iXFBalloc(left & ~31u), reinterpret_cast<void*>(IXFB_EXHAUSTED));
    FB_XRES = xres;
    FB_YRES = yres;
}

TEST_F(drawFrame, PalDisplayOffsetsMoveTheVideoOrigin) {
    const int32_t mode = gVidMode;
    const uint32_t xres = FB_XRES, yres = FB_YRES;
    gVidMode = 1;
    FB_XRES = 512;
    FB_YRES = 528;
    const struct {
        float x, y;
        int ox, oy;
    } cases[] = {{0, 0, 40, 23}, {1, 1, 80, 551}, {-1, 0, 0, 23}, {0.01f, -0.01f, 45, 17}};
    for (const auto& c : cases) {
        iDrawSetDisplayOffset(c.x, c.y);
        EXPECT_EQ(RwGameCubeGetRenderMode()->viXOrigin, c.ox) << c.x;
        EXPECT_EQ(RwGameCubeGetRenderMode()->viYOrigin, c.oy) << c.y;
    }
    // NTSC: nothing moves.
    gVidMode = 0;
    iDrawSetDisplayOffset(1, 1);
    // In NTSC mode the origin is left at 45, the value set by the last PAL case.
    EXPECT_EQ(RwGameCubeGetRenderMode()->viXOrigin, 45);
    gVidMode = mode;
    FB_XRES = xres;
    FB_YRES = yres;
}

TEST_F(drawFrame, TheUVPipeAtItsStartValuesShiftsTheTextureByOne) {
    // A quad facing the camera, textured by a 4 x 4 texture of four colours; a shift of one
    // whole texture gives the same picture, a shift of half does not.
    RwRaster* r = RwRasterCreate(4, 4, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    uint8_t* p = RwRasterLock(r, 0, rwRASTERLOCKWRITE);
    for (int i = 0; i < 16; i++) {
        p[i * 4 + 0] = static_cast<uint8_t>((i % 4) * 60);
        p[i * 4 + 1] = static_cast<uint8_t>((i / 4) * 60);
        p[i * 4 + 2] = 90;
        p[i * 4 + 3] = 255;
    }
    RwRasterUnlock(r);
    RwTexture* tex = RwTextureCreate(r);
    RwTextureSetFilterMode(tex, rwFILTERNEAREST);
    mdlClump c = mdlBox({-1, -1, 0}, {1, 1, 0.1f}, {255, 255, 255, 255}, "t");
    c.geometries[0].normals.clear();
    std::vector<uint8_t> file = mdlWriteClump(c);
    RpAtomic* a = iModelFileNew(file.data(), static_cast<uint32_t>(file.size()));
    ASSERT_NE(a, nullptr);
    RpGeometry* g = RpAtomicGetGeometry(a);
    RpMaterialSetTexture(g->matList.materials[0], tex);

    testCamera cam(16, 16);
    auto draw = [&](RxPipeline* pipe) {
        RpAtomicSetPipeline(a, pipe);
        RwRGBA clear{0, 0, 0, 255};
        RwCameraClear(cam.camera, &clear, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        RwCameraBeginUpdate(cam.camera);
        // An identity matrix moved 2 along z, so the quad sits in front of the camera.
        RwMatrix m[1] = {};
        m[0].right.x = m[0].up.y = m[0].at.z = 1.0f;
        m[0].pos.z = 2.0f;
        iModelRender(a, m);
        RwCameraEndUpdate(cam.camera);
        return cam.picture();
    };
    // The picture drawn with no pipeline is the reference.
    const std::vector<uint8_t> plain = draw(nullptr);
    RxPipeline* pipe = iFXanimUVCreatePipe();
    ASSERT_NE(pipe, nullptr);
    EXPECT_EQ(draw(pipe), plain);
    iFXanimUV.trans[0] = 0.5f;
    EXPECT_NE(draw(pipe), plain);
    // iFXanimUV is global, so the shift is reset before the pipe is destroyed.
    iFXanimUV.trans[0] = 0.0f;
    RpAtomicSetPipeline(a, nullptr);
    RxPipelineDestroy(pipe);
    iModelUnload(a);
    RwTextureDestroy(tex);
}
