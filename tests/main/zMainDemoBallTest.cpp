// The rolling ball's ring course played through the program (BALL.INI boots BL01, played by
// the first character as the rolling ball of the PLY4 pack; data/demo/BALL.PAD pushes the
// ball east): the rolling ball's creation finds the scene's "BOULDER_VEHICLE", the first
// update starts the roll on it, and the course in mode 2 (the rolling ball is its only
// crosser) shows its rings as the ball enters the start box, runs as it leaves it, and
// counts each ring the ball passes, in order, to its success. Read frame by frame from the
// game state; the pictures of the rings ahead of the ball and of its last ring are kept as
// golden ones (tests/golden/ball_*.png, renewed on purpose by copying the run's frames
// of those numbers).
#include "core/collision/xBound.h"
#include "core/entity/xEntBoulder.h"
#include "core/str/xString.h"
#include "game/entity/zRing.h"
#include "game/player/zEntPlayerBoulder.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "testDemoTable.h"
#include "testGolden.h"
#include "testUtil.h"
#include "zMainDemoWatch.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

struct ballLog {
    uint32_t frames = 0;              // frames in BL01 with the course there
    uint32_t rollingFrames = 0;       // frames the first character played as the rolling ball
    bool rodeTheNamedBall = false;    // the ball he rode was the scene's "BOULDER_VEHICLE"
    uint32_t shownFrame = 0;          // the course started: the first rings shown
    uint32_t mostShown = 0;           // the most rings shown at once
    std::vector<int32_t> order;       // the current ring, each time it changes
    uint32_t successes = 0;           // the control gone idle with its last ring passed
    uint32_t failures = 0;            // gone idle any other way
    float startX = 0.0f, endX = 0.0f; // the ball's x when the course started and at the end
    int32_t lastIndex = -1;
    uint32_t lastControlState = 0;
};

bool sArmed = false;
ballLog sLog;

void watch(uint32_t frame) {
    const zScene* sc = globals.sceneCur;
    if (!sArmed || sc == nullptr || sc->sceneID != xFourCC('B', 'L', '0', '1'))
        return;
    xBase* cb = zSceneFindObject(xStrHash("BALL RINGS CONTROL"));
    if (cb == nullptr || cb->kind != &zRingControlKind)
        return;
    const zRingControl* c = reinterpret_cast<const zRingControl*>(cb);
    if (c->ringCount != 4)
        return;
    sLog.frames++;
    const xBase* named = zSceneFindObject(xStrHash("BOULDER_VEHICLE"));
    if (gTambBall != 0) {
        sLog.rollingFrames++;
        sLog.rodeTheNamedBall |= boulderVehicle != nullptr && &boulderVehicle->ent.base == named;
    }
    const float x = boulderVehicle != nullptr ? xBoundCenter(boulderVehicle->ent.bound).x : 0.0f;
    if (sLog.shownFrame == 0 && c->state != 0) {
        sLog.shownFrame = frame;
        sLog.startX = x;
    }
    sLog.endX = x;
    if (c->ringIndex != sLog.lastIndex)
        sLog.order.push_back(c->ringIndex);
    if (sLog.lastControlState != 0 && c->state == 0) {
        if (c->rings[3]->state != zRing::IDLE && !xBaseIsEnabled(&c->rings[3]->base))
            sLog.successes++;
        else
            sLog.failures++;
    }
    uint32_t shown = 0;
    for (uint32_t i = 0; i < c->ringCount; i++)
        shown += xBaseIsEnabled(&c->rings[i]->base) ? 1 : 0;
    if (shown > sLog.mostShown)
        sLog.mostShown = shown;
    sLog.lastIndex = c->ringIndex;
    sLog.lastControlState = c->state;
}

} // namespace

TEST(zMainDemoBall, TheRollingBallPassesItsRingCourseToItsSuccess) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("ball_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("ball", row));
    sLog = {};
    zMainRunWatch();
    hostAddFrameObserver(watch);
    sArmed = true;
    runConsole(row.args(dir), [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;

    ASSERT_GT(sLog.frames, 200u) << "no ring course in BL01";
    // He rolled as the ball from the first frames on, on the scene's ball of that name.
    EXPECT_GT(sLog.rollingFrames, sLog.frames - 10);
    EXPECT_TRUE(sLog.rodeTheNamedBall);
    // The course started once the pushed ball reached the start box (x -25..-24).
    ASSERT_GT(sLog.shownFrame, 100u);
    EXPECT_GT(sLog.startX, -25.6f);
    EXPECT_LT(sLog.startX, -23.4f);
    // Four rings ahead; each ring in turn, then none; a success and no failure.
    EXPECT_EQ(sLog.mostShown, 4u);
    EXPECT_EQ(sLog.order, (std::vector<int32_t>{0, 1, 2, 3, -1}));
    EXPECT_EQ(sLog.successes, 1u);
    EXPECT_EQ(sLog.failures, 0u);
    // The last ring stands at x -6: the ball went past it.
    EXPECT_GT(sLog.endX, -6.0f);

    row.expectGoldens(dir);
}
