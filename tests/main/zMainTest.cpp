#include "core/debug/xTrace.h"
#include "core/mem/xMemMgr.h"
#include "core/scene/xScene.h"
#include "core/util/xUtil.h"
#include "game/menu/zMenu.h"
#include "game/zGame.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "main/zMain.h"
#include "testUtil.h"
#include "tools/lib/vjpWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

std::vector<std::string> gSteps;
std::string gIniName;

// Called with every step as well; a test decides there what the run does next.
void (*gOnStep)(const char* step) = nullptr;

void recordStep(const char* step) {
    gSteps.push_back(step);
    if (gOnStep)
        gOnStep(step);
    if (std::string(step) == "main INI")
        gIniName = zMainININame();
}

struct mainRun {
    hostRunResult result;
    std::vector<std::string> steps;
    std::string iniName;
    std::string reports;
};

// A pack of no assets: enough for a run that needs the pack to be there.
void putEmptyPack(const std::string& path) {
    if (std::filesystem::exists(path))
        return;
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(vjpWritePack(vjpPack{}, &bytes, &error)) << error;
    writeFile(path, std::string(bytes.begin(), bytes.end()));
}

// Runs the program on a data directory; the boot pack and the packs of the menu scene and
// the scenes these tests boot are put there (as packs of no assets) unless the directory
// has its own.
mainRun runMain(const std::string& dataDir, std::vector<std::string> args, int frames) {
    putEmptyPack(dataDir + "/BOOT.VJP");
    putEmptyPack(dataDir + "/MN/MNUS.VJP");
    putEmptyPack(dataDir + "/AB/AB01.VJP");
    const std::string soak = allsoaklevels[0];
    putEmptyPack(dataDir + "/" + soak.substr(0, 2) + "/" + soak + ".VJP");
    args.push_back("-data=" + dataDir);
    args.push_back("-frames=" + std::to_string(frames));
    gSteps.clear();
    gIniName.clear();
    reportCapture capture;
    xTraceSet(recordStep);
    mainRun run;
    run.result = runConsole(args, [](int argc, char** argv) { zMain(argc, argv); });
    xTraceSet(nullptr);
    // A run switched off in the middle of a game leaves the scene pointing into memory that
    // went with the console: the next test must not find it.
    globals.sceneCur = nullptr;
    g_xSceneCur = nullptr;
    run.steps = gSteps;
    run.iniName = gIniName;
    run.reports = reportCapture::text();
    return run;
}

size_t indexOf(const std::vector<std::string>& v, const std::string& s, size_t from = 0) {
    for (size_t i = from; i < v.size(); i++)
        if (v[i] == s)
            return i;
    return std::string::npos;
}

// The reports without the game's own lines for the scenes it enters and leaves.
std::string withoutSceneLines(const std::string& reports) {
    std::istringstream in(reports);
    std::string out, line;
    while (std::getline(in, line))
        if (line.rfind("scene ", 0) != 0)
            out += line + "\n";
    return out;
}

size_t countOf(const std::vector<std::string>& v, const std::string& s) {
    return static_cast<size_t>(std::count(v.begin(), v.end(), s));
}

} // namespace

TEST(zMainCommandLine, DefaultIniAndOnlyTheSceneIsPrinted) {
    std::string dir = scratchDir("main_default");
    writeFile(dir + "/QV27.INI", "BOOT = AB01\n");
    mainRun run = runMain(dir, {}, 30);
    EXPECT_EQ(run.result.kind, HOST_STOP_POWER_OFF);
    EXPECT_EQ(run.result.exitCode, 0);
    EXPECT_EQ(run.iniName, "QV27.INI");
    // Start-up prints nothing; the front end names its scene, which runs until the power goes
    // off (nothing in this data leaves it).
    EXPECT_EQ(run.reports, "scene MNUS loaded\n");
}

TEST(zMainCommandLine, LastIniArgumentWinsWhateverItsCase) {
    std::string dir = scratchDir("main_ini");
    mainRun run = runMain(dir, {"-INI=a", "-ini=b"}, 30);
    EXPECT_EQ(run.iniName, "b");
}

TEST(zMainCommandLine, LauncherPrintsUserEvenWhenEmpty) {
    std::string dir = scratchDir("main_launcher");
    writeFile(dir + "/QV27.INI", "BOOT = AB01\n");
    EXPECT_EQ(withoutSceneLines(runMain(dir, {"-launcher="}, 30).reports),
              "Launcher detected; user=\n");
    EXPECT_EQ(withoutSceneLines(runMain(dir, {"-LAUNCHER=kim"}, 30).reports),
              "Launcher detected; user=kim\n");
}

TEST(zMainStartup, StepsRunInOrder) {
    std::string dir = scratchDir("main_order");
    writeFile(dir + "/QV27.INI", "BOOT = AB01\n");
    mainRun run = runMain(dir, {}, 30);
    const std::vector<std::string> expected = {
        "clear globals",    "command line", "random seed",       "console",
        "output",           "movies",       "level check",       "text variables",
        "system messages",  "main INI",     "game effects",      "movie sound",
        "graphics",         "utilities",    "save data",         "dispatcher and assets",
        "font pack",        "fonts",        "first screen",      "pads",
        "effects start-up", "HUD",          "memory card query", "managers start-up",
        "main loop",
    };
    // The start-up's own steps, in the order they ran (the modules it starts announce
    // steps of their own in between).
    std::vector<std::string> startup;
    for (const std::string& s : run.steps)
        if (std::find(expected.begin(), expected.end(), s) != expected.end() &&
            startup.size() < expected.size())
            startup.push_back(s);
    EXPECT_EQ(startup, expected);
}

