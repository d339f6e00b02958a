// The rendering kit's structure: matrices, frames, the engine's life cycle, rasters and
// textures, and showing a camera's raster.
#include "host/gfx/hostRwImage.h"
#include "host/os/hostOS.h"
#include "host/video/hostVideo.h"
#include "testKit.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace qv27test;

namespace {

void expectNear(const RwV3d& a, const RwV3d& b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

} // namespace

TEST(hostRwMatrix, RotateCombineAndInvert) {
    RwMatrix m;
    RwMatrixSetIdentity(&m);
    RwV3d z{0, 0, 1}, t{1, 2, 3};
    RwMatrixRotate(&m, &z, 90.0f, rwCOMBINEREPLACE);
    // Counter-clockwise seen from +z: x goes to y.
    RwV3d x{1, 0, 0}, out;
    RwV3dTransformPoints(&out, &x, 1, &m);
    expectNear(out, {0, 1, 0});
    // Post-concatenated translation applies after the rotation.
    RwMatrixTranslate(&m, &t, rwCOMBINEPOSTCONCAT);
    RwV3dTransformPoints(&out, &x, 1, &m);
    expectNear(out, {1, 3, 3});
    RwMatrix inv, prod;
    RwMatrixInvert(&inv, &m);
    RwMatrixMultiply(&prod, &m, &inv);
    RwV3d p{0.3f, -2.0f, 5.0f};
    RwV3dTransformPoints(&out, &p, 1, &prod);
    expectNear(out, p);
    // A singular matrix inverts to the identity rather than to infinities.
    RwMatrix flat{};
    RwMatrixInvert(&inv, &flat);
    RwV3dTransformPoints(&out, &p, 1, &inv);
    expectNear(out, p);
}

TEST(hostRwFrame, WorldMatricesFollowTheHierarchy) {
    hostRwReset();
    RwFrame* root = RwFrameCreate();
    RwFrame* child = RwFrameCreate();
    RwFrame* grandchild = RwFrameCreate();
    RwFrameAddChild(root, child);
    RwFrameAddChild(child, grandchild);
    RwV3d a{1, 0, 0}, b{0, 2, 0};
    RwFrameTranslate(root, &a, rwCOMBINEREPLACE);
    RwFrameTranslate(grandchild, &b, rwCOMBINEREPLACE);
    expectNear(RwFrameGetLTM(grandchild)->pos, {1, 2, 0});
    RwFrameTranslate(root, &b, rwCOMBINEPOSTCONCAT);
    expectNear(RwFrameGetLTM(grandchild)->pos, {1, 4, 0});
    // A frame cannot become a child of its own descendant.
    EXPECT_EQ(RwFrameAddChild(grandchild, root), nullptr);
    // Destroying the middle frame leaves the grandchild a root of its own.
    RwFrameDestroy(child);
    EXPECT_EQ(RwFrameGetParent(grandchild), nullptr);
    expectNear(RwFrameGetLTM(grandchild)->pos, {0, 2, 0});
    RwFrameDestroy(grandchild);
    RwFrameDestroy(root);
}

TEST(hostRwEngine, StepsRunInOrderAndFaultsFailThem) {
    hostRwReset();
    RwEngineOpenParams params{nullptr};
    EXPECT_FALSE(RwEngineOpen(&params)); // not initialised
    EXPECT_FALSE(RwEngineStart());
    ASSERT_TRUE(startKit(512, 480));
    EXPECT_EQ(RwEngineGetStatus(), rwENGINESTATUSSTARTED);
    RwVideoMode mode;
    ASSERT_NE(RwEngineGetVideoModeInfo(&mode, RwEngineGetCurrentVideoMode()), nullptr);
    EXPECT_EQ(mode.width, 512);
    EXPECT_EQ(mode.height, 480);
    EXPECT_FALSE(RwEngineInit(nullptr, 1, 0)); // already running
    EXPECT_FALSE(RwEngineTerm());              // must stop and close first
    EXPECT_TRUE(RwEngineStop());
    EXPECT_TRUE(RwEngineClose());
    EXPECT_TRUE(RwEngineTerm());

    hostRwReset();
    GXRenderModeObj m = GXNtsc480IntDf;
    RwGameCubeDeviceConfig config{&m, 1, 0x20000};
    params.displayID = &config;
    hostRwSetFaults(HOST_RW_FAIL_OPEN);
    EXPECT_TRUE(RwEngineInit(nullptr, 1, 0));
    EXPECT_FALSE(RwEngineOpen(&params));
    hostRwSetFaults(HOST_RW_FAIL_START);
    EXPECT_TRUE(RwEngineOpen(&params));
    EXPECT_FALSE(RwEngineStart());
    EXPECT_EQ(RwEngineGetStatus(), rwENGINESTATUSOPENED);
    hostRwSetFaults(0);
    hostRwReset();
}

TEST(hostRwTexture, NamesAreCutAndReferencesCounted) {
    hostRwReset();
    RwTexture* t =
        RwTextureCreate(RwRasterCreate(4, 4, 0, rwRASTERTYPETEXTURE | rwRASTERFORMATPAL4));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->raster->depth, 4);
    std::string longName(40, 'n');
    RwTextureSetName(t, longName.c_str());
    EXPECT_EQ(std::string(RwTextureGetName(t)), std::string(31, 'n'));
    RwTextureSetFilterMode(t, rwFILTERLINEAR);
    RwTextureSetAddressingV(t, rwTEXTUREADDRESSCLAMP);
    EXPECT_EQ(RwTextureGetFilterMode(t), rwFILTERLINEAR);
    EXPECT_EQ(RwTextureGetAddressingU(t), rwTEXTUREADDRESSWRAP);
    EXPECT_EQ(RwTextureGetAddressingV(t), rwTEXTUREADDRESSCLAMP);
    RwTextureAddRef(t);
    EXPECT_TRUE(RwTextureDestroy(t));
    EXPECT_EQ(t->refCount, 1);
    EXPECT_TRUE(RwTextureDestroy(t));
    EXPECT_EQ(RwRasterCreate(5000, 4, 0, rwRASTERTYPETEXTURE), nullptr);
}

