// The picture drawn on several threads: a 40 x 40 floor of textured boxes in perspective (a
// frame of the kit's model drawing, 1,600 boxes of 12 triangles each) and the demo frame in
// play, each on 1, 2 and 4 threads and on every core. The frame's figures are by wall time
// (the real time a frame takes); the speed-ups come from runs on one thread and on the count
// alternated, so that both see the machine as it is in the same seconds. CPU time adds up
// the time of every thread: it shows the work done, and what drawing on more threads costs
// over one (the threads' spinning and waking, the set-ups of triangles crossing bands), so
// it is given beside, against one thread's. Aims: with eight cores the floor's frame at
// least four times as fast as on one on a quiet machine (three times at a load of about 4,
// where other work holds half the cores), its work at most 1.5 times one thread's; the demo
// frame's CPU time at most 1.3 times one thread's. A speed-up above the thread count is
// refused, not printed.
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

// The work of every thread for one frame, by thread count.
std::map<int, double>& floorWorkMs() {
    static std::map<int, double> m;
    return m;
}

// Wall time of `frames` frames of the floor, in milliseconds.
double floorFramesMs(benchBoxFloor& r, int frames) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; i++)
        r.drawFrame();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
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
    const hostRenderWaitStats wait0 = hostRenderGetWaitStats();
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
    const double workMs =
        (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0) * 1000.0 / static_cast<double>(frames);
    state.counters["cpu_ms_all_threads"] = workMs;
    state.counters["cpu_ms_game_thread"] =
        (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - own0) * 1000.0 / static_cast<double>(frames);
    // The wall time of the game thread's submission, up to the end of the camera's update.
    state.counters["submit_ms"] = (r.submitMs - submit0) / static_cast<double>(frames);
    // What the drawing threads' waiting for work cost a frame: the CPU time they spent
    // spinning (every thread's) and how often one went to sleep.
    const hostRenderWaitStats wait1 = hostRenderGetWaitStats();
    state.counters["spin_cpu_ms"] =
        (wait1.spinCpuSeconds - wait0.spinCpuSeconds) * 1000.0 / static_cast<double>(frames);
    state.counters["sleeps"] =
        static_cast<double>(wait1.sleeps - wait0.sleeps) / static_cast<double>(frames);
    state.counters["median_ms"] = median(each);
    floorMs()[threads] = ms;
    floorWorkMs()[threads] = workMs;
    char what[96];
    std::snprintf(what, sizeof what, "40 x 40 box floor frame on %d thread%s (wall time)", threads,
                  threads == 1 ? "" : "s");
    benchReport(state, what, "ms", ms, kVideoFrameMs, 0.25, false,
                "BM_BoxFloorFrame: wall time, mean of the library's iterations (0.5 s or more)");
    if (threads > 1) {
        // The speed-up in paired runs: rounds of 20 frames on one thread and 20 on this
        // count, alternated, so that both see the machine as it is in the same second; the
        // median of the rounds' ratios. Aim: four times one thread's speed with eight
        // threads, pro rata with fewer.
        std::vector<double> ratios;
        for (int round = 0; round < 7; round++) {
            hostRenderSetThreads(1);
            r.drawFrame();
            const double one = floorFramesMs(r, 20);
            hostRenderSetThreads(threads);
            r.drawFrame();
            ratios.push_back(one / floorFramesMs(r, 20));
        }
        std::snprintf(what, sizeof what, "40 x 40 box floor speed-up on %d threads", threads);
        benchReportSpeedup(state, what, median(ratios), threads, threads / 2.0,
                           "BM_BoxFloorFrame: one thread's wall time over this count's, 20 "
                           "frames each alternated, median of 7");
        if (floorWorkMs().count(1)) {
            // The work of every thread against one thread's: what drawing on more costs.
            std::snprintf(what, sizeof what,
                          "40 x 40 box floor work (CPU time) of %d threads over one's", threads);
            benchReport(state, what, "work_ratio", workMs / floorWorkMs()[1], 1.0, 1.5, false,
                        "BM_BoxFloorFrame: CPU time of the process a frame over one thread's, "
                        "mean of the library's iterations");
        }
    }
    hostRenderSetThreads(1);
}
BENCHMARK(BM_BoxFloorFrame)->Apply(threadArgs)->UseRealTime()->Unit(benchmark::kMillisecond);

