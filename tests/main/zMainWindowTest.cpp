// The window as a player meets it, under an X server of the test's own: every way the window
// goes away ends the run at once, with its summary line and its status.
#include "testUtil.h"
#include "testXvfb.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

using namespace qv27test;

#ifdef QV27_HAVE_SDL2

namespace {

using steady = std::chrono::steady_clock;

// A run still going this long after its window went is taken as hung.
constexpr double kHangSeconds = 30.0;

double secondsSince(steady::time_point t) {
    return std::chrono::duration<double>(steady::now() - t).count();
}

// Starts qv27 in a window on `display`, its stderr going to `errFile`.
pid_t startInWindow(const std::string& display, const std::string& errFile) {
    pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int null = open("/dev/null", O_WRONLY);
        dup2(err, STDERR_FILENO);
        dup2(null, STDOUT_FILENO);
        execl(QV27_PROGRAM, QV27_PROGRAM, "-data=" QV27_DEMO_DIR, "-window",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Waits up to `seconds` for the program to end; false (and the program killed) when it did
// not.
bool waitForExit(pid_t pid, double seconds, int* status) {
    steady::time_point start = steady::now();
    while (secondsSince(start) < seconds) {
        if (waitpid(pid, status, WNOHANG) == pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, status, 0);
    return false;
}

} // namespace

TEST(frontDoorWindow, EveryWayTheWindowGoesEndsTheRunAtOnceWithItsStatus) {
    QV27_NEEDS_DEMO();
    if (!haveCommand("Xvfb") || !haveCommand("xdotool"))
        GTEST_SKIP() << "no Xvfb or xdotool to give the window a display of its own";
    enum how { DESTROYED, INTERRUPTED, TERMINATED, DISPLAY_LOST };
    struct {
        how what;
        const char* name;
        int status;
        const char* says; // a line of its own, or null
    } const cases[] = {
        {DESTROYED, "window destroyed from outside", 0, nullptr},
        {INTERRUPTED, "SIGINT", 130, nullptr},
        {TERMINATED, "SIGTERM", 143, nullptr},
        {DISPLAY_LOST, "display lost", 1, "qv27: lost the connection to the display\n"},
    };
    const std::string dir = scratchDir("frontDoor_window");
    for (const auto& c : cases) {
        xvfbServer x;
        ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
        const std::string errFile = dir + "/stderr";
        pid_t pid = startInWindow(x.display(), errFile);
        ASSERT_GT(pid, 0);
        std::string window = findWindow(x.display(), pid, 60.0);
        if (window.empty()) {
            int status;
            waitForExit(pid, 0, &status);
            FAIL() << c.name << ": no window showed; " << readFile(errFile);
        }
        // Let the console play (its first scene loaded, so frames have run) before the window
        // goes: on a busy machine start-up alone can take seconds, and a run stopped before
        // its first frame has no summary to give.
        const steady::time_point started = steady::now();
        while (readFile(errFile).find(" loaded\n") == std::string::npos &&
               secondsSince(started) < 60.0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::printf("%s: the first scene was in %.2f s after the window showed\n", c.name,
                    secondsSince(started));
        if (readFile(errFile).find(" loaded\n") == std::string::npos) {
            int status;
            waitForExit(pid, 0, &status);
            FAIL() << c.name << ": no scene loaded within 60 s; " << readFile(errFile);
        }

        switch (c.what) {
        case DESTROYED: {
            std::string cmd = "DISPLAY=" + x.display() + " xdotool windowclose " + window;
            EXPECT_EQ(std::system(cmd.c_str()), 0) << c.name;
            break;
        }
        case INTERRUPTED:
            kill(pid, SIGINT);
            break;
        case TERMINATED:
            kill(pid, SIGTERM);
            break;
        case DISPLAY_LOST:
            x.stop();
            break;
        }
        // Counted from the moment the window's end was delivered: starting xdotool on a busy
        // machine can itself take a good part of a second. The bound only catches a run that
        // never ends; how quickly it ends is reported here and measured by the window-end
        // benchmark.
        steady::time_point gone = steady::now();
        int status = 0;
        bool ended = waitForExit(pid, kHangSeconds, &status);
        double took = secondsSince(gone);
        const std::string err = readFile(errFile);
        std::printf("%s: the run ended %.2f s after its window went\n", c.name, took);
        ASSERT_TRUE(ended) << c.name << ": still running " << kHangSeconds << " s later; " << err;
        ASSERT_TRUE(WIFEXITED(status)) << c.name << ": ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), c.status) << c.name << "; " << err;
        EXPECT_NE(err.find(" frames, "), std::string::npos) << c.name << ": no summary; " << err;
        if (c.says) {
            EXPECT_NE(err.find(c.says), std::string::npos) << c.name << "; " << err;
        }
        EXPECT_EQ(err.find("X Error"), std::string::npos) << c.name << "; " << err;
    }
}

#else
// Built without SDL2: there is no window to test.
TEST(frontDoorWindow, EveryWayTheWindowGoesEndsTheRunAtOnceWithItsStatus) {
    GTEST_SKIP() << "built without SDL2 (libsdl2-dev)";
}
#endif
