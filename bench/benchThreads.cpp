// The picture drawn on several threads: a 40 x 40 floor of textured boxes in perspective (a
// frame of the kit's model drawing, 1,600 boxes of 12 triangles each) and the demo frame in
// play, each on 1, 2 and 4 threads and on every core. These figures are by wall time (the
// real time a frame takes): CPU time adds up the time of every thread, so it shows the work
// done, not how soon the picture is ready; it is given beside, with the game thread's own
// and the wall time of its submission for the floor. Aim: with eight cores the floor's frame at
// least four times as fast as on one.
#include "benchMain.h"
#include "benchScenes.h"

#include "host/gfx/hostRenderTiles.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace {

benchBoxFloor& rig() {
    static benchBoxFloor r;
    return r;
}

// The thread counts measured: 1, 2, 4 and every core (once each, in that order).
std::vector<int> threadCounts() {
    std::vector<int> n = {1, 2, 4};
    const int cores = hostRenderDefaultThreads();
    n.erase(std::remove_if(n.begin(), n.end(), [&](int t) { return t > cores; }), n.end());
    if (std::find(n.begin(), n.end(), cores) == n.end())
        n.push_back(cores);
    return n;
}

// The CPU time of the whole process (every thread), or of the calling thread, in seconds.
double cpuSeconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void threadArgs(benchmark::internal::Benchmark* b) {
    for (int n : threadCounts())
        b->Arg(n);
}

std::map<int, double>& floorMs() {
    static std::map<int, double> m;
    return m;
}

void BM_BoxFloorFrame(benchmark::State& state) {
    benchBoxFloor& r = rig();
    const int threads = static_cast<int>(state.range(0));
    hostRenderSetThreads(threads);
    r.drawFrame(); // the threads started and the pages touched
    int64_t frames = 0;
    const double cpu0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double own0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const double submit0 = r.submitMs;
    // Each frame's own wall time too: on a machine shared with other work a few frames
    // that lost their cores move the mean, while the median shows the frame as drawn.
    std::vector<double> each;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const auto f0 = std::chrono::steady_clock::now();
        r.drawFrame();
        each.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - f0)
                .count());
        frames++;
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() /
        static_cast<double>(frames);
    // The work of every thread together, beside the wall time: what the bands cost more
    // than one thread's drawing; and the game thread's own, which records the frame.
    state.counters["cpu_ms_all_threads"] =
        (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0) * 1000.0 / static_cast<double>(frames);
    state.counters["cpu_ms_game_thread"] =
        (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - own0) * 1000.0 / static_cast<double>(frames);
    // The wall time of the game thread's submission, up to the end of the camera's update.
    state.counters["submit_ms"] = (r.submitMs - submit0) / static_cast<double>(frames);
    std::sort(each.begin(), each.end());
    state.counters["median_ms"] = each.empty() ? 0.0 : each[each.size() / 2];
    hostRenderSetThreads(1);
    floorMs()[threads] = ms;
    char what[96];
    std::snprintf(what, sizeof what, "40 x 40 box floor frame on %d thread%s (wall time)", threads,
                  threads == 1 ? "" : "s");
    benchReport(state, what, "ms", ms, kVideoFrameMs, 0.25, false,
                "BM_BoxFloorFrame: wall time, mean of the library's iterations (0.5 s or more)");
    if (threads > 1 && floorMs().count(1)) {
        // Aim: four times one thread's speed with eight threads, pro rata with fewer.
        std::snprintf(what, sizeof what, "40 x 40 box floor speed-up on %d threads", threads);
        benchReport(state, what, "speedup", floorMs()[1] / ms, 1.0, threads / 2.0, true,
                    "BM_BoxFloorFrame: one thread's wall time over this count's, in the same run");
    }
}
BENCHMARK(BM_BoxFloorFrame)->Apply(threadArgs)->UseRealTime()->Unit(benchmark::kMillisecond);

// The demo run for `frames` frames on `threads` drawing threads.
benchDemoRun demoRun(int frames, int threads) {
    return benchRunDemo(frames, {"-threads=" + std::to_string(threads), "-quiet"});
}

std::map<int, double>& demoMs() {
    static std::map<int, double> m;
    return m;
}

// The demo frame in play on a number of drawing threads: the difference in wall time
// between a long and a short run over the frames between them (five seconds of the route
// from a second after its pause), the median of three.
void BM_DemoFrameThreads(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    const int resumed = benchLastStartPress();
    const int shortRun = resumed >= 0 ? resumed + 60 : 250;
    const int longRun = shortRun + 300;
    double frameSeconds = 0, frameCpu = 0;
    for (auto _ : state) {
        double each[3], cpu[3];
        for (int i = 0; i < 3; i++) {
            const benchDemoRun a = demoRun(shortRun, threads), b = demoRun(longRun, threads);
            if (!a.ok || !b.ok) {
                state.SkipWithError("the demo run failed");
                return;
            }
            each[i] = (b.seconds - a.seconds) / (longRun - shortRun);
            cpu[i] = (b.cpuSeconds - a.cpuSeconds) / (longRun - shortRun);
        }
        std::sort(each, each + 3);
        std::sort(cpu, cpu + 3);
        frameSeconds = each[1];
        frameCpu = cpu[1];
        state.SetIterationTime(frameSeconds);
    }
    state.counters["cpu_ms_all_threads"] = frameCpu * 1000.0;
    demoMs()[threads] = frameSeconds * 1000.0;
    char what[96];
    std::snprintf(what, sizeof what, "demo frame in play on %d drawing thread%s (wall time)",
                  threads, threads == 1 ? "" : "s");
    benchReport(state, what, "frame_ms", frameSeconds * 1000.0, kVideoFrameMs, 0.25, false,
                "BM_DemoFrameThreads: wall time, a 300-frame longer run's difference, median of 3");
    if (threads > 1 && demoMs().count(1)) {
        std::snprintf(what, sizeof what, "demo frame speed-up on %d drawing threads", threads);
        // No aim of its own: the game's update runs on one thread whatever the count.
        benchReport(
            state, what, "speedup", demoMs()[1] / (frameSeconds * 1000.0), 1.0, 1.0, true,
            "BM_DemoFrameThreads: one thread's wall time over this count's, in the same run");
    }
}
BENCHMARK(BM_DemoFrameThreads)
    ->Apply(threadArgs)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