// The demo run for `frames` frames on `threads` drawing threads.
benchDemoRun demoRun(int frames, int threads) {
    return benchRunDemo(frames, {"-threads=" + std::to_string(threads), "-quiet"});
}

// One frame in play on `threads` drawing threads, as BM_DemoFrame takes it: the difference
// between a long and a short run over the frames between them (five seconds of the route
// from a second after its pause), by wall time and by CPU time of the process; false when
// a run failed.
bool demoFrame(int threads, double& wallMs, double& cpuMs) {
    const int resumed = benchLastStartPress();
    const int shortRun = resumed >= 0 ? resumed + 60 : 250;
    const int longRun = shortRun + 300;
    const benchDemoRun a = demoRun(shortRun, threads), b = demoRun(longRun, threads);
    if (!a.ok || !b.ok)
        return false;
    wallMs = (b.seconds - a.seconds) * 1000.0 / (longRun - shortRun);
    cpuMs = (b.cpuSeconds - a.cpuSeconds) * 1000.0 / (longRun - shortRun);
    return true;
}

// The demo frame in play on a number of drawing threads, in rounds that measure it on one
// thread and on this count alternately (so both see the machine as it is in the same
// seconds): the medians of five rounds of the frame's wall time and of the process's CPU
// time (every thread's), the speed-up by wall time, and what the CPU time on this count
// costs over one thread's (aim: at most 1.3 times; the threads sleep while they have
// nothing to draw). Each time is the difference of two runs, so a run held up on a busy
// machine can make one zero or less, or the speed-up above the thread count: such a round
// says nothing and is run again (up to three times as many rounds in all). Fewer than five
// rounds with times that can be true refuse every figure, as does a speed-up above the
// thread count or a time of zero or less among the medians.
void BM_DemoFrameThreads(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    constexpr int kRounds = 5;
    std::vector<double> wall, cpu, speedup, cost;
    int discarded = 0;
    for (auto _ : state) {
        for (int tries = 0; static_cast<int>(wall.size()) < kRounds && tries < 3 * kRounds;
             tries++) {
            double oneWall = 0, oneCpu = 0, nWall = 0, nCpu = 0;
            if (!demoFrame(1, oneWall, oneCpu) ||
                (threads > 1 && !demoFrame(threads, nWall, nCpu))) {
                state.SkipWithError("the demo run failed");
                return;
            }
            if (threads == 1) {
                nWall = oneWall;
                nCpu = oneCpu;
            }
            if (benchImpossible(oneWall) || benchImpossible(oneCpu) || benchImpossible(nWall) ||
                benchImpossible(nCpu) || benchImpossible(oneWall / nWall, threads)) {
                discarded++;
                continue;
            }
            wall.push_back(nWall);
            cpu.push_back(nCpu);
            speedup.push_back(oneWall / nWall);
            cost.push_back(nCpu / oneCpu);
        }
        state.SetIterationTime(std::max(median(wall), 1e-9) / 1000.0);
    }
    state.counters["rounds_discarded"] = discarded;
    if (static_cast<int>(wall.size()) < kRounds) {
        char why[160];
        std::snprintf(why, sizeof why,
                      "only %d of %d rounds gave times that can be true (a difference of zero "
                      "or less, or a speed-up above the count)",
                      static_cast<int>(wall.size()), 3 * kRounds);
        char what[96];
        std::snprintf(what, sizeof what, "demo frame in play on %d drawing thread%s", threads,
                      threads == 1 ? "" : "s");
        benchRefuse(state, what, why);
        return;
    }
    char what[112];
    std::snprintf(what, sizeof what, "demo frame in play on %d drawing thread%s (wall time)",
                  threads, threads == 1 ? "" : "s");
    benchReport(state, what, "frame_ms", median(wall), kVideoFrameMs, 0.25, false,
                "BM_DemoFrameThreads: wall time, a 300-frame longer run's difference, median of 5");
    std::snprintf(what, sizeof what,
                  "demo frame in play on %d drawing thread%s (CPU time of the process)", threads,
                  threads == 1 ? "" : "s");
    benchReport(state, what, "cpu_frame_ms", median(cpu), kVideoFrameMs, 0.25, false,
                "BM_DemoFrameThreads: CPU time of every thread, a 300-frame longer run's "
                "difference, median of 5");
    if (threads > 1) {
        std::snprintf(what, sizeof what, "demo frame speed-up on %d drawing threads", threads);
        // No aim of its own: the game's update runs on one thread whatever the count.
        benchReportSpeedup(state, what, median(speedup), threads, 1.0,
                           "BM_DemoFrameThreads: one thread's wall time over this count's, "
                           "runs alternated, median of 5 rounds with possible times");
        std::snprintf(what, sizeof what,
                      "demo frame CPU time on %d drawing threads over one thread's", threads);
        benchReport(state, what, "cpu_ratio", median(cost), 1.0, 1.3, false,
                    "BM_DemoFrameThreads: CPU time of the process a frame in play over one "
                    "thread's, runs alternated, median of 5 rounds with possible times");
    }
}
BENCHMARK(BM_DemoFrameThreads)
    ->Apply(threadArgs)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// The machine's load average over the last minute (-1 when unknown).
