#include "core/mem/xMemMgr.h"
#include "core/util/xUtil.h"
#include "game/menu/zMenu.h"
#include "game/zGame.h"
#include "game/zGameState.h"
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

void recordStep(const char* step) {
    gSteps.push_back(step);
    if (std::string(step) == "zMainReadINI(sININame)")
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

// Runs the program on a data directory; the boot pack and the packs of the scenes these
// tests boot are put there (as packs of no assets) unless the directory has its own.
mainRun runMain(const std::string& dataDir, std::vector<std::string> args, int frames) {
    putEmptyPack(dataDir + "/BOOT.VJP");
    putEmptyPack(dataDir + "/AB/AB01.VJP");
    const std::string soak = allsoaklevels[0];
    putEmptyPack(dataDir + "/" + soak.substr(0, 2) + "/" + soak + ".VJP");
    args.push_back("-data=" + dataDir);
    args.push_back("-frames=" + std::to_string(frames));
    gSteps.clear();
    gIniName.clear();
    reportCapture capture;
    zMainSetTrace(recordStep);
    mainRun run;
    run.result = runConsole(args, [](int argc, char** argv) { zMain(argc, argv); });
    zMainSetTrace(nullptr);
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
    // Start-up prints nothing; the game names the scene it plays until the power goes off.
    EXPECT_EQ(run.reports, "scene AB01 loaded\n");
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
        "clear globals",
        "command line",
        "xrand_RandomInit()",
        "iSystemInit(4)",
        "zMainOutputMgrSetup()",
        "iFMVSystemInit()",
        "xMemRegisterBaseNotifyFunc(zMainMemLvlChkCB)",
        "var_init()",
        "xTRCInit()",
        "zMainReadINI(sININame)",
        "zFX_GameInit()",
        "xFMVSetPauseSoundCB(QV27FMVPauseSoundCB)",
        "iSystemInitGraphics()",
        "xUtilStartup()",
        "xSerialStartup(128, sSerialClientSizes)",
        "zDispatcher_Startup()",
        "zAssetStartup()",
        "xMemPushBase()",
        "zSceneLoadPackFile(\"FONT\", 1, false, nullptr)",
        "xfont::init()",
        "zMainFirstScreen(1)",
        "globals.pad[0] = xPadEnable(globals.currentActivePad)",
        "xPadRumbleEnable(globals.currentActivePad, globals.option_vibration)",
        "xScrFxInit()",
        "xFXHighDynamicRangeInit()",
        "zExplosion::startup()",
        "xRenderBufferInit()",
        "xParMgrInit()",
        "zParCmdInit()",
        "zCameraTweakGlobal_Init()",
        "xSGStartup()",
        "xDebugTimestampScreen()",
        "zHud::hud_system::instance().startup()",
        "zMainMemCardSpaceQuery()",
        "zShrapnel_GameInit()",
        "zCineFXStartup()",
        "xBehaveMgr_Startup()",
        "zNPCMgr_Startup()",
        "zNMECentral_Startup()",
        "xAntennaInit()",
        "zRewardsMgrStartup()",
        "xModelInitOnce()",
        "zMainLoop()",
    };
    ASSERT_GE(run.steps.size(), expected.size());
    std::vector<std::string> head(run.steps.begin(), run.steps.begin() + expected.size());
    EXPECT_EQ(head, expected);
}

TEST(zMainStartup, NoMenuOnBootSkipsCardQueryAndEntersGame) {
    std::string dir = scratchDir("main_nomenu");
    writeFile(dir + "/QV27.INI", "BOOT = ab01\nShowMenuOnBoot = 0\n");
    mainRun run = runMain(dir, {}, 40);
    EXPECT_EQ(indexOf(run.steps, "zMainMemCardSpaceQuery()"), std::string::npos);

    // The first pass goes straight to the boot scene in Game mode, state 0.
    size_t loop = indexOf(run.steps, "zMainLoop()");
    size_t mode = indexOf(run.steps, "zGameModeSwitch(eGameMode_Game)", loop);
    size_t state = indexOf(run.steps, "zGameStateSwitch(0)", loop);
    size_t game = indexOf(run.steps, "zGameInit(sGameSceneId)", loop);
    size_t menu = indexOf(run.steps, "zMenuInit(sMenuSceneId)", loop);
    ASSERT_NE(game, std::string::npos);
    EXPECT_LT(mode, state);
    EXPECT_LT(state, game);
    // The menu comes only after the first game.
    EXPECT_GT(menu, game);
    EXPECT_EQ(zMainGameSceneId(), xFourCC('A', 'B', '0', '1'));
}

TEST(zMainLoop, FiveLevelsAndMenuGameCycle) {
    std::string dir = scratchDir("main_loop");
    writeFile(dir + "/QV27.INI", "BOOT = AB01\n");
    // Every game asks to leave play in its first frame, as data would with "SetGameState_Exit".
    zGameSetTrace([](const char* step) {
        if (std::strcmp(step, "zGameUpdateMode()") == 0)
            zGameStateSwitchEvent(166);
    });
    mainRun run = runMain(dir, {}, 60);
    zGameSetTrace(nullptr);

    // One level by main, four by the loop, none popped.
    EXPECT_EQ(xMemGetBase(), 5);
    EXPECT_EQ(countOf(run.steps, "xMemPushBase()"), 5u);

    // menu -> game -> menu -> game ...
    std::vector<std::string> cycle;
    for (auto& s : run.steps)
        if (s == "zMenuLoop()" || s == "zGameLoop()" || s == "result = zMenuLoop()")
            cycle.push_back(s == "zGameLoop()" ? "game" : "menu");
    ASSERT_GE(cycle.size(), 4u);
    for (size_t i = 0; i < cycle.size(); i++)
        EXPECT_EQ(cycle[i], i % 2 == 0 ? "menu" : "game") << i;

    // The stand-in menu answers 0 (new game): every game restarts from the boot scene.
    EXPECT_GE(countOf(run.steps, "zVarNewGame()"), 2u);
    EXPECT_EQ(zMainGameSceneId(), xFourCC('A', 'B', '0', '1'));
    // Each game enters its scene and leaves it again before the menu comes back.
    EXPECT_EQ(run.reports.rfind("scene AB01 loaded\nscene AB01 left\nscene AB01 loaded\n", 0), 0u)
        << run.reports;
}

TEST(zMainProgressBar, ClampsDrawsAndAdvances) {
    std::string dir = scratchDir("main_bar");
    runConsole({"-data=" + dir, "-frames=1000"}, [](int, char**) {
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

        // After the first boot, -1 neither draws nor advances.
        zMenuLoop();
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
