// The controller-missing message in the game: the first controller pulled out with the
// host's fault injection during play shows the message over the darkened game until it is
// plugged in again.
#include "core/trc/xTRC.h"
#include "host/os/hostOS.h"
#include "host/pad/hostPad.h"
#include "main/zMain.h"
#include "main/zMainRun.h"
#include "testGolden.h"
#include "testUtil.h"
#include "zMainDrawFrom.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <string>

using namespace qv27test;

namespace {

constexpr uint32_t PULL = 470, LOOK = 480, PLUG = 490, AFTER = 495;

bool sArmed = false;
std::string sShownAtLook, sShownAfter = "unset";

void watch(uint32_t frame) {
    if (!sArmed)
        return;
    if (frame == PULL)
        hostPadPullOut(0);
    if (frame == LOOK)
        sShownAtLook = xTRCComposedMessage();
    if (frame == PLUG)
        hostPadPlugIn(0);
    if (frame == AFTER)
        sShownAfter = xTRCComposedMessage();
}

} // namespace

TEST(zMainPadMessage, APulledControllerShowsTheMessageUntilItIsBack) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("pad_message_png");
    zMainRunWatch();
    hostAddFrameObserver(watch);
    sArmed = true;
    drawFrom(LOOK - kDrawLead, LOOK);
    const hostRunResult r =
        runConsole({"-data=" QV27_DEMO_DIR, "-frames=" + std::to_string(AFTER + 1),
                    "-png=" + std::to_string(LOOK), "-pngdir=" + dir},
                   [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;
    hostPadPlugIn(0);
    EXPECT_EQ(r.kind, HOST_STOP_POWER_OFF) << r.reason;
    EXPECT_EQ(sShownAtLook, "Please insert the Controller\ninto Controller Socket 1.");
    EXPECT_EQ(sShownAfter, "");

    // The picture: the game darkened to almost black, the message's yellow letters in a band
    // across the middle and nowhere near the top or the bottom.
    pngPicture p;
    ASSERT_TRUE(readPng(dir + "/frame000480.png", p));
    size_t yellowMiddle = 0, yellowEdges = 0, bright = 0;
    for (uint32_t y = 0; y < p.height; y++)
        for (uint32_t x = 0; x < p.width; x++) {
            const uint8_t* px = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
            const bool yellow = px[0] > 200 && px[1] > 170 && px[2] < 60;
            if (yellow && y > p.height * 2 / 5 && y < p.height * 3 / 5)
                yellowMiddle++;
            else if (yellow)
                yellowEdges++;
            else if (px[0] > 40 || px[1] > 40 || px[2] > 40)
                bright++;
        }
    EXPECT_GT(yellowMiddle, 500u);
    EXPECT_EQ(yellowEdges, 0u);
    EXPECT_LT(bright, p.width * p.height / 100);
}
