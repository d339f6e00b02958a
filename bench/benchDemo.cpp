// The demo run's speed and memory: the headless frame (update and render) against the
// video frame, and the peak resident memory against the console's memory. Each figure is
// taken from the program itself, run as a player runs it.
#include "benchMain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct demoRun {
    double seconds = 0;    // wall time
    double cpuSeconds = 0; // CPU time of the program, all its threads
    double peakMB = 0;
    bool ok = false;
};

// Runs the program headless on the demo with its pad script for `frames` frames.
demoRun runDemo(int frames) {
    demoRun r;
    std::string framesArg = "-frames=" + std::to_string(frames);
    std::string dataArg = "-data=" QV27_BENCH_DEMO_DIR;
    std::string inputArg = "-input=" QV27_BENCH_DEMO_DIR "/DEMO.PAD";
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        freopen("/dev/null", "w", stderr);
        freopen("/dev/null", "w", stdout);
        execl(QV27_BENCH_PROGRAM, QV27_BENCH_PROGRAM, dataArg.c_str(), inputArg.c_str(),
              framesArg.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0)
        return r;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    r.peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

// The frame of the pad script's last press of Start (the one that lets play go on after
// its pause), or -1 without one. Lines are "FRAME: ITEM ...", "#" starts a comment.
int lastStartPress() {
    std::ifstream in(QV27_BENCH_DEMO_DIR "/DEMO.PAD");
    std::string line;
    int last = -1;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::istringstream words(line.substr(colon + 1));
        std::string word;
        while (words >> word)
            if (word == "start")
                last = std::atoi(line.c_str());
    }
    return last;
}

// One frame of the demo in play: the difference in CPU time between a long and a short
// run, so that start-up and the scene load do not count, the median of five. The frames
// counted are five seconds of the pad script's route, from a second after its pause ends:
// the player walks, runs and jumps, his sounds and the scene's play through the mixer, the
// scene is updated and drawn.
void BM_DemoFrame(benchmark::State& state) {
    const int resumed = lastStartPress();
    const int shortRun = resumed >= 0 ? resumed + 60 : 250;
    const int longRun = shortRun + 300;
    double frameSeconds = 0;
    for (auto _ : state) {
        double each[5];
        for (double& e : each) {
            demoRun a = runDemo(shortRun);
            demoRun b = runDemo(longRun);
            if (!a.ok || !b.ok) {
                state.SkipWithError("the demo run failed");
                return;
            }
            e = (b.cpuSeconds - a.cpuSeconds) / (longRun - shortRun);
        }
        std::sort(each, each + 5);
        frameSeconds = each[2];
        state.SetIterationTime(frameSeconds);
    }
    benchReport(state, "demo frame in play (update + render, CPU time)", "frame_ms",
                frameSeconds * 1000.0, kVideoFrameMs, 0.25);
}
BENCHMARK(BM_DemoFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The most memory the demo run holds at once.
void BM_DemoPeakMemory(benchmark::State& state) {
    double peak = 0;
    for (auto _ : state) {
        demoRun r = runDemo(1800);
        if (!r.ok) {
            state.SkipWithError("the demo run failed");
            return;
        }
        peak = r.peakMB;
    }
    benchReport(state, "demo run peak resident memory", "peak_MB", peak, kConsoleMemoryMB, 4.0);
}
BENCHMARK(BM_DemoPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
