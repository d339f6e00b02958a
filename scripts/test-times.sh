#!/usr/bin/env bash
# Measures the test command (scripts/test.sh): the wall time of its build and of its tests,
# and of every CTest entry, longest first. Not a test; the figures depend on the machine and
# on what else it is doing, so the load average is printed with them.
#
#   bash scripts/test-times.sh            the test command as it stands (build/test)
#   bash scripts/test-times.sh --fresh    in a fresh build directory, as a fresh clone
#                                         builds from a warm compiler cache
#   bash scripts/test-times.sh --cold     in a fresh build directory with an empty
#                                         compiler cache
#   taskset -c 0,1 bash scripts/test-times.sh --fresh    the same on two cores
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-}
dir=build/test
case "$mode" in
"") ;;
--fresh | --cold)
    dir=build/test-times
    rm -rf "$dir"
    ;;
*)
    echo "usage: bash scripts/test-times.sh [--fresh | --cold]" >&2
    exit 2
    ;;
esac
if [ "$mode" = --cold ]; then
    CCACHE_DIR=$(mktemp -d)
    export CCACHE_DIR
    trap 'rm -rf "$CCACHE_DIR"' EXIT
fi

log=$(mktemp)
load0=$(cut -d' ' -f1-3 /proc/loadavg)
start=$EPOCHREALTIME
status=0
# Each line of the command's output with the moment it appeared.
QV27_TEST_BUILD_DIR=$dir bash scripts/test.sh 2>&1 |
    while IFS= read -r line; do printf '%s %s\n' "$EPOCHREALTIME" "$line"; done >"$log" ||
    status=$?
end=$EPOCHREALTIME
load1=$(cut -d' ' -f1-3 /proc/loadavg)

awk -v start="$start" -v end="$end" -v cores="$(nproc)" -v load0="$load0" -v load1="$load1" \
    -v mode="${mode:-as it stands}" '
    !tests && $2 == "Test" && $3 == "project" { tests = $1 }
    # " 3/42 Test #26: main.zMainStartup ......   Passed   10.80 sec"
    match($0, /Test +#[0-9]+: [^ ]+ /) {
        name = substr($0, RSTART, RLENGTH); sub(/Test +#[0-9]+: /, "", name); sub(/ $/, "", name)
        if (match($0, /[0-9.]+ sec$/)) {
            secs[name] = substr($0, RSTART, RLENGTH - 4) + 0
            state[name] = $0 ~ /Passed/ ? "" : "  (not passed)"
        }
    }
    END {
        if (!tests) tests = end
        printf "test command (%s) on %d cores; load average %s at the start, %s at the end\n",
               mode, cores, load0, load1
        printf "  build %7.0f s\n  tests %7.0f s\n  total %7.0f s\n", tests - start, end - tests,
               end - start
        n = 0
        for (k in secs) { order[++n] = k }
        for (i = 2; i <= n; i++)
            for (j = i; j > 1 && secs[order[j]] > secs[order[j - 1]]; j--) {
                t = order[j]; order[j] = order[j - 1]; order[j - 1] = t
            }
        printf "%d CTest entries, longest first (wall seconds):\n", n
        for (i = 1; i <= n; i++)
            printf "  %7.1f  %s%s%s\n", secs[order[i]], order[i], state[order[i]],
                   (secs[order[i]] > 60 ? "  (over a minute)" : "")
    }' "$log"
if [ "$status" != 0 ]; then
    echo "the test command failed; its output is in $log"
else
    rm -f "$log"
fi
exit "$status"
