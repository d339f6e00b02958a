#!/usr/bin/env bash
# Builds the benchmark suite in a Release build (build/bench) and runs it. When all have run,
# it prints one table of the figures, each with its budget, its ratio to the budget, the aim
# for that ratio, how it is measured and when (the day, the load average, whether the process
# was pinned to a core): the table docs/performance.md keeps, which also says what each
# figure counts. Extra arguments go to the benchmark program (for example
# --benchmark_filter=Pack). Once built, `taskset -c N ./build/bench/qv27_bench ...` runs it
# pinned to core N.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
if [ ! -f /usr/include/benchmark/benchmark.h ]; then
    if [ "$(id -u)" = 0 ]; then
        apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq libbenchmark-dev >/dev/null
    else
        echo "missing package: libbenchmark-dev (install it, or run as root)" >&2
        exit 1
    fi
fi
source scripts/lib.sh
qv27_configure build/bench Release -DQV27_TESTS=OFF -DQV27_BENCH=ON
cmake --build build/bench
./build/bench/qv27_bench "$@"
