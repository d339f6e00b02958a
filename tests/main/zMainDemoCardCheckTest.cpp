// The memory-card check at start-up played through the program: with no card CARDCHECK.PAD
// answers the no-card message with A and the demo goes on into DM01 (the message is kept as
// the golden picture tests/golden/cardcheck_no_card.png, renewed on purpose by copying the
// run's frame 30); on a card without room the no-space screen shows its figures
// (cardcheck_no_space.png, frame 30) and X (CARDRESET.PAD) resets the console into its own
// menu, which on a PC ends the run with its own exit status and a line naming the card's
// directory. The runs are the demo table's rows "cardcheck" and "cardcheck/full".
#include "core/util/xUtil.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/card/hostCard.h"
#include "host/os/hostOS.h"
#include "main/zMain.h"
#include "testDemoTable.h"
#include "testGolden.h"
#include "testUtil.h"
#include "zMainDrawFrom.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

using namespace qv27test;

namespace {

uint32_t sLastScene = 0;
bool sArmed = false;

void watch(uint32_t) {
    if (sArmed && globals.sceneCur != nullptr)
        sLastScene = globals.sceneCur->sceneID;
}

} // namespace

TEST(zMainDemoCardCheck, NoCardIsAnsweredWithAAndTheDemoPlaysOn) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("cardcheck_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("cardcheck", row));
    sLastScene = 0;
    hostAddFrameObserver(watch);
    sArmed = true;
    drawFrom(1, row.lastGoldenFrame());
    runConsole(row.args(dir), [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;
    EXPECT_EQ(sLastScene, xFourCC('D', 'M', '0', '1'));
    row.expectGoldens(dir);
}

TEST(zMainDemoCardCheck, NoRoomAnsweredWithXEndsTheRunNamingTheCard) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("cardcheck_full");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("cardcheck/full", row));
    // The row's card: "cardblocks=5 ... -save={out}/card".
    const std::string card = dir + "/card";
    hostCardDesc small;
    small.blocks = 5;
    ASSERT_TRUE(hostCardMake(card.c_str(), false, small));
    std::string program = QV27_PROGRAM;
#ifdef QV27_RELEASE_PROGRAM
    if (std::filesystem::exists(QV27_RELEASE_PROGRAM))
        program = QV27_RELEASE_PROGRAM;
#endif
    const std::string log = dir + "/log";
    std::string cmd = "ASAN_OPTIONS=detect_leaks=0 " + program;
    for (const std::string& a : row.args(dir))
        cmd += " '" + a + "'";
    cmd += " 2>" + log;
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << cmd;
    EXPECT_EQ(WEXITSTATUS(status), HOST_EXIT_CONSOLE_MENU) << readFile(log);
    EXPECT_EQ(row.exitStatus, HOST_EXIT_CONSOLE_MENU) << "the row's exit= and the run's";
    EXPECT_NE(readFile(log).find("kept at " + card), std::string::npos) << readFile(log);
    // The no-space screen before X: the blocks the game needs and the card's free ones.
    row.expectGoldens(dir);
}
