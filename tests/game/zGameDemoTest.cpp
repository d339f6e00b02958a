// The game's initialisation and set-up on the demo data, as the main loop and a portal run
// them.
#include "core/camera/xCamera.h"
#include "core/debug/xTrace.h"
#include "core/entity/xEnt.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/scene/xUpdateCull.h"
#include "game/fx/zParPTank.h"
#include "game/menu/zMenu.h"
#include "game/zAssetTypes.h"
#include "game/zGame.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "host/dvd/hostDvd.h"
#include "host/gfx/hostRwEngine.h"
#include "host/video/hostVideo.h"
#include "platform/async/iAsync.h"
#include "platform/mem/iMemMgr.h"
#include "platform/system/iSystem.h"
#include "scene/zSceneLoadTestUtil.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <map>

using namespace zscenetest;

namespace {

constexpr uint16_t CULL_SKIP = 0x40;

class zGameDemoTest : public sceneLoadTest {
  protected:
    void SetUp() override {
        sceneLoadTest::SetUp();
        std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", QV27_DEMO_DIR);
        DVDInit();
    }
    void TearDown() override {
        if (globals.sceneCur != nullptr)
            zGameExit();
        sceneLoadTest::TearDown();
    }
};

} // namespace

// The set-up sorts every culled object at once: what lies beyond its distance from the
// camera sleeps from the first frame on, not only the first frame's slice of the list.
TEST_F(zGameDemoTest, SetupCullsTheWholeListAtOnce) {
    zGameInit(code("DM01"));
    zGameSetup();
    const xUpdateCullMgr* m = globals.updateMgr;
    ASSERT_NE(m, nullptr);
    const xVec3 cam = globals.camera.mat.pos;
    int asleep = 0, awake = 0;
    for (uint32_t i = 0; i < m->mgrCount; i++) {
        const xUpdateCullEnt& e = m->mgrList[i];
        const xEnt* ent = static_cast<const xEnt*>(m->ent[e.index]);
        const float limit =
            std::bit_cast<float>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(e.cbdata)));
        float d2 = 0.0f;
        if (ent->model != nullptr && ent->model->Mat != nullptr) {
            const xVec3 p = ent->model->Mat->pos;
            d2 = (p.x - cam.x) * (p.x - cam.x) + (p.y - cam.y) * (p.y - cam.y) +
                 (p.z - cam.z) * (p.z - cam.z);
        }
        const bool far = !(d2 < limit);
        EXPECT_EQ((ent->base.baseFlags & CULL_SKIP) != 0, far) << i;
        (far ? asleep : awake)++;
    }
    // The demo's far objects were its crates, which are managed props now and never culled:
    // what is left starts awake.
    EXPECT_GT(awake, 0);
}

namespace {

// Each disc transfer takes the main thread one video frame of work, as a load on the
// console takes its time: the retrace that falls due meanwhile lets the loading thread in.
void slowTransfer(const DVDFileInfo*, int32_t, int32_t, int32_t) {
    const OSTime end = OSGetTime() + OSGetBusClock() / 4 / 60;
    while (OSGetTime() < end) {
    }
}

bool gWatchLoad = false;
int gLoadRetraces = 0;
int gLoadingScreenFrames = 0;

// At the end of each retrace while the game loads a scene: is the loading screen's colour
// shown?
void watchLoad(uint32_t) {
    if (!gWatchLoad || globals.sceneLoading == 0)
        return;
    gLoadRetraces++;
    const VIFrameBuffer* fb = hostVideoShownFrameBuffer();
    if (fb != nullptr && fb->pixels != nullptr && fb->pixels[0] == 18 && fb->pixels[1] == 36 &&
        fb->pixels[2] == 75)
        gLoadingScreenFrames++;
}

// A small console with the demo data as its disc, whose transfers take time when asked.
void bootDemo(bool slowDisc = true) {
    // Nothing of an earlier console's game stays, as a boot clears the globals.
    std::memset(&globals, 0, sizeof(globals));
    FB_XRES = 32;
    FB_YRES = 24;
    iSystemInitHooks hooks{};
    hooks.memInit = xMemInit;
    iSystemSetInitHooks(hooks);
    iSystemInit(4);
    ASSERT_EQ(iRenderWareInit2(), 0);
    DVDInit();
    if (slowDisc)
        hostDvdSetTransferObserver(slowTransfer);
    globals.AsyncLoadingScreen = 1;
    xSTSetLocalizationCode("US");
    zAssetStartup();
    xMemPushBase();
    gLoadRetraces = 0;
    gLoadingScreenFrames = 0;
    hostAddFrameEndObserver(watchLoad);
}

// One title frame at its attract turn ends the first boot; the menu loop is then left at the
// end of that frame, as a load into a game leaves it (the title itself waits for a player).
void leaveFirstBoot() {
    gGameMode = eGameMode_Title;
    gGameState = 1; // the title's attract turn
    xTraceSet([](const char* step) {
        if (std::strcmp(step, "file service") == 0)
            gGameMode = eGameMode_Game;
    });
    zMenuLoop();
    xTraceSet(nullptr);
}

} // namespace

