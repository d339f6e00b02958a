// The demo's pad script plays a route through DM01 (data/demo/DEMO.PAD): the player lands on
// top of CRATE 01, climbs the ramp onto the platform, wall-jumps off the blue panel beyond it
// back onto the platform, runs into the far wall and stops there, slides over the slick
// patch along that wall, reaches the goal sphere, whose trigger gives him 5 points, once,
// and after the goal's fly-through double-jumps. Read frame by frame from the game state
// while the run plays.
#include "core/anim/xAnim.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "core/util/xUtil.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerFloor.h"
#include "game/scene/zScene.h"
#include "game/surface/zSurface.h"
#include "game/zGlobals.h"
#include "game/zStateHash.h"
#include "host/os/hostHash.h"
#include "host/os/hostOS.h"
#include "host/snd/hostSndOutput.h"
#include "main/zMain.h"
#include "main/zMainRun.h"
#include "testUtil.h"
#include "zMainDemoWatch.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
// The wall-jump panel (DM01.txt): its face towards the platform at x 18, from z 10 to 15.
// A wall jump off it pushes the player straight out of that face (along -x) at the
// character's wall-jump speed (QV27.INI "vq.WallJumpVelocity" = 6) times the panel
// surface's speed factor (1, DM01/route.txt).
constexpr float kPanelX = 18.0f, kPanelMinZ = 10.0f, kPanelMaxZ = 15.0f;
constexpr float kWallJumpPush = 6.0f * 1.0f;
// The slick patch's surface (DM01/route.txt): friction 0.2, so a slickness of 5 (the whole
// part of 1 / 0.2). Without the stick the player slides on over it, slowing by the slick
// floor's 2 units a second each second, where an ordinary floor (friction 1) stops him.
constexpr float kSlickFriction = 0.2f;
constexpr int32_t kSlickness = 5;
constexpr float kSlideSlowing = 2.0f;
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
    // The wall jump: the frame of its launch (the wall-jump state's first step) and where
    // he was, the first frame of the flight away from the wall and his velocity and
    // facing then, and where he next stood on the floor.
    uint32_t wallLaunch = 0;
    xVec3 launchPos = {};
    std::string launchAnim;
    uint32_t wallFlight = 0;
    xVec3 flightVel = {};
    xVec3 flightAt = {};
    std::string flightAnim;
    uint32_t wallLanding = 0;
    xVec3 landingPos = {};
    // The slide: frames standing on the slick patch without the stick (the slick idle), the
    // slickness of the floor then, their speeds' largest departure from the slick slowing
    // from one such frame to the next, and the ground covered.
    uint32_t slideFrames = 0;
    int32_t slideSlickness = 0;
    float slideWorstSlowing = 0.0f;
    float slideDistance = 0.0f;
    float slideFirstSpeed = 0.0f, slideLastSpeed = 0.0f;
    uint32_t slideEnd = 0;        // the last frame of it
    uint32_t stillAfterSlide = 0; // the first frame after it standing still on ordinary floor
    // Carried from frame to frame.
    uint32_t lastCanDouble = 1;
    int32_t lastJumpState = 0;
    int32_t lastWallJumpState = 0;
    float airTop = 0.0f;
    bool lastSliding = false;
    float lastSlideSpeed = 0.0f;
    xVec3 lastPos = {};
};

const char* animName(const xEnt* ent) {
    if (ent->model == nullptr || ent->model->Anim == nullptr ||
        ent->model->Anim->Single == nullptr || ent->model->Anim->Single->State == nullptr ||
        ent->model->Anim->Single->State->Name == nullptr)
        return "";
    return ent->model->Anim->Single->State->Name;
}

bool sArmed = false;
routeLog sLog;

void watch(uint32_t frame) {
    // From the end of the pause on: the player stands in DM01 since about frame 446, and
    // before that the scenes' memory changes hands.
    if (!sArmed || frame < kWatchFrom)
        return;
    const xEnt* ent = demoPlayerInDM01();
    if (ent == nullptr)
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

    // The wall jump.
    const int32_t wj = p.wallJumpState;
    if (wj == 1 && sLog.lastWallJumpState != 1 && sLog.wallLaunch == 0) {
        sLog.wallLaunch = frame;
        sLog.launchPos = pos;
        sLog.launchAnim = animName(ent);
    }
    if (wj == 2 && sLog.lastWallJumpState == 1 && sLog.wallFlight == 0) {
        sLog.wallFlight = frame;
        sLog.flightVel = vel;
        if (ent->model != nullptr && ent->model->Mat != nullptr)
            sLog.flightAt = ent->model->Mat->at;
        sLog.flightAnim = animName(ent);
    }
    if (sLog.wallFlight != 0 && sLog.wallLanding == 0 && standing) {
        sLog.wallLanding = frame;
        sLog.landingPos = pos;
    }
    sLog.lastWallJumpState = wj;

    // The slide over the slick patch.
    const float speed = std::sqrt(vel.x * vel.x + vel.z * vel.z);
    const xSurface* floor = p.floorSurface;
    const bool onSlick =
        standing && floor != nullptr && zSurfaceGetFriction(floor) == kSlickFriction;
    const bool sliding = onSlick && std::string(animName(ent)) == "SlipIdle01" && speed > 0.5f;
    if (sliding) {
        if (sLog.lastSliding) {
            const float slowing = (sLog.lastSlideSpeed - speed) * 60.0f;
            sLog.slideWorstSlowing =
                std::max(sLog.slideWorstSlowing, std::fabs(slowing - kSlideSlowing));
            sLog.slideDistance += std::sqrt((pos.x - sLog.lastPos.x) * (pos.x - sLog.lastPos.x) +
                                            (pos.z - sLog.lastPos.z) * (pos.z - sLog.lastPos.z));
        } else {
            sLog.slideFirstSpeed = speed;
        }
        if (sLog.slideFrames == 0)
            sLog.slideSlickness = surfSlickness;
        sLog.slideFrames++;
        sLog.slideLastSpeed = speed;
        sLog.slideEnd = frame;
    }
    if (sLog.slideEnd != 0 && sLog.stillAfterSlide == 0 && !sliding && standing &&
        floor != nullptr && zSurfaceGetFriction(floor) == 1.0f && speed == 0.0f &&
        pos.x == sLog.lastPos.x && pos.z == sLog.lastPos.z)
        sLog.stillAfterSlide = frame;
    sLog.lastSliding = sliding;
    sLog.lastSlideSpeed = speed;
    sLog.lastPos = pos;

    sLog.lastCanDouble = p.canDoubleJump;
    sLog.lastJumpState = p.jumpState;
}

