// The ring course of DM01's west half played through the program (data/demo/RINGS.PAD): the
// start box shows the first five rings as the player enters it and runs the course and its
// race timer as he leaves; he runs south through the six rings in order, the fourth warning
// (its red pulsing) as he comes, and the last ring's success (276) stops the timer and records
// its best time through the control's links. Read frame by frame from the game state; the
// pictures of the rings ahead, of the warning ring and of the course done are kept as golden
// ones (tests/golden/rings_*.png, renewed on purpose by copying the run's frames of those
// numbers).
#include "core/str/xString.h"
#include "game/entity/zRaceTimer.h"
#include "game/entity/zRing.h"
#include "game/scene/zScene.h"
#include "testDemoTable.h"
#include "testGolden.h"
#include "testUtil.h"
#include "zMainDemoWatch.h"
#include "zMainDrawFrom.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

struct ringsLog {
    bool seen = false;
    uint32_t shownFrame = 0;    // the course started: the first rings shown
    uint32_t runFrame = 0;      // the race timer running
    uint32_t stopFrame = 0;     // the race timer stopped again
    uint32_t timerStops = 0;    // its stops: the success's link is the only thing that stops it
    uint32_t successes = 0;     // the control gone idle with its last ring passed, not timed out
    uint32_t failures = 0;      // gone idle any other way
    uint32_t mostShown = 0;     // the most rings shown at once
    std::vector<int32_t> order; // the current ring, each time it changes
    uint32_t warningFrames = 0; // frames the fourth ring spent warning
    float bestTime = 0.0f;
    float elapsed = 0.0f;
    int32_t lastIndex = -1;
    uint32_t lastControlState = 0;
    uint32_t lastTimerState = 0;
};

bool sArmed = false;
ringsLog sLog;

template <class T> T* object(const char* name, const xBaseKind& kind) {
    xBase* b = zSceneFindObject(xStrHash(name));
    return b != nullptr && b->kind == &kind ? reinterpret_cast<T*>(b) : nullptr;
}

void watch(uint32_t frame) {
    if (!sArmed || frame < 300 || demoPlayerInDM01() == nullptr)
        return;
    zRingControl* c = object<zRingControl>("RINGS CONTROL", zRingControlKind);
    zRaceTimer* t = object<zRaceTimer>("RINGS TIMER", zRaceTimerKind);
    if (c == nullptr || t == nullptr || c->ringCount != 6)
        return;
    sLog.seen = true;
    if (sLog.shownFrame == 0 && c->state != 0)
        sLog.shownFrame = frame;
    if (c->ringIndex != sLog.lastIndex)
        sLog.order.push_back(c->ringIndex);
    if (sLog.lastControlState != 0 && c->state == 0) {
        if (c->rings[5]->state != zRing::IDLE && !xBaseIsEnabled(&c->rings[5]->base))
            sLog.successes++;
        else
            sLog.failures++;
    }
    uint32_t shown = 0;
    for (uint32_t i = 0; i < c->ringCount; i++)
        shown += xBaseIsEnabled(&c->rings[i]->base) ? 1 : 0;
    if (shown > sLog.mostShown)
        sLog.mostShown = shown;
    if (c->rings[3]->state == zRing::WARNING)
        sLog.warningFrames++;
    if (sLog.runFrame == 0 && t->state != 0)
        sLog.runFrame = frame;
    if (sLog.lastTimerState != 0 && t->state == 0) {
        sLog.timerStops++;
        sLog.stopFrame = frame;
    }
    sLog.bestTime = t->bestTime;
    sLog.elapsed = t->elapsed;
    sLog.lastIndex = c->ringIndex;
    sLog.lastControlState = c->state;
    sLog.lastTimerState = t->state;
}

} // namespace

TEST(zMainDemoRings, TheCourseRunsToItsSuccessWhichStopsTheTimerAndKeepsTheBestTime) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("rings_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("rings", row));
    sLog = {};
    drawFrom(row.firstGoldenFrame() - kDrawLead);
    playDemoPad(row.pad, row.frames, row.goldenFrames(), dir, watch, &sArmed);
    ASSERT_TRUE(sLog.seen) << "no ring course in DM01";
    ASSERT_GT(sLog.shownFrame, 900u);
    // Five rings ahead at most; each ring in turn, then none.
    EXPECT_EQ(sLog.mostShown, 5u);
    EXPECT_EQ(sLog.order, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, -1}));
    // The fourth ring warned on its way (0.6 s, warning from 0.1 s), and was passed in time.
    EXPECT_GT(sLog.warningFrames, 3u);
    EXPECT_EQ(sLog.successes, 1u);
    EXPECT_EQ(sLog.failures, 0u);
    // The success's links stopped the timer once and recorded its time as the best: the
    // frames it ran, at 60 a second.
    EXPECT_EQ(sLog.timerStops, 1u);
    ASSERT_GT(sLog.stopFrame, sLog.runFrame);
    EXPECT_EQ(sLog.bestTime, sLog.elapsed);
    EXPECT_NEAR(sLog.bestTime, (sLog.stopFrame - sLog.runFrame) / 60.0f, 1.5f / 60.0f);
    EXPECT_LT(sLog.bestTime, 60.0f);

    row.expectGoldens(dir);
}