// With "AsyncLoadingScreen" on (its default) the loading thread draws the loading screen
// while the game initialises a demo scene: every retrace of the load shows it.
TEST(zGameDemoLoad, TheLoadingScreenIsShownWhileADemoSceneLoads) {
    hostRunResult r =
        qv27test::runConsole({"-frames=2000", "-data=" QV27_DEMO_DIR}, [](int, char**) {
            bootDemo();
            gWatchLoad = true;
            EXPECT_TRUE(zGameInit(xFourCC('D', 'M', '0', '1')));
            gWatchLoad = false;
            hostDvdSetTransferObserver(nullptr);
            EXPECT_GT(gLoadRetraces, 1);
            EXPECT_EQ(gLoadingScreenFrames, gLoadRetraces);
            EXPECT_EQ(globals.loadingScreenRunning, 1) << "until its next retrace";
            iVSync();
            EXPECT_EQ(globals.loadingScreenRunning, 0);
            zGameExit();
            zAssetShutdown();
            hostPowerOff();
        });
    EXPECT_EQ(r.kind, HOST_STOP_POWER_OFF) << r.reason;
    // The player the run made lay in the console's memory, gone with the power.
    zPlayerForget();
    xCameraSetTargetMatrix(&globals.camera, nullptr); // his matrix went too
    FB_XRES = 640;
    FB_YRES = 480;
}

// When the loading thread cannot run (here its record still holds a thread that a disc
// message suspended) the plain loading screen stands in: its three updates show a frame
// each and send up their bubbles.
TEST(zGameDemoLoad, WithoutItsThreadThePlainLoadingScreenStandsIn) {
    static bool ended;
    ended = false;
    hostRunResult r =
        qv27test::runConsole({"-frames=2000", "-data=" QV27_DEMO_DIR}, [](int, char**) {
            bootDemo(false); // the load's only frames are the plain screen's
            zMenuStartup();
            leaveFirstBoot(); // the plain screen draws nothing on the first boot
            iAsyncStart([](void*) -> void* {
                while (!iAsyncIsDone())
                    iVSync();
                return nullptr;
            });
            iAsyncSuspend();

            const uint32_t bubbles = zParPTankBubblesSpawned();
            gWatchLoad = true;
            EXPECT_TRUE(zGameInit(xFourCC('D', 'M', '0', '1')));
            gWatchLoad = false;
            hostDvdSetTransferObserver(nullptr);
            EXPECT_EQ(zParPTankBubblesSpawned() - bubbles, 150u);
            EXPECT_EQ(gLoadRetraces, 3);
            EXPECT_EQ(gLoadingScreenFrames, 0);
            EXPECT_EQ(globals.loadingScreenRunning, 0);
            zGameExit();
            zAssetShutdown();
            ended = true;
            hostPowerOff();
        });
    EXPECT_EQ(r.kind, HOST_STOP_POWER_OFF) << r.reason;
    EXPECT_TRUE(ended) << "the run stopped before the load was done";
    // The player the run made lay in the console's memory, gone with the power.
    zPlayerForget();
    xCameraSetTargetMatrix(&globals.camera, nullptr); // his matrix went too
    FB_XRES = 640;
    FB_YRES = 480;
}

namespace {
constexpr int SWITCHES = 1000;
} // namespace

// The soak between the two demo scenes, switching as fast as it can (no frame is played in
// between), with the loading screen on: each scene shows the same free memory at every
// visit, so a switch leaves nothing behind and splits nothing up.
TEST(zGameDemoSoak, FreeMemoryStaysLevelOverSceneSwitches) {
    static const char* list[] = {"DM01", "DM02", nullptr};
    qv27test::reportCapture quiet; // a line per switch
    hostRunResult r =
        qv27test::runConsole({"-frames=100000", "-data=" QV27_DEMO_DIR}, [](int, char**) {
            bootDemo(false);
            xrand_RandomInit();
            gSoak = 1;
            soaklevels = list;
            zGameSoakRestart();
            // No frames are played here, so DM01's cutscene could never end: it is skipped.
            const uint8_t noCutscenes = globals.NoCutscenes;
            globals.NoCutscenes = 1;
            ASSERT_TRUE(zGameInit(xFourCC('D', 'M', '0', '1')));
            zGameSetup();
            gGameMode = eGameMode_Game;
            gGameState = eGameState_Play;

            std::map<uint32_t, int> level;
            std::map<uint32_t, int> visits;
            for (int i = 0; i < SWITCHES; i++) {
                ASSERT_NE(globals.sceneCur, nullptr);
                const uint32_t scene = globals.sceneCur->sceneID;
                const int free = iMemMgrGetMinFreeSpace();
                // From the second visit on: the first load came from another state than a
                // switch (no scene left before it).
                const int visit = visits[scene]++;
                if (visit == 1)
                    level[scene] = free;
                if (visit >= 1) {
                    EXPECT_EQ(free, level[scene]) << "switch " << i;
                }
                // One retrace between switches, as play has: the last load's loading thread
                // ends at it, and the next load starts its own.
                iVSync();
                soaktime = -1.0f;
                zGameUpdateMode();
                ASSERT_EQ(gGameState, eGameState_Play);
            }
            EXPECT_GT(visits[xFourCC('D', 'M', '0', '1')], SWITCHES / 4);
            EXPECT_GT(visits[xFourCC('D', 'M', '0', '2')], SWITCHES / 4);
            zGameExit();
            globals.NoCutscenes = noCutscenes;
            gSoak = 0;
            soaklevels = nullptr;
            zGameSoakRestart();
            zAssetShutdown();
            hostPowerOff();
        });
    EXPECT_EQ(r.kind, HOST_STOP_POWER_OFF) << r.reason;
    // The player the run made lay in the console's memory, gone with the power.
    zPlayerForget();
    xCameraSetTargetMatrix(&globals.camera, nullptr); // his matrix went too
    FB_XRES = 640;
    FB_YRES = 480;
}
