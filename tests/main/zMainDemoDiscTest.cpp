// The demo's disc run as scripts/run.sh plays it (data/demo/DISC.PAD with
// -dischold=8160:120:cover): the drive reports the cover open while the demo scene's first
// long read waits, the disc check shows the cover message in the ROM font for as long, then
// the scene plays; the reset button pressed and let go during play restarts the game from
// power-on in the same run. The message's picture is kept as a golden one
// (tests/golden/disc_cover.png, renewed on purpose by copying the run's frame 260). The run and
// its picture are the demo table's row "disc".
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/dvd/hostDvd.h"
#include "host/os/hostOS.h"
#include "host/video/hostVideo.h"
#include "main/zMain.h"
#include "main/zMainRun.h"
#include "platform/trc/iTRC.h"
#include "testDemoTable.h"
#include "testGolden.h"
#include "testUtil.h"
#include "zMainDrawFrom.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <string>

using namespace qv27test;

namespace {

const std::string kCover =
    "The Disc Cover is open. If you want to continue the game, please close the Disc Cover.";
constexpr uint32_t DM01 = 0x444D3031;

struct discLog {
    uint32_t firstMessage = 0, lastMessage = 0, messageFrames = 0;
    uint32_t firstScene = 0;        // the first frame DM01 was up, after the message
    float firstSceneFrameTime = 0;  // the game loop's frame time then
    uint32_t restartFrame = 0;      // the first frame of the second boot
    uint32_t sceneAfterRestart = 0; // DM01 up again
};

bool sArmed = false;
discLog sLog;

bool sceneUp() {
    return globals.sceneCur != nullptr && !globals.sceneLoading &&
           globals.sceneCur->sceneID == DM01;
}

void watch(uint32_t frame) {
    if (!sArmed)
        return;
    if (iTRCDisk::GetMessage() == kCover) {
        if (sLog.firstMessage == 0)
            sLog.firstMessage = frame;
        sLog.lastMessage = frame;
        sLog.messageFrames++;
    }
    if (hostRestartCount() == 1 && sLog.restartFrame == 0)
        sLog.restartFrame = frame;
    if (sceneUp()) {
        if (sLog.restartFrame == 0 && sLog.firstScene == 0) {
            sLog.firstScene = frame;
            sLog.firstSceneFrameTime = globals.frameTime;
        }
        if (sLog.restartFrame != 0 && sLog.sceneAfterRestart == 0)
            sLog.sceneAfterRestart = frame;
    }
}

} // namespace

TEST(zMainDemoDisc, TheCoverMessageStandsWhileTheReadWaitsThenTheScenePlays) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("disc_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("disc", row));
    const int cover = row.frameOf("disc_cover");
    sLog = {};
    zMainRunWatch();
    hostAddFrameObserver(watch);
    sArmed = true;
    reportCapture capture;
    drawFrom(cover - kDrawLead, cover);
    const hostRunResult r =
        runConsole(row.args(dir), [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;
    hostDvdClearFaults();
    EXPECT_EQ(r.kind, HOST_STOP_POWER_OFF) << r.reason;
    EXPECT_EQ(r.exitCode, 0);

    // The message from the moment the scene's read was held (the load starts at about frame
    // 202), for the 120 looks at the drive: one a frame while it shows.
    EXPECT_GT(sLog.firstMessage, 195u);
    EXPECT_LT(sLog.firstMessage, 215u);
    EXPECT_GE(sLog.messageFrames, 110u);
    EXPECT_LE(sLog.messageFrames, 120u);
    EXPECT_EQ(sLog.lastMessage - sLog.firstMessage + 1, sLog.messageFrames);
    // Then the scene loads and plays.
    EXPECT_GT(sLog.firstScene, sLog.lastMessage);
    EXPECT_LT(sLog.firstScene, sLog.lastMessage + 30);
    // Its first frame is one of 1/30 s: the wait on the message is no measure of its pace.
    EXPECT_FLOAT_EQ(sLog.firstSceneFrameTime, 1.0f / 30.0f);

    // The button pressed at frame 800 and let go at 810: the game restarts from power-on, and
    // DM01 comes up again about 200 frames later, this time with no message.
    EXPECT_EQ(hostRestartCount(), 1u);
    EXPECT_GT(sLog.restartFrame, 810u);
    EXPECT_LT(sLog.restartFrame, 815u);
    EXPECT_GT(sLog.sceneAfterRestart, sLog.restartFrame + 150);
    EXPECT_LT(sLog.lastMessage, sLog.restartFrame);
    EXPECT_NE(reportCapture::text().find("the game restarts from power-on"), std::string::npos);

    // The message in the ROM font, pixel for pixel.
    row.expectGoldens(dir);
}
