// The loading screen's render thread next to a main thread that loads a scene.
#include "core/mem/xMemMgr.h"
#include "core/pack/xST.h"
#include "core/util/xUtil.h"
#include "game/zAsync.h"
#include "game/zGame.h"
#include "game/scene/zScene.h"
#include "game/zAssetTypes.h"
#include "game/zGlobals.h"
#include "game/player/zPlayer.h"
#include "host/dvd/hostDvd.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwEngine.h"
#include "host/gfx/hostRwIm2D.h"
#include "host/os/hostOS.h"
#include "host/video/hostVideo.h"
#include "platform/async/iAsync.h"
#include "platform/camera/iCamera.h"
#include "platform/system/iSystem.h"
#include "testUtil.h"

#include <gtest/gtest.h>

using namespace qv27test;

namespace {

bool gMainBusy = false; // the main thread uses the kit or scratch memory

struct countingScreen : zAsync::Screen {
    int inits = 0, updates = 0, renders = 0, exits = 0;
    float lastDt = 0.0f;
    void Init() override { inits++; }
    void Update(float dt) override {
        updates++;
        lastDt = dt;
    }
    void Render() override {
        renders++;
        // Never while the main thread is in the middle of its own drawing.
        EXPECT_FALSE(gMainBusy);
        RwCamera* cam = RwCameraGetCurrentCamera();
        ASSERT_NE(cam, nullptr);
        RwIm2DVertex v[3];
        const float p[3][2] = {{0, 0}, {8, 0}, {0, 8}};
        for (int i = 0; i < 3; i++) {
            v[i] = RwIm2DVertex{p[i][0], p[i][1], 0.0f, 1.0f, RwRGBAPack(255, 255, 0, 255), 0, 0};
        }
        RwIm2DRenderPrimitive(rwPRIMTYPETRILIST, v, 3);
    }
    void Exit() override { exits++; }
};

countingScreen* gScreen;

// Busy work on the main thread for `frames` video frames of the clock.
void workFor(int frames) {
    const OSTime end = OSGetTime() + frames * (OSGetBusClock() / 4 / 60);
    while (OSGetTime() < end) {
    }
}

void bootSmall() {
    FB_XRES = 32;
    FB_YRES = 24;
    iSystemInitHooks hooks{};
    hooks.memInit = xMemInit;
    iSystemSetInitHooks(hooks);
    iSystemInit(4);
    ASSERT_EQ(iRenderWareInit2(), 0);
}

} // namespace

TEST(zAsync, SceneLoadWithTheLoadingScreenRunning) {
    static countingScreen screen;
    screen = countingScreen{};
    gScreen = &screen;
    hostRunResult r = runConsole({"-frames=200"}, [](int, char**) {
        bootSmall();
        zAsync::Init(gScreen);
        zAsync::Allocate();
        EXPECT_EQ(gScreen->inits, 1);
        uint32_t frames0 = gFrameCount;

        iAsyncStart(zAsync::RenderThread); // draws its first frame at once
        EXPECT_EQ(gScreen->renders, 1);
        EXPECT_EQ(globals.loadingScreenRunning, 1);

        // The main thread draws into a camera of its own: each retrace meanwhile finds a
        // camera in update, and the loading thread only waits.
        RwCamera* mine = iCameraCreate(16, 16, 0);
        uint32_t retraces = hostFrameCount();
        gMainBusy = true;
        RwCameraBeginUpdate(mine);
        for (int i = 0; i < 3; i++) {
            workFor(1);
            RwIm2DVertex v[3] = {{0, 0, 0, 1, 0xffffffffu, 0, 0},
                                 {16, 0, 0, 1, 0xffffffffu, 0, 0},
                                 {0, 16, 0, 1, 0xffffffffu, 0, 0}};
            RwIm2DRenderPrimitive(rwPRIMTYPETRILIST, v, 3);
        }
        RwCameraEndUpdate(mine);
        gMainBusy = false;
        EXPECT_EQ(gScreen->renders, 1);
        EXPECT_EQ(hostFrameCount(), retraces + 3);
        iCameraDestroy(mine);

        // Scratch memory in use holds the loading thread back the same way.
        gMainBusy = true;
        void* scratch = xMemScratchPush(64, 16);
        ASSERT_NE(scratch, nullptr);
        workFor(3);
        xMemScratchPop(scratch);
        gMainBusy = false;
        EXPECT_EQ(gScreen->renders, 1);

        // Otherwise it draws one frame at each retrace.
        workFor(3);
        EXPECT_EQ(gScreen->renders, 4);
        EXPECT_EQ(gScreen->updates, 4);
        // A frame is counted once its show's retrace has passed: the fourth is still waiting.
        EXPECT_EQ(gFrameCount, frames0 + 3);
        EXPECT_GT(gScreen->lastDt, 0.0f);

        // The load is done: the thread is told to end and everything is freed while it
        // waits; it ends at its next check without drawing again.
        iAsyncTerminate();
        zAsync::Free();
        EXPECT_EQ(gScreen->exits, 1);
        iVSync();
        EXPECT_EQ(gScreen->renders, 4);
        EXPECT_EQ(globals.loadingScreenRunning, 0);
        hostPowerOff();
    });
    EXPECT_EQ(r.kind, HOST_STOP_POWER_OFF);
    FB_XRES = 640;
    FB_YRES = 480;
}

