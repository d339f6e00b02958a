#include "host/os/hostOS.h"
#include "testUtil.h"

#include <gtest/gtest.h>

using namespace qv27test;

TEST(hostRun, FrameLimitSwitchesTheConsoleOff) {
    int frames = 0;
    hostRunResult r = runConsole({"-frames=7"}, [&](int, char**) {
        for (;;) {
            hostRetrace();
            frames++;
        }
    });
    EXPECT_EQ(r.kind, HOST_STOP_POWER_OFF);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(frames, 6); // the seventh retrace switched it off
    EXPECT_EQ(hostFrameCount(), 7u);
}

TEST(hostRun, PanicHaltsAndIsReported) {
    reportCapture capture;
    hostRunResult r = runConsole({}, [](int, char**) { OSPanic("file.cpp", 12, "bad %d", 3); });
    EXPECT_EQ(r.kind, HOST_STOP_HALT);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_STREQ(r.reason, "bad 3");
    EXPECT_NE(reportCapture::text().find("bad 3 in \"file.cpp\" on line 12."), std::string::npos);
}

TEST(hostClock, VirtualClockAdvancesByWholeFrames) {
    runConsole({"-frames=100"}, [](int, char**) {
        const OSTime perSecond = OSGetBusClock() / 4;
        hostSetRetraceRate(60);
        OSTime t0 = OSGetTime();
        hostRetrace();
        hostRetrace();
        OSTime t1 = OSGetTime();
        // Two retraces from the start of a frame land exactly on the second boundary.
        EXPECT_EQ(t1 - t1 % (perSecond / 60), 2 * (perSecond / 60));
        EXPECT_GT(t1, t0);

        hostSetRetraceRate(50);
        OSTime before = OSGetTime();
        hostRetrace();
        OSTime after = OSGetTime();
        EXPECT_LE(after - before, perSecond / 50 + 2 * HOST_CLOCK_READ_TICKS);
        hostSetRetraceRate(60);

        // Polling alone moves time forward, so a wait on the clock always ends.
        OSTime a = OSGetTime();
        OSTime b = OSGetTime();
        EXPECT_EQ(b - a, HOST_CLOCK_READ_TICKS);
        hostPowerOff();
    });
}

TEST(hostOptions, ParsesHostArgumentsAndIgnoresOthers) {
    std::vector<std::string> args = {"qv27",       "-data=/tmp/d", "-frames=12",
                                     "-ini=x.ini", "-png=3,9",     "-pngdir=out"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    hostParseOptions(static_cast<int>(argv.size()), argv.data());
    const hostOptions& o = hostGetOptions();
    EXPECT_STREQ(o.dataDir, "/tmp/d");
    EXPECT_EQ(o.frameLimit, 12);
    EXPECT_EQ(o.pngFrameCount, 2);
    EXPECT_EQ(o.pngFrames[1], 9);
    EXPECT_STREQ(o.pngDir, "out");
    hostResetOptions();
    EXPECT_EQ(hostGetOptions().frameLimit, HOST_DEFAULT_HEADLESS_FRAMES);
}
