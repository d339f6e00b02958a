// A life lost and play going on, through the program (HAZLAB.INI boots DM02 with the first
// character; data/demo/DEATH.PAD with the hazard script DEATH.HAZ, -hazards=): three short
// explosions at his feet take his three units of health, he dies, the scene is reset to its
// check point with his health back, and the pad drives him again: the stick walks him away,
// A jumps, Start pauses the game and a second Start goes on. Read frame by frame from the game
// state; the pictures of the death, the respawn, the walk and the jump are kept as golden ones
// (tests/golden/death_*.png).
#include "core/fx/xScrFx.h"
#include "core/str/xString.h"
#include "game/player/zEntPlayer.h"
#include "game/scene/zScene.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "testDemoTable.h"
#include "testGolden.h"
#include "testUtil.h"
#include "zMainDemoWatch.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

struct deathLog {
    uint32_t frames = 0;          // frames seen in DM02 with the player
    int32_t startHealth = -1;     // at the first of them
    std::vector<uint32_t> losses; // the frames a unit of health went, one entry a unit
    int32_t lastHealth = -1;
    uint32_t deathFrame = 0;   // the first frame with no health left
    uint32_t fadeFrame = 0;    // the first frame after it with the screen fading to black
    uint32_t respawnFrame = 0; // the first frame after it with health again, playing
    xVec3 home = {};           // where he stood half a second later, on the floor
    float farthest = 0.0f;     // the farthest he went from there, across the floor
    float highest = 0.0f;      // the highest he rose above it
    uint32_t pausedFrame = 0;  // the first frame after the respawn with the game paused
    uint32_t resumedFrame = 0; // the first frame after that with the game playing again
};

bool sArmed = false;
deathLog sLog;

void watch(uint32_t frame) {
    const zScene* sc = globals.sceneCur;
    const xEnt* p = globals.player.ent;
    if (!sArmed || sc == nullptr || sc->sceneID != xFourCC('D', 'M', '0', '2') || p == nullptr ||
        hostIsPoisoned(p) || p->frame == nullptr)
        return;
    sLog.frames++;
    const int32_t health = zEntPlayerHealth();
    const xVec3 pos = p->frame->transform.pos;
    if (std::getenv("QV27_DEATH_TRACE") != nullptr)
        std::fprintf(stderr, "%u health %d owners 0x%x mode %d state %d at %.2f %.2f %.2f\n", frame,
                     health, globals.player.controlOwner, int(zGameModeGet()), zGameStateGet(),
                     pos.x, pos.y, pos.z);
    if (sLog.startHealth < 0)
        sLog.startHealth = health;
    for (int32_t h = health; sLog.lastHealth >= 0 && h < sLog.lastHealth; h++)
        sLog.losses.push_back(frame);
    sLog.lastHealth = health;
    if (health == 0 && sLog.deathFrame == 0)
        sLog.deathFrame = frame;
    if (health == 0 && sLog.fadeFrame == 0 && xScrFxIsFading())
        sLog.fadeFrame = frame;
    if (health > 0 && sLog.deathFrame != 0 && sLog.respawnFrame == 0 && zGameStateGet() == 1)
        sLog.respawnFrame = frame;
    if (sLog.respawnFrame == 0 || frame < sLog.respawnFrame + 30)
        return;
    if (frame == sLog.respawnFrame + 30)
        sLog.home = pos;
    sLog.farthest = std::fmax(sLog.farthest, std::hypot(pos.x - sLog.home.x, pos.z - sLog.home.z));
    sLog.highest = std::fmax(sLog.highest, pos.y - sLog.home.y);
    const bool paused = zGameModeGet() == eGameMode_Pause;
    if (paused && sLog.pausedFrame == 0)
        sLog.pausedFrame = frame;
    if (!paused && sLog.pausedFrame != 0 && sLog.resumedFrame == 0)
        sLog.resumedFrame = frame;
}

} // namespace

TEST(zMainDemoDeath, AfterALostLifeThePadDrivesThePlayerAgain) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("death_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("death", row));
    sLog = {};
    zMainRunWatch();
    hostAddFrameObserver(watch);
    sArmed = true;
    runConsole(row.args(dir), [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;

    ASSERT_GT(sLog.frames, 600u) << "no player in DM02";
    // Three units, one an explosion (DEATH.HAZ: frames 100, 160 and 220), the third his last.
    ASSERT_EQ(sLog.startHealth, 3);
    ASSERT_EQ(sLog.losses.size(), 3u) << testing::PrintToString(sLog.losses);
    const uint32_t launched[3] = {100, 160, 220};
    for (int i = 0; i < 3; i++) {
        EXPECT_GE(sLog.losses[i], launched[i]) << i;
        EXPECT_LE(sLog.losses[i], launched[i] + 6) << i;
    }
    EXPECT_EQ(sLog.deathFrame, sLog.losses[2]);
    // He falls to his knees (the defeat's animation, a second) and the screen fades as it
    // stops: no standing seconds at no health first.
    ASSERT_GT(sLog.fadeFrame, sLog.deathFrame) << "no fade after the death";
    EXPECT_LE(sLog.fadeFrame - sLog.deathFrame, 75u);
    // The lost life resets the scene: his health back, at the check point he started from.
    ASSERT_GT(sLog.respawnFrame, sLog.deathFrame) << "he never came back";
    EXPECT_EQ(sLog.lastHealth, 3);
    EXPECT_NEAR(sLog.home.x, 2.0f, 0.5f);
    EXPECT_NEAR(sLog.home.z, -3.0f, 0.5f);
    // And the pad is his again: the stick walks him away, A jumps, Start pauses the game and a
    // second Start goes on with it.
    EXPECT_GT(sLog.farthest, 2.0f) << "the stick moved him " << sLog.farthest;
    EXPECT_GT(sLog.highest, 0.5f) << "A lifted him " << sLog.highest;
    ASSERT_NE(sLog.pausedFrame, 0u) << "Start never paused the game";
    EXPECT_NE(sLog.resumedFrame, 0u) << "the second Start never went on with it";

    row.expectGoldens(dir);
}