routeLog playRoute(int frames) {
    // Set up as main does: the mixer runs.
    char err[512];
    EXPECT_TRUE(hostSndOutputInstall(err, sizeof err)) << err;
    zMainRunWatch();
    hostHashInstall(zStateHashFeed, zStateHashProgress);
    hostAddFrameObserver(watch);
    sLog = {};
    sArmed = true;
    runConsole({"-nodraw", "-data=" QV27_DEMO_DIR, "-input=" QV27_DEMO_DIR "/DEMO.PAD",
                "-frames=" + std::to_string(frames)},
               [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;
    return sLog;
}

} // namespace

TEST(zMainDemoRoute, ThePlayerLandsOnTheCrateClimbsTheRampStopsAtTheWallAndReachesTheGoalOnce) {
    QV27_NEEDS_DEMO();
    const routeLog r = playRoute(2300);
    ASSERT_TRUE(r.seenPlayer);

    // Standing on the crate's top, after the pause and the cheat (frames 560 to 626).
    EXPECT_GT(r.firstOnCrate, 780u);
    // Up the ramp onto the platform, after the crate.
    EXPECT_GT(r.firstOnPlatform, r.firstOnCrate);
    // The wall jump, after the platform: launched in the air within reach of the panel's face
    // and in front of it, with the wall-jump animation; then flying straight out of the face
    // at the wall-jump speed, turned away from the panel, and back onto the platform.
    ASSERT_GT(r.wallLaunch, r.firstOnPlatform);
    EXPECT_EQ(r.launchAnim, "WallLaunch01");
    EXPECT_GT(r.launchPos.x, kPanelX - 1.1f);
    EXPECT_LT(r.launchPos.x, kPanelX);
    EXPECT_GT(r.launchPos.z, kPanelMinZ);
    EXPECT_LT(r.launchPos.z, kPanelMaxZ);
    EXPECT_GT(r.launchPos.y, kPlatformTop);
    ASSERT_GT(r.wallFlight, r.wallLaunch);
    EXPECT_EQ(r.flightAnim, "WallFlight01");
    EXPECT_NEAR(r.flightVel.x, -kWallJumpPush, 0.01f);
    EXPECT_NEAR(r.flightVel.z, 0.0f, 0.01f);
    EXPECT_GT(r.flightVel.y, 0.0f);
    EXPECT_LT(r.flightAt.x, -0.99f);
    ASSERT_GT(r.wallLanding, r.wallFlight);
    EXPECT_NEAR(r.landingPos.y, kPlatformTop, 0.05f);
    EXPECT_LT(r.landingPos.x, kPlatformMaxX);
    EXPECT_LT(r.landingPos.x, r.launchPos.x - 2.0f);

    // Into the far wall after the wall jump; the wall stops him (his body, radius about 0.5,
    // never passes its face), while he pushes on against it for a while.
    EXPECT_GT(r.firstAtWall, r.wallLanding);
    EXPECT_LE(r.maxZ, kFarWallZ - 0.4f);
    EXPECT_GE(r.framesAtWall, 20u);

    // The slick patch, after the wall: let go on it, he slides on over it for a good third
    // of a second, on a floor of the patch's slickness, slowing every frame by the slick
    // floor's slowing and no more, and where he leaves it for the ordinary floor he stands
    // still within a few frames.
    EXPECT_GT(r.slideEnd, r.firstAtWall);
    EXPECT_GE(r.slideFrames, 20u);
    EXPECT_EQ(r.slideSlickness, kSlickness);
    EXPECT_LT(r.slideWorstSlowing, 0.1f);
    EXPECT_GT(r.slideDistance, 2.0f);
    EXPECT_GT(r.slideFirstSpeed, 5.0f);
    EXPECT_NEAR(r.slideFirstSpeed - r.slideLastSpeed,
                kSlideSlowing * float(r.slideFrames - 1) / 60.0f, 0.05f);
    ASSERT_GT(r.stillAfterSlide, r.slideEnd);
    EXPECT_LE(r.stillAfterSlide, r.slideEnd + 10);

    // The goal: one rise of the points, by the goal trigger's 5, after the slide.
    ASSERT_EQ(r.pointRises.size(), 1u);
    EXPECT_EQ(r.pointRises[0], kGoalPoints);
    EXPECT_GT(r.riseFrames[0], r.slideEnd);

    // The double jump, once, after the goal's fly-through: a second take-off in the air
    // that carries him above the first jump's top.
    ASSERT_EQ(r.doubleJumps.size(), 1u);
    EXPECT_GT(r.doubleJumps[0], r.riseFrames[0]);
    EXPECT_GT(r.doubleJumpTop, r.firstJumpTop + 0.2f);
}
