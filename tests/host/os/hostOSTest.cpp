#include "host/os/hostOS.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>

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

namespace {

hostParseResult parse(std::vector<std::string> args) {
    args.insert(args.begin(), "qv27");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    return hostParseOptions(static_cast<int>(argv.size()), argv.data());
}

} // namespace

TEST(hostOptions, ParsesTheHostAndGameOptions) {
    EXPECT_EQ(parse({"-data=/tmp/d", "-frames=12", "-ini=x.ini", "-png=9,3", "-pngdir=out",
                     "-launcher=me"}),
              HOST_OPTIONS_RUN);
    const hostOptions& o = hostGetOptions();
    EXPECT_STREQ(o.dataDir, "/tmp/d");
    EXPECT_STREQ(o.iniName, "x.ini");
    EXPECT_EQ(o.frameLimit, 12);
    EXPECT_EQ(o.pngFrames, (std::vector<uint32_t>{3, 9}));
    EXPECT_STREQ(o.pngDir, "out");
    EXPECT_FALSE(o.window);
    EXPECT_FALSE(o.noDraw);
    EXPECT_EQ(o.cardLatencyUs, 0);
    EXPECT_EQ(o.cardKillStep, 0);
    EXPECT_EQ(parse({"-nodraw", "-cardlatency=20000", "-cardkill=3"}), HOST_OPTIONS_RUN);
    EXPECT_TRUE(hostGetOptions().noDraw);
    EXPECT_EQ(hostGetOptions().cardLatencyUs, 20000);
    EXPECT_EQ(hostGetOptions().cardKillStep, 3);
    hostResetOptions();
    EXPECT_EQ(hostGetOptions().frameLimit, HOST_DEFAULT_HEADLESS_FRAMES);
    EXPECT_STREQ(hostGetOptions().iniName, "QV27.INI");
}

// -threads=N takes 1 to 256 drawing threads, and 0 for the count the program chooses (as
// leaving it out does); anything else is refused.
TEST(hostOptions, ThreadsTakeOneTo256OrZeroForTheChosenCount) {
    struct row {
        const char* arg;
        hostParseResult result;
        int threads;
    } rows[] = {
        {"-threads=0", HOST_OPTIONS_RUN, 0},     {"-threads=1", HOST_OPTIONS_RUN, 1},
        {"-threads=256", HOST_OPTIONS_RUN, 256}, {"-threads=257", HOST_OPTIONS_BAD, 0},
        {"-threads=-1", HOST_OPTIONS_BAD, 0},    {"-threads=x", HOST_OPTIONS_BAD, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.arg);
        hostResetOptions();
        ASSERT_EQ(parse({r.arg}), r.result);
        if (r.result == HOST_OPTIONS_RUN) {
            EXPECT_EQ(hostGetOptions().drawThreads, r.threads);
        }
    }
    hostResetOptions();
    EXPECT_EQ(hostGetOptions().drawThreads, 0);
}

// -drawlead=N takes a count of one frame or more (leaving it out draws every frame).
TEST(hostOptions, DrawLeadTakesAPositiveCount) {
    struct row {
        const char* arg;
        hostParseResult result;
        int lead;
    } rows[] = {
        {"-drawlead=1", HOST_OPTIONS_RUN, 1}, {"-drawlead=30", HOST_OPTIONS_RUN, 30},
        {"-drawlead=0", HOST_OPTIONS_BAD, 0}, {"-drawlead=-3", HOST_OPTIONS_BAD, 0},
        {"-drawlead=", HOST_OPTIONS_BAD, 0},  {"-drawlead", HOST_OPTIONS_BAD, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.arg);
        ASSERT_EQ(parse({r.arg}), r.result);
        if (r.result == HOST_OPTIONS_RUN) {
            EXPECT_EQ(hostGetOptions().drawLead, r.lead);
        }
    }
    hostResetOptions();
    EXPECT_EQ(hostGetOptions().drawLead, 0);
}

TEST(hostOptions, TheGamesOwnOptionsAreTakenInAnyCase) {
    // The game reads -ini= and -launcher= whatever their case; the host agrees.
    EXPECT_EQ(parse({"-INI=y.ini", "-LAUNCHER=kim", "-data=/tmp/e"}), HOST_OPTIONS_RUN);
    EXPECT_STREQ(hostGetOptions().iniName, "y.ini");
    EXPECT_STREQ(hostGetOptions().dataDir, "/tmp/e");
    // The host's own options keep their one spelling.
    EXPECT_EQ(parse({"-DATA=/tmp/e"}), HOST_OPTIONS_BAD);
    hostResetOptions();
}

TEST(hostOptions, PngTakesAnyNumberOfFrames) {
    std::string list = "-png=";
    for (int f = 40; f >= 1; f--)
        list += std::to_string(f * 10) + (f > 1 ? "," : "");
    ASSERT_EQ(parse({list}), HOST_OPTIONS_RUN);
    const std::vector<uint32_t>& frames = hostGetOptions().pngFrames;
    ASSERT_EQ(frames.size(), 40u);
    EXPECT_EQ(frames.front(), 10u);
    EXPECT_EQ(frames.back(), 400u);
    hostResetOptions();
}

