/*
 * Checks the time layer against the host's retrace-driven clock, where each retrace advances time
 * by exactly one frame at the current rate. It also checks the float game clock and the profiling
 * calls.
 */
#include "platform/time/iTime.h"
#include "testUtil.h"

#include <gtest/gtest.h>

using namespace qv27test;

TEST(iTime, TheVirtualClockMakesSecondsExact) {
    hostRunResult r = runConsole({"-frames=1000"}, [](int, char**) {
        hostSetRetraceRate(60);
        iTimeInit();
        hostRetrace(); // onto a frame boundary
        iTime t0 = iTimeGet();
        hostRetrace();
        iTime t1 = iTimeGet();
        // At 60 retraces a second one retrace is exactly 1/60 s, so the float compare is exact.
        EXPECT_EQ(iTimeDiffSec(t0, t1), 1.0f / 60.0f);
        for (int i = 1; i < 60; i++)
            hostRetrace();
        iTime t60 = iTimeGet();
        EXPECT_EQ(iTimeDiffSec(t0, t60), 1.0f);
        EXPECT_EQ(iTimeDiffSec(t60, t0), -1.0f); // earlier end: negative seconds

        // At 50 Hz the step becomes 1/50 s; the rate is set back to 60 before the check.
        hostSetRetraceRate(50);
        hostRetrace();
        iTime p0 = iTimeGet();
        hostRetrace();
        iTime p1 = iTimeGet();
        hostSetRetraceRate(60);
        EXPECT_EQ(iTimeDiffSec(p0, p1), 1.0f / 50.0f);

        // Ticks since start-up, at a quarter of the bus clock.
        EXPECT_EQ(iTimeDiffSec(static_cast<iTime>(OSGetBusClock() / 4) * 5), 5.0f);
        EXPECT_GT(iTimeGet(), t60);
        hostPowerOff();
    });
    EXPECT_EQ(r.kind, HOST_STOP_POWER_OFF);
    hostSetRetraceRate(60);
}

TEST(iTime, TheGameClockIsAPlainFloatSum) {
    iTimeSetGame(2.5f);
    EXPECT_EQ(iTimeGetGame(), 2.5f);
    iTimeSetGame(0.0f);
    float expect = 0.0f;
    // Ten additions of 0.1f, matched step for step in expect, so both sums carry the same
    // rounding.
    for (int i = 0; i < 10; i++) {
        iTimeGameAdvance(0.1f);
        expect += 0.1f;
    }
    EXPECT_EQ(iTimeGetGame(), expect);
    EXPECT_NE(iTimeGetGame(), 1.0f); // the drift stays
    iTimeSetGame(0.0f);

    // The profiling calls run with zero inputs; nothing is checked.
    iFuncProfileFuncs(0, 0, 0.0f);
    iFuncProfileDump();
    iProfileClear(0);
}
