// Shared by the benchmarks: the budgets they measure against, and one way of printing a
// figure with its ratio to its budget.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>

// One video frame at 60 Hz.
constexpr double kVideoFrameMs = 1000.0 / 60.0;
// The console's memory: 24 MB main memory and 16 MB sound memory.
constexpr double kConsoleMemoryMB = 24.0 + 16.0;
// The time from switching on to the first frame that start-up may take.
constexpr double kStartUpMs = 100.0;

// One row of the table of figures that the program prints once every benchmark has run (the
// library calls a benchmark several times while it settles on a count, so a later report of
// the same figure replaces the earlier one). docs/performance.md keeps its figures.
struct benchFigure {
    const char* what; // the figure, as the table names it
    const char* name; // the counter beside the benchmark's line; its suffix gives the unit
    double value;
    double budget;
    double aim;          // the ratio to the budget aimed at
    bool higherIsBetter; // a rate: the ratio should be at least the aim
    const char* how;     // the benchmark that runs it, its clock and how many runs make it
};
void benchKeepFigure(const benchFigure& figure);

// Why a figure cannot be true, or nullptr when nothing its benchmark knows rules it out: no
// time, rate or size is zero, negative or not a number, and no speed-up on `threads`
// threads (0: not a speed-up) is above the thread count.
inline const char* benchImpossible(double value, int threads = 0) {
    if (!(value > 0.0) || value > 1e300)
        return "zero, negative or not a number";
    if (threads > 0 && value > threads)
        return "a speed-up above the thread count";
    return nullptr;
}

// Keeps a figure's row saying that it was refused and why, and marks the benchmark's line
// with the error: a figure its own checks show impossible is never printed as measured.
void benchRefuse(benchmark::State& state, const char* what, const char* why);

// Puts the figure and its ratio to the budget beside the benchmark's line and keeps its row
// for the table: "within aim" when the ratio is at most `aim` (for rates, `higherIsBetter`
// turns the comparison round). `how` says how it is measured: the benchmark's name (for
// --benchmark_filter=), CPU or wall time, and the median or mean of how many. An impossible
// figure is refused (benchImpossible).
inline void benchReport(benchmark::State& state, const char* what, const char* name, double value,
                        double budget, double aim, bool higherIsBetter, const char* how) {
    if (const char* why = benchImpossible(value)) {
        benchRefuse(state, what, why);
        return;
    }
    state.counters[name] = value;
    state.counters["ratio"] = value / budget;
    state.counters["aim"] = aim;
    benchKeepFigure({what, name, value, budget, aim, higherIsBetter, how});
}

// A speed-up on `threads` threads over one, against the aim of `aim` times: refused when it
// is above the thread count (one of its two times was disturbed), reported otherwise.
inline void benchReportSpeedup(benchmark::State& state, const char* what, double speedup,
                               int threads, double aim, const char* how) {
    if (const char* why = benchImpossible(speedup, threads)) {
        benchRefuse(state, what, why);
        return;
    }
    benchReport(state, what, "speedup", speedup, 1.0, aim, true, how);
}
