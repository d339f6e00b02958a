// The demo's run as the README's command plays it: the front end's intro and title in the
// menu scene, its portal into DM01, and play there.
#include "core/debug/xTrace.h"
#include "core/util/xUtil.h"
#include "game/menu/zMenu.h"
#include "game/zGameState.h"
#include "main/zMain.h"
#include "testUtil.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace qv27test;

namespace {

struct modeState {
    const char* loop; // "menu" or "game"
    int mode;
    int state;
    bool operator==(const modeState& o) const {
        return std::strcmp(loop, o.loop) == 0 && mode == o.mode && state == o.state;
    }
};

std::vector<modeState> gSeen;
int gMenuFrames = 0;
// The scenes loaded and the player packs loaded with them, in order.
std::vector<std::string> gLoads;

// The mode and state each frame of either loop begins in, each change once.
void watch(const char* step) {
    if (std::strncmp(step, "load player pack ", 17) == 0 || std::strcmp(step, "player packs") == 0)
        gLoads.push_back(step);
    const char* loop = nullptr;
    if (std::strcmp(step, "menu frame") == 0) {
        loop = "menu";
        gMenuFrames++;
    } else if (std::strcmp(step, "frame") == 0) {
        loop = "game";
    }
    if (loop == nullptr)
        return;
    modeState now{loop, zGameModeGet(), zGameStateGet()};
    if (gSeen.empty() || !(gSeen.back() == now))
        gSeen.push_back(now);
}

} // namespace

TEST(zMainDemoRun, BootsIntoTheMenusIntroAndTitleThenItsPortalPlaysDM01) {
    QV27_NEEDS_DEMO();
    gSeen.clear();
    gMenuFrames = 0;
    gLoads.clear();
    reportCapture capture;
    xTraceSet(watch);
    hostRunResult r = runConsole({"-nodraw", "-data=" QV27_DEMO_DIR, "-frames=400"},
                                 [](int argc, char** argv) { zMain(argc, argv); });
    xTraceSet(nullptr);
    EXPECT_EQ(r.kind, HOST_STOP_POWER_OFF) << r.reason;

    const std::vector<modeState> expected = {
        {"menu", eGameMode_Intro, 0}, // the first boot's intro, drawn black
        {"menu", eGameMode_Intro, 3}, // its movies (only the first logo is on the disc)
        {"menu", eGameMode_Title, 0}, // the title, after the first attract state
        {"game", eGameMode_Game, 1},  // play in the portal's scene
    };
    ASSERT_EQ(gSeen.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_STREQ(gSeen[i].loop, expected[i].loop) << i;
        EXPECT_EQ(gSeen[i].mode, expected[i].mode) << i;
        EXPECT_EQ(gSeen[i].state, expected[i].state) << i;
    }
    // The menu's pause timer takes the player through the portal two seconds after the
    // scene is prepared.
    EXPECT_NEAR(gMenuFrames, 120, 3);
    // The menu's scene is named as it is loaded and left, then the game's (the scene's own
    // lines follow).
    EXPECT_EQ(reportCapture::text().rfind("scene MNUS loaded\nscene MNUS left\n"
                                          "scene DM01 loaded\n",
                                          0),
              0u)
        << reportCapture::text();
    // QV27.INI maps DM01 to the first character's first costume; the menu scene, which it
    // does not name, plays that costume too. Each scene loads the character's pack, then
    // the costume's.
    const std::vector<std::string> perScene = {"player packs", "load player pack PLSX mode 1",
                                               "load player pack PLS1 mode 1"};
    std::vector<std::string> expectedLoads = perScene;
    expectedLoads.insert(expectedLoads.end(), perScene.begin(), perScene.end());
    EXPECT_EQ(gLoads, expectedLoads);
}
