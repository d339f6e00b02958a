#!/usr/bin/env bash
# Builds QV27 with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
QV27_WANT_CCACHE=1 bash scripts/setup.sh
launcher=()
if command -v ccache >/dev/null; then
    # The cache keys on paths relative to the repository, so every clone of it (CI's fresh
    # checkout, a second worktree) finds the objects an earlier one compiled.
    export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV27_SANITIZE=ON "${launcher[@]}" >/dev/null
cmake --build build/test
cd build/test
# A run ends by switching the console off mid-frame, which leaves its allocations behind
# by design, so leak reports would only describe that.
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j "$(nproc)"
cd ../..
# For information: services that still stand in for a subsystem not built yet.
echo "hooks remaining: $(grep -rn '// hook: until' core game platform host main | wc -l)"
