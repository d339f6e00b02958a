// The bungee hook of DM01 played through the program (data/demo/BUNGEE.PAD): the first
// character runs east along the yard to the platform's south face and jumps there, the hook
// catches him, he bounces under it, is steered into the platform's face, dives, then lets
// go over the drop point: the cord pulls him up to the hook and throws him onto the
// point on the yard floor. Read frame by frame from the game state; the pictures of him
// hanging on the stretched cord, seen from the bungee's camera above the hook, and of the
// throw toward the drop point are kept as golden ones (tests/golden/bungee_*.png), and the
// run's sound (the cord's and the wind's) by its SHA-256 sum (tests/golden/bungee.wav.sha256);
// bash scripts/renew-golden.sh renews them on purpose.
#include "core/entity/xEnt.h"
#include "game/player/zBungeeState.h"
#include "testDemoTable.h"
#include "testGolden.h"
#include "testUtil.h"
#include "zMainDemoWatch.h"
#include "zMainDrawFrom.h"
#include "testLacks.h"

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
    float northmost = -1e9f;              // his largest z while hanging
    int onEdge = 0;                       // hanging frames held at the platform's face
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
        const xVec3& pos = player->frame->transform.pos;
        sLog.northmost = std::max(sLog.northmost, pos.z);
        // The platform's face stands at z = 10: pushed out, his centre stays half a unit off.
        if (pos.z > 9.45f && pos.z < 9.55f && pos.y < 1.55f)
            sLog.onEdge++;
    }
    if (sLog.hanging >= 0 && sLog.released < 0 && shared.state == nullptr)
        sLog.released = int(frame);
    sLog.landed = player->frame->transform.pos;
}

// The SHA-256 sum of a file as sha256sum prints it, or "".
} // namespace

TEST(zMainDemoBungee, TheHookCatchesHimHeBouncesAndLetsGoOntoTheDropPoint) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("bungee_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("bungee", row));
    sLog = {};
    const std::string wav = dir + "/" + row.wav;
    drawFrom(row.firstGoldenFrame() - kDrawLead, row.lastGoldenFrame());
    playDemoPad(row.pad, row.frames, row.goldenFrames(), dir, watch, &sArmed, wav);
    // Caught as he rises from his jump at the platform's face (A at 670), hanging after the
    // attach time (0.3 s).
    ASSERT_GE(sLog.caught, 670) << "the hook never caught him";
    EXPECT_LT(sLog.caught, 700);
    EXPECT_GE(sLog.hanging, sLog.caught + 17);
    EXPECT_LE(sLog.hanging, sLog.caught + 19);
    // The bounce stays in its box: at most 2.8 below the hook, within the extent 2 sideways.
    EXPECT_GT(sLog.lowest, -2.8f - 1e-3f);
    EXPECT_LT(sLog.lowest, -2.0f);
    EXPECT_LE(sLog.widest, 2.0f + 1e-3f);
    EXPECT_GT(sLog.widest, 0.5f);
    EXPECT_TRUE(sLog.dived);
    // Steered north, he meets the platform's face (z = 10) and is held off it, never
    // through it, though the cord's extent would let him reach z = 10.4.
    EXPECT_GT(sLog.onEdge, 10) << "he never swayed into the platform's face";
    EXPECT_LT(sLog.northmost, 9.6f);
    // B at 1014: the cord pulls him up, the mode ends, and the throw lands him on the drop
    // point (14.5, 0, 4).
    EXPECT_GT(sLog.released, 1014);
    EXPECT_LT(sLog.released, 1040);
    EXPECT_NEAR(sLog.landed.x, 14.5f, 0.5f);
    EXPECT_NEAR(sLog.landed.y, 0.0f, 0.05f);
    EXPECT_NEAR(sLog.landed.z, 4.0f, 0.5f);

    row.expectGoldens(dir);
    const std::string stored = readFile(QV27_GOLDEN_DIR "/bungee.wav.sha256");
    ASSERT_FALSE(stored.empty()) << "no stored sound: bash scripts/renew-golden.sh";
    EXPECT_EQ(sha256Of(wav), stored.substr(0, stored.find_first_of(" \n")))
        << "the bungee run sounds different from the stored one; the new sound is " << wav;
}