TEST(hostRwCamera, ShowingTheRasterDisplaysItAndPacesByTheMinimumRetraceCount) {
    std::string dir = scratchDir("show_png");
    runConsole({"-frames=100", "-png=1,3", "-pngdir=" + dir}, [](int, char**) {
        VIInit();
        ASSERT_TRUE(startKit(32, 16));
        VISetBlack(false);
        testCamera cam(32, 16);
        RwRGBA red{200, 10, 10, 0};
        RwCameraClear(cam.camera, &red, rwCAMERACLEARIMAGE);
        uint32_t f0 = hostFrameCount();
        RwCameraShowRaster(cam.camera, nullptr, rwRASTERFLIPWAITVSYNC);
        EXPECT_EQ(hostFrameCount(), f0 + 1);
        const VIFrameBuffer* shown = hostVideoShownFrameBuffer();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->pixels[0], 200);
        EXPECT_EQ(shown->pixels[3], 255); // the screen has no alpha

        // Two retraces a picture: a show right after another waits for both.
        RwGameCubeSetMinRetraceCount(2);
        RwCameraShowRaster(cam.camera, nullptr, rwRASTERFLIPWAITVSYNC);
        EXPECT_EQ(hostFrameCount(), f0 + 3);
        hostRetrace();
        // A slow frame is not held back further.
        RwCameraShowRaster(cam.camera, nullptr, rwRASTERFLIPWAITVSYNC);
        EXPECT_EQ(hostFrameCount(), f0 + 5);
        hostPowerOff();
    });
    std::string png = readFile(dir + "/frame000001.png");
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // The picture is the frame buffer's size (width and height in the header).
    EXPECT_EQ(static_cast<unsigned char>(png[19]), 32);
    EXPECT_EQ(static_cast<unsigned char>(png[23]), 16);
    EXPECT_FALSE(readFile(dir + "/frame000003.png").empty());
    EXPECT_TRUE(readFile(dir + "/frame000002.png").empty());
    // Switching the console off put the kit back to power-on.
    EXPECT_EQ(RwEngineGetStatus(), rwENGINESTATUSIDLE);
}

