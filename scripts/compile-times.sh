#!/usr/bin/env bash
# Measures what each translation unit costs to compile: wall time, compiler CPU time and the
# compiler's peak memory, with no compiler cache. Not a test; the figures depend on the machine
# and on what else it is doing, so the load average is printed with them.
#
#   bash scripts/compile-times.sh [sanitize | release] [JOBS] [ALONE]
#
# Builds every target in build/compile-times-sanitize (the test command's sanitizer build:
# program, tools, tests, benchmarks) or build/compile-times-release (the Release build:
# program, tools, benchmarks) with JOBS compiles at a time (default 3), then
# prints the units longest first (by the compiler's CPU time, which other work on the machine
# changes less than the wall time). With ALONE (default 10), the ALONE longest units are then
# compiled again one at a time on one core, which is what the limits on a unit are measured by.
# ALONE only: bash scripts/compile-times.sh sanitize 0 ALONE compiles again the longest units of
# the last full run.
set -euo pipefail

# Launcher mode: run one compile under /usr/bin/time and append its line to the log.
if [ "${1:-}" = --wrap ]; then
    log=${QV27_COMPILE_LOG:-$2}
    shift 2
    out=?
    args=("$@")
    for ((i = 0; i < ${#args[@]} - 1; i++)); do
        [ "${args[i]}" = -o ] && out=${args[i + 1]}
    done
    stats=$(mktemp)
    status=0
    /usr/bin/time -f '%e %U %S %M' -o "$stats" "$@" || status=$?
    # wall s, CPU s (user + system), peak memory in MB, object
    read -r wall user sys kb < <(tail -n1 "$stats") || true
    rm -f "$stats"
    if [ -n "${kb:-}" ]; then
        awk -v w="$wall" -v u="$user" -v s="$sys" -v k="$kb" -v o="$out" \
            'BEGIN { printf "%s %.1f %d %s\n", w, u + s, k / 1024, o }' >>"$log"
    fi
    exit "$status"
fi

cd "$(dirname "$0")/.."
kind=${1:-sanitize}
jobs=${2:-3}
alone=${3:-10}
case "$kind" in
sanitize) options=(-DCMAKE_BUILD_TYPE=Debug -DQV27_SANITIZE=ON -DQV27_TEST_RELEASE=OFF) ;;
release) options=(-DCMAKE_BUILD_TYPE=Release -DQV27_TESTS=OFF) ;;
*)
    echo "usage: bash scripts/compile-times.sh [sanitize | release] [JOBS] [ALONE]" >&2
    exit 2
    ;;
esac
dir=build/compile-times-$kind
log=$PWD/$dir/compile-times.log
alone_log=$PWD/$dir/compile-times-alone.log
report() { # LOG TITLE [COUNT]
    echo "$2"
    printf '  %7s %7s %7s  %s\n' "wall s" "CPU s" MB unit
    sort -k2,2 -g -r "$1" | head -n "${3:-10}" |
        awk '{ printf "  %7.1f %7.1f %7d  %s\n", $1, $2, $3, $4 }'
    awk '$1 > m { m = $1 } $2 > c { c = $2 } $3 > r { r = $3 }
         END { printf "  (%d units; longest %.1f s wall, %.1f s CPU; most memory %d MB)\n", NR, m, c, r }' "$1"
}

if [ "$jobs" -gt 0 ]; then
    rm -rf "$dir"
    launcher="$PWD/scripts/compile-times.sh;--wrap;$log"
    cmake -S . -B "$dir" -G Ninja "${options[@]}" -DQV27_BENCH=ON \
        -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" -DCMAKE_C_COMPILER_LAUNCHER="$launcher" >/dev/null
    : >"$log"
    load0=$(cut -d' ' -f1-3 /proc/loadavg)
    start=$EPOCHSECONDS
    CCACHE_DISABLE=1 cmake --build "$dir" -j "$jobs" >/dev/null
    load1=$(cut -d' ' -f1-3 /proc/loadavg)
    report "$log" "$kind build, $jobs at a time, $((EPOCHSECONDS - start)) s; load average $load0 at the start, $load1 at the end; longest units:"
elif [ ! -s "$log" ]; then
    echo "no earlier run in $dir to take the longest units from" >&2
    exit 1
fi

if [ "$alone" -gt 0 ]; then
    core=$(taskset -pc $$ | sed 's/.*: *//; s/[,-].*//')
    : >"$alone_log"
    load0=$(cut -d' ' -f1-3 /proc/loadavg)
    for obj in $(sort -k2,2 -g -r "$log" | head -n "$alone" | cut -d' ' -f4); do
        rm -f "$dir/$obj"
        QV27_COMPILE_LOG=$alone_log CCACHE_DISABLE=1 taskset -c "$core" ninja -C "$dir" -j1 "$obj" >/dev/null
    done
    load1=$(cut -d' ' -f1-3 /proc/loadavg)
    report "$alone_log" "the same units again, one at a time on core $core; load average $load0 at the start, $load1 at the end:" "$alone"
fi
