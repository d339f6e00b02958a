/*
 * Runs the background-thread calls of iAsync inside a console started by runConsole, each test
 * ending it with hostPowerOff or a frame limit. countPasses is the thread body: each pass it adds
 * to the shared gPasses and waits for a retrace, so the count shows how many retraces it has run
 * since start. The tests cover the idle state with no thread, suspend, resume, terminate, the
 * update bracket and the thread ending when the console switches off.
 */
#include "host/os/hostOS.h"
#include "platform/async/iAsync.h"
#include "platform/system/iSystem.h"
#include "testUtil.h"

#include <gtest/gtest.h>

using namespace qv27test;

namespace {

int gPasses;

// Loops until iAsyncIsDone reports the thread finished.
void* countPasses(void*) {
    while (!iAsyncIsDone()) {
        gPasses++;
        iVSync();
    }
    return nullptr;
}

} // namespace

TEST(iAsync, DoneAtStartUpAndSuspendResumeDoNothingWithoutAThread) {
    EXPECT_EQ(iAsyncIsDone(), 1);
    runConsole({"-frames=20"}, [](int, char**) {
        iAsyncSuspend();
        iAsyncResume();
        EXPECT_EQ(iAsyncIsDone(), 1);
        hostPowerOff();
    });
}

TEST(iAsync, ThreadRunsAheadOfMainAndCanBeSuspendedResumedAndEnded) {
    // Reset because gPasses outlives each test.
    gPasses = 0;
    runConsole({"-frames=100"}, [](int, char**) {
        iAsyncStart(countPasses);
        EXPECT_EQ(iAsyncIsDone(), 0);
        EXPECT_EQ(gPasses, 1); // the higher priority ran first
        iVSync();
        EXPECT_EQ(gPasses, 2);

        iAsyncSuspend();
        iVSync();
        iVSync();
        EXPECT_EQ(gPasses, 2);
        iAsyncSuspend(); // already suspended: once is enough to resume
        // Its retrace has come: resumed, it runs at once.
        iAsyncResume();
        EXPECT_EQ(gPasses, 3);
        iVSync();
        EXPECT_EQ(gPasses, 4);

        iAsyncTerminate();
        iVSync(); // the thread wakes, sees the done flag and ends
        // The count stays at 4 once terminated, even after a later resume.
        EXPECT_EQ(gPasses, 4);
        iAsyncSuspend();
        iAsyncResume();
        iVSync();
        EXPECT_EQ(gPasses, 4);
        hostPowerOff();
    });
}

TEST(iAsync, UpdateBracketDoesNotNest) {
    runConsole({"-frames=20"}, [](int, char**) {
        EXPECT_EQ(iAsyncBeginUpdate(), 1);
        EXPECT_EQ(iAsyncBeginUpdate(), 0);
        iAsyncEndUpdate();
        EXPECT_EQ(iAsyncBeginUpdate(), 1); // one end re-enables whatever came before
        iAsyncEndUpdate();
        hostPowerOff();
    });
}

TEST(iAsync, SwitchingTheConsoleOffEndsTheThread) {
    gPasses = 0;
    // With no hostPowerOff here, the -frames=5 limit is what stops the endless loop.
    hostRunResult r = runConsole({"-frames=5"}, [](int, char**) {
        iAsyncStart(countPasses);
        for (;;)
            iVSync();
    });
    EXPECT_EQ(r.kind, HOST_STOP_POWER_OFF);
    EXPECT_EQ(iAsyncIsDone(), 1);
    // One pass per frame over the five frames run.
    EXPECT_EQ(gPasses, 5);
}
