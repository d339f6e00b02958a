/*
 * Checks the timer logic object: the start time drawn from a random range, which ids count as
 * pause timers, counting down and running out, and the Run, Stop, Reset, Set and Add events. The
 * timer helper lays out an xTimerAsset followed by its link records in one byte buffer,
 * initialises the object from a view of that buffer and registers it by id. send() delivers an
 * event with no sender, and update() calls the kind's update hook directly. A listener is an
 * enabled object with no callback, so deliver only records what reaches it, and eventsTo() reads
 * that back from the sent log.
 */
#include "core/logic/xTimer.h"
#include "core/math/xRand.h"

#include "core/base/xBaseKind.h"
#include "core/event/xEvent.h"
#include "core/str/xString.h"
#include "xLogicTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace xlogictest;

namespace {

struct timer {
    // Keeps the asset and its trailing links for as long as the timer object lives.
    std::vector<uint8_t> bytes;
    xTimer t{};

    timer(uint32_t id, float seconds, float range = 0.0f, std::vector<xLinkAsset> links = {}) {
        xTimerAsset a{};
        a.base.id = id;
        a.base.baseType = BT_TIMER;
        // The link count is stored in a single byte, so the links vector has to stay under 256
        // entries.
        a.base.linkCount = static_cast<uint8_t>(links.size());
        a.base.baseFlags = XBASE_ENABLED;
        a.seconds = seconds;
        a.randomRange = range;
        // The links follow the fixed asset bytes directly, in the order given.
        bytes.resize(sizeof a + links.size() * sizeof(xLinkAsset));
        std::memcpy(bytes.data(), &a, sizeof a);
        if (!links.empty())
            std::memcpy(bytes.data() + sizeof a, links.data(), links.size() * sizeof(xLinkAsset));
        t.base.kind = &xTimerKind;
        xTimerInit(&t.base, xAssetView(bytes.data(), static_cast<uint32_t>(bytes.size())));
        objects()[id] = &t.base;
    }
    void send(uint32_t event, float p0 = 0.0f) {
        const float p[4] = {p0, 0, 0, 0};
        deliver(nullptr, &t.base, event, p, xParamWidget::none(), 0);
    }
    // Runs one count-down step of dt seconds, outside any game loop.
    void update(float dt) { xTimerKind.update(&t.base, nullptr, dt); }
};

constexpr uint32_t T = 0x7100, X = 0x7101;

struct xTimerTest : ::testing::Test {
    scope s;
};

// Records what it receives.
struct listener {
    xBase b{};
    explicit listener(uint32_t id) {
        b.id = id;
        b.baseFlags = XBASE_ENABLED;
        objects()[id] = &b;
    }
};

} // namespace

// A range of 0.5 must give start times from 2.5 up to 3.499 seconds, offset from 3 by a whole
// number of milliseconds. Across 200 draws, at least one must fall below 3 and at least one above.
// xrand_RandomInit runs before the draws.
TEST_F(xTimerTest, RandomRangeStartsWithinWholeMilliseconds) {
    xrand_RandomInit();
    bool below = false, above = false;
    for (int i = 0; i < 200; i++) {
        timer k(T, 3.0f, 0.5f);
        const float s = k.t.secondsLeft;
        EXPECT_GE(s, 2.5f - 1e-6f);
        EXPECT_LE(s, 3.499f + 1e-5f);
        const float ms = (s - 3.0f) * 1000.0f;
        EXPECT_NEAR(ms, std::round(ms), 1e-2f);
        below |= s < 3.0f;
        above |= s > 3.0f;
    }
    EXPECT_TRUE(below && above);
    timer fixed(T, 3.0f, 0.0f);
    EXPECT_EQ(fixed.t.secondsLeft, 3.0f);
}

// The range comes from the file: nonsense gives a defined start.
TEST_F(xTimerTest, NegativeOrHugeRangesStartSafely) {
    // Negative, NaN and sub-millisecond ranges (0.0004 is under one millisecond) must all leave
    // exactly the base 3 seconds.
    for (float range : {-0.5f, -1e30f, NAN, 0.0004f}) {
        timer k(T, 3.0f, range);
        EXPECT_EQ(k.t.secondsLeft, 3.0f) << range;
    }
    // Huge or infinite ranges must still produce a finite start within a bounded distance of 3.
    for (float range : {1e30f, INFINITY, 5e6f}) {
        timer k(T, 3.0f, range);
        EXPECT_TRUE(std::isfinite(k.t.secondsLeft)) << range;
        EXPECT_LE(std::fabs(k.t.secondsLeft - 3.0f), 2147484.0f) << range;
    }
}

