// The demo's pad script plays a route through DM01 (data/demo/DEMO.PAD): the player lands on
// top of CRATE 01, climbs the ramp onto the platform, runs into the far wall and stops there,
// reaches the goal sphere, whose trigger gives him 5 points, once, and after the goal's
// fly-through double-jumps. Read frame by frame from the game state while the run plays.
#include "core/entity/xEnt.h"
#include "core/util/xUtil.h"
#include "game/player/zEntPlayer.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "game/zStateHash.h"
#include "host/os/hostHash.h"
#include "host/os/hostOS.h"
#include "host/snd/hostSndOutput.h"
#include "main/zMain.h"
#include "main/zMainPause.h"
#include "main/zMainRun.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qv27test;

namespace {

// The route's places in DM01 (data/demo/level/DM01.txt, packs/DM01.txt).
constexpr float kCrateMinX = 3.5f, kCrateMaxX = 4.5f; // CRATE 01: a unit cube at (4, 0.5, 6)
constexpr float kCrateMinZ = 5.5f, kCrateMaxZ = 6.5f;
constexpr float kCrateTop = 1.0f;
constexpr float kPlatformMinX = 12.0f, kPlatformMaxX = 16.0f; // the ramp's platform, 1.5 high
constexpr float kPlatformMinZ = 10.0f, kPlatformMaxZ = 14.0f;
constexpr float kPlatformTop = 1.5f;
constexpr float kFarWallZ = 19.5f; // the far wall's face
constexpr uint32_t kGoalPoints = 5;
constexpr uint32_t kWatchFrom = 700;

struct routeLog {
    uint32_t firstOnCrate = 0;    // first frame standing on the crate's top
    uint32_t firstOnPlatform = 0; // first frame standing on the platform
    uint32_t firstAtWall = 0;     // first frame within reach of the far wall
    uint32_t framesAtWall = 0;    // frames spent there
    float maxZ = -1e9f;
    std::vector<uint32_t> pointRises; // each frame's rise of the points
    std::vector<uint32_t> riseFrames;
    uint32_t lastPoints = 0;
    bool seenPlayer = false;
    // The double jump: frames on which a second take-off in the air was made (the double
    // jump spends the player's one double jump while he is airborne), and the height it
    // took him above the first jump's top.
    std::vector<uint32_t> doubleJumps;
    float firstJumpTop = 0.0f, doubleJumpTop = 0.0f;
    // Carried from frame to frame.
    uint32_t lastCanDouble = 1;
    int32_t lastJumpState = 0;
    float airTop = 0.0f;
};

bool sArmed = false;
routeLog sLog;

void watch(uint32_t frame) {
    // From the end of the pause on: the player stands in DM01 since about frame 446, and
    // before that the scenes' memory changes hands.
    if (!sArmed || frame < kWatchFrom)
        return;
    const zScene* sc = globals.sceneCur;
    const xEnt* ent = globals.player.ent;
    if (sc == nullptr || sc->sceneID != xFourCC('D', 'M', '0', '1') || ent == nullptr ||
        hostIsPoisoned(ent) || ent->frame == nullptr || hostIsPoisoned(ent->frame))
        return;
    const xVec3 pos = ent->frame->transform.pos;
    const bool standing = globals.player.jumpState == 0;
    const uint32_t points = globals.player.shinyPoints;
    if (!sLog.seenPlayer) {
        sLog.seenPlayer = true;
        sLog.lastPoints = points;
    }
    if (points != sLog.lastPoints) {
        sLog.pointRises.push_back(points - sLog.lastPoints);
        sLog.riseFrames.push_back(frame);
        sLog.lastPoints = points;
    }
    if (standing && sLog.firstOnCrate == 0 && pos.x > kCrateMinX && pos.x < kCrateMaxX &&
        pos.z > kCrateMinZ && pos.z < kCrateMaxZ && pos.y > kCrateTop - 0.05f &&
        pos.y < kCrateTop + 0.05f)
        sLog.firstOnCrate = frame;
    if (standing && sLog.firstOnPlatform == 0 && pos.x > kPlatformMinX && pos.x < kPlatformMaxX &&
        pos.z > kPlatformMinZ && pos.z < kPlatformMaxZ && pos.y > kPlatformTop - 0.05f &&
        pos.y < kPlatformTop + 0.05f)
        sLog.firstOnPlatform = frame;
    if (pos.z > kFarWallZ - 0.6f) {
        if (sLog.firstAtWall == 0)
            sLog.firstAtWall = frame;
        sLog.framesAtWall++;
    }
    if (pos.z > sLog.maxZ)
        sLog.maxZ = pos.z;

    const zPlayerGlobals& p = globals.player;
    const xVec3 vel = ent->frame->velocity;
    if (p.jumpState != 0 && sLog.lastJumpState == 0)
        sLog.airTop = pos.y;
    if (p.jumpState != 0 && pos.y > sLog.airTop)
        sLog.airTop = pos.y;
    if (p.jumpState == 2 && sLog.lastJumpState == 2 && sLog.lastCanDouble != 0 &&
        p.canDoubleJump == 0 && vel.y > 0.0f) {
        sLog.doubleJumps.push_back(frame);
        sLog.firstJumpTop = sLog.airTop;
        sLog.doubleJumpTop = pos.y;
    }
    if (!sLog.doubleJumps.empty() && p.canDoubleJump == 0 && p.jumpState != 0 &&
        pos.y > sLog.doubleJumpTop)
        sLog.doubleJumpTop = pos.y;
    sLog.lastCanDouble = p.canDoubleJump;
    sLog.lastJumpState = p.jumpState;
}

routeLog playRoute(int frames) {
    // Set up as main does: the pause menu's Start lets play go on, the mixer runs.
    char err[512];
    EXPECT_TRUE(hostSndOutputInstall(err, sizeof err)) << err;
    zMainRunWatch();
    zMainPauseWatch();
    hostHashInstall(zStateHashFeed);
    hostAddFrameObserver(watch);
    sLog = {};
    sArmed = true;
    runConsole({"-data=" QV27_DEMO_DIR, "-input=" QV27_DEMO_DIR "/DEMO.PAD",
                "-frames=" + std::to_string(frames)},
               [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;
    return sLog;
}

} // namespace

TEST(zMainDemoRoute, ThePlayerLandsOnTheCrateClimbsTheRampStopsAtTheWallAndReachesTheGoalOnce) {
    const routeLog r = playRoute(2100);
    ASSERT_TRUE(r.seenPlayer);

    // Standing on the crate's top, after the pause and the cheat (frames 560 to 626).
    EXPECT_GT(r.firstOnCrate, 780u);
    // Up the ramp onto the platform, after the crate.
    EXPECT_GT(r.firstOnPlatform, r.firstOnCrate);
    // Into the far wall after the platform; the wall stops him (his body, radius about 0.5,
    // never passes its face), while he pushes on against it for a while.
    EXPECT_GT(r.firstAtWall, r.firstOnPlatform);
    EXPECT_LE(r.maxZ, kFarWallZ - 0.4f);
    EXPECT_GE(r.framesAtWall, 20u);

    // The goal: one rise of the points, by the goal trigger's 5, after the wall.
    ASSERT_EQ(r.pointRises.size(), 1u);
    EXPECT_EQ(r.pointRises[0], kGoalPoints);
    EXPECT_GT(r.riseFrames[0], r.firstAtWall);

    // The double jump, once, after the goal's fly-through: a second take-off in the air
    // that carries him above the first jump's top.
    ASSERT_EQ(r.doubleJumps.size(), 1u);
    EXPECT_GT(r.doubleJumps[0], r.riseFrames[0]);
    EXPECT_GT(r.doubleJumpTop, r.firstJumpTop + 0.2f);
}
