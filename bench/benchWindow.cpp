// How quickly a windowed run ends once its window goes: the program in a window on an X
// server of its own (Xvfb, no window manager), its window closed from outside as a player's
// desktop closes it, and the wall clock from that moment to the process's end. The tests only
// check that such a run ends at all (their bound is a hang detector); the speed is here.
#include "benchMain.h"
#include "tests/testXvfb.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

using steady = std::chrono::steady_clock;

// The most a run may take to end after its window went.
constexpr double kWindowEndMs = 250.0;

double secondsSince(steady::time_point t) {
    return std::chrono::duration<double>(steady::now() - t).count();
}

pid_t startInWindow(const std::string& display) {
    pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        dup2(null, STDOUT_FILENO);
        execl(QV27_BENCH_PROGRAM, QV27_BENCH_PROGRAM, "-data=" QV27_BENCH_DEMO_DIR, "-window",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// One run: seconds from the window's close to the process's end, or -1.
double oneWindowEnd() {
    qv27test::xvfbServer x;
    if (x.display().empty())
        return -1;
    const pid_t pid = startInWindow(x.display());
    if (pid <= 0)
        return -1;
    const std::string window = qv27test::findWindow(x.display(), pid, 60.0);
    if (window.empty()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    // The console past its start-up, playing, when the window goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // Timed from xdotool's return, once the close was sent: xdotool's own start-up is not
    // the program's.
    const std::string cmd = "DISPLAY=" + x.display() + " xdotool windowclose " + window;
    if (std::system(cmd.c_str()) != 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    const steady::time_point gone = steady::now();
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (secondsSince(gone) > 30.0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return secondsSince(gone);
}

// The median of three runs.
void BM_WindowEnd(benchmark::State& state) {
    if (!qv27test::haveCommand("Xvfb") || !qv27test::haveCommand("xdotool")) {
        state.SkipWithError("no Xvfb or xdotool");
        return;
    }
    double median = 0;
    for (auto _ : state) {
        double each[3];
        for (double& e : each) {
            e = oneWindowEnd();
            if (e < 0) {
                state.SkipWithError("the windowed run failed");
                return;
            }
        }
        std::sort(each, each + 3);
        median = each[1];
        state.SetIterationTime(median);
    }
    benchReport(state, "windowed run's end after its window closed (wall clock)", "window_end_ms",
                median * 1000.0, kWindowEndMs, 1.0, false,
                "BM_WindowEnd: wall time from the window's close to the run's end, median of 3");
}
BENCHMARK(BM_WindowEnd)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