// Every word of a raster several pages long (and not a whole number of them) takes the clear,
// whether the colour's four bytes are the same or not, and the depth is 1 everywhere.
TEST(hostRwCamera, ClearReachesEveryPixelAndDepth) {
    hostRwReset();
    testCamera cam(97, 61);
    RwRaster* colour = RwCameraGetRaster(cam.camera);
    RwRaster* depth = RwCameraGetZRaster(cam.camera);
    const size_t words = 97 * 61;
    const RwRGBA colours[] = {{20, 30, 40, 255}, {7, 7, 7, 7}, {0, 0, 0, 0}, {255, 0, 255, 0}};
    for (const RwRGBA& c : colours) {
        std::memset(colour->pixels, 0x5a, words * 4);
        std::memset(depth->pixels, 0x5a, words * 4);
        RwCameraClear(cam.camera, &c, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        size_t wrongColour = 0, wrongDepth = 0;
        for (size_t i = 0; i < words; i++) {
            const uint8_t* p = colour->pixels + i * 4;
            wrongColour += p[0] != c.red || p[1] != c.green || p[2] != c.blue || p[3] != c.alpha;
            float z;
            std::memcpy(&z, depth->pixels + i * 4, sizeof z);
            wrongDepth += z != 1.0f;
        }
        EXPECT_EQ(wrongColour, 0u) << int(c.red) << "," << int(c.green) << "," << int(c.blue);
        EXPECT_EQ(wrongDepth, 0u);
    }
}

TEST(hostRwCamera, FrustumTestSphere) {
    hostRwReset();
    testCamera cam(16, 16); // near 0.5, far 50, view window 1 x 1
    struct {
        RwV3d centre;
        float radius;
        RwFrustumTestResult expected;
    } cases[] = {
        {{0, 0, 10}, 1, rwSPHEREINSIDE},    {{0, 0, -5}, 1, rwSPHEREOUTSIDE},
        {{0, 0, 50}, 1, rwSPHEREBOUNDARY},  {{20, 0, 10}, 1, rwSPHEREOUTSIDE},
        {{10, 0, 10}, 1, rwSPHEREBOUNDARY}, {{0, 0, 0.6f}, 0.5f, rwSPHEREBOUNDARY},
    };
    for (const auto& c : cases) {
        RwSphere s{c.centre, c.radius};
        EXPECT_EQ(RwCameraFrustumTestSphere(cam.camera, &s), c.expected)
            << c.centre.x << "," << c.centre.z;
    }
}

// The test asked again after the camera moved, its view window changed or it took another
// frame answers for the camera as it stands, never as it stood at the last question.
TEST(hostRwCamera, FrustumTestSphereFollowsTheCamera) {
    hostRwReset();
    testCamera cam(16, 16); // near 0.5, far 50, view window 1 x 1
    const RwSphere ahead{{0, 0, 10}, 1};
    const RwSphere right{{10, 0, 10}, 1};
    auto test = [&](const RwSphere& s) { return RwCameraFrustumTestSphere(cam.camera, &s); };
    ASSERT_EQ(test(ahead), rwSPHEREINSIDE);

    // Moved between calls: 20 along its view, the sphere is 10 behind it.
    const RwV3d forward{0, 0, 20};
    RwFrameTranslate(cam.frame, &forward, rwCOMBINEREPLACE);
    EXPECT_EQ(test(ahead), rwSPHEREOUTSIDE);
    RwFrameSetIdentity(cam.frame);
    EXPECT_EQ(test(ahead), rwSPHEREINSIDE);
    // Turned half round: the sphere is behind it.
    const RwV3d yAxis{0, 1, 0};
    RwFrameRotate(cam.frame, &yAxis, 180.0f, rwCOMBINEREPLACE);
    EXPECT_EQ(test(ahead), rwSPHEREOUTSIDE);
    RwFrameSetIdentity(cam.frame);

    // Moved through the frame it hangs from: only its world matrix changes.
    RwFrame* parent = RwFrameCreate();
    RwFrameAddChild(parent, cam.frame);
    EXPECT_EQ(test(ahead), rwSPHEREINSIDE);
    RwFrameTranslate(parent, &forward, rwCOMBINEREPLACE);
    EXPECT_EQ(test(ahead), rwSPHEREOUTSIDE);
    RwFrameRemoveChild(cam.frame);
    EXPECT_EQ(test(ahead), rwSPHEREINSIDE);

    // Another frame, and back.
    RwFrame* other = RwFrameCreate();
    RwFrameTranslate(other, &forward, rwCOMBINEREPLACE);
    RwCameraSetFrame(cam.camera, other);
    EXPECT_EQ(test(ahead), rwSPHEREOUTSIDE);
    RwCameraSetFrame(cam.camera, cam.frame);
    EXPECT_EQ(test(ahead), rwSPHEREINSIDE);

    // The view window: (10, 0, 10) lies on the side plane of a window 1 wide, outside one
    // half as wide and well inside one twice as wide.
    EXPECT_EQ(test(right), rwSPHEREBOUNDARY);
    const RwV2d narrow{0.5f, 0.5f}, wide{2.0f, 2.0f}, square{1.0f, 1.0f};
    RwCameraSetViewWindow(cam.camera, &narrow);
    EXPECT_EQ(test(right), rwSPHEREOUTSIDE);
    RwCameraSetViewWindow(cam.camera, &wide);
    EXPECT_EQ(test(right), rwSPHEREINSIDE);
    RwCameraSetViewWindow(cam.camera, &square);

    // Two cameras asked in turn each answer for themselves.
    testCamera second(16, 16);
    RwFrameTranslate(second.frame, &forward, rwCOMBINEREPLACE);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(RwCameraFrustumTestSphere(second.camera, &ahead), rwSPHEREOUTSIDE);
        EXPECT_EQ(test(ahead), rwSPHEREINSIDE);
    }
    RwFrameDestroy(other);
    RwFrameDestroy(parent);
}

