#!/usr/bin/env bash
# Builds QV27 with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
# QV27_TEST_BUILD_DIR chooses the build directory (default build/test).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${QV27_TEST_BUILD_DIR:-build/test}
QV27_WANT_TESTS=1 QV27_WANT_CCACHE=1 QV27_WANT_XVFB=1 bash scripts/setup.sh
source scripts/lib.sh
qv27_configure "$dir" Debug -DQV27_SANITIZE=ON
cmake --build "$dir"
# The fuzz targets with clang and libFuzzer, when they are installed (their CTest entry runs
# them a few seconds each).
bash scripts/fuzz.sh --build || [ $? -eq 77 ]
cd "$dir"
# A run ends by switching the console off mid-frame, which leaves its allocations behind
# by design, so leak reports would only describe that.
# The runs of the program draw on one thread each (ctest already runs one test a core); the
# tests of drawing threads ask for theirs with -threads=N.
QV27_THREADS=1 ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j "$(nproc)"
cd - >/dev/null
# For information: services that still stand in for a subsystem not built yet.
echo "hooks remaining: $(grep -rn '// hook: until' core game platform host main | wc -l)"