TEST(hostOptions, ASecondPngAddsItsFrames) {
    // scripts/run.sh asks for frame 300 itself; the user's -png= comes after it.
    ASSERT_EQ(parse({"-png=300", "-png=450,300,20"}), HOST_OPTIONS_RUN);
    EXPECT_EQ(hostGetOptions().pngFrames, (std::vector<uint32_t>{20, 300, 450}));
    hostResetOptions();
}

TEST(hostOptions, WindowPlaysOnTheRealClockUntilClosed) {
    ASSERT_EQ(parse({"-window"}), HOST_OPTIONS_RUN);
    EXPECT_TRUE(hostGetOptions().window);
    EXPECT_EQ(hostGetOptions().frameLimit, 0);
    EXPECT_FALSE(hostClockIsVirtual());
    ASSERT_EQ(parse({"-window", "-frames=30"}), HOST_OPTIONS_RUN);
    EXPECT_EQ(hostGetOptions().frameLimit, 30);
    ASSERT_EQ(parse({}), HOST_OPTIONS_RUN);
    EXPECT_TRUE(hostClockIsVirtual());
    hostResetOptions();
}

TEST(hostOptions, HelpAndBadArgumentsAreReported) {
    EXPECT_EQ(parse({"-help"}), HOST_OPTIONS_HELP);
    EXPECT_EQ(parse({"--help"}), HOST_OPTIONS_HELP);
    EXPECT_EQ(parse({"-data=x", "-h"}), HOST_OPTIONS_HELP);
    struct badCase {
        const char* arg;
        const char* named;
    } cases[] = {
        {"-bogus", "unknown option '-bogus'"},
        {"data=x", "unknown option 'data=x'"},
        {"-window=1", "unknown option '-window=1'"},
        {"-frames=ten", "bad value in '-frames=ten'"},
        {"-frames=-3", "bad value in '-frames=-3'"},
        {"-png=1,,2", "bad value in '-png=1,,2'"},
        {"-png=", "option '-png=' needs a value (-png=F1,F2,...)"},
        {"-data=", "option '-data=' needs a value (-data=DIR)"},
        {"-data", "option '-data' needs a value (-data=DIR)"},
        {"-hash", "option '-hash' needs a value (-hash=FILE)"},
        {"-frames", "option '-frames' needs a value (-frames=N)"},
        {"-dischold=12", "bad value in '-dischold=12'"},
        {"-dischold=12:0", "bad value in '-dischold=12:0'"},
        {"-dischold=x:5", "bad value in '-dischold=x:5'"},
        {"-dischold=12:5:", "bad value in '-dischold=12:5:'"},
        {"-dischold=12:5:open", "bad value in '-dischold=12:5:open'"},
        {"-dischold=12:5:cover:1", "bad value in '-dischold=12:5:cover:1'"},
        {"-dischold=", "option '-dischold=' needs a value"},
        {"-cardlatency=-1", "bad value in '-cardlatency=-1'"},
        {"-cardlatency=x", "bad value in '-cardlatency=x'"},
        {"-cardkill=0", "bad value in '-cardkill=0'"},
        {"-cardkill=2x", "bad value in '-cardkill=2x'"},
        {"-nodraw=1", "unknown option '-nodraw=1'"},
    };
    for (const badCase& c : cases) {
        EXPECT_EQ(parse({c.arg}), HOST_OPTIONS_BAD) << c.arg;
        EXPECT_NE(std::string(hostOptionsError()).find(c.named), std::string::npos)
            << hostOptionsError();
    }
    hostResetOptions();
}

TEST(hostClock, PollingTheRealClockSleepsInsteadOfSpinning) {
    long reads = 0;
    runConsole({"-realtime", "-frames=0"}, [&](int, char**) {
        const OSTime perSecond = OSGetBusClock() / 4;
        OSTime start = OSGetTime();
        // A wait written as a loop on the clock, as the first screen's is: 50 ms of it.
        while (OSGetTime() - start < perSecond / 20)
            reads++;
        hostPowerOff();
    });
    // Spinning would read the clock millions of times; after a few hundred reads in one
    // frame each read sleeps half a millisecond.
    EXPECT_LT(reads, 1000);
    EXPECT_GT(reads, 100);
}

// ---------------------------------------------------------------------------------------
// Output files and stops asked for from outside the console.