TEST(zAsync, WithoutAScreenTheThreadStillClearsAndShowsEachFrame) {
    runConsole({"-frames=200"}, [](int, char**) {
        bootSmall();
        zAsync::Init(nullptr);
        zAsync::Allocate();
        uint32_t frames0 = gFrameCount;
        iAsyncStart(zAsync::RenderThread);
        iVSync();
        iVSync();
        // Three frames drawn; the last one is counted after its retrace.
        EXPECT_EQ(gFrameCount, frames0 + 2);
        const VIFrameBuffer* shown = hostVideoShownFrameBuffer();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->width, 32u);
        EXPECT_EQ(shown->pixels[0], 18);
        EXPECT_EQ(shown->pixels[1], 36);
        EXPECT_EQ(shown->pixels[2], 75);
        iAsyncTerminate();
        zAsync::Free();
        iVSync();
        hostPowerOff();
    });
    FB_XRES = 640;
    FB_YRES = 480;
}

namespace {
int gTransfers = 0;
// Each disc transfer takes the main thread one video frame of work: the retrace that falls
// due meanwhile lets the loading thread in, wherever the load is.
void slowTransfer(const DVDFileInfo*, int32_t, int32_t, int32_t) {
    gTransfers++;
    workFor(1);
}
} // namespace

TEST(zAsync, TheDemoSceneLoadsWithTheLoadingScreenRunning) {
    static countingScreen screen;
    screen = countingScreen{};
    gScreen = &screen;
    gTransfers = 0;
    hostRunResult r = runConsole({"-frames=2000", "-data=" QV27_DEMO_DIR}, [](int, char**) {
        bootSmall();
        DVDInit();
        hostDvdSetTransferObserver(slowTransfer);
        globals.sceneCur = nullptr;
        xSTSetLocalizationCode("US");
        zAssetStartup();
        xMemPushBase();

        zAsync::Init(gScreen);
        zAsync::Allocate();
        iAsyncStart(zAsync::RenderThread);
        zSceneInit(xFourCC('D', 'M', '0', '1'), 0);
        iAsyncTerminate();
        zAsync::Free();
        iVSync();

        ASSERT_NE(globals.sceneCur, nullptr);
        EXPECT_GT(gTransfers, 1);
        // A frame at the start and one at each transfer's retrace.
        EXPECT_EQ(gScreen->renders, 1 + gTransfers);
        EXPECT_EQ(globals.loadingScreenRunning, 0);
        hostDvdSetTransferObserver(nullptr);
        zSceneExit(0);
        zAssetShutdown();
        hostPowerOff();
    });
    EXPECT_EQ(r.kind, HOST_STOP_POWER_OFF) << r.reason;
    // The player the run made lay in the console's memory, gone with the power.
    zPlayerForget();
    FB_XRES = 640;
    FB_YRES = 480;
}
