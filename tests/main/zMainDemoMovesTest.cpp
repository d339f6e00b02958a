// The moves' course of DM01 played through the program (data/demo/MOVES.PAD with the main
// INI file; packs/DM01/moves.txt places the course): the first character grabs the block's
// ledge and climbs it, slides down the slide track, rides the platform and is launched by the
// springboard. Read frame by frame from the game state; a picture of each is kept as a
// golden one (tests/golden/moves_*.png, renewed on purpose by copying the run's frames).
#include "core/anim/xAnim.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/entity/zPlatform.h"
#include "game/player/zEntPlayer.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "main/zMain.h"
#include "main/zMainRun.h"
#include "testDemoTable.h"
#include "testGolden.h"
#include "testUtil.h"
#include "zMainDemoWatch.h"
#include "zMainDrawFrom.h"
#include "testLacks.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

struct movesLog {
    bool seen = false;
    uint32_t ledgeGrabFrame = 0; // first frame in the grab animation
    uint32_t ledgeClimbed = 0;   // first frame standing on the block's top after it
    uint32_t slideFrame = 0;     // first frame on the slide track
    uint32_t slideFrames = 0;    // frames on it
    float slideTopY = 0.0f;      // height where the slide began
    float slideEndY = 0.0f;      // and where it left the track
    xVec3 slideDir = {};         // the track's way down where it began
    uint32_t rideFrame = 0;      // first frame riding the platform
    uint32_t rideFrames = 0;     // frames riding it
    float rideStartX = 0.0f;     // the rider's x when the ride began
    float rideMaxX = 0.0f;       // the farthest east it carried the rider
    uint32_t springFrame = 0;    // first frame launched by the springboard
    float springTopY = 0.0f;     // highest point after the launch
};

bool sArmed = false;
movesLog sLog;

void watch(uint32_t frame) {
    if (!sArmed || frame < 800)
        return;
    const xEnt* ent = demoPlayerInDM01();
    if (ent == nullptr)
        return;
    const xEnt* platform = demoEntity("MOVES RIDE PLATFORM", &zPlatformKind);
    const xEnt* spring = demoEntity("MOVES SPRINGBOARD", &zPlatformKind);
    if (platform == nullptr || spring == nullptr)
        return;
    const zPlayerGlobals& p = globals.player;
    const xVec3 pos = ent->frame->transform.pos;
    sLog.seen = true;

    if (sLog.ledgeGrabFrame == 0 && std::strcmp(demoStateName(ent), "LedgeGrab01") == 0)
        sLog.ledgeGrabFrame = frame;
    if (sLog.ledgeGrabFrame != 0 && sLog.ledgeClimbed == 0 &&
        std::strcmp(demoStateName(ent), "LedgeGrab01") != 0 && p.jumpState == 0 && pos.y > 2.7f)
        sLog.ledgeClimbed = frame;

    if ((p.slideTrackFlags & 1) != 0) {
        if (sLog.slideFrame == 0) {
            sLog.slideFrame = frame;
            sLog.slideTopY = pos.y;
            sLog.slideDir = {p.slideDirX, 0.0f, p.slideDirZ};
        }
        sLog.slideFrames++;
        sLog.slideEndY = pos.y;
    }

    if (p.drive.driver == platform) {
        if (sLog.rideFrame == 0) {
            sLog.rideFrame = frame;
            sLog.rideStartX = pos.x;
        }
        sLog.rideFrames++;
        if (pos.x > sLog.rideMaxX)
            sLog.rideMaxX = pos.x;
    }

    if (sLog.springFrame == 0 && p.springboard == spring)
        sLog.springFrame = frame;
    if (sLog.springFrame != 0 && pos.y > sLog.springTopY)
        sLog.springTopY = pos.y;
}

// Plays the demo table's row "moves", whose golden pictures are hanging at the ledge,
// sliding down the track, riding the platform out to the east, and high above the springboard.
movesLog playMoves(const demoRow& row, const std::string& pngDir) {
    sLog = {};
    drawFrom(row.firstGoldenFrame() - kDrawLead);
    playDemoPad(row.pad, row.frames, row.goldenFrames(), pngDir, watch, &sArmed);
    return sLog;
}

} // namespace

TEST(zMainDemoMoves, TheCourseIsClimbedSlidRiddenAndSprungFrom) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("moves_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("moves", row));
    const movesLog log = playMoves(row, dir);
    ASSERT_TRUE(log.seen);

    // The jump at the block (frame 944) ends hanging at its ledge near the jump's top; the
    // climb puts him on the block's top (2.8 up).
    EXPECT_GE(log.ledgeGrabFrame, 975u);
    EXPECT_LT(log.ledgeGrabFrame, 1000u);
    EXPECT_GT(log.ledgeClimbed, log.ledgeGrabFrame);
    EXPECT_LT(log.ledgeClimbed, log.ledgeGrabFrame + 80);

    // From the top he slides down the track to the floor, the track's way down being south.
    EXPECT_GT(log.slideFrame, log.ledgeClimbed);
    EXPECT_GT(log.slideTopY, 2.5f);
    EXPECT_LT(log.slideEndY, 0.3f);
    EXPECT_GT(log.slideFrames, 60u);
    EXPECT_NEAR(log.slideDir.x, 0.0f, 0.01f);
    EXPECT_NEAR(log.slideDir.z, -1.0f, 0.01f);

    // He hops onto the platform and, standing still, is carried 3 to the east.
    EXPECT_GT(log.rideFrame, log.slideFrame);
    EXPECT_GT(log.rideFrames, 60u);
    EXPECT_GT(log.rideMaxX - log.rideStartX, 2.7f);

    // Walking on south, the springboard launches him 3.5 up.
    EXPECT_GT(log.springFrame, log.rideFrame);
    EXPECT_LT(log.springFrame, 1370u);
    EXPECT_GT(log.springTopY, 3.3f);

    row.expectGoldens(dir);
}
