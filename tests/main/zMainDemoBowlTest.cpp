// The bowling lane of DM01 played through the program (data/demo/BOWL.PAD; QV27.INI
// grants the bubble bowl): south of the start marker the first character winds up and
// bowls his ball south-east at the two crates standing side by side across the lane; the
// ball rolls, strikes them where they meet and pops. Read
// frame by frame from the game state; the picture of the ball rolling down the lane is kept
// as a golden one (tests/golden/bowl_roll.png, renewed on purpose by copying the run's
// frame of that number).
#include "core/anim/xAnim.h"
#include "core/entity/xEnt.h"
#include "core/entity/xEntBoulder.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/fx/zExplosion.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerPhysics.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "main/zMain.h"
#include "main/zMainRun.h"
#include "testDemoTable.h"
#include "testGolden.h"
#include "zMainDemoWatch.h"
#include "testUtil.h"
#include "zMainDrawFrom.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

constexpr int kCrates = 2;

struct bowlLog {
    uint32_t windupFrame = 0;           // first frame in the wind-up state
    uint32_t rollFrame = 0;             // first frame the ball rolled
    uint32_t rollFrames = 0;            // frames the ball rolled, shown
    uint32_t poppedFrame = 0;           // first frame after the roll that the ball was gone
    xVec3 rollStart = {};               // where the ball was on its first rolling frame
    xVec3 rollFarthest = {};            // where it was on its last
    uint32_t shownFrame[kCrates] = {};  // the frame each hidden crate was shown
    uint32_t struckFrame[kCrates] = {}; // the frame each crate was knocked away
    bool seen = false;
};

bool sArmed = false;
bowlLog sLog;

void watch(uint32_t frame) {
    if (!sArmed || frame < 700)
        return;
    const xEnt* ent = demoPlayerInDM01();
    if (ent == nullptr)
        return;
    const xEnt* ball = demoEntity("BUBBLEBOWL", &xEntBoulderKind);
    if (ball == nullptr)
        return;
    sLog.seen = true;
    const char* st = demoStateName(ent);
    if (sLog.windupFrame == 0 && std::strcmp(st, "BbowlWindup01") == 0)
        sLog.windupFrame = frame;
    const bool rolling = ball->update != nullptr && xEntIsVisible(ball);
    const xVec3 at = xBoundCenter(ball->bound);
    if (rolling) {
        if (sLog.rollFrame == 0) {
            sLog.rollFrame = frame;
            sLog.rollStart = at;
        }
        sLog.rollFrames++;
        sLog.rollFarthest = at;
    } else if (sLog.rollFrame != 0 && sLog.poppedFrame == 0) {
        sLog.poppedFrame = frame;
    }
    for (int i = 0; i < kCrates; i++) {
        const std::string name = "BOWL CRATE " + std::to_string(i + 1);
        const xEnt* crate = demoEntity(name.c_str(), nullptr);
        if (crate == nullptr)
            continue;
        if (xEntIsVisible(crate) && sLog.shownFrame[i] == 0)
            sLog.shownFrame[i] = frame;
        else if (!xEntIsVisible(crate) && sLog.shownFrame[i] != 0 && sLog.struckFrame[i] == 0)
            sLog.struckFrame[i] = frame;
    }
}

bowlLog playBowl(const demoRow& row, const std::string& pngDir) {
    sLog = {};
    drawFrom(row.firstGoldenFrame() - kDrawLead, row.lastGoldenFrame());
    playDemoPad(row.pad, row.frames, row.goldenFrames(), pngDir, watch, &sArmed);
    return sLog;
}

} // namespace