TEST(hostRwWorld, DestroyingTakesCamerasAndLightsOut) {
    hostRwReset();
    RwBBox box{{1, 1, 1}, {-1, -1, -1}};
    RpWorld* world = RpWorldCreate(&box);
    RpLight* light = RpLightCreate(rpLIGHTPOINT);
    RwCamera* camera = RwCameraCreate();
    RpWorldAddLight(world, light);
    RpWorldAddCamera(world, camera);
    EXPECT_EQ(light->world, world);
    RpWorldDestroy(world);
    EXPECT_EQ(light->world, nullptr);
    EXPECT_EQ(camera->world, nullptr);
    RwFrame* frame = RwFrameCreate();
    RpLightSetFrame(light, frame);
    RwFrameDestroy(frame); // the light loses its frame
    EXPECT_EQ(RpLightGetFrame(light), nullptr);
    RpLightDestroy(light);
    RwCameraDestroy(camera);
}

namespace {

// The program's memory hooks as the kit sees them: blocks handed out one after another from
// the console's memory, never taken back (the power-on lays it all out anew).
uint8_t* sBump = nullptr;
void* bumpMalloc(size_t size, uint32_t) {
    uint8_t* p = sBump;
    sBump += (size + 31) & ~size_t(31);
    return sBump <= static_cast<uint8_t*>(OSGetArenaHi()) ? p : nullptr;
}
void bumpFree(void*) {}
void* bumpCalloc(size_t count, size_t size, uint32_t hint) {
    return bumpMalloc(count * size, hint); // the arena reads as zero after power-on
}

} // namespace

