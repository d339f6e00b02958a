// The save and load screens played through the program on a fresh card: SAVE.PAD pauses DM01
// and saves into game slot 3 of the card in slot A (a run of the program of its own), LOAD.PAD
// loads it from the title's load screens and DM01 plays on. The slot list showing the save and the resumed scene are kept as
// golden pictures (tests/golden/saves_*.png, renewed on purpose by copying the LOAD.PAD run's
// frames of those numbers).
#include "game/saveload/zSaveLoad.h"
#include "game/scene/zScene.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "core/util/xUtil.h"
#include "host/os/hostOS.h"
#include "main/zMain.h"
#include "testCards.h"
#include "testGolden.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace qv27test;

namespace {

constexpr int kSlotsFrame = 200;   // LOAD.PAD: the slot list, the save in the third slot
constexpr int kResumedFrame = 690; // LOAD.PAD: DM01 resumed
constexpr int kLastFrame = 700;

struct savesLog {
    bool sawSaveMode = false;
    bool sawLoadMode = false;
    uint32_t lastScene = 0;
};
savesLog sLog;
bool sArmed = false;

void watch(uint32_t) {
    if (!sArmed)
        return;
    sLog.sawSaveMode |= gGameMode == eGameMode_Save;
    sLog.sawLoadMode |= gGameMode == eGameMode_Load;
    if (globals.sceneCur != nullptr)
        sLog.lastScene = globals.sceneCur->sceneID;
}

void play(const char* pad, const std::string& card, const std::string& pngs,
          const std::string& dir) {
    sLog = {};
    hostAddFrameObserver(watch);
    sArmed = true;
    runConsole({"-data=" QV27_DEMO_DIR, std::string("-input=" QV27_DEMO_DIR "/") + pad,
                "-frames=" + std::to_string(kLastFrame), "-save=" + card, "-png=" + pngs,
                "-pngdir=" + dir},
               [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;
}

std::string frameFile(const std::string& dir, int frame) {
    char name[32];
    std::snprintf(name, sizeof(name), "/frame%06d.png", frame);
    return dir + name;
}

} // namespace

TEST(zMainDemoSaves, AGameSavedFromThePauseMenuIsLoadedFromTheTitle) {
    const std::string card = scratchDir("saves_card");
    const std::string dir = scratchDir("saves_png");
    // The save is made by the program on its own, as a player's earlier session would (by the
    // Release build beside the tests when there is one: it is quicker).
    std::string program = QV27_PROGRAM;
#ifdef QV27_RELEASE_PROGRAM
    if (std::filesystem::exists(QV27_RELEASE_PROGRAM))
        program = QV27_RELEASE_PROGRAM;
#endif
    const std::string cmd = program + " -quiet -data=" QV27_DEMO_DIR
                            " -input=" QV27_DEMO_DIR "/SAVE.PAD -frames=" +
                            std::to_string(kLastFrame) + " -save=" + card + " -png=660 -pngdir=" +
                            dir;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    EXPECT_TRUE(std::filesystem::exists(card + "/QJTEQV-TamblorMovie03.file"));
    EXPECT_FALSE(std::filesystem::exists(card + "/QJTEQV-TamblorMovie01.file"));

    play("LOAD.PAD", card, std::to_string(kSlotsFrame) + "," + std::to_string(kResumedFrame),
         dir);
    EXPECT_TRUE(sLog.sawLoadMode);
    EXPECT_EQ(sLog.lastScene, xFourCC('D', 'M', '0', '1'));
    EXPECT_EQ(currentGame, 2);
    EXPECT_STREQ(sceneRead, "DM01");

    expectSameAsGoldenFile("saves_slots.png", frameFile(dir, kSlotsFrame));
    expectSameAsGoldenFile("saves_resumed.png", frameFile(dir, kResumedFrame));
}
