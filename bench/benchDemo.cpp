// The demo run's speed and memory: the headless frame (update and render) against the
// video frame, and the peak resident memory against the console's memory. Each figure is
// taken from the program itself, run as a player runs it.
#include "benchMain.h"
#include "benchScenes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// The demo run as a player runs it (its own memory watched each millisecond); `threadsArg`
// (such as "-threads=1") sets its drawing threads when given.
benchDemoRun runDemo(int frames, const char* errPath = nullptr, const char* threadsArg = nullptr) {
    return benchRunDemo(
        frames, threadsArg ? std::vector<std::string>{threadsArg} : std::vector<std::string>{},
        errPath, true);
}

// One frame of the demo in play: the difference in CPU time between a long and a short
// run, so that start-up and the scene load do not count, the median of five. The frames
// counted are five seconds of the pad script's route, from a second after its pause ends:
// the player walks, runs and jumps, his sounds and the scene's play through the mixer, the
// scene is updated and drawn on one drawing thread (the thread figures below give the
// picture drawn on more).
void BM_DemoFrame(benchmark::State& state) {
    const int resumed = benchLastStartPress();
    const int shortRun = resumed >= 0 ? resumed + 60 : 250;
    const int longRun = shortRun + 300;
    double frameSeconds = 0;
    for (auto _ : state) {
        double each[5];
        for (double& e : each) {
            benchDemoRun a = runDemo(shortRun, nullptr, "-threads=1");
            benchDemoRun b = runDemo(longRun, nullptr, "-threads=1");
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
                frameSeconds * 1000.0, kVideoFrameMs, 0.25, false,
                "BM_DemoFrame: CPU time of the process, a 300-frame longer run's difference, "
                "one drawing thread, median of 5");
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
        benchDemoRun r = runDemo(1800);
        if (!r.ok) {
            state.SkipWithError("the demo run failed");
            return;
        }
        peak = r.peakMB;
        own = r.peakOwnMB;
    }
    benchReport(state, "demo run peak resident memory", "peak_MB", peak, kConsoleMemoryMB, 1.0,
                false,
                "BM_DemoPeakMemory: the kernel's high-water mark of the 1,800-frame run, one run");
    benchReport(
        state, "demo run peak of its own memory (no library pages, sampled each ms)", "own_MB", own,
        kConsoleMemoryMB, 1.0, false,
        "BM_DemoPeakMemory: anonymous pages sampled each ms in the 1,800-frame run, one run");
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
            benchDemoRun r = runDemo(1, errPath);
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
                seconds * 1000.0, kStartUpMs, 1.0, false,
                "BM_DemoStartUp: CPU time of the process, a one-frame run from exec, median of 5");
    benchReport(state, "demo start-up to the first frame (wall clock, fork to exit)",
                "wall_startup_ms", wall * 1000.0, kStartUpMs, 1.0, false,
                "BM_DemoStartUp: wall time from fork to exit of a one-frame run, median of 5");
    // The summary line gives hundredths of a second: a start-up quicker than that reads 0,
    // which says only that it took under 10 ms.
    const char* ownWhat = "demo start-up to the first frame (the program's own clock, from main)";
    if (own < 0.01)
        benchRefuse(state, ownWhat, "under the summary line's 10 ms resolution (it reads 0.00 s)");
    else
        benchReport(state, ownWhat, "own_startup_ms", own * 1000.0, kStartUpMs, 1.0, false,
                    "BM_DemoStartUp: the summary line's seconds (from main, to 10 ms), median "
                    "of 5");
}
BENCHMARK(BM_DemoStartUp)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// True when the run's messages in `path` report a scene other than the menu's loaded.
bool sceneLoaded(const char* path) {
    FILE* f = std::fopen(path, "r");
    if (!f)
        return false;
    char line[512], code[64];
    bool loaded = false;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "scene %63s loaded", code) == 1 && std::strstr(line, " loaded") &&
            std::strcmp(code, "MNUS") != 0)
            loaded = true;
    std::fclose(f);
    return loaded;
}

// The first frame drawn of the demo's scene: one after the shortest run whose messages
// report it loaded (found by halving between 1 and 1,800 frames), or -1.
int sceneFirstFrame(const char* errPath) {
    int lo = 1, hi = 1800; // the scene is not loaded after lo frames; it is after hi
    if (!runDemo(hi, errPath).ok || !sceneLoaded(errPath))
        return -1;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (!runDemo(mid, errPath).ok)
            return -1;
        (sceneLoaded(errPath) ? hi : lo) = mid;
    }
    return hi + 1;
}

// What a player waits for: from exec to the first drawn frame of the demo's scene (the
// logo movie, the menu and the scene's load on the way, at the pace of the virtual clock),
// by the CPU time of the process, the median of five runs that stop at that frame.
void BM_DemoStartUpToScene(benchmark::State& state) {
    char errPath[] = "/tmp/qv27-bench-scene-XXXXXX";
    const int fd = mkstemp(errPath);
    if (fd < 0) {
        state.SkipWithError("no scratch file");
        return;
    }
    close(fd);
    double seconds = 0;
    int frame = -1;
    for (auto _ : state) {
        frame = sceneFirstFrame(errPath);
        if (frame < 0) {
            unlink(errPath);
            state.SkipWithError("the demo run failed or never loaded its scene");
            return;
        }
        double each[5];
        for (double& e : each) {
            const benchDemoRun r = runDemo(frame, errPath, "-threads=1");
            if (!r.ok) {
                unlink(errPath);
                state.SkipWithError("the demo run failed");
                return;
            }
            e = r.cpuSeconds;
        }
        std::sort(each, each + 5);
        seconds = each[2];
        state.SetIterationTime(seconds);
    }
    unlink(errPath);
    state.counters["scene_frame"] = frame;
    benchReport(state, "demo start-up to the first drawn frame of its scene (CPU time)",
                "scene_startup_ms", seconds * 1000.0, 500.0, 1.0, false,
                "BM_DemoStartUpToScene: CPU time of the process from exec, runs ending on the "
                "scene's first drawn frame, one drawing thread, median of 5");
}
BENCHMARK(BM_DemoStartUpToScene)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
