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
#include "testDemoTable.h"
#include "testGolden.h"
#include "testUtil.h"
#include "zMainDrawFrom.h"
#include "testLacks.h"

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

// Soak run (the demo table's row "soak", drawing nothing): the list "DM01 DM02" boots DM01
// (through the front end), then the switches go forward to DM02, back to DM01 and, turning
// random, to DM01 again.
TEST(zMainDemoExtras, TheSoakRunSwitchesBetweenTheTwoScenes) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("demo_soak");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("soak", row));
    std::string cmd = std::string("ASAN_OPTIONS=detect_leaks=0 ") + QV27_PROGRAM + " -nodraw";
    for (const std::string& a : row.args(dir))
        cmd += " '" + a + "'";
    cmd += " >" + dir + "/run.log 2>&1";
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

    // Sixty frames after each entry through a switch the game reports the scene's state. A
    // return is given its first such visit's random draws (the boulders' scatter) and saved
    // progress (the goal counter's count, the crates hidden), so DM01, entered from DM02 and
    // then from itself, reports the same both times: anything else a scene left behind would
    // show here. The entry from the front end is neither compared nor reported.
    std::map<std::string, std::vector<std::string>> states;
    const std::regex stateLine(
        "SOAKTEST: Scene (\\w{4}) entered at frame \\d+, state 60 frames on: ([0-9a-f]{16})\\n");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), stateLine);
         it != std::sregex_iterator(); ++it)
        states[(*it)[1].str()].push_back((*it)[2].str());
    ASSERT_EQ(states["DM01"].size(), 2u) << log;
    EXPECT_EQ(states["DM01"][1], states["DM01"][0]);
    EXPECT_EQ(states["DM02"].size(), 1u) << log;
}

// The README's run (650 frames of it: the demo table's row "pause"), once for the tests below:
// the cheat typed while paused and samples of frames before, during and after the pause.
struct pauseSample {
    eGameMode mode;
    bool shadeShown;
    double light; // mean of the picture's red, green and blue
};

struct demoPadRun {
    hostRunResult result;
    uint32_t cheatFlags;
    int32_t tamblorHealth, dorrelHealth;
    int32_t lastState;
    std::string reports;
    std::map<uint32_t, pauseSample> samples;
    demoRow row;
    std::string pngDir; // the row's pictures: the pause menu over the dimmed game
};

bool gSampling = false;
demoPadRun* gRun = nullptr;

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
    gRun->samples[frame] = s;
}

const demoPadRun& theDemoPadRun() {
    static demoPadRun run;
    static bool done = false;
    if (done)
        return run;
    done = true;
    hostAddFrameEndObserver(samplePause);
    gRun = &run;
    gSampling = true;
    g_flg_chEnabled = 0;
    reportCapture capture;
    run.pngDir = scratchDir("pause_png");
    demoRow row;
    readDemoRow("pause", row);
    run.row = row;
    drawFrom(555 - kDrawLead, 640); // the sampled frames
    run.result = runConsole(row.args(run.pngDir), [](int argc, char** argv) { zMain(argc, argv); });
    gSampling = false;
    run.cheatFlags = g_flg_chEnabled;
    run.tamblorHealth = globals.player.tamblorData.MaxHealth;
    run.dorrelHealth = globals.player.dorrelData.MaxHealth;
    run.lastState = gGameState;
    run.reports = reportCapture::text();
    g_flg_chEnabled = 0;
    return run;
}

// Paused after the picture of frame 300, the pad script holds L and R and types X X X X
// Y Y Y Y, the maximum-health-slots cheat.
TEST(zMainDemoExtras, TheDemoRunTypesTheHealthSlotsCheat) {
    QV27_NEEDS_DEMO();
    const demoPadRun& run = theDemoPadRun();
    EXPECT_EQ(run.result.kind, HOST_STOP_POWER_OFF) << run.result.reason;
    EXPECT_EQ(run.cheatFlags, 0x100u);
    EXPECT_EQ(run.tamblorHealth, 6);
    EXPECT_EQ(run.dorrelHealth, 6);
}

// Start pauses the demo scene, the paused game shows dimmed, and a second Start plays on:
// the demo's data stands in for the pause menu (its shade and its answer to Start).
TEST(zMainDemoExtras, StartPausesTheDemoDimmedAndASecondStartPlaysOn) {
    QV27_NEEDS_DEMO();
    const demoPadRun& run = theDemoPadRun();
    EXPECT_EQ(run.result.kind, HOST_STOP_POWER_OFF) << run.result.reason;
    ASSERT_EQ(run.samples.size(), 3u);
    const pauseSample& before = run.samples.at(555);
    const pauseSample& paused = run.samples.at(570);
    const pauseSample& after = run.samples.at(640);

    // Playing before the Start at frame 560, paused and dimmed after it.
    EXPECT_EQ(before.mode, eGameMode_Game);
    EXPECT_FALSE(before.shadeShown);
    EXPECT_EQ(paused.mode, eGameMode_Pause);
    EXPECT_TRUE(paused.shadeShown);
    EXPECT_LT(paused.light, 0.6 * before.light);
    EXPECT_GT(paused.light, 0.3 * before.light);
    // The second Start at frame 620 plays on, the picture as bright as before.
    EXPECT_EQ(after.mode, eGameMode_Game);
    EXPECT_EQ(run.lastState, eGameState_Play);
    EXPECT_FALSE(after.shadeShown);
    EXPECT_GT(after.light, 0.8 * before.light);
    // The pause menu (the in-game menu pack's) shows over the dimmed game.
    EXPECT_EQ(run.row.frameOf("menus_pause"), 570);
    run.row.expectGoldens(run.pngDir);
    // The press that resumed did not pause again.
    EXPECT_EQ(run.reports.find("game paused"), run.reports.rfind("game paused"));
}

} // namespace