TEST(zMainDemoBowl, TheBallRollsDownTheLaneAndKnocksTheCratesAway) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("bowl_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("bowl", row));
    const bowlLog log = playBowl(row, dir);
    ASSERT_TRUE(log.seen) << "no bowl ball in DM01";
    // X at frame 930: the wind-up follows the bowl's start.
    EXPECT_GT(log.windupFrame, 930u);
    EXPECT_LT(log.windupFrame, 950u);
    // Released with X (frame 944), the ball leaves once the wind-up loop comes round and the
    // toss ends; it starts ahead of the player (1.5 along his facing, 1 up).
    ASSERT_NE(log.rollFrame, 0u) << "the ball never rolled";
    EXPECT_GT(log.rollFrame, log.windupFrame);
    EXPECT_LT(log.rollFrame, log.windupFrame + 60);
    EXPECT_NEAR(log.rollStart.y, 1.0f, 0.05f);
    // It rolls south-east down the lane, towards the crates at z -4.5 (x 4.8 to 6.8).
    EXPECT_LT(log.rollFarthest.z, log.rollStart.z - 0.6f);
    EXPECT_GT(log.rollFarthest.x, log.rollStart.x + 0.5f);
    EXPECT_GT(log.rollFarthest.x, 4.8f);
    EXPECT_LT(log.rollFarthest.x, 6.8f);
    EXPECT_GT(log.rollFrames, 4u);
    // The crates, hidden at first, are shown as the player walks into the bowling spot's
    // trigger (he reaches it at about frame 900), before the ball is bowled.
    for (int i = 0; i < kCrates; i++) {
        EXPECT_GT(log.shownFrame[i], 800u) << "crate " << i + 1;
        EXPECT_LT(log.shownFrame[i], log.rollFrame) << "crate " << i + 1;
    }
    // It strikes both crates where they meet, which are knocked away at once, and pops.
    for (int i = 0; i < kCrates; i++) {
        EXPECT_GT(log.struckFrame[i], log.rollFrame) << "crate " << i + 1;
        EXPECT_LE(log.struckFrame[i], log.rollFrame + log.rollFrames) << "crate " << i + 1;
    }
    EXPECT_NE(log.poppedFrame, 0u) << "the ball did not pop";
    EXPECT_GE(log.poppedFrame, log.struckFrame[0]);

    // The picture of the ball rolling down the lane, pixel for pixel.
    row.expectGoldens(dir);
}

// Played again with the bowl upgraded (BOWL2.INI, "g.MachoBowl = 2"): the second ball rolls
// off crackling and bursts as it strikes the crates, in the explosion rings and "Just Sparks"
// (its motes unseen, its few small sparks falling from the burst, which the player stands in
// front of in this view; tests/golden/bowl_sparks.png, the run's frame 1000).
namespace {

struct sparksLog {
    uint32_t burstFrame = 0;    // first frame with motes of "Just Sparks" (type 4)
    int32_t mostSparkMotes = 0; // the most of them alive at once
    int32_t mostOtherMotes = 0; // motes of any other type
    int32_t mostSparks = 0;     // sparks alive at once
    xVec3 burstAt = {};         // where the first spark was
    bool seen = false;
};

bool sSparksArmed = false;
sparksLog sSparks;

void watchSparks(uint32_t frame) {
    if (!sSparksArmed || frame < 700 || demoPlayerInDM01() == nullptr)
        return;
    sSparks.seen = true;
    const zExplosion::scene_state& x = zExplosion::state();
    int32_t mine = 0, other = 0;
    for (int32_t i = 0; i < x.motes_used; i++)
        (x.motes[i].type == 4 ? mine : other)++;
    if (mine > 0 && sSparks.burstFrame == 0)
        sSparks.burstFrame = frame;
    if (x.sparks_used > 0 && sSparks.mostSparks == 0)
        sSparks.burstAt = x.sparks[0].pos;
    sSparks.mostSparkMotes = std::max(sSparks.mostSparkMotes, mine);
    sSparks.mostOtherMotes = std::max(sSparks.mostOtherMotes, other);
    sSparks.mostSparks = std::max(sSparks.mostSparks, x.sparks_used);
}

} // namespace

TEST(zMainDemoBowl, TheUpgradedBallBurstsInSparks) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("bowl2_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("bowl2", row));
    sSparks = {};
    zMainRunWatch();
    hostAddFrameObserver(watchSparks);
    sSparksArmed = true;
    runConsole(row.args(dir), [](int argc, char** argv) { zMain(argc, argv); });
    sSparksArmed = false;
    ASSERT_TRUE(sSparks.seen);
    ASSERT_NE(sSparks.burstFrame, 0u) << "the ball never burst";
    // "Just Sparks": 50 to 59 motes, 40 sparks a second for 0.2 s; no other explosion.
    EXPECT_GE(sSparks.mostSparkMotes, 50);
    EXPECT_LT(sSparks.mostSparkMotes, 60);
    EXPECT_EQ(sSparks.mostOtherMotes, 0);
    EXPECT_GE(sSparks.mostSparks, 8);
    EXPECT_LE(sSparks.mostSparks, 9);
    // At the crates, where the ball strikes them (z -4.5, x 4.8 to 6.8).
    EXPECT_GT(sSparks.burstAt.x, 4.5f);
    EXPECT_LT(sSparks.burstAt.x, 7.0f);
    EXPECT_GT(sSparks.burstAt.z, -4.5f);
    EXPECT_LT(sSparks.burstAt.z, -2.5f);

    row.expectGoldens(dir);
}

