// The busy frame: the busy yard (BUSY.INI, scene NB01) with its 32 robots fighting the player
// as BUSY.PAD walks him among them, their hazards in flight, explosions, particles, shadows
// and the HUD. Two figures, each a 300-frame longer run's difference so that start-up and the
// scene load do not count, the median of five:
//   - the game's own work (updates, goals, hazards, collision, building what is drawn) by the
//     CPU time of the process on one thread with -nodraw, which builds and submits every
//     picture but rasterises no triangle;
//   - the whole frame with drawing on the default drawing threads, by wall time.
#include "benchMain.h"
#include "benchScenes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The frames counted: from frame 200 (the scene long loaded, the player walking in among the
// robots, most of them fighting him) to 500 (crossing the field back west).
constexpr int kShortRun = 200;
constexpr int kLongRun = kShortRun + 300;

benchDemoRun runBusy(int frames, std::vector<std::string> extra) {
    extra.insert(extra.begin(), {"-ini=BUSY.INI", "-input=" QV27_BENCH_DEMO_DIR "/BUSY.PAD",
                                 "-quiet"});
    return benchRunDemo(frames, extra);
}

// Seconds a frame: the median of five pairs' differences, by CPU time or by wall time; a
// negative value when a run failed.
double busyFrameSeconds(const std::vector<std::string>& extra, bool cpu) {
    double each[5];
    for (double& e : each) {
        const benchDemoRun a = runBusy(kShortRun, extra);
        const benchDemoRun b = runBusy(kLongRun, extra);
        if (!a.ok || !b.ok)
            return -1;
        e = (cpu ? b.cpuSeconds - a.cpuSeconds : b.seconds - a.seconds) / (kLongRun - kShortRun);
    }
    std::sort(each, each + 5);
    return each[2];
}

void BM_BusyFrame(benchmark::State& state) {
    double work = 0, whole = 0;
    for (auto _ : state) {
        work = busyFrameSeconds({"-threads=1", "-nodraw"}, true);
        whole = busyFrameSeconds({}, false);
        if (work < 0 || whole < 0) {
            state.SkipWithError("the busy run failed");
            return;
        }
        state.SetIterationTime(whole);
    }
    benchReport(state, "busy frame: the game's own work (CPU time, one core, -nodraw)", "work_ms",
                work * 1000.0, kVideoFrameMs, 0.25, false,
                "BM_BusyFrame: CPU time of the process, BUSY.PAD's frames 200 to 500 (a 300-frame "
                "longer run's difference), -threads=1 -nodraw, median of 5");
    benchReport(state, "busy frame: the whole frame with drawing (wall time, default threads)",
                "frame_ms", whole * 1000.0, kVideoFrameMs, 0.5, false,
                "BM_BusyFrame: wall time, BUSY.PAD's frames 200 to 500 (a 300-frame longer run's "
                "difference), default drawing threads, median of 5");
}
BENCHMARK(BM_BusyFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
