#!/usr/bin/env bash
# Shows that a Release build and a sanitizer (Debug, AddressSanitizer and
# UndefinedBehaviorSanitizer) build play the demo identically: both run the demo table's row
# "route" (DEMO.PAD's 1,800 frames) and write their hash files and their mixed sound (WAV files), which
# must be the same, and the same as the stored run under tests/golden (demo.hash, and the
# SHA-256 sum of the sound in demo.wav.sha256).
set -euo pipefail
cd "$(dirname "$0")/.."
QV27_WANT_TESTS=1 bash scripts/setup.sh
source scripts/lib.sh
source scripts/demos.sh
demo_row route
qv27_configure build/release Release -DQV27_TESTS=OFF
cmake --build build/release -j3
qv27_configure build/test Debug -DQV27_SANITIZE=ON
cmake --build build/test -j3 --target qv27 qv27_demo
out=build/replay-check
mkdir -p "$out"
for b in release test; do
    ASAN_OPTIONS=detect_leaks=0 ./build/$b/qv27 -data=build/$b/demo -input="build/$b/demo/$ROW_PAD" \
        -frames="$ROW_FRAMES" -hash="$out/$b.hash" -wav="$out/$b.wav" >"$out/$b.log" 2>&1
done
status=0
echo "Release against sanitizer build:"
bash scripts/replay-diff.sh "$out/release.hash" "$out/test.hash" || status=1
if cmp -s "$out/release.wav" "$out/test.wav"; then
    echo "same sound: $(stat -c %s "$out/release.wav") bytes"
else
    echo "the sound differs: $(cmp "$out/release.wav" "$out/test.wav" 2>&1 | head -1)"
    status=1
fi
echo "Release against the stored run (tests/golden/demo.hash, demo.wav.sha256):"
bash scripts/replay-diff.sh "$out/release.hash" tests/golden/demo.hash || status=1
sum=$(sha256sum <"$out/release.wav" | cut -d' ' -f1)
if [ "$sum" = "$(cut -d' ' -f1 tests/golden/demo.wav.sha256 2>/dev/null)" ]; then
    echo "same sound: sha256 $sum"
else
    echo "the sound differs from the stored run: sha256 $sum"
    status=1
fi
exit $status