TEST(hostOutput, PathsAreCheckedWithTheSystemsReason) {
    std::string dir = scratchDir("output_check");
    writeFile(dir + "/kept", "what was there");
    writeFile(dir + "/plain", "x");
    char err[1400];
    struct {
        bool dir;
        std::string path;
        bool ok;
        std::string says;
    } const cases[] = {
        {false, dir + "/new.hash", true, ""},
        {false, dir + "/kept", true, ""},
        {false, dir + "/missing/x.hash", false, dir + "/missing/x.hash: No such file or directory"},
        {false, dir, false, dir + ": Is a directory"},
        {true, dir, true, ""},
        {true, dir + "/missing", false, dir + "/missing: No such file or directory"},
        {true, dir + "/plain", false, dir + "/plain: Not a directory"},
    };
    for (const auto& c : cases) {
        err[0] = '\0';
        bool ok = c.dir ? hostCheckOutputDir(c.path.c_str(), err, sizeof(err))
                        : hostCheckOutputFile(c.path.c_str(), err, sizeof(err));
        EXPECT_EQ(ok, c.ok) << c.path;
        if (!c.ok) {
            EXPECT_EQ(std::string(err), c.says);
        }
    }
    // The checks leave nothing behind and take nothing away.
    EXPECT_FALSE(std::filesystem::exists(dir + "/new.hash"));
    EXPECT_EQ(readFile(dir + "/kept"), "what was there");
    size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        (void)e;
        entries++;
    }
    EXPECT_EQ(entries, 2u);
}

TEST(hostRun, AStopAskedForFromOutsideEndsTheRunWithItsStatus) {
    // Asked from another thread of the PC while the console only polls the clock on the real
    // clock (a wait without retraces): taken at once, not at the next frame.
    std::thread asker;
    hostRunResult r = runConsole({"-realtime"}, [&](int, char**) {
        asker = std::thread([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            hostRequestStop(1, "lost the connection to the display");
        });
        OSTime start = OSGetTime();
        while (OSGetTime() - start < OSMillisecondsToTicks(10000)) {
        }
    });
    asker.join();
    EXPECT_EQ(r.kind, HOST_STOP_POWER_OFF);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_STREQ(r.message, "lost the connection to the display");
    EXPECT_EQ(hostFrameCount(), 0u);

    // A plain switch-off asked for first, then a failure: the failure decides.
    r = runConsole({"-frames=20"}, [](int, char**) {
        hostRequestPowerOff();
        hostOutputFailed("out/frame000001.png", ENOSPC);
        for (;;)
            hostRetrace();
    });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_STREQ(r.message, "out/frame000001.png: No space left on device");
    EXPECT_EQ(hostFrameCount(), 1u);
}

// The last pictures are written while the console switches off; one that fails then still
// makes the run fail. (Shutdown hooks stay for the process: this one acts once.)
bool gFailWhileStopping = false;
void failWhileStopping() {
    if (gFailWhileStopping)
        hostOutputFailed("out/frame000003.png", EISDIR);
    gFailWhileStopping = false;
}

TEST(hostRun, AnOutputFailureDuringTheSwitchOffStillFailsTheRun) {
    hostAddShutdownHook(failWhileStopping);
    gFailWhileStopping = true;
    hostRunResult r = runConsole({"-frames=3"}, [&](int, char**) {
        for (;;)
            hostRetrace();
    });
    EXPECT_EQ(r.kind, HOST_STOP_POWER_OFF);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_STREQ(r.message, "out/frame000003.png: Is a directory");
}

TEST(hostRun, SigtermEndsTheRunWithStatus143) {
    hostCatchStopSignals();
    hostRunResult r = runConsole({"-frames=100"}, [](int, char**) {
        for (int i = 0;; i++) {
            if (i == 5)
                raise(SIGTERM);
            hostRetrace();
        }
    });
    EXPECT_EQ(r.kind, HOST_STOP_POWER_OFF);
    EXPECT_EQ(r.exitCode, 143);
    EXPECT_EQ(hostFrameCount(), 6u);
    // The handler was given back after its one signal.
    struct sigaction now {};
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigaction(SIGINT, &dfl, nullptr);
}

// Every power-on finds the whole arena zeroed, as the console's memory after a reset, and
// in one place for the run.
TEST(hostArena, EveryPowerOnFindsTheArenaZeroed) {
    OSInit();
    uint8_t* lo = static_cast<uint8_t*>(OSGetArenaLo());
    uint8_t* hi = static_cast<uint8_t*>(OSGetArenaHi());
    ASSERT_EQ(static_cast<size_t>(hi - lo), size_t{HOST_ARENA_SIZE});
    EXPECT_EQ(reinterpret_cast<uintptr_t>(lo) % 32, 0u);
    const size_t at[] = {0, 1, 4095, 4096, HOST_ARENA_SIZE / 2, HOST_ARENA_SIZE - 1};
    for (size_t i : at) {
        EXPECT_EQ(lo[i], 0) << i;
        lo[i] = 0xA5;
    }
    std::memset(lo + 100000, 0x5A, 300000);
    OSInit();
    EXPECT_EQ(OSGetArenaLo(), lo);
    EXPECT_EQ(OSGetArenaHi(), hi);
    for (size_t i : at)
        EXPECT_EQ(lo[i], 0) << i;
    size_t nonZero = 0;
    for (size_t i = 99000; i < 401000; i++)
        nonZero += lo[i] != 0;
    EXPECT_EQ(nonZero, 0u);
}
