// Screen effects of the platform: the lens flares' occlusion test, flat screen boxes, the
// screen-space brackets and the motion blur that is never drawn.
#include "platform/render/iScrFX.h"

#include "host/gfx/hostRender.h"
#include "platform/camera/iCamera.h"
#include "testKit.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace qv27test;

namespace {

struct drawnFlare {
    int calls = 0;
    RwRaster* raster = nullptr;
    int visibility = -1;
    void* user = nullptr;
    RwInt32 src = 0, dest = 0;
    bool inUpdate = false;
};
drawnFlare sDrawn;

void drawFlare(RwRaster* raster, RwFrame*, unsigned char visibility, void* user) {
    sDrawn.calls++;
    sDrawn.raster = raster;
    sDrawn.visibility = visibility;
    sDrawn.user = user;
    RwRenderStateGet(rwRENDERSTATESRCBLEND, &sDrawn.src);
    RwRenderStateGet(rwRENDERSTATEDESTBLEND, &sDrawn.dest);
    sDrawn.inUpdate = RwCameraGetCurrentCamera() != nullptr;
}

class screenFx : public ::testing::Test {
  protected:
    testCamera* cam = nullptr;
    RwTexture* flareTexture = nullptr;
    void SetUp() override {
        ASSERT_TRUE(startKit(256, 256));
        cam = new testCamera(256, 256);
        const RwV2d window = {1.0f, 1.0f};
        RwCameraSetViewWindow(cam->camera, &window);
        const RwRGBA grey{40, 50, 60, 255};
        RwCameraClear(cam->camera, &grey, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        flareTexture = RwTextureCreate(RwRasterCreate(8, 8, 32, rwRASTERTYPETEXTURE));
        gxFlareTexture = flareTexture;
        gxFlareFrame = RwFrameCreate();
        sDrawn = {};
    }
    void TearDown() override {
        RwFrameDestroy(gxFlareFrame);
        gxFlareFrame = nullptr;
        gxFlareTexture = nullptr;
        RwTextureDestroy(flareTexture);
        delete cam;
    }
    uint8_t occlusionAt(RwV3d at) {
        RwFrameTranslate(gxFlareFrame, &at, rwCOMBINEREPLACE);
        RwFrameUpdateObjects(gxFlareFrame);
        return DetermineFlareOcclusion(cam->camera, gxFlareTexture, gxFlareFrame);
    }
    // Something at depth 0 (nearest) over the screen's columns x0 .. x1 - 1.
    void coverColumns(int x0, int x1) {
        float* z = reinterpret_cast<float*>(RwCameraGetZRaster(cam->camera)->pixels);
        for (int y = 0; y < 256; y++)
            for (int x = x0; x < x1; x++)
                z[y * 256 + x] = 0.0f;
    }
};

} // namespace

// First in this file: no box has set the shared vertices' depth before it.
TEST_F(screenFx, ABoxKeepingDepthBeforeAnyOtherLiesAtDepthZero) {
    ASSERT_EQ(RwCameraBeginUpdate(cam->camera), cam->camera);
    setState(rwRENDERSTATEZTESTENABLE, 0);
    setState(rwRENDERSTATEZWRITEENABLE, 1);
    iScrFxDrawBox(10, 10, 30, 30, 200, 0, 0, 255, true);
    EXPECT_EQ(cam->pixel(20, 20), (std::array<int, 4>{200, 0, 0, 255}));
    EXPECT_EQ(cam->depth(20, 20), 0.0f);

    // Without keepDepth: the far depth, written even with depth writes off, which stay off.
    setState(rwRENDERSTATEZWRITEENABLE, 0);
    iScrFxDrawBox(5, 5, 25, 25, 0, 200, 0, 255, false);
    EXPECT_EQ(cam->depth(20, 20), 1.0f);
    EXPECT_EQ(cam->pixel(20, 20), (std::array<int, 4>{0, 200, 0, 255}));
    RwInt32 zWrite = -1;
    RwRenderStateGet(rwRENDERSTATEZWRITEENABLE, &zWrite);
    EXPECT_EQ(zWrite, 0);
    // A box keeping depth now takes that far depth, and leaves the depth-write state alone.
    setState(rwRENDERSTATEZWRITEENABLE, 1);
    float* z = reinterpret_cast<float*>(RwCameraGetZRaster(cam->camera)->pixels);
    z[100 * 256 + 100] = 0.25f;
    iScrFxDrawBox(90, 90, 110, 110, 0, 0, 200, 255, true);
    EXPECT_EQ(cam->depth(100, 100), 1.0f);
    RwCameraEndUpdate(cam->camera);
}

TEST_F(screenFx, TheBracketsSetTheScreenStatesAndGiveTheWorldsBack) {
    setState(rwRENDERSTATETEXTUREFILTER, rwFILTERLINEAR);
    setState(rwRENDERSTATECULLMODE, rwCULLMODECULLBACK);
    setState(rwRENDERSTATEFOGENABLE, 1);
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, RwTextureGetRaster(flareTexture));
    iScrFxBegin();
    const hostRenderStates& s = hostRenderGetStates();
    EXPECT_EQ(s.filter, rwFILTERNEAREST);
    EXPECT_EQ(s.fogEnable, 0);
    EXPECT_EQ(s.zTest, 0);
    EXPECT_EQ(s.zWrite, 0);
    EXPECT_EQ(s.textureRaster, nullptr);
    EXPECT_EQ(s.vertexAlpha, 1);
    EXPECT_EQ(s.srcBlend, rwBLENDSRCALPHA);
    EXPECT_EQ(s.destBlend, rwBLENDINVSRCALPHA);
    EXPECT_EQ(s.cullMode, rwCULLMODECULLNONE);
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, RwTextureGetRaster(flareTexture));
    setState(rwRENDERSTATEFOGENABLE, 1);
    iScrFxEnd();
    EXPECT_EQ(s.fogEnable, 0);
    EXPECT_EQ(s.zTest, 1);
    EXPECT_EQ(s.zWrite, 1);
    EXPECT_EQ(s.textureRaster, nullptr);
    EXPECT_EQ(s.vertexAlpha, 0);
    EXPECT_EQ(s.srcBlend, rwBLENDONE);
    EXPECT_EQ(s.destBlend, rwBLENDZERO);
    EXPECT_EQ(s.filter, rwFILTERNEAREST); // not restored
    EXPECT_EQ(s.cullMode, rwCULLMODECULLNONE);
}

