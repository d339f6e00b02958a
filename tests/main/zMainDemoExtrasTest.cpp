// The demo's soak run and the cheat its pad script types while the game is paused.
#include "core/entity/xEnt.h"
#include "core/str/xString.h"
#include "game/player/zEntPlayer.h"
#include "game/scene/zScene.h"
#include "game/zGameState.h"
#include "game/zGameExtras.h"
#include "game/zGlobals.h"
#include "host/video/hostVideo.h"
#include "main/zMain.h"
#include "main/zMainPause.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <map>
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

// Start pauses the demo scene, the paused game shows dimmed, and a second Start plays on:
// the demo's data stands in for the pause menu (its shade and its answer to Start).
struct pauseSample {
    eGameMode mode;
    bool shadeShown;
    double light; // mean of the picture's red, green and blue
};
bool gSampling = false;
std::map<uint32_t, pauseSample> gSamples;

void samplePause(uint32_t frame) {
    if (!gSampling || (frame != 555 && frame != 570 && frame != 640))
        return;
    pauseSample s{gGameMode, false, 0.0};
    xBase* shade = zSceneFindObject(xStrHash("PAUSE SHADE"));
    s.shadeShown = shade != nullptr && xBaseIsEntity(shade) && xEntIsVisible(xEntFromBase(shade));
    if (const VIFrameBuffer* fb = hostVideoShownFrameBuffer()) {
        uint64_t sum = 0;
        const size_t n = static_cast<size_t>(fb->width) * fb->height;
        for (size_t i = 0; i < n; i++)
            sum += fb->pixels[i * 4] + fb->pixels[i * 4 + 1] + fb->pixels[i * 4 + 2];
        s.light = static_cast<double>(sum) / (3.0 * n);
    }
    gSamples[frame] = s;
}

TEST(zMainDemoExtras, StartPausesTheDemoDimmedAndASecondStartPlaysOn) {
    zMainPauseWatch();
    hostAddFrameEndObserver(samplePause);
    gSamples.clear();
    gSampling = true;
    reportCapture capture;
    hostRunResult r =
        runConsole({"-data=" QV27_DEMO_DIR, "-input=" QV27_DEMO_DIR "/DEMO.PAD", "-frames=650"},
                   [](int argc, char** argv) { zMain(argc, argv); });
    gSampling = false;
    g_flg_chEnabled = 0;
    EXPECT_EQ(r.kind, HOST_STOP_POWER_OFF) << r.reason;
    ASSERT_EQ(gSamples.size(), 3u);

    // Playing before the Start at frame 560, paused and dimmed after it.
    EXPECT_EQ(gSamples[555].mode, eGameMode_Game);
    EXPECT_FALSE(gSamples[555].shadeShown);
    EXPECT_EQ(gSamples[570].mode, eGameMode_Pause);
    EXPECT_TRUE(gSamples[570].shadeShown);
    EXPECT_LT(gSamples[570].light, 0.6 * gSamples[555].light);
    EXPECT_GT(gSamples[570].light, 0.3 * gSamples[555].light);
    // The second Start at frame 620 plays on, the picture as bright as before.
    EXPECT_EQ(gSamples[640].mode, eGameMode_Game);
    EXPECT_EQ(gGameState, eGameState_Play);
    EXPECT_FALSE(gSamples[640].shadeShown);
    EXPECT_GT(gSamples[640].light, 0.8 * gSamples[555].light);
    // The press that resumed did not pause again.
    EXPECT_EQ(reportCapture::text().find("game paused"),
              reportCapture::text().rfind("game paused"));
}

} // namespace
