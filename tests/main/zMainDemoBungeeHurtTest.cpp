// The first character hurt on the bungee hook, through the program (BUNGEELAB.INI boots the
// bungee lab BG01, the first scene's level with its hook; data/demo/BUNGEEHURT.PAD with the
// hazard script BUNGEEHURT.HAZ, -hazards=): he jumps under the hook and it catches him; three
// explosions where he hangs take his three units of health. The first two jolt him on the
// cord, and the jolt's end hands him back to the bounce; the third kills him, the mode ends
// at once and he drops to the floor in his defeat, after which the screen fades. Read frame
// by frame from the game state; the pictures of the jolt, the drop and the fall are kept as
// golden ones (tests/golden/bungeehurt_*.png).
#include "core/anim/xAnim.h"
#include "core/fx/xScrFx.h"
#include "core/str/xString.h"
#include "game/player/zBungeeState.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerHurt.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "testDemoTable.h"
#include "testGolden.h"
#include "testUtil.h"
#include "zMainDemoWatch.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

struct bungeeHurtLog {
    int32_t startHealth = -1;
    int caught = -1;              // the first frame a hook held him
    std::vector<uint32_t> losses; // the frames a unit of health went, one entry a unit
    std::vector<uint32_t> jolts;  // the first frame in the bungee's hit after each loss
    std::vector<uint32_t> bounce; // the first frame back in a bounce state after each jolt
    bool hitBitLeft = false;      // the hit bit still set on a frame back in the bounce
    bool hanging = true;          // still hanging at each of the first two jolts' ends
    int32_t lastHealth = -1;
    uint32_t released = 0;    // the first frame without the mode after the catch
    bool bungeeDeath = false; // the death counted as one on the bungee
    bool defeatPose = false;  // in a defeat state (user flags 0x400) at no health
    uint32_t fadeFrame = 0;   // the first frame at no health with the screen fading
};

bool sArmed = false;
bungeeHurtLog sLog;

bool bounceState(const char* s) {
    return std::strcmp(s, "bungee_cycle_0") == 0 || std::strcmp(s, "bungee_top_0") == 0 ||
           std::strcmp(s, "bungee_bottom_0") == 0 || std::strcmp(s, "bungee_dive_0") == 0;
}

void watch(uint32_t frame) {
    const zScene* sc = globals.sceneCur;
    const xEnt* p = globals.player.ent;
    if (!sArmed || sc == nullptr || hostIsPoisoned(sc) ||
        sc->sceneID != xFourCC('B', 'G', '0', '1') || p == nullptr || hostIsPoisoned(p) ||
        p->frame == nullptr)
        return;
    using namespace bungee_state;
    const int32_t health = zEntPlayerHealth();
    const char* state = demoStateName(p);
    if (sLog.startHealth < 0)
        sLog.startHealth = health;
    if (sLog.caught < 0 && (shared.flags & FLAG_HOOKED))
        sLog.caught = int(frame);
    for (int32_t h = health; sLog.lastHealth >= 0 && h < sLog.lastHealth; h++)
        sLog.losses.push_back(frame);
    sLog.lastHealth = health;
    if (health > 0 && sLog.jolts.size() < sLog.losses.size() &&
        std::strcmp(state, "bungee_hit_0") == 0)
        sLog.jolts.push_back(frame);
    if (health > 0 && sLog.bounce.size() < sLog.jolts.size() && bounceState(state)) {
        sLog.bounce.push_back(frame);
        sLog.hitBitLeft = sLog.hitBitLeft || (shared.anim_flags & ANIM_HIT) != 0;
        sLog.hanging = sLog.hanging && shared.state == &hanging_state();
    }
    if (sLog.caught >= 0 && sLog.released == 0 && shared.state == nullptr)
        sLog.released = frame;
    if (health == 0 && p->model != nullptr && p->model->Anim != nullptr &&
        p->model->Anim->Single[0].State != nullptr &&
        (p->model->Anim->Single[0].State->UserFlags & 0x400) != 0)
        sLog.defeatPose = true;
    if (health == 0 && gBungeeDeath != 0)
        sLog.bungeeDeath = true;
    if (health == 0 && sLog.fadeFrame == 0 && xScrFxIsFading())
        sLog.fadeFrame = frame;
}

} // namespace

TEST(zMainDemoBungeeHurt, AJoltOnTheCordHandsHimBackToTheBounceAndTheLastDropsHim) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("bungeehurt_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("bungeehurt", row));
    sLog = {};
    zMainRunWatch();
    hostAddFrameObserver(watch);
    sArmed = true;
    runConsole(row.args(dir), [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;

    ASSERT_EQ(sLog.startHealth, 3) << "no player in BG01";
    // Caught as he rises from his jump under the hook (A at 30).
    ASSERT_GE(sLog.caught, 30) << "the hook never caught him";
    EXPECT_LT(sLog.caught, 60);
    // A unit an explosion (BUNGEEHURT.HAZ: frames 100, 240 and 380), the third his last.
    ASSERT_EQ(sLog.losses.size(), 3u) << testing::PrintToString(sLog.losses);
    const uint32_t launched[3] = {100, 240, 380};
    for (int i = 0; i < 3; i++) {
        EXPECT_GE(sLog.losses[i], launched[i]) << i;
        EXPECT_LE(sLog.losses[i], launched[i] + 6) << i;
    }
    // The first two jolt him at once, and the jolt's end (half a second: the hit is left only
    // at its animation's end, the hanging state picking no animation until then) hands him
    // back to the bounce, the hit bit cleared, still hanging.
    ASSERT_EQ(sLog.jolts.size(), 2u) << testing::PrintToString(sLog.jolts);
    ASSERT_EQ(sLog.bounce.size(), 2u) << testing::PrintToString(sLog.bounce);
    for (int i = 0; i < 2; i++) {
        EXPECT_LE(sLog.jolts[i], sLog.losses[i] + 1) << i;
        EXPECT_GE(sLog.bounce[i], sLog.jolts[i] + 28) << i;
        EXPECT_LE(sLog.bounce[i], sLog.jolts[i] + 32) << i;
    }
    EXPECT_FALSE(sLog.hitBitLeft);
    EXPECT_TRUE(sLog.hanging);
    // The third ends the mode in the frame of the death; he drops in his defeat and the
    // screen fades as it stops.
    EXPECT_TRUE(sLog.bungeeDeath);
    EXPECT_EQ(sLog.released, sLog.losses[2]);
    EXPECT_TRUE(sLog.defeatPose);
    EXPECT_GT(sLog.fadeFrame, sLog.losses[2]) << "no fade after the death";

    row.expectGoldens(dir);
}