TEST_F(screenFx, TheMotionBlurIsNeverDrawn) {
    iScrFxCameraCreated(cam->camera);
    iCameraSetBlurriness(2.0f);
    EXPECT_EQ(sMBD.motionBlurAlpha, 254);
    const std::vector<uint8_t> before = cam->picture();
    ASSERT_EQ(RwCameraBeginUpdate(cam->camera), cam->camera);
    iScrFxCameraEndScene(cam->camera);
    RwCameraEndUpdate(cam->camera);
    EXPECT_EQ(cam->picture(), before);
    iCameraSetBlurriness(0.0f);
    EXPECT_EQ(sMotionBlurEnabled, 0u);
}

// ---- Lens flares ----

TEST_F(screenFx, AFlaresVisibilityIsTheShareOfItsRectanglePassingTheDepthTest) {
    const struct {
        const char* what;
        RwV3d at;
        int coverFrom, coverTo;
        int low, high;
    } rows[] = {
        {"ahead and clear", {0, 0, 10}, 0, 0, 255, 255},
        // The rectangle spans columns 96 .. 159; the left half is covered.
        {"half hidden", {0, 0, 10}, 0, 128, 126, 130},
        // Centred 16 pixels from the right edge: 48 of its 64 columns are on the screen,
        // counted against the whole width.
        {"16 px off the right", {-8.75f, 0, 10}, 0, 0, 189, 191},
        {"behind the camera", {0, 0, -10}, 0, 0, 0, 0},
        {"at the camera", {0, 0, 0}, 0, 0, 0, 0},
        {"wholly off the screen", {-40, 0, 10}, 0, 0, 0, 0},
    };
    for (const auto& r : rows) {
        const RwRGBA grey{40, 50, 60, 255};
        RwCameraClear(cam->camera, &grey, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        coverColumns(r.coverFrom, r.coverTo);
        const std::vector<uint8_t> before = cam->picture();
        const int v = occlusionAt(r.at);
        EXPECT_GE(v, r.low) << r.what;
        EXPECT_LE(v, r.high) << r.what;
        // The test rectangle changes no colour, and the camera is left out of update.
        EXPECT_EQ(cam->picture(), before) << r.what;
        EXPECT_EQ(RwCameraGetCurrentCamera(), nullptr) << r.what;
    }
}

TEST_F(screenFx, AVisibleFlareIsDrawnAdditivelyByTheCallbackAndAHiddenOneNot) {
    int user = 0;
    iScrFxLensFlare flare = {{0, 0, 10}, &user};
    ASSERT_EQ(RwCameraBeginUpdate(cam->camera), cam->camera);
    iScrFxLensFlare_Render(cam->camera, &flare, drawFlare);
    EXPECT_EQ(sDrawn.calls, 1);
    EXPECT_EQ(sDrawn.visibility, 255);
    EXPECT_EQ(sDrawn.raster, RwTextureGetRaster(flareTexture));
    EXPECT_EQ(sDrawn.user, &user);
    EXPECT_EQ(sDrawn.src, rwBLENDONE);
    EXPECT_EQ(sDrawn.dest, rwBLENDONE);
    EXPECT_TRUE(sDrawn.inUpdate);
    // The camera is back in update and blending back to alpha blending.
    EXPECT_EQ(RwCameraGetCurrentCamera(), cam->camera);
    EXPECT_EQ(hostRenderGetStates().srcBlend, rwBLENDSRCALPHA);
    EXPECT_EQ(hostRenderGetStates().destBlend, rwBLENDINVSRCALPHA);

    flare.pos = {0, 0, -5};
    iScrFxLensFlare_Render(cam->camera, &flare, drawFlare);
    EXPECT_EQ(sDrawn.calls, 1);
    EXPECT_EQ(RwCameraGetCurrentCamera(), cam->camera);
    // No flare texture, no drawing.
    gxFlareTexture = nullptr;
    flare.pos = {0, 0, 10};
    iScrFxLensFlare_Render(cam->camera, &flare, drawFlare);
    EXPECT_EQ(sDrawn.calls, 1);
    RwCameraEndUpdate(cam->camera);
}