TEST(zMainStartup, NoMenuOnBootSkipsCardQueryAndEntersGame) {
    std::string dir = scratchDir("main_nomenu");
    writeFile(dir + "/QV27.INI", "BOOT = ab01\nShowMenuOnBoot = 0\n");
    mainRun run = runMain(dir, {}, 40);
    EXPECT_EQ(indexOf(run.steps, "memory card query"), std::string::npos);

    // The first pass goes straight to the boot scene in Game mode, state 0.
    size_t loop = indexOf(run.steps, "main loop");
    size_t boot = indexOf(run.steps, "boot scene", loop);
    size_t game = indexOf(run.steps, "game init", loop);
    size_t menu = indexOf(run.steps, "menu", loop);
    ASSERT_NE(game, std::string::npos);
    EXPECT_LT(boot, game);
    // The menu comes only after the first game.
    EXPECT_GT(menu, game);
    EXPECT_EQ(zMainGameSceneId(), xFourCC('A', 'B', '0', '1'));
}

TEST(zMainLoop, FiveLevelsAndMenuGameCycle) {
    std::string dir = scratchDir("main_loop");
    writeFile(dir + "/QV27.INI", "BOOT = AB01\n");
    // Every game asks to leave play in its first frame, as data would with "SetGameState_Exit",
    // and the front end starts a new game in its first frame, as a load screen would.
    // The memory levels each time the menu comes round.
    static std::vector<int> levels;
    levels.clear();
    gOnStep = [](const char* step) {
        if (std::strcmp(step, "mode update") == 0)
            zGameStateSwitchEvent(166);
        if (std::strcmp(step, "menu frame") == 0)
            zGameModeSwitch(eGameMode_Game);
        if (std::strcmp(step, "menu") == 0)
            levels.push_back(xMemGetBase());
    };
    mainRun run = runMain(dir, {}, 60);
    gOnStep = nullptr;

    // One level by main, four by the loop, none popped; each game gives back what it took.
    ASSERT_GE(levels.size(), 2u);
    for (int level : levels)
        EXPECT_EQ(level, 5);

    // menu -> game -> menu -> game ...
    std::vector<std::string> cycle;
    for (auto& s : run.steps)
        if (s == "menu" || s == "game loop")
            cycle.push_back(s == "game loop" ? "game" : "menu");
    ASSERT_GE(cycle.size(), 4u);
    for (size_t i = 0; i < cycle.size(); i++)
        EXPECT_EQ(cycle[i], i % 2 == 0 ? "menu" : "game") << i;

    // The stand-in menu answers 0 (new game): every game restarts from the boot scene.
    EXPECT_GE(countOf(run.steps, "new game"), 2u);
    EXPECT_EQ(zMainGameSceneId(), xFourCC('A', 'B', '0', '1'));
    // The menu and each game enter their scene and leave it again before the next comes.
    EXPECT_EQ(run.reports.rfind("scene MNUS loaded\nscene MNUS left\nscene AB01 loaded\n"
                                "scene AB01 left\nscene MNUS loaded\nscene MNUS left\n"
                                "scene AB01 loaded\n",
                                0),
              0u)
        << run.reports;
}

TEST(zMainProgressBar, ClampsDrawsAndAdvances) {
    std::string dir = scratchDir("main_bar");
    runConsole({"-data=" + dir, "-frames=1000"}, [](int, char**) {
        // Nothing of an earlier run: no scene, no player.
        std::memset(&globals, 0, sizeof(globals));
        g_xSceneCur = nullptr;
        zMenuStartup(); // first boot
        percentageDone = 0;
        zGameModeSwitch(eGameMode_Title);
        zMainShowProgressBar(150);
        EXPECT_EQ(percentageDone, 110);
        // All ten characters in the default colour, none left for white.
        EXPECT_STREQ(zMainProgressBarText(), "{font=0}{h*2}{w*2}          {color=FFFFFFFF}{~:c}");

        percentageDone = 30;
        zMainShowProgressBar(-2);
        zMainShowProgressBar(-2);
        EXPECT_EQ(percentageDone, 30);
        EXPECT_STREQ(zMainProgressBarText(), "{font=0}{h*2}{w*2}   {color=FFFFFFFF}       {~:c}");

        // Outside Game and Title modes a percentage is not taken.
        zGameModeSwitch(eGameMode_Pause);
        zMainShowProgressBar(80);
        EXPECT_EQ(percentageDone, 40);

        // After the first boot (the title's first attract state ends it; the menu is left in
        // that frame), -1 neither draws nor advances.
        xTraceSet([](const char* step) {
            if (std::strcmp(step, "file service") == 0)
                gGameMode = eGameMode_Game;
        });
        zGameModeSwitch(eGameMode_Title);
        zGameStateSwitch(1);
        zMenuLoop();
        xTraceSet(nullptr);
        ASSERT_FALSE(zMenuIsFirstBoot());
        uint32_t frames = hostFrameCount();
        zMainShowProgressBar(-1);
        EXPECT_EQ(percentageDone, 40);
        EXPECT_EQ(hostFrameCount(), frames);
        hostPowerOff();
    });
}

TEST(zMainFirstScreen, WaitsAtLeastFiveSeconds) {
    runConsole({"-frames=1000"}, [](int, char**) {
        uint32_t frames = hostFrameCount();
        OSTime start = OSGetTime();
        zMainFirstScreen(1);
        float seconds = static_cast<float>(OSGetTime() - start) / (OSGetBusClock() / 4);
        EXPECT_GE(seconds, 5.0f);
        EXPECT_LT(seconds, 5.1f);
        // Three pictures and one more show of the raster.
        EXPECT_EQ(hostFrameCount() - frames, 4u);
        hostPowerOff();
    });
}
