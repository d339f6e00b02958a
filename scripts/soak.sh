#!/usr/bin/env bash
# Soak test: runs the demo table's row "soakall" (SOAKALL.INI's boot list switching between
# all the demo's scenes, its pad script) headless for N video frames (default 100000) in the sanitizer build
# (AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer), and reports the frames run, the scenes
# loaded and every sanitizer finding. Leaks are checked at the end of the run; only the
# allocations named in scripts/soak.supp are let through. Exit status 0 when the run
# reached its last frame without a finding and every return to a scene matched its first
# visit: 60 frames after each entry through a switch the game reports the scene's state hash
# ("SOAKTEST: Scene ... state 60 frames on: HASH"), and each later visit must report the
# first visit's. Each return is given the random draws and the saved progress its scene's first
# such visit started from (docs/testing.md, "Soak"); the scene booted into through the front
# end is not reported.
#   bash scripts/soak.sh [N]
set -euo pipefail
cd "$(dirname "$0")/.."
frames="${1:-100000}"
case "$frames" in '' | *[!0-9]*) echo "usage: $0 [FRAMES]" >&2; exit 2 ;; esac
QV27_WANT_TESTS=1 QV27_WANT_CCACHE=1 bash scripts/setup.sh
source scripts/lib.sh
source scripts/demos.sh
demo_row soakall
qv27_configure build/test Debug -DQV27_SANITIZE=ON
cmake --build build/test --target qv27 qv27_demo
demo=build/test/demo
ini=(-ini="$ROW_INI")
out=build/soak
mkdir -p "$out"
log="$out/soak.log"
start=$(date +%s)
set +e
ASAN_OPTIONS="detect_leaks=1:halt_on_error=1" \
LSAN_OPTIONS="suppressions=$PWD/scripts/soak.supp:print_suppressions=0" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ./build/test/qv27 -data="$demo" -input="$demo/$ROW_PAD" -frames="$frames" \
    -hash="$out/soak.hash" "${ini[@]}" >"$log" 2>&1
status=$?
set -e
secs=$(( $(date +%s) - start ))
ran=$(wc -l <"$out/soak.hash" 2>/dev/null || echo 0)
scenes=$(grep -c '^scene .* loaded' "$log" || true)
findings=$(grep -cE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$log" || true)
# Each scene's state 60 frames after every entry against its first visit's.
returns=$(awk '/^SOAKTEST: Scene .* state .* frames on: / {
        scene = $3; hash = $NF; visits[scene]++
        if (!(scene in first)) { first[scene] = hash; next }
        checked++
        if (hash != first[scene]) {
            differing++
            print "  " scene " entered at frame " substr($7, 1, length($7) - 1) ": " hash \
                  ", first visit " first[scene] > "/dev/stderr"
        }
    }
    END {
        line = ""
        for (s in visits) line = line " " s "x" visits[s]
        printf "%d %d%s\n", checked, differing, line
    }' "$log" 2>"$out/returns.txt")
read -r checked differing visits <<<"$returns"
echo "soak: $ran of $frames frames in ${secs}s (boot list $ROW_INI), $scenes scenes loaded,"\
     "$findings sanitizer findings, exit status $status"
echo "soak: $checked returns to a scene checked, $differing with another state than the"\
     "first visit's (visits: ${visits:-none})"
cat "$out/returns.txt"
if [ "$findings" != 0 ]; then
    grep -E -A12 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$log" | head -60
fi
echo "log: $log"
[ "$status" = 0 ] && [ "$findings" = 0 ] && [ "$ran" = "$frames" ] && [ "$differing" = 0 ]
