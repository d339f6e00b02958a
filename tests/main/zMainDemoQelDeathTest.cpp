// A life lost by the second character, through the program (QELLAB.INI boots DM02 with him;
// data/demo/QELDEATH.PAD with the hazard script DEATH.HAZ, -hazards=): a tap of the stick
// turns him to his side, three short explosions at his feet take his three units of health,
// the first two double him over and he stands again, the third defeats him, he falls onto
// his back, the screen fades as the fall ends and the scene is reset to its check point with
// his health back. Read frame by frame from the game state; the pictures of the hit, the fall
// and its last pose are kept as golden ones (tests/golden/qeldeath_*.png).
#include "core/anim/xAnim.h"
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
#include <cstring>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

struct qelDeathLog {
    uint32_t frames = 0;            // frames seen in DM02 with the player
    int32_t startHealth = -1;       // at the first of them
    bool dorrel = true;             // every one of them played by the second character
    std::vector<uint32_t> losses;   // the frames a unit of health went, one entry a unit
    std::vector<uint32_t> hits;     // the first frame in a hit state after each loss
    std::vector<uint32_t> standing; // the first frame back in the idle after each hit
    int32_t lastHealth = -1;
    uint32_t deathFrame = 0;   // the first frame with no health left
    bool defeatPose = false;   // in a defeat state (user flags 0x400) at no health
    uint32_t fadeFrame = 0;    // the first frame after it with the screen fading to black
    uint32_t respawnFrame = 0; // the first frame after it with health again, playing
    xVec3 home = {};           // where he stood then
};

bool sArmed = false;
qelDeathLog sLog;

void watch(uint32_t frame) {
    const zScene* sc = globals.sceneCur;
    const xEnt* p = globals.player.ent;
    if (!sArmed || sc == nullptr || sc->sceneID != xFourCC('D', 'M', '0', '2') || p == nullptr ||
        hostIsPoisoned(p) || p->frame == nullptr)
        return;
    sLog.frames++;
    sLog.dorrel = sLog.dorrel && p->model != nullptr && p->model == globals.player.modelDorrel;
    const int32_t health = zEntPlayerHealth();
    const char* state = demoStateName(p);
    if (sLog.startHealth < 0)
        sLog.startHealth = health;
    for (int32_t h = health; sLog.lastHealth >= 0 && h < sLog.lastHealth; h++)
        sLog.losses.push_back(frame);
    sLog.lastHealth = health;
    if (health > 0 && sLog.hits.size() < sLog.losses.size() && std::strncmp(state, "Hit0", 4) == 0)
        sLog.hits.push_back(frame);
    if (health > 0 && sLog.standing.size() < sLog.hits.size() && std::strcmp(state, "Idle01") == 0)
        sLog.standing.push_back(frame);
    if (health == 0 && sLog.deathFrame == 0)
        sLog.deathFrame = frame;
    if (health == 0 && p->model != nullptr && p->model->Anim != nullptr &&
        p->model->Anim->Single[0].State != nullptr &&
        (p->model->Anim->Single[0].State->UserFlags & 0x400) != 0)
        sLog.defeatPose = true;
    if (health == 0 && sLog.fadeFrame == 0 && xScrFxIsFading())
        sLog.fadeFrame = frame;
    if (health > 0 && sLog.deathFrame != 0 && sLog.respawnFrame == 0 && zGameStateGet() == 1) {
        sLog.respawnFrame = frame;
        sLog.home = p->frame->transform.pos;
    }
}

} // namespace

TEST(zMainDemoQelDeath, HisHitsStandHimAgainAndHisDefeatFadesAsHisFallEnds) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("qeldeath_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("qeldeath", row));
    sLog = {};
    zMainRunWatch();
    hostAddFrameObserver(watch);
    sArmed = true;
    runConsole(row.args(dir), [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;

    ASSERT_GT(sLog.frames, 350u) << "no player in DM02";
    EXPECT_TRUE(sLog.dorrel) << "not the second character";
    // Three units, one an explosion (DEATH.HAZ: frames 100, 160 and 220), the third his last.
    ASSERT_EQ(sLog.startHealth, 3);
    ASSERT_EQ(sLog.losses.size(), 3u) << testing::PrintToString(sLog.losses);
    const uint32_t launched[3] = {100, 160, 220};
    for (int i = 0; i < 3; i++) {
        EXPECT_GE(sLog.losses[i], launched[i]) << i;
        EXPECT_LE(sLog.losses[i], launched[i] + 6) << i;
    }
    // Each of the first two doubles him over at once, and he stands again as the half second
    // of his hit ends (the hit is left only at its animation's end), not two seconds later.
    ASSERT_EQ(sLog.hits.size(), 2u) << testing::PrintToString(sLog.hits);
    ASSERT_EQ(sLog.standing.size(), 2u) << testing::PrintToString(sLog.standing);
    for (int i = 0; i < 2; i++) {
        EXPECT_LE(sLog.hits[i], sLog.losses[i] + 1) << i;
        EXPECT_GE(sLog.standing[i], sLog.hits[i] + 25) << i;
        EXPECT_LE(sLog.standing[i], sLog.hits[i] + 33) << i;
    }
    // The third defeats him: his defeat falls onto his back (1.2 s, blended in over 0.15 s)
    // and the screen fades as it stops.
    EXPECT_EQ(sLog.deathFrame, sLog.losses[2]);
    EXPECT_TRUE(sLog.defeatPose);
    ASSERT_GT(sLog.fadeFrame, sLog.deathFrame) << "no fade after the death";
    EXPECT_GE(sLog.fadeFrame - sLog.deathFrame, 72u);
    EXPECT_LE(sLog.fadeFrame - sLog.deathFrame, 85u);
    // The lost life resets the scene: his health back, at the check point he started from.
    ASSERT_GT(sLog.respawnFrame, sLog.fadeFrame) << "he never came back";
    EXPECT_EQ(sLog.lastHealth, 3);
    EXPECT_NEAR(sLog.home.x, 2.0f, 0.5f);
    EXPECT_NEAR(sLog.home.z, -3.0f, 0.5f);

    row.expectGoldens(dir);
}
