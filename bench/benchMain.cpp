/*
 * Each benchmark's figure is kept in one process-wide list, and the run's day, load and core
 * pinning are stamped on it when kept. A later figure with the same description replaces the
 * earlier row in place, so the library's repeated calls leave only the last. Once every benchmark
 * has run, main prints the list as a Markdown table. Each row's unit and scale come from the
 * suffix of the counter's name, and its ratio is checked against its aim. A refused figure prints
 * its reason in place of the numbers.
 */
#include "benchMain.h"

#include <sched.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// `run` holds the conditions string captured when the figure was kept, not when the table is
// printed.
struct keptFigure {
    std::string what, name, how, run;
    double value, budget, aim;
    bool higherIsBetter;
    std::string refused; // why the figure was refused, or empty
};

// A function-local static is built on first use, so figures kept from any benchmark find the list
// ready.
std::vector<keptFigure>& figures() {
    static std::vector<keptFigure> kept;
    return kept;
}

// The unit a counter's name ends in, and the factor its value is shown with.
struct unitRow {
    const char* suffix;
    const char* unit;
    double scale;
};
// The first suffix that matches wins, so order matters: "glyphs/ms" must come before "ms", or
// "glyphs/ms" counters would show as plain ms; "frame_ms" stops at "_ms". Only "core_share" scales
// its value, so 0.37 shows as 37 % of a core.
const unitRow kUnits[] = {
    {"glyphs/ms", "glyphs/ms", 1},
    {"_ms", "ms", 1},
    {"ms", "ms", 1},
    {"_MB", "MB", 1},
    {"MB_per_s", "MB/s", 1},
    {"us_per_query", "µs", 1},
    {"us_per_call", "µs", 1},
    {"_us", "µs", 1},
    {"Mtriangles/s", "M triangles/s", 1},
    {"Mpixels/s", "M pixels/s", 1},
    {"Mtexels/s", "M texels/s", 1},
    {"Mvertices_per_s", "M vertices/s", 1},
    {"core_share", "% of a core", 100},
    {"speedup", "× one thread", 1},
    {"time_ratio", "× the scan's time", 1},
    {"work_ratio", "× one thread's work", 1},
    {"cpu_ratio", "× one thread's CPU time", 1},
};

const unitRow& unitOf(const std::string& name) {
    static const unitRow none = {"", "", 1};
    for (const unitRow& u : kUnits) {
        const size_t n = std::strlen(u.suffix);
        if (name.size() >= n && name.compare(name.size() - n, n, u.suffix) == 0)
            return u;
    }
    // A name with no known suffix gets an empty unit and scale 1.
    return none;
}

// Three significant figures or so, never in exponent form.
std::string number(double v) {
    char s[32];
    const double a = v < 0 ? -v : v;
    // Decimals shrink as the magnitude grows: 123.4 gives "123", 12.34 gives "12.3", 1.234 gives
    // "1.23" and 0.1234 gives "0.123".
    std::snprintf(s, sizeof s, a >= 100 ? "%.0f" : a >= 10 ? "%.1f" : a >= 1 ? "%.2f" : "%.3f", v);
    // Below 0.01, two significant figures replace the fixed decimals: 0.00456 gives "0.0046".
    if (a > 0 && a < 0.01)
        std::snprintf(s, sizeof s, "%.2g", v);
    std::string t = s;
    // Trailing zeros and a bare point are trimmed only when there is a point and no exponent, so
    // "2.50" becomes "2.5", "3.00" becomes "3", and "100" is left whole.
    if (t.find('.') != std::string::npos && t.find('e') == std::string::npos) {
        while (t.back() == '0')
            t.pop_back();
        if (t.back() == '.')
            t.pop_back();
    }
    return t;
}

// When and under what the figure was taken: the day, the machine's load average over the
// last minute, and whether the process was held to some of the cores (taskset).
std::string runConditions() {
    // The day stays "?" when gmtime_r fails.
    char day[16] = "?";
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    if (gmtime_r(&now, &utc))
        std::strftime(day, sizeof day, "%Y-%m-%d", &utc);
    // The load is printed as -1.0 when /proc/loadavg cannot be opened or read.
    double load = -1;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = -1;
        std::fclose(f);
    }
    std::string pinned = "not pinned";
    cpu_set_t set;
    CPU_ZERO(&set);
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    // Pinning is reported only when the affinity set holds fewer cores than are online; cores 2
    // and 3 give "pinned to cores 2,3".
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) < online) {
        pinned = CPU_COUNT(&set) == 1 ? "pinned to core" : "pinned to cores";
        for (int c = 0, first = 1; c < CPU_SETSIZE; c++)
            if (CPU_ISSET(c, &set)) {
                pinned += (first ? " " : ",") + std::to_string(c);
                first = 0;
            }
    }
    char s[160];
    std::snprintf(s, sizeof s, "%s, load %.1f, %s", day, load, pinned.c_str());
    return s;
}

} // namespace

namespace {

// Rows are matched by `what` alone, so a rerun overwrites the row but keeps its first place in the
// table.
void keep(const keptFigure& k) {
    for (keptFigure& old : figures())
        if (old.what == k.what) {
            old = k;
            return;
        }
    figures().push_back(k);
}

} // namespace

// A null `how` becomes an empty cell; the empty `refused` marks the row as measured.
void benchKeepFigure(const benchFigure& f) {
    keep({f.what, f.name, f.how ? f.how : "", runConditions(), f.value, f.budget, f.aim,
          f.higherIsBetter, ""});
}

void benchRefuse(benchmark::State& state, const char* what, const char* why) {
    // Only `what`, the conditions and `why` are printed for a refused row, so its numbers are
    // placeholders.
    keep({what, "", "", runConditions(), 0, 1, 0, false, why});
    const std::string message = std::string("refused ") + what + ": " + why;
    state.SkipWithError(message.c_str());
}

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Arguments the library does not know end the program with status 1 before anything runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // docs/performance.md keeps these rows, each cut to its value, budget, ratio and aim, the
    // benchmark's name and the day and load it was taken at.
    std::printf("\nEach figure against its budget (docs/performance.md keeps this table):\n\n"
                "| figure | measured | budget | ratio | aim | how measured | when |\n"
                "|---|---|---|---|---|---|---|\n");
    for (const keptFigure& f : figures()) {
        if (!f.refused.empty()) {
            std::printf("| %s | REFUSED: %s | | | | | %s |\n", f.what.c_str(), f.refused.c_str(),
                        f.run.c_str());
            continue;
        }
        const unitRow& u = unitOf(f.name);
        // Worked example: 0.2 ms against a 16.67 ms frame gives a ratio of 0.012, within an aim of
        // 0.02. A rate is within when the ratio is at least the aim.
        const double ratio = f.value / f.budget;
        const bool within = f.higherIsBetter ? ratio >= f.aim : ratio <= f.aim;
        // Value and budget are both multiplied by the unit's scale; the ratio and aim are printed
        // unscaled.
        std::printf("| %s | %s %s | %s %s | %s%s | %s %s | %s | %s |\n", f.what.c_str(),
                    number(f.value * u.scale).c_str(), u.unit, number(f.budget * u.scale).c_str(),
                    u.unit, number(ratio).c_str(), within ? "" : " (OUTSIDE AIM)",
                    f.higherIsBetter ? "≥" : "≤", number(f.aim).c_str(), f.how.c_str(),
                    f.run.c_str());
    }
    return 0;
}