// Rasters, images and worlds whose records lie in the console's memory are lost at the next
// power-on, which frees their pixels (host memory that nothing else reaches) and no longer
// counts them. A raster made in the PC's memory (a tool's, a test's) keeps its pixels.
TEST(hostRwRaster, APowerOnFreesThePixelsOfRecordsInTheConsolesMemory) {
    hostRwReset();
    OSInit();
    RwRaster* own = RwRasterCreate(8, 8, 0, rwRASTERTYPETEXTURE);
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(hostInConsoleMemory(own));
    own->pixels[8 * 8 * 4 - 1] = 0x5A;
    const int32_t rasters = hostRwRastersAlive();
    const int32_t worlds = hostRpWorldsAlive();
    const size_t bytes = hostRwPixelBytes();
    for (int boot = 0; boot < 3; boot++) {
        SCOPED_TRACE(boot);
        sBump = static_cast<uint8_t*>(OSGetArenaLo());
        const RwMemoryFunctions mem{bumpMalloc, bumpFree, nullptr, bumpCalloc};
        ASSERT_TRUE(RwEngineInit(&mem, 1, 0));
        RwRaster* texture = RwRasterCreate(64, 32, 0, rwRASTERTYPETEXTURE);
        RwRaster* depth = RwRasterCreate(16, 16, 0, rwRASTERTYPEZBUFFER);
        RwRaster* unallocated =
            RwRasterCreate(16, 16, 0, rwRASTERTYPECAMERATEXTURE | rwRASTERDONTALLOCATE);
        RwImage* image = RwImageAllocatePixels(RwImageCreate(32, 32, 32));
        RwBBox box{{1, 1, 1}, {-1, -1, -1}};
        RpWorld* world = RpWorldCreate(&box);
        ASSERT_TRUE(texture && depth && unallocated && image && world);
        EXPECT_TRUE(hostInConsoleMemory(texture));
        EXPECT_EQ(hostRwRastersAlive(), rasters + 3);
        EXPECT_EQ(hostRpWorldsAlive(), worlds + 1);
        EXPECT_EQ(hostRwPixelBytes(), bytes + 64 * 32 * 4 + 16 * 16 * 4 + 32 * 32 * 4);
        // One of each freed as ever before the power-on: freed once, not twice.
        if (boot == 1) {
            RwRasterDestroy(depth);
            RwImageDestroy(image);
            EXPECT_EQ(hostRwRastersAlive(), rasters + 2);
            EXPECT_EQ(hostRwPixelBytes(), bytes + 64 * 32 * 4);
        }
        hostRwReset(); // the console switched off...
        OSInit();      // ...and on again
        EXPECT_EQ(hostRwRastersAlive(), rasters);
        EXPECT_EQ(hostRpWorldsAlive(), worlds);
        EXPECT_EQ(hostRwPixelBytes(), bytes);
        EXPECT_EQ(own->pixels[8 * 8 * 4 - 1], 0x5A);
    }
    RwRasterDestroy(own);
    EXPECT_EQ(hostRwRastersAlive(), rasters - 1);
    EXPECT_EQ(hostRwPixelBytes(), bytes - 8 * 8 * 4);
}

namespace {
OSThread gIntruder;
RwCamera* gMainCamera;
void* drawIntoMainCamera(void*) {
    RwIm2DVertex v[3] = {im2d(0, 0, 0, 1, 1, 1, 255), im2d(4, 0, 0, 1, 1, 1, 255),
                         im2d(0, 4, 0, 1, 1, 1, 255)};
    RwIm2DRenderPrimitive(rwPRIMTYPETRILIST, v, 3);
    return nullptr;
}
} // namespace

TEST(hostRwCamera, DrawingIntoAnotherThreadsCameraUpdateHaltsTheConsole) {
    reportCapture capture;
    hostRunResult r = runConsole({"-frames=100"}, [](int, char**) {
        ASSERT_TRUE(startKit(8, 8));
        static testCamera* cam;
        cam = new testCamera(8, 8);
        gMainCamera = cam->camera;
        RwCameraBeginUpdate(gMainCamera);
        OSCreateThread(&gIntruder, drawIntoMainCamera, nullptr, nullptr, 0, 10,
                       OS_THREAD_ATTR_DETACH);
        OSResumeThread(&gIntruder);
        ADD_FAILURE() << "the intruding thread was not stopped";
    });
    EXPECT_EQ(r.kind, HOST_STOP_HALT);
    EXPECT_NE(reportCapture::text().find("another thread is updating"), std::string::npos);
}