TEST_F(xTimerTest, PauseTimersAreNamedPauseTimerWithUpToTwoDigits) {
    const struct {
        const char* name;
        bool pause;
    } cases[] = {{"PAUSE_TIMER", true},    {"PAUSE_TIMER7", true},  {"PAUSE_TIMER0", true},
                 {"PAUSE_TIMER07", true},  {"PAUSE_TIMER99", true}, {"PAUSE_TIMER50", true},
                 {"pause_timer42", true},  {"PAUSE_TIMERA", false}, {"PAUSE_TIMER100", false},
                 {"PAUSE_TIMER7A", false}, {"TIMER INTRO", false}};
    // Matching ignores case and accepts zero, one or two decimal digits after the name, leading
    // zero included; any other suffix fails. updatesWhilePaused must agree with xTimerIsPauseTimer
    // for a timer whose id is that hash.
    for (const auto& c : cases) {
        EXPECT_EQ(xTimerIsPauseTimer(xStrHash(c.name)), c.pause) << c.name;
        timer k(xStrHash(c.name), 1.0f);
        EXPECT_EQ(xTimerKind.updatesWhilePaused(&k.t.base), c.pause) << c.name;
    }
}

TEST_F(xTimerTest, RunningOutStopsTheTimerAndFiresItsLinks) {
    listener x(X);
    // The link turns an Expired sent to T into event 3 sent to X.
    timer k(T, 0.05f, 0.0f, {link(XEVENT_EXPIRED, 3, X)});
    // A new timer starts stopped, so this first update leaves its seconds unchanged.
    k.update(0.1f);
    EXPECT_EQ(k.t.secondsLeft, 0.05f); // stopped: no count-down
    k.send(XEVENT_RUN);
    k.update(0.03f);
    EXPECT_TRUE(eventsTo(X).empty());
    // After the first step 0.02 seconds remain, so this 0.03 step runs the timer out. It stops and
    // sends Expired, whose link reaches X exactly once; a later update sends nothing more.
    k.update(0.03f);
    EXPECT_EQ(k.t.state, XTIMER_STOPPED);
    EXPECT_EQ(eventsTo(X), std::vector<uint32_t>{3});
    EXPECT_EQ(eventsTo(T).back(), XEVENT_EXPIRED);
    k.update(0.03f);
    EXPECT_EQ(eventsTo(X).size(), 1u);
}

TEST_F(xTimerTest, NegativeAddExpiresOnTheNextUpdate) {
    timer k(T, 10.0f);
    k.send(XEVENT_RUN);
    // 10 − 9.999 leaves about 0.001 seconds and the timer is still running; the next one-frame
    // update takes it past zero.
    k.send(XEVENT_TIMER_ADD, -9.999f);
    EXPECT_NEAR(k.t.secondsLeft, 0.001f, 1e-5f);
    EXPECT_EQ(k.t.state, XTIMER_RUNNING);
    k.update(1.0f / 60.0f);
    EXPECT_EQ(k.t.state, XTIMER_STOPPED);
    EXPECT_EQ(eventsTo(T).back(), XEVENT_EXPIRED);
}

TEST_F(xTimerTest, RunOnARunOutTimerExpiresOnItsNextUpdate) {
    timer k(T, 0.01f);
    k.send(XEVENT_RUN);
    k.update(0.1f);
    ASSERT_EQ(k.t.state, XTIMER_STOPPED);
    // Clearing the log isolates the second Run. Run does not refill the seconds, so the next
    // update expires the timer at once.
    sentLog().clear();
    k.send(XEVENT_RUN);
    EXPECT_EQ(k.t.state, XTIMER_RUNNING);
    k.update(1.0f / 60.0f);
    EXPECT_EQ(eventsTo(T), (std::vector<uint32_t>{XEVENT_RUN, XEVENT_EXPIRED}));
    EXPECT_EQ(k.t.state, XTIMER_STOPPED);
}

