#!/usr/bin/env bash
# Shows that a Release build and a sanitizer (Debug, AddressSanitizer and
# UndefinedBehaviorSanitizer) build play the demo identically: both run 1,200 frames with
# the demo's pad script and write their hash files, which must be the same, and the same as
# the stored run under tests/golden.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/lib.sh
qv27_configure build/release Release -DQV27_TESTS=OFF
cmake --build build/release -j3
qv27_configure build/test Debug -DQV27_SANITIZE=ON
cmake --build build/test -j3 --target qv27 qv27_demo
out=build/replay-check
mkdir -p "$out"
for b in release test; do
    ASAN_OPTIONS=detect_leaks=0 ./build/$b/qv27 -data=build/$b/demo -input=build/$b/demo/DEMO.PAD \
        -frames=1700 -hash="$out/$b.hash" >"$out/$b.log" 2>&1
done
status=0
echo "Release against sanitizer build:"
bash scripts/replay-diff.sh "$out/release.hash" "$out/test.hash" || status=1
echo "Release against the stored run (tests/golden/demo.hash):"
bash scripts/replay-diff.sh "$out/release.hash" tests/golden/demo.hash || status=1
exit $status