// The bowl's lane (row bowl/lane: LANE.INI boots the yard BW01, whose pack holds the lane's
// texture "bowling_lane"; LANE.PAD): standing over open floor he holds X, and while the bowl
// winds up its lane lies on the floor ahead of him as a decal, fading in over the first 1/1.75
// s of the wind-up (f = 1.75 x the wind-up's seconds, at most 1), turning with him as he turns
// left; it goes with the throw.
// The picture of the full lane is kept as a golden one (tests/golden/bowl_lane.png).
namespace {

struct laneLog {
    bool laneTexture = false; // the player found the scene's lane texture
    uint32_t rollFrom = 0;    // first frame the lane is drawn (the bowl rolls)
    uint32_t rollTo = 0;      // last such frame
    float fAtGolden = -1.0f;  // the lane's fade at the golden frame
    uint32_t ballFrame = 0;   // first frame the ball rolled
    uint32_t goldenFrame = 0;
};

bool sLaneArmed = false;
laneLog sLane;

void watchLane(uint32_t frame) {
    const zScene* sc = globals.sceneCur;
    const xEnt* ent = globals.player.ent;
    if (!sLaneArmed || sc == nullptr || hostIsPoisoned(sc) ||
        sc->sceneID != xFourCC('B', 'W', '0', '1') || ent == nullptr || hostIsPoisoned(ent))
        return;
    sLane.laneTexture = sBowlingLaneRast != nullptr;
    if (globals.player.bubbleBowlRoll != 0) {
        if (sLane.rollFrom == 0)
            sLane.rollFrom = frame;
        sLane.rollTo = frame;
    }
    if (frame == sLane.goldenFrame)
        sLane.fAtGolden =
            globals.player.bubbleBowlRoll != 0 ? std::min(1.75f * sBubbleBowlTimer, 1.0f) : -1.0f;
    const xEnt* ball = demoEntity("BUBBLEBOWL", &xEntBoulderKind);
    if (ball != nullptr && sLane.ballFrame == 0 && ball->update != nullptr && xEntIsVisible(ball))
        sLane.ballFrame = frame;
}

// Pixels of the lane's boards (light wood: red well over blue, green between) on the floor to
// the left of the player, where he has turned.
int laneBoardPixels(const pngPicture& p) {
    int n = 0;
    for (uint32_t y = p.height / 3; y < p.height * 2 / 3; y++)
        for (uint32_t x = 0; x < p.width * 42 / 100; x++) {
            const uint8_t* c = &p.rgba[(size_t(y) * p.width + x) * 4];
            if (c[0] > 150 && c[0] > c[2] + 60 && c[1] > c[2] + 25 && c[0] > c[1] + 10)
                n++;
        }
    return n;
}

} // namespace

TEST(zMainDemoBowl, TheWindUpLaysTheLaneOnTheFloorAhead) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("bowl_lane_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("bowl/lane", row));
    sLane = {};
    sLane.goldenFrame = static_cast<uint32_t>(row.frameOf("bowl_lane"));
    zMainRunWatch();
    hostAddFrameObserver(watchLane);
    sLaneArmed = true;
    std::vector<std::string> args = row.args(dir);
    args.push_back("-png=60");
    runConsole(args, [](int argc, char** argv) { zMain(argc, argv); });
    sLaneArmed = false;

    EXPECT_TRUE(sLane.laneTexture) << "no \"bowling_lane\" texture in BW01";
    // X from frame 90: the wind-up, and with it the lane, until the throw.
    ASSERT_NE(sLane.rollFrom, 0u) << "the bowl never wound up";
    EXPECT_GT(sLane.rollFrom, 90u);
    EXPECT_LT(sLane.rollFrom, 100u);
    EXPECT_GT(sLane.rollTo, sLane.goldenFrame);
    ASSERT_NE(sLane.ballFrame, 0u) << "the ball was never bowled";
    EXPECT_GT(sLane.ballFrame, sLane.rollTo);
    // At the golden frame the lane has faded fully in.
    EXPECT_FLOAT_EQ(sLane.fAtGolden, 1.0f);

    // Drawn: the floor ahead shows the lane's boards, which it did not before the wind-up.
    pngPicture before, during;
    ASSERT_TRUE(readPng(dir + "/frame000060.png", before));
    char file[32];
    std::snprintf(file, sizeof file, "/frame%06u.png", sLane.goldenFrame);
    ASSERT_TRUE(readPng(dir + file, during));
    EXPECT_LT(laneBoardPixels(before), 20);
    EXPECT_GT(laneBoardPixels(during), 300);

    row.expectGoldens(dir);
}