TEST_F(xTimerTest, SetStopAndReset) {
    timer k(T, 4.0f);
    k.send(XEVENT_RUN);
    // Set replaces the remaining seconds, so one 0.5 step leaves 2 − 0.5 = 1.5. Stop then freezes
    // the count, and Reset stops the timer and restores the drawn 4.
    k.send(XEVENT_TIMER_SET, 2.0f);
    k.update(0.5f);
    EXPECT_EQ(k.t.secondsLeft, 1.5f);
    k.send(XEVENT_STOP);
    k.update(0.5f);
    EXPECT_EQ(k.t.secondsLeft, 1.5f);
    k.send(XEVENT_RESET);
    EXPECT_EQ(k.t.state, XTIMER_STOPPED);
    EXPECT_EQ(k.t.secondsLeft, 4.0f);
}

// Seconds that halve and quarter exactly: the last update leaves exactly 0.0 left, which
// runs the timer out.
TEST_F(xTimerTest, ExactlyZeroSecondsLeftExpires) {
    listener x(X);
    timer k(T, 0.5f, 0.0f, {link(XEVENT_EXPIRED, 3, X)});
    k.send(XEVENT_RUN);
    // 0.5, 0.25 and 0.125 are exact in binary, so the subtractions reach exactly 0.0. This checks
    // that zero itself expires, not only values below zero.
    k.update(0.25f);
    EXPECT_EQ(k.t.state, XTIMER_RUNNING);
    EXPECT_TRUE(eventsTo(X).empty());
    k.update(0.25f);
    EXPECT_EQ(k.t.secondsLeft, 0.0f);
    EXPECT_EQ(k.t.state, XTIMER_STOPPED);
    EXPECT_EQ(eventsTo(X), std::vector<uint32_t>{3});

    // The same with Timer Set putting exactly one frame's worth in.
    timer s(X + 1, 10.0f);
    s.send(XEVENT_RUN);
    s.send(XEVENT_TIMER_SET, 0.125f);
    s.update(0.125f);
    EXPECT_EQ(s.t.state, XTIMER_STOPPED);
}

// The id ranges on their edges: each first and last value counts, the values beside them
// do not.
TEST_F(xTimerTest, PauseTimerIdRangesIncludeBothEnds) {
    const struct {
        uint32_t id;
        bool pause;
    } cases[] = {
        {0xCB3F6340, true},  {0xCB3F633F, false}, {0xCB3F6341, false}, // PAUSE_TIMER
        {0x016FC9F0, true},  {0x016FC9F9, true},                       // PAUSE_TIMER0, 9
        {0x016FC9EF, false}, {0x016FC9FA, false},                      //
        {0xBC345600, true},  {0xBC345609, true},  {0xBC3455FF, false}, // 00 .. 09
        {0xBC34560A, false}, {0xBC345682, false}, {0xBC345683, true},  // 10 ..
        {0xBC34568C, true},  {0xBC34568D, false}, {0xBC345A9B, true},  // .. 19, 90 ..
        {0xBC345AA4, true},  {0xBC345AA5, false}, {0xBC345A9A, false}, // .. 99
    };
    // Each listed id is checked on its own: both ends of every range, and the ids just outside
    // them.
    for (const auto& c : cases)
        EXPECT_EQ(xTimerIsPauseTimer(c.id), c.pause) << std::hex << c.id;
    // The names behind the ends of the one-digit range.
    EXPECT_EQ(xStrHash("PAUSE_TIMER0"), 0x016FC9F0u);
    EXPECT_EQ(xStrHash("PAUSE_TIMER9"), 0x016FC9F9u);
    // An id at the end of the one-digit range must also make the kind update the timer while
    // paused.
    timer nine(xStrHash("PAUSE_TIMER9"), 1.0f);
    EXPECT_TRUE(xTimerKind.updatesWhilePaused(&nine.t.base));
}

// Reset stops a running timer by itself, with no Stop before it, and draws its seconds
// again.
TEST_F(xTimerTest, ResetStopsARunningTimer) {
    // After one second, 3 seconds remain. Reset alone both stops the timer and puts back 4, so the
    // next update leaves 4 in place.
    timer k(T, 4.0f);
    k.send(XEVENT_RUN);
    k.update(1.0f);
    ASSERT_EQ(k.t.state, XTIMER_RUNNING);
    k.send(XEVENT_RESET);
    EXPECT_EQ(k.t.state, XTIMER_STOPPED);
    EXPECT_EQ(k.t.secondsLeft, 4.0f);
    k.update(1.0f);
    EXPECT_EQ(k.t.secondsLeft, 4.0f);
}
