// The bungee hook of DM01 played through the program (data/demo/BUNGEE.PAD): the first
// character runs east from the start and jumps, the hook catches him, he bounces under it,
// is steered and dives, then lets go over the drop point: the cord pulls him up to the hook
// and throws him onto the point on the yard floor. Read frame by frame from the game state;
// the pictures of him hanging, seen from the bungee's camera above the hook, and of the
// throw toward the drop point are kept as golden ones (tests/golden/bungee_*.png, renewed on
// purpose by copying the run's frames of those numbers).
#include "core/entity/xEnt.h"
#include "game/player/zBungeeState.h"
#include "testGolden.h"
#include "testUtil.h"
#include "zMainDemoWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

using namespace qv27test;

namespace {

struct bungeeLog {
    int caught = -1;                      // the first frame a hook held him
    int hanging = -1;                     // the first frame of the hanging state
    int released = -1;                    // the first frame after the mode ended
    float highest = -1e9f, lowest = 1e9f; // his offset below the hook while hanging
    float widest = 0.0f;                  // his largest sideways offset
    bool dived = false;
    xVec3 landed = {};
};

bool sArmed = false;
bungeeLog sLog;

void watch(uint32_t frame) {
    if (!sArmed || frame < 450)
        return;
    const xEnt* player = demoPlayerInDM01();
    if (player == nullptr)
        return;
    using namespace bungee_state;
    if (sLog.caught < 0 && (shared.flags & FLAG_HOOKED))
        sLog.caught = int(frame);
    if (shared.state == &hanging_state() && !hanging_state().letting_go) {
        if (sLog.hanging < 0)
            sLog.hanging = int(frame);
        const hanging_state_type& h = hanging_state();
        sLog.highest = std::max(sLog.highest, h.offset.y);
        sLog.lowest = std::min(sLog.lowest, h.offset.y);
        sLog.widest = std::max(sLog.widest, std::max(std::fabs(h.offset.x), std::fabs(h.offset.z)));
        sLog.dived = sLog.dived || h.diving;
    }
    if (sLog.hanging >= 0 && sLog.released < 0 && shared.state == nullptr)
        sLog.released = int(frame);
    sLog.landed = player->frame->transform.pos;
}

constexpr int kHangingFrame = 600, kThrowFrame = 960, kEndFrame = 1050;

std::string frameFile(const std::string& dir, int frame) {
    char name[32];
    std::snprintf(name, sizeof(name), "/frame%06d.png", frame);
    return dir + name;
}

} // namespace

TEST(zMainDemoBungee, TheHookCatchesHimHeBouncesAndLetsGoOntoTheDropPoint) {
    const std::string dir = scratchDir("bungee_png");
    sLog = {};
    playDemoPad("BUNGEE.PAD", kEndFrame,
                std::to_string(kHangingFrame) + "," + std::to_string(kThrowFrame), dir, watch,
                &sArmed);
    // Caught as he rises from his jump (A at 500), hanging after the attach time (0.3 s).
    ASSERT_GE(sLog.caught, 500) << "the hook never caught him";
    EXPECT_LT(sLog.caught, 530);
    EXPECT_GE(sLog.hanging, sLog.caught + 17);
    EXPECT_LE(sLog.hanging, sLog.caught + 19);
    // The bounce stays in its box: at most 2.8 below the hook, within the extent 2 sideways.
    EXPECT_GT(sLog.lowest, -2.8f - 1e-3f);
    EXPECT_LT(sLog.lowest, -2.0f);
    EXPECT_LE(sLog.widest, 2.0f + 1e-3f);
    EXPECT_GT(sLog.widest, 0.5f);
    EXPECT_TRUE(sLog.dived);
    // B at 920: the cord pulls him up, the mode ends, and the throw lands him on the drop
    // point (9, 0, 6).
    EXPECT_GT(sLog.released, 920);
    EXPECT_LT(sLog.released, 960);
    EXPECT_NEAR(sLog.landed.x, 9.0f, 0.5f);
    EXPECT_NEAR(sLog.landed.y, 0.0f, 0.05f);
    EXPECT_NEAR(sLog.landed.z, 6.0f, 0.5f);

    expectSameAsGoldenFile("bungee_hanging.png", frameFile(dir, kHangingFrame));
    expectSameAsGoldenFile("bungee_throw.png", frameFile(dir, kThrowFrame));
}
