#include "host/os/hostOS.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

using namespace qv27test;

namespace {

std::string gLog;
OSThread gThread;
OSThread gSecond;

void* retraceLoop(void* tag) {
    for (int i = 0; i < 3; i++) {
        gLog += static_cast<const char*>(tag);
        hostRetrace();
    }
    return nullptr;
}

} // namespace

TEST(hostThreads, HigherPriorityRunsAtOnceAndYieldsOnlyAtRetraces) {
    gLog.clear();
    runConsole({"-frames=100"}, [](int, char**) {
        ASSERT_TRUE(OSCreateThread(&gThread, retraceLoop, const_cast<char*>("L"), nullptr, 0, 10,
                                   OS_THREAD_ATTR_DETACH));
        gLog += "m";
        EXPECT_TRUE(OSIsThreadSuspended(&gThread)); // created suspended
        OSResumeThread(&gThread);                   // runs before this returns
        gLog += "M";
        hostRetrace(); // both wait; the retrace wakes the loading thread first
        gLog += "M";
        hostRetrace();
        gLog += "M";
        hostRetrace();
        EXPECT_TRUE(OSIsThreadTerminated(&gThread));
        hostPowerOff();
    });
    EXPECT_EQ(gLog, "mLMLMLM");
}

TEST(hostThreads, RetraceFallsDueAtAClockReadUnlessInterruptsAreOff) {
    gLog.clear();
    runConsole({"-frames=100"}, [](int, char**) {
        OSCreateThread(&gThread, retraceLoop, const_cast<char*>("L"), nullptr, 0, 10,
                       OS_THREAD_ATTR_DETACH);
        OSResumeThread(&gThread); // "L", then it waits for the next retrace
        const OSTime frame = OSGetBusClock() / 4 / 60;

        bool enabled = OSDisableInterrupts();
        EXPECT_TRUE(enabled);
        OSTime start = OSGetTime();
        while (OSGetTime() - start < 2 * frame) {
        }
        gLog += "m";                  // no switch while interrupts are off
        OSRestoreInterrupts(enabled); // the retrace that fell due is delivered here
        gLog += "M";
        uint32_t frames = hostFrameCount();
        start = OSGetTime();
        while (OSGetTime() - start < 3 * frame) {
        }
        // The busy main thread was preempted at two more retraces; the loading thread
        // then ended, and retraces nobody waits for are not counted.
        EXPECT_EQ(hostFrameCount(), frames + 2);
        EXPECT_TRUE(OSIsThreadTerminated(&gThread));
        hostPowerOff();
    });
    EXPECT_EQ(gLog, "LmLML");
}

namespace {

void* suspendSelf(void*) {
    gLog += "a";
    OSSuspendThread(OSGetCurrentThread());
    gLog += "b";
    return reinterpret_cast<void*>(7);
}

void resumeFromAlarm(OSAlarm* alarm, OSContext*) {
    gLog += "!";
    OSResumeThread(static_cast<OSThread*>(OSGetAlarmUserData(alarm)));
}

} // namespace

TEST(hostThreads, SuspendedThreadIsWokenByAnAlarmAndJoined) {
    gLog.clear();
    runConsole({"-frames=100"}, [](int, char**) {
        ASSERT_TRUE(OSCreateThread(&gThread, suspendSelf, nullptr, nullptr, 0, 20, 0));
        OSResumeThread(&gThread); // of lower priority: it does not run yet
        gLog += "1";
        OSYieldThread(); // nothing of equal priority is ready
        gLog += "2";

        static OSAlarm alarm;
        OSCreateAlarm(&alarm);
        OSSetAlarmUserData(&alarm, &gThread);
        OSTime before = OSGetTime();
        OSSetAlarm(&alarm, OSMillisecondsToTicks(5), resumeFromAlarm);
        void* val = nullptr;
        EXPECT_TRUE(OSJoinThread(&gThread, &val));
        EXPECT_EQ(val, reinterpret_cast<void*>(7));
        // Nothing could run until the alarm: the clock went straight to it.
        EXPECT_GE(OSGetTime() - before, OSMillisecondsToTicks(5));
        EXPECT_LT(OSGetTime() - before, OSMillisecondsToTicks(6));
        EXPECT_EQ(hostFrameCount(), 0u);
        hostPowerOff();
    });
    EXPECT_EQ(gLog, "12a!b");
}

namespace {
void* retraceForever(void*) {
    for (;;)
        hostRetrace();
}
} // namespace

TEST(hostThreads, FrameLimitReachedOnAnotherThreadSwitchesTheConsoleOff) {
    hostRunResult r = runConsole({"-frames=9"}, [](int, char**) {
        OSCreateThread(&gThread, retraceForever, nullptr, nullptr, 0, 10, OS_THREAD_ATTR_DETACH);
        OSCreateThread(&gSecond, retraceForever, nullptr, nullptr, 0, 12, 0); // never resumed
        OSResumeThread(&gThread);
        OSSuspendThread(OSGetCurrentThread()); // nobody resumes the main thread
        ADD_FAILURE() << "the main thread ran again";
    });
    EXPECT_EQ(r.kind, HOST_STOP_POWER_OFF);
    EXPECT_EQ(hostFrameCount(), 9u);
    EXPECT_TRUE(OSIsThreadTerminated(&gThread));
    EXPECT_TRUE(OSIsThreadTerminated(&gSecond));
}

