// The plain loading screen: what each update shows and sends up.
#include "game/zGameScreenTransition.h"

#include "core/mem/xMemMgr.h"
#include "game/fx/zParPTank.h"
#include "game/menu/zMenu.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwEngine.h"
#include "host/os/hostOS.h"
#include "host/video/hostVideo.h"
#include "platform/mem/iMemMgr.h"
#include "platform/system/iSystem.h"
#include "core/pack/packTest.h"
#include "core/pack/xST.h"
#include "core/util/xUtil.h"
#include "game/zAssetTypes.h"
#include "testUtil.h"
#include "tools/lib/mdlWriter.h"
#include "tools/lib/vjpWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace qv27test;

namespace {

// Sets the frame buffer to 32 by 24 before system start, so pixel checks can name corners
// directly: (31, 23) is the last pixel. Memory start-up is hooked to xMemInit before iSystemInit
// runs, and a non-zero RenderWare result fails the test.
void bootSmall() {
    FB_XRES = 32;
    FB_YRES = 24;
    iSystemInitHooks hooks{};
    hooks.memInit = xMemInit;
    iSystemSetInitHooks(hooks);
    iSystemInit(4);
    ASSERT_EQ(iRenderWareInit2(), 0);
}

// Runs the body on a small console, past the first boot unless asked otherwise.
void onConsole(std::function<void()> body, bool firstBoot = false) {
    // Runs the body inside a console run capped at 200 frames. AsyncLoadingScreen is cleared
    // around the body so the plain screen, not the threaded one, is the one under test, and it is
    // set back before power-off. The frame buffer returns to 640 by 480 after the run, so later
    // tests see the usual size.
    runConsole({"-frames=200"}, [&](int, char**) {
        bootSmall();
        zMenuStartup();
        // zMenuLoop carries the console past the first boot. Skipping it with firstBoot keeps the
        // state that the first-boot row of the last test needs.
        if (!firstBoot)
            zMenuLoop();
        globals.AsyncLoadingScreen = 0;
        body();
        globals.AsyncLoadingScreen = 1;
        hostPowerOff();
    });
    FB_XRES = 640;
    FB_YRES = 480;
}

// The pixel at (x, y) of the frame shown now, as red, green, blue, alpha.
std::vector<int> shownPixel(int x, int y) {
    // Gives an empty vector when no frame is shown, so a comparison against a four-value pixel
    // fails instead of reading through a null buffer.
    const VIFrameBuffer* fb = hostVideoShownFrameBuffer();
    if (fb == nullptr)
        return {};
    // Four bytes per pixel, row by row: on the 32-wide buffer, (5, 5) starts at byte (5 * 32 + 5)
    // * 4 = 660.
    const uint8_t* p = fb->pixels + (y * fb->width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

TEST(zGameScreenTransition, EachUpdateClearsToOpaqueBlackAndSendsUpFiftyBubbles) {
    onConsole([] {
        // Something else on the screen first.
        const uint8_t grey[4] = {90, 90, 90, 255};
        // Begin creates the camera that the updates draw with; without it they do nothing, as the
        // last test shows.
        zGameScreenTransitionBegin();
        ASSERT_NE(sGameScreenTransCam, nullptr);
        // With a colour given, the update fills the screen with it, so (5, 5) reads back as the
        // grey. After the update the game is marked as loading.
        zGameScreenTransitionUpdate(0.0f, nullptr, grey);
        EXPECT_EQ(shownPixel(5, 5), (std::vector<int>{90, 90, 90, 255}));
        EXPECT_EQ(gGameOstrich, eGameOstrich_Loading);

        // The bubble count is a running total, so each check compares against the value taken
        // here.
        const uint32_t before = zParPTankBubblesSpawned();
        // Without a colour the screen clears to opaque black, corner (31, 23) included. Each
        // update adds 50 bubbles: 50 after this one, 100 after the next.
        zGameScreenTransitionUpdate(10.0f, "loading the test\n");
        EXPECT_EQ(shownPixel(5, 5), (std::vector<int>{0, 0, 0, 255}));
        EXPECT_EQ(shownPixel(31, 23), (std::vector<int>{0, 0, 0, 255}));
        EXPECT_EQ(zParPTankBubblesSpawned() - before, 50u);
        zGameScreenTransitionUpdate(20.0f, nullptr);
        EXPECT_EQ(zParPTankBubblesSpawned() - before, 100u);
        // End releases the camera and leaves no world behind.
        zGameScreenTransitionEnd();
        EXPECT_EQ(sGameScreenTransCam, nullptr);
        EXPECT_EQ(gWorld, nullptr);
    });
}

TEST(zGameScreenTransition, TheLoadingBackgroundCoversTheScreenInItsGrey) {
    onConsole([] {
        // A white loading background (asset 0x1D33B0BB) in a loaded pack.
        vjpPack pack;
        vjpLayer layer;
        vjpAsset bg =
            packtest::asset("loading background", xFourCC('R', 'W', 'T', 'X'),
                            mdlWriteTexDict({mdlChecker("loading", 4, 4, {255, 255, 255, 255},
                                                        {255, 255, 255, 255})}));
        bg.id = 0x1D33B0BB;
        pack.assets.push_back(bg);
        layer.assets.push_back(0);
        pack.layers.push_back(layer);
        const std::string dir = packtest::useDisc("screenTransition_bg");
        packtest::put(dir, "TS01.VJP", packtest::build(pack));
        // The type table ends with an empty entry. Only RWTX assets are known here: read by
        // RWTX_Read and unloaded by TextureRW3_Unload.
        static const PKRAssetType types[] = {
            {xFourCC('R', 'W', 'T', 'X'), RWTX_Read, nullptr, TextureRW3_Unload}, {}};
        ASSERT_GE(xSTStartup(types), 1);
        const uint32_t scene = xFourCC('T', 'S', '0', '1');
        ASSERT_NE(xSTPreLoadScene(scene, nullptr, XST_KIND_VJP), 0);
        ASSERT_EQ(xSTQueueSceneAssets(scene, XST_KIND_VJP), 1);
        // Steps the load until its progress reaches 1.0. The 100000 bound fails the test instead
        // of looping forever.
        int steps = 0;
        while (xSTLoadStep(scene) < 1.0f)
            ASSERT_LT(++steps, 100000);
        xSTDisconnect(scene, XST_KIND_VJP);

        zGameScreenTransitionBegin();
        // Nine points from the corners, edges and centre show the whole screen is covered. A
        // tolerance of one allows for rounding in the colour product.
        zGameScreenTransitionUpdate(10.0f, nullptr);
        // The texture times the background's colour (96, 96, 96), drawn without blending.
        for (int y : {0, 12, 23})
            for (int x : {0, 16, 31}) {
                const std::vector<int> p = shownPixel(x, y);
                ASSERT_EQ(p.size(), 4u);
                for (int c = 0; c < 3; c++)
                    EXPECT_NEAR(p[c], 96, 1) << x << "," << y;
            }
        // Teardown runs in reverse of set-up: end the transition, unload the scene, shut the
        // streaming down, release the disc.
        zGameScreenTransitionEnd();
        xSTUnLoadSceneMany(scene, 7);
        xSTShutdown();
        packtest::releaseDisc();
    });
}

TEST(zGameScreenTransition, NoBubblesWhenTemporaryMemoryFails) {
    onConsole([] {
        zGameScreenTransitionBegin();
        // Every temporary block taken.
        std::vector<void*> blocks;
        // Takes 16-byte temporary blocks until iMemPushTemp returns null, so the update finds no
        // temporary memory for its bubbles.
        while (void* b = iMemPushTemp(16))
            blocks.push_back(b);
        const uint32_t before = zParPTankBubblesSpawned();
        zGameScreenTransitionUpdate(10.0f, nullptr);
        EXPECT_EQ(zParPTankBubblesSpawned(), before);
        // The screen is drawn all the same.
        EXPECT_EQ(shownPixel(5, 5), (std::vector<int>{0, 0, 0, 255}));
        // The blocks are given back before End, so later steps have temporary memory again.
        for (void* b : blocks)
            iMemPopTemp(b);
        zGameScreenTransitionEnd();
    });
}

TEST(zGameScreenTransition, NothingOnTheFirstBootWithTheThreadedScreenOrWithoutACamera) {
    // Each row names its case, whether to stop at the first boot, the threaded-screen flag, and
    // whether Begin is called.
    struct row {
        const char* what;
        bool firstBoot;
        bool async;
        bool begin;
    };
    for (const row& r :
         {row{"first boot", true, false, true}, row{"threaded loading screen", false, true, true},
          row{"no camera", false, false, false}}) {
        onConsole(
            [&] {
                globals.AsyncLoadingScreen = r.async ? 1 : 0;
                if (r.begin)
                    zGameScreenTransitionBegin();
                // A camera exists only when Begin ran with the threaded screen off; in the
                // threaded row Begin leaves none.
                EXPECT_EQ(sGameScreenTransCam != nullptr, r.begin && !r.async) << r.what;
                // Takes the shown buffer, retrace count, pixel and bubble total before two
                // updates, one of them given white. Each must be unchanged afterwards, so nothing
                // was drawn, shown, waited for or spawned.
                const VIFrameBuffer* shown = hostVideoShownFrameBuffer();
                const uint32_t retraces = VIGetRetraceCount();
                const std::vector<int> pixel = shownPixel(5, 5);
                const uint32_t before = zParPTankBubblesSpawned();
                const uint8_t white[4] = {255, 255, 255, 255};
                zGameScreenTransitionUpdate(10.0f, nullptr, white);
                zGameScreenTransitionUpdate(20.0f, nullptr);
                EXPECT_EQ(zParPTankBubblesSpawned(), before) << r.what;
                EXPECT_EQ(hostVideoShownFrameBuffer(), shown) << r.what;
                EXPECT_EQ(shownPixel(5, 5), pixel) << r.what;
                EXPECT_EQ(VIGetRetraceCount(), retraces) << r.what;
                zGameScreenTransitionEnd();
            },
            r.firstBoot);
    }
}

} // namespace
