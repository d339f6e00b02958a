// The demo run's speed and memory: the headless frame (update and render) against the
// video frame, and the peak resident memory against the console's memory. Each figure is
// taken from the program itself, run as a player runs it.
#include "benchMain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    double peakOwnMB = 0; // the program's own memory: resident pages not backed by files
    bool ok = false;
};

// The resident pages of process `pid` that are its own (anonymous memory: heaps, arena,
// stacks), in megabytes; the shared libraries' pages are left out. 0 when unknown.
double ownResidentMB(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
    FILE* f = std::fopen(path, "r");
    if (!f)
        return 0;
    char line[256];
    double mb = 0;
    while (std::fgets(line, sizeof line, f)) {
        long kb = 0;
        if (std::sscanf(line, "RssAnon: %ld kB", &kb) == 1)
            mb = static_cast<double>(kb) / 1024.0;
    }
    std::fclose(f);
    return mb;
}

// Runs the program headless on the demo with its pad script for `frames` frames; its
// messages go to `errPath` when given; `threadsArg` (such as "-threads=1") sets its drawing
// threads when given.
demoRun runDemo(int frames, const char* errPath = nullptr, const char* threadsArg = nullptr) {
    demoRun r;
    std::string framesArg = "-frames=" + std::to_string(frames);
    std::string dataArg = "-data=" QV27_BENCH_DEMO_DIR;
    std::string inputArg = "-input=" QV27_BENCH_DEMO_DIR "/DEMO.PAD";
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        freopen(errPath ? errPath : "/dev/null", "w", stderr);
        freopen("/dev/null", "w", stdout);
        execl(QV27_BENCH_PROGRAM, QV27_BENCH_PROGRAM, dataArg.c_str(), inputArg.c_str(),
              framesArg.c_str(), threadsArg, static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0)
        return r;
    int status = 0;
    rusage usage{};
    // Watched every millisecond until it ends, for the peak of its own memory.
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid)
            break;
        if (done != 0)
            return r;
        r.peakOwnMB = std::max(r.peakOwnMB, ownResidentMB(pid));
        usleep(1000);
    }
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
// scene is updated and drawn on one drawing thread (the thread figures below give the
// picture drawn on more).
void BM_DemoFrame(benchmark::State& state) {
    const int resumed = lastStartPress();
    const int shortRun = resumed >= 0 ? resumed + 60 : 250;
    const int longRun = shortRun + 300;
    double frameSeconds = 0;
    for (auto _ : state) {
        double each[5];
        for (double& e : each) {
            demoRun a = runDemo(shortRun, nullptr, "-threads=1");
            demoRun b = runDemo(longRun, nullptr, "-threads=1");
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

// The most memory the demo run holds at once: the arena's pages count only once the heaps
// touch them. The whole resident size is the kernel's high-water mark for the process, so
// it also counts the pages of the shared libraries it maps (the movie decoder's many
// libraries while the logo movie plays among them), which every process using them shares;
// its own memory leaves those out, and is sampled, so a peak shorter than a millisecond may
// slip between samples.
void BM_DemoPeakMemory(benchmark::State& state) {
    double peak = 0, own = 0;
    for (auto _ : state) {
        demoRun r = runDemo(1800);
        if (!r.ok) {
            state.SkipWithError("the demo run failed");
            return;
        }
        peak = r.peakMB;
        own = r.peakOwnMB;
    }
    benchReport(state, "demo run peak resident memory", "peak_MB", peak, kConsoleMemoryMB, 1.0);
    benchReport(state, "demo run peak of its own memory (no library pages, sampled each ms)",
                "own_MB", own, kConsoleMemoryMB, 1.0);
}
BENCHMARK(BM_DemoPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// The seconds of the run's summary line ("N frames, M scenes loaded, S s, ..."), or -1.
double summarySeconds(const char* path) {
    FILE* f = std::fopen(path, "r");
    if (!f)
        return -1;
    char line[512];
    double seconds = -1;
    while (std::fgets(line, sizeof line, f)) {
        const char* at = std::strstr(line, " loaded, ");
        unsigned frames = 0;
        if (at && std::sscanf(line, "%u frames,", &frames) == 1)
            std::sscanf(at, " loaded, %lf s", &seconds);
    }
    std::fclose(f);
    return seconds;
}

// From the program's start to its first video frame: a run of one frame (start-up and
// switch-off included), the median of five runs, three ways: by the CPU time of the process
// (all its threads, from exec: the system loader's work on the shared libraries counts), by
// the wall clock from the fork to its end as this benchmark sees it, and by the program's
// own clock (its summary line: from main() on, so the system loader's part is not in it,
// to the hundredth of a second). The wall clock also counts waiting for a core on a busy
// machine; the CPU time is the figure to compare between machines.
void BM_DemoStartUp(benchmark::State& state) {
    double seconds = 0, wall = 0, own = 0;
    char errPath[] = "/tmp/qv27-bench-startup-XXXXXX";
    const int fd = mkstemp(errPath);
    if (fd < 0) {
        state.SkipWithError("no scratch file");
        return;
    }
    close(fd);
    for (auto _ : state) {
        double each[5], wallEach[5], ownEach[5];
        for (int i = 0; i < 5; i++) {
            demoRun r = runDemo(1, errPath);
            ownEach[i] = summarySeconds(errPath);
            if (!r.ok || ownEach[i] < 0) {
                unlink(errPath);
                state.SkipWithError("the demo run failed");
                return;
            }
            each[i] = r.cpuSeconds;
            wallEach[i] = r.seconds;
        }
        std::sort(each, each + 5);
        std::sort(wallEach, wallEach + 5);
        std::sort(ownEach, ownEach + 5);
        seconds = each[2];
        wall = wallEach[2];
        own = ownEach[2];
        state.SetIterationTime(seconds);
    }
    unlink(errPath);
    benchReport(state, "demo start-up to the first frame (CPU time of the process)", "startup_ms",
                seconds * 1000.0, kStartUpMs, 1.0);
    benchReport(state, "demo start-up to the first frame (wall clock, fork to exit)",
                "wall_startup_ms", wall * 1000.0, kStartUpMs, 1.0);
    benchReport(state, "demo start-up to the first frame (the program's own clock, from main)",
                "own_startup_ms", own * 1000.0, kStartUpMs, 1.0);
}
BENCHMARK(BM_DemoStartUp)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
