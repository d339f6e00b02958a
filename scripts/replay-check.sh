#!/usr/bin/env bash
# Shows that a Release build and a sanitizer (Debug, AddressSanitizer and
# UndefinedBehaviorSanitizer) build play the demo identically: both run 1,200 frames with
# the demo's pad script and write their hash files, which must be the same, and the same as
# the stored run under tests/golden.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
launcher=()
if command -v ccache >/dev/null; then
    export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV27_TESTS=OFF "${launcher[@]}" >/dev/null
cmake --build build/release -j3
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV27_SANITIZE=ON "${launcher[@]}" >/dev/null
cmake --build build/test -j3 --target qv27 qv27_demo
out=build/replay-check
mkdir -p "$out"
for b in release test; do
    ASAN_OPTIONS=detect_leaks=0 ./build/$b/qv27 -data=build/$b/demo -input=build/$b/demo/DEMO.PAD \
        -frames=1200 -hash="$out/$b.hash" >"$out/$b.log" 2>&1
done
status=0
echo "Release against sanitizer build:"
bash scripts/replay-diff.sh "$out/release.hash" "$out/test.hash" || status=1
echo "Release against the stored run (tests/golden/demo.hash):"
bash scripts/replay-diff.sh "$out/release.hash" tests/golden/demo.hash || status=1
exit $status
