// The demo's soak run and the cheat its pad script types while the game is paused.
#include "game/player/zEntPlayer.h"
#include "game/zGameExtras.h"
#include "game/zGlobals.h"
#include "main/zMain.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

// The text of every line of `log` that matches `pattern`'s first group, in order.
std::vector<std::string> matches(const std::string& log, const std::string& pattern) {
    std::vector<std::string> out;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(log.begin(), log.end(), re); it != std::sregex_iterator();
         ++it)
        out.push_back((*it)[1].str());
    return out;
}

// Soak run: the list "DM01 DM02" boots DM01 (through the front end), then the switches go
// forward to DM02, back to DM01 and, turning random, to DM01 again.
TEST(zMainDemoExtras, TheSoakRunSwitchesBetweenTheTwoScenes) {
    const std::string dir = scratchDir("demo_soak");
    const std::string cmd = std::string("ASAN_OPTIONS=detect_leaks=0 ") + QV27_PROGRAM +
                            " -data=" QV27_DEMO_DIR " -ini=SOAK.INI -frames=900 >" + dir +
                            "/run.log 2>&1";
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0);
    const std::string log = readFile(dir + "/run.log");

    // The front end's scene comes first; its portal leads into the list's first scene.
    const std::vector<std::string> loaded = matches(log, "scene (\\w{4}) loaded\\n");
    ASSERT_GE(loaded.size(), 4u) << log;
    EXPECT_EQ(std::vector<std::string>(loaded.begin(), loaded.begin() + 4),
              (std::vector<std::string>{"MNUS", "DM01", "DM02", "DM01"}));

    const std::vector<std::string> switches = matches(
        log, "SOAKTEST: Portal -> Next scene: (\\w{4}  Total switches: \\d+ \\(\\w+\\))\\n");
    ASSERT_GE(switches.size(), 3u) << log;
    EXPECT_EQ(switches[0], "DM02  Total switches: 1 (FORWARD)");
    EXPECT_EQ(switches[1], "DM01  Total switches: 2 (BACKWARD)");
    EXPECT_EQ(switches[2], "DM01  Total switches: 3 (RANDOM)");
    // Each switch logs the free memory first.
    EXPECT_GE(matches(log, "(MEM FREE = -?\\d+ K)\\n").size(), switches.size());
}

// The README's run: paused after the picture of frame 300, the pad script holds L and R and
// types X X X X Y Y Y Y, the maximum-health-slots cheat.
TEST(zMainDemoExtras, TheDemoRunTypesTheHealthSlotsCheat) {
    g_flg_chEnabled = 0;
    reportCapture capture;
    hostRunResult r =
        runConsole({"-data=" QV27_DEMO_DIR, "-input=" QV27_DEMO_DIR "/DEMO.PAD", "-frames=600"},
                   [](int argc, char** argv) { zMain(argc, argv); });
    EXPECT_EQ(r.kind, HOST_STOP_POWER_OFF) << r.reason;
    const uint32_t flags = g_flg_chEnabled;
    const int32_t tamblor = globals.player.tamblorData.MaxHealth;
    const int32_t dorrel = globals.player.dorrelData.MaxHealth;
    g_flg_chEnabled = 0;

    EXPECT_EQ(flags, 0x100u);
    EXPECT_EQ(tamblor, 6);
    EXPECT_EQ(dorrel, 6);
}

} // namespace
