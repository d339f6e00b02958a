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

// Keeps a benchmark's last sentence; the program prints each one once, when every benchmark
// has run (the library calls a benchmark several times while it settles on a count).
void benchKeepSentence(const char* what, const char* sentence);

// Puts the figure and its ratio to the budget beside the benchmark's line, and prints them
// as a sentence: "within aim" when the ratio is at most `aim` (for rates, `higherIsBetter`
// turns the comparison round).
inline void benchReport(benchmark::State& state, const char* what, const char* name, double value,
                        double budget, double aim, bool higherIsBetter = false) {
    double ratio = value / budget;
    state.counters[name] = value;
    state.counters["ratio"] = ratio;
    state.counters["aim"] = aim;
    bool within = higherIsBetter ? ratio >= aim : ratio <= aim;
    char sentence[256];
    std::snprintf(sentence, sizeof sentence,
                  "%s: %s = %.3f, budget %.3f, ratio %.3f (aim %s %.2f): %s", what, name, value,
                  budget, ratio, higherIsBetter ? ">=" : "<=", aim,
                  within ? "within aim" : "OUTSIDE AIM");
    benchKeepSentence(what, sentence);
}
