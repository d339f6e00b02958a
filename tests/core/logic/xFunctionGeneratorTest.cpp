/*
 * Drives a function generator through the logic test harness and checks which edges a single
 * update sends. The generator helper fills an asset with one period and high time in all three
 * slots, registers the object under id G, and start() runs Init and then delivers Start. edges()
 * clears the sent log, runs one Update and keeps only the True, False and Expired events addressed
 * to G, in the order they were sent. Each test's fixture scope must exist before any generator is
 * built, because it clears the object map and the log and installs the delivery hooks that send()
 * and Update rely on.
 */
#include "core/logic/xFunctionGenerator.h"

#include "core/base/xBaseKind.h"
#include "core/event/xEvent.h"
#include "xLogicTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace xlogictest;

namespace {

constexpr uint32_t G = 0x6E00;

struct generator {
    xFunctionGeneratorAsset a{};
    xFunctionGenerator g{};

    // Slot 0 holds the starting wave, and slots 1 and 2 are the ramp targets; ramps() overwrites
    // slots 1 and 2 when a test needs them to differ.
    generator(float period, float high) {
        a.dyn.id = G;
        a.dyn.baseType = BT_FUNCTION_GENERATOR;
        a.dyn.baseFlags = XBASE_ENABLED;
        for (int i = 0; i < 3; i++) {
            a.period[i] = period;
            a.highTime[i] = high;
        }
        // Registers the generator so that find() can resolve G while events are being delivered.
        objects()[G] = &g.base;
    }
    // Ramps to (p1, h1) by t1 and (p2, h2) by t2.
    void ramps(bool first, float p1, float h1, float t1, bool second, float p2, float h2,
               float t2) {
        a.firstRamp = first;
        a.secondRamp = second;
        a.period[1] = p1;
        a.highTime[1] = h1;
        a.period[2] = p2;
        a.highTime[2] = h2;
        // rampEnd[0] is the time at which the first ramp reaches slot 1, and rampEnd[1] the time
        // at which the second reaches slot 2; with firstRamp false, the second ramp starts from
        // slot 0 at t = 0.
        a.rampEnd[0] = t1;
        a.rampEnd[1] = t2;
    }
    void start() {
        g.base.kind = &xFunctionGeneratorKind;
        xFunctionGenerator_Init(g.base, xAssetView(&a, sizeof a));
        send(XEVENT_START);
    }
    void send(uint32_t event, float p0 = 0, float p1 = 0) {
        const float p[4] = {p0, p1, 0, 0};
        // There is no sender, so the log records from = 0; the handler and any links run only
        // while the object is enabled.
        deliver(nullptr, &g.base, event, p, xParamWidget::none(), 0);
    }
    // The True and False edges the update sent.
    std::vector<uint32_t> edges(float dt) {
        sentLog().clear();
        g.Update(dt);
        std::vector<uint32_t> r;
        for (uint32_t e : eventsTo(G))
            if (e == XEVENT_TRUE || e == XEVENT_FALSE || e == XEVENT_EXPIRED)
                r.push_back(e);
        return r;
    }
};

struct xFunctionGeneratorTest : ::testing::Test {
    // This is built before each test body and destroyed after it, so every test starts with an
    // empty object map and an empty log.
    scope s;
};

using v = std::vector<uint32_t>;
constexpr uint32_t T = XEVENT_TRUE, F = XEVENT_FALSE;

} // namespace

// With period 1 and high time 0.25, the output rises at 0.75 and falls at 1.0 in every period. A
// step ending at 0.76 therefore reports T, and one ending at 1.01 reports F. Each step passes the
// gap since the previous time as dt.
TEST_F(xFunctionGeneratorTest, SquareWaveEdges) {
    generator w(1.0f, 0.25f);
    w.start();
    const struct {
        float to; // the time since Start after this step
        v edges;
    } steps[] = {{0.5f, {}},   {0.75f, {}}, {0.76f, {T}}, {1.0f, {}},
                 {1.01f, {F}}, {1.75f, {}}, {1.76f, {T}}, {2.02f, {F}}};
    float now = 0.0f;
    for (const auto& s : steps) {
        EXPECT_EQ(w.edges(s.to - now), s.edges) << s.to;
        now = s.to;
    }
    // The last edge, at 2.0, was a fall, so the output ends low.
    EXPECT_EQ(w.g.output, 0);
}

TEST_F(xFunctionGeneratorTest, ALongFrameGivesEveryEdgeInOrder) {
    generator w(1.0f, 0.25f);
    w.start();
    // One 2.5 s frame crosses the rises at 0.75 and 1.75 and the falls at 1.0 and 2.0, and all
    // four come out in time order.
    EXPECT_EQ(w.edges(2.5f), (v{T, F, T, F}));
    EXPECT_EQ(w.g.lastFall, 2.0f);
    EXPECT_EQ(w.g.lastRise, 1.75f);
    EXPECT_EQ(w.edges(0.3f), (v{T})); // 2.8 is past 2.75
}