double loadNow() {
    double load = -1;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = -1;
        std::fclose(f);
    }
    return load;
}

// The whole 1,800-frame demo run with the count the program chooses (-threads=0) and on one
// thread, alternated (which goes first alternates too, so both see the machine as it is in
// the same minutes): by the clock, the chosen count's run is never slower than one thread's
// (aim: at most 1.0 of it, the medians' ratio) and costs at most 1.3 times its CPU time
// (every thread's). The load over the rounds is printed beside (`load_min`, `load_max`).
void BM_DemoRunChosenThreads(benchmark::State& state) {
    constexpr int kRounds = 3, kFrames = 1800;
    std::vector<double> oneWall, oneCpu, chosenWall, chosenCpu;
    double loadMin = 1e9, loadMax = -1;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; round++) {
            for (int k = 0; k < 2; k++) {
                const bool chosen = (k == 0) == (round % 2 == 1);
                const double load = loadNow();
                loadMin = std::min(loadMin, load);
                loadMax = std::max(loadMax, load);
                const benchDemoRun r =
                    benchRunDemo(kFrames, {chosen ? "-threads=0" : "-threads=1", "-quiet"});
                if (!r.ok) {
                    state.SkipWithError("the demo run failed");
                    return;
                }
                (chosen ? chosenWall : oneWall).push_back(r.seconds);
                (chosen ? chosenCpu : oneCpu).push_back(r.cpuSeconds);
            }
        }
        state.SetIterationTime(std::max(median(chosenWall), 1e-9));
    }
    state.counters["load_min"] = loadMin;
    state.counters["load_max"] = loadMax;
    state.counters["one_thread_s"] = median(oneWall);
    state.counters["one_thread_cpu_s"] = median(oneCpu);
    state.counters["chosen_s"] = median(chosenWall);
    state.counters["chosen_cpu_s"] = median(chosenCpu);
    benchReport(state, "demo 1,800-frame run on the chosen threads: wall time over one thread's",
                "wall_ratio", median(chosenWall) / median(oneWall), 1.0, 1.0, false,
                "BM_DemoRunChosenThreads: the whole run's wall time, -threads=0 over -threads=1, "
                "alternated, medians of 3");
    benchReport(state, "demo 1,800-frame run on the chosen threads: CPU time over one thread's",
                "cpu_ratio", median(chosenCpu) / median(oneCpu), 1.0, 1.3, false,
                "BM_DemoRunChosenThreads: the whole run's CPU time (every thread), -threads=0 "
                "over -threads=1, alternated, medians of 3");
}
BENCHMARK(BM_DemoRunChosenThreads)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