TEST(hostThreads, ConsoleHaltsWhenEveryThreadWaitsForEver) {
    reportCapture capture;
    hostRunResult r = runConsole({"-frames=9"}, [](int, char**) {
        static OSThreadQueue queue;
        OSInitThreadQueue(&queue);
        OSSleepThread(&queue); // nobody will wake it
    });
    EXPECT_EQ(r.kind, HOST_STOP_HALT);
    EXPECT_NE(reportCapture::text().find("every console thread waits"), std::string::npos);
}

namespace {
bool gPcThreadSawBaton = true;
void* sleepOnQueue(void* q) {
    gLog += "s";
    OSSleepThread(static_cast<OSThreadQueue*>(q));
    gLog += "w";
    return nullptr;
}
} // namespace

TEST(hostThreads, BatonBelongsToTheRunningConsoleThreadOnly) {
    gLog.clear();
    runConsole({"-frames=9"}, [](int, char**) {
        EXPECT_TRUE(hostBatonHeld());
        std::thread pc([] { gPcThreadSawBaton = hostBatonHeld(); });
        pc.join();
        EXPECT_FALSE(gPcThreadSawBaton);

        static OSThreadQueue queue;
        OSInitThreadQueue(&queue);
        OSCreateThread(&gThread, sleepOnQueue, &queue, nullptr, 0, 8, OS_THREAD_ATTR_DETACH);
        OSResumeThread(&gThread);
        gLog += "m";
        OSWakeupThread(&queue); // the woken thread has the higher priority
        gLog += "M";
        EXPECT_EQ(OSGetCurrentThread()->priority, HOST_MAIN_THREAD_PRIORITY);
        hostPowerOff();
    });
    EXPECT_EQ(gLog, "smwM");
    EXPECT_TRUE(hostBatonHeld()); // no console runs any more
}

TEST(hostCalendar, TicksToCalendarTime) {
    const OSTime perSecond = OSGetBusClock() / 4;
    struct {
        OSTime seconds;
        int year, mon, mday, wday, yday, hour, min, sec;
    } cases[] = {
        {0, 2000, 0, 1, 6, 0, 0, 0, 0},                        // a Saturday
        {(31 + 28) * 86400LL, 2000, 1, 29, 2, 59, 0, 0, 0},    // leap day
        {366 * 86400LL - 1, 2000, 11, 31, 0, 365, 23, 59, 59}, // leap year's end
        {(5 * 365 + 4) * 86400LL + 13 * 3600 + 5 * 60 + 9, 2005, 0, 3, 1, 2, 13, 5, 9},
        {-1, 1999, 11, 31, 5, 364, 23, 59, 59}, // before the epoch
    };
    for (const auto& c : cases) {
        OSCalendarTime t;
        OSTicksToCalendarTime(c.seconds * perSecond, &t);
        EXPECT_EQ(t.year, c.year) << c.seconds;
        EXPECT_EQ(t.mon, c.mon) << c.seconds;
        EXPECT_EQ(t.mday, c.mday) << c.seconds;
        EXPECT_EQ(t.wday, c.wday) << c.seconds;
        EXPECT_EQ(t.yday, c.yday) << c.seconds;
        EXPECT_EQ(t.hour, c.hour) << c.seconds;
        EXPECT_EQ(t.min, c.min) << c.seconds;
        EXPECT_EQ(t.sec, c.sec) << c.seconds;
    }
}

namespace {
std::atomic<bool> gDiscDone{false};
std::atomic<bool> gWorkerDone{false};
std::atomic<int> gSpins{0};
void* spinLowPriority(void*) {
    while (!gWorkerDone.load()) {
        gSpins++;
        OSGetTime(); // a switch point
    }
    return nullptr;
}
} // namespace

TEST(hostThreads, OutsideWaitLetsLowerThreadsRunAndTakesOverWhenDone) {
    gSpins = 0;
    gDiscDone = false;
    gWorkerDone = false;
    runConsole({"-frames=9"}, [](int, char**) {
        OSCreateThread(&gThread, spinLowPriority, nullptr, nullptr, 0, 20, 0);
        OSResumeThread(&gThread);
        // The read completes once the lower thread has run (on a loaded machine the
        // system may not run it within any fixed time); without it, after 5 s.
        std::thread disc([] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (gSpins.load() == 0 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            gDiscDone = true;
        });
        OSTime before = OSGetTime();
        hostWaitExternal([](void*) { return gDiscDone.load(); }, nullptr);
        disc.join();
        EXPECT_GT(gSpins, 0); // the lower thread ran while the main thread waited
        // Only the spinning thread's clock reads moved the clock.
        EXPECT_EQ(OSGetTime() - before, (gSpins + 1) * HOST_CLOCK_READ_TICKS);
        gWorkerDone = true;
        EXPECT_TRUE(OSJoinThread(&gThread, nullptr));
        hostPowerOff();
    });
}

namespace {
int sObserved[40];
template <int N>
void countRetrace(uint32_t) {
    sObserved[N]++;
}
template <int... N>
void addObservers(std::integer_sequence<int, N...>) {
    (hostAddFrameObserver(countRetrace<N>), ...);
    (hostAddFrameObserver(countRetrace<N>), ...); // a second add keeps one entry
}
} // namespace

// A process that has played many runs (the tests) registers many observers: every one is
// called at a retrace, once, however many came before it.
TEST(hostThreads, EveryFrameObserverAddedIsCalledOnceARetrace) {
    addObservers(std::make_integer_sequence<int, 40>{});
    for (int& n : sObserved)
        n = 0;
    hostRetrace(); // no console runs: the clock moves on and the observers run
    for (int i = 0; i < 40; i++)
        EXPECT_EQ(sObserved[i], 1) << "observer " << i;
}