TEST_F(xFunctionGeneratorTest, RampsMoveThePeriodAndTheSecondEndsIt) {
    generator w(1.0f, 0.5f);
    // The first ramp runs from (1, 0.5) at t = 0 to (3, 1) at t = 2, so t = 1 gives period 2 and
    // high time 0.75. The second runs from (3, 1) at t = 2 to (5, 3) at t = 4, so t = 3 gives 4
    // and 2.
    w.ramps(true, 3.0f, 1.0f, 2.0f, true, 5.0f, 3.0f, 4.0f);
    w.start();
    w.edges(1.0f); // halfway up the first ramp
    EXPECT_FLOAT_EQ(w.g.period, 2.0f);
    EXPECT_FLOAT_EQ(w.g.highTime, 0.75f);
    w.edges(2.0f); // t = 3: halfway up the second
    EXPECT_FLOAT_EQ(w.g.period, 4.0f);
    EXPECT_FLOAT_EQ(w.g.highTime, 2.0f);
    // Reaching the end of the second ramp stops the generator, sends Expired last and keeps the
    // final period; later updates send nothing.
    const v last = w.edges(1.0f); // t = 4: the end
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last.back(), XEVENT_EXPIRED);
    EXPECT_EQ(w.g.running, 0);
    EXPECT_FLOAT_EQ(w.g.period, 5.0f);
    EXPECT_TRUE(w.edges(10.0f).empty());
}

TEST_F(xFunctionGeneratorTest, SecondRampAloneStartsFromTheStartValues) {
    generator w(1.0f, 0.5f);
    w.ramps(false, 0, 0, 0, true, 3.0f, 1.5f, 2.0f);
    w.start();
    w.edges(0.5f);
    EXPECT_FLOAT_EQ(w.g.period, 1.5f);
    EXPECT_FLOAT_EQ(w.g.highTime, 0.75f);
}

TEST_F(xFunctionGeneratorTest, OverrideHoldsTheRampUntilResetFrequency) {
    generator w(1.0f, 0.5f);
    w.ramps(true, 3.0f, 1.0f, 2.0f, false, 0, 0, 0);
    w.start();
    // The override pins period 10 and high time 1 while time still advances. Reset Frequency then
    // returns to the ramp at the current time: at t = 1.5 the period is 1 + 2 × 0.75 = 2.5 and the
    // high time is 0.5 + 0.5 × 0.75 = 0.875.
    w.send(XEVENT_OVERRIDE_FREQUENCY, 10.0f, 1.0f);
    w.edges(1.0f);
    EXPECT_EQ(w.g.period, 10.0f);
    EXPECT_EQ(w.g.highTime, 1.0f);
    EXPECT_EQ(w.g.time, 1.0f);
    w.send(XEVENT_RESET_FREQUENCY);
    w.edges(0.5f);
    EXPECT_FLOAT_EQ(w.g.period, 2.5f); // the ramp at t = 1.5
    EXPECT_FLOAT_EQ(w.g.highTime, 0.875f);
}

TEST_F(xFunctionGeneratorTest, StopResetAndDisableHoldIt) {
    for (uint32_t e : {XEVENT_STOP, XEVENT_RESET, XEVENT_DISABLE}) {
        // A fresh scope for each event keeps each generator's registration and log separate from
        // the previous iteration's.
        scope fresh;
        generator w(1.0f, 0.25f);
        w.start();
        w.send(e);
        EXPECT_TRUE(w.edges(5.0f).empty()) << e;
    }
}

// Periods that never let an edge time move on end the update's edges instead of spinning.
TEST_F(xFunctionGeneratorTest, DegenerateWavesEndTheUpdate) {
    const struct {
        float period, high, dt;
    } cases[] = {{0.0f, 0.0f, 1.0f},
                 {-1.0f, 0.5f, 1.0f},
                 {NAN, 0.5f, 1.0f},
                 {1e-30f, 0.0f, 1e30f},
                 {1.0f, 0.5f, INFINITY}};
    // Each case only has to return. The second update checks that a degenerate first update leaves
    // state that can be run through again.
    for (const auto& c : cases) {
        scope fresh;
        generator w(c.period, c.high);
        w.start();
        w.g.Update(c.dt); // returns
        w.g.Update(c.dt);
        SUCCEED() << c.period;
    }
    // A period far below the float spacing at the current time.
    scope fresh;
    generator w(1.0f, 0.5f);
    w.start();
    // At 1e9, neighbouring floats are 64 apart, so adding a 1e-3 period cannot move an edge time.
    // The update must therefore stop after a bounded number of edges.
    w.g.time = 1e9f;
    w.g.lastRise = w.g.lastFall = 1e9f;
    w.send(XEVENT_OVERRIDE_FREQUENCY, 1e-3f, 5e-4f);
    const v e = w.edges(10.0f);
    EXPECT_LE(e.size(), 2u);
}
