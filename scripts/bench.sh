#!/usr/bin/env bash
# Builds the benchmark suite in a Release build and runs it. When all have run, each figure
# is printed once with its ratio to its budget: the demo frame in play (CPU time, median of
# five) against the 16.7 ms video frame (aim: a quarter or less), pack loading in MB/s from a warm page cache against
# 100 MB/s (aim: at least that), the demo run's peak resident memory against the console's
# 40 MB (24 MB main and 16 MB sound memory; aim: no more than that), whole and without the
# shared libraries' pages, the demo's start-up to its first frame (by the process's CPU time
# and by the wall clock from fork to exit and the program's own clock from main, median of
# five each) against 0.1 s (aim: no more), the stacking ray's grid
# walk against a scan of every bound, the player's six-slot sphere test against DM01's level
# and a scene ray over it among 2,000 entities (each query against a thousandth of the video
# frame, 16.7 us; aim: a tenth of that or less), one swept sphere through the demo level
# among 2,000 entities (aim: 0.2 of a thousandth of the frame), the entity collision pass of
# 100 sphere movers there (each call against 1/500 of the frame; aim: a tenth of that or
# less), the software renderer on one core by CPU time (small lit textured triangles against
# 8 million a second; screen-aligned, turned and perspective quad fills, bilinear blended
# alpha-compared and point-sampled opaque, against 300 million pixels a second), 10,000 small
# sprite particles a frame through the particle drawing against the video frame (aim: a
# quarter or less), and the sound
# mixer (64 DSP-ADPCM voices at 48 kHz as a share of one core against 1%), software
# skinning of the figure's vertices against 20 million a second (aim: at least that), and
# decoding a 256 x 256 texture of each console texture format against 50 million texels a
# second (aim: at least that), and the screen effects of a frame (the global fade, two
# screen-fade objects, ten glares and the letterbox) against the video frame (aim: 0.06 or
# less). Last, the picture drawn on several threads, by wall time (CPU
# time adds up every thread's work): a 40 x 40 floor of textured boxes and the demo frame in
# play on 1, 2 and 4 threads and on every core, each against the video frame, with the
# speed-up over one thread (aim for the floor: half the thread count, four times with eight).
# Extra arguments go to the benchmark program (for example --benchmark_filter=Pack).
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
