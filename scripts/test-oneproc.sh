#!/usr/bin/env bash
# Runs each layer's test program whole, every suite in one process: once in the default order
# and once shuffled with each seed given (default 1 2 3), so that no state one suite leaves
# behind goes unseen by the next, as CTest's shards of whole suites can hide it. Uses the
# sanitizer build the test command made (QV27_TEST_BUILD_DIR, default build/test); the
# programs named (default host platform core game tools; main plays the game for minutes)
# run side by side, two at a time. Prints each run's result and wall time; exits non-zero
# when any run failed, with its output kept under DIR/testtmp/oneproc/.
#   bash scripts/test-oneproc.sh [--today] [LAYER ...]
# --today (the test command's CTest entries LAYER.oneproc): one run a program, in the order
# of the day, turn by turn the default order and each seed (days since 1970 modulo four;
# QV27_ONEPROC_TURN=0..3 chooses it), and a failed run's output is printed.
set -uo pipefail
cd "$(dirname "$0")/.."
dir=${QV27_TEST_BUILD_DIR:-build/test}
seeds=${QV27_ONEPROC_SEEDS:-"1 2 3"}
today=0
if [ "${1:-}" = --today ]; then
    today=1
    shift
fi
layers=("$@")
[ ${#layers[@]} -eq 0 ] && layers=(host platform core game tools)
dir=$(cd "$dir" && pwd)
out="$dir/testtmp/oneproc"
mkdir -p "$out"
runs=()
orders=(0 $seeds)
turn=${QV27_ONEPROC_TURN:-$(($(date -u +%s) / 86400 % ${#orders[@]}))}
for layer in "${layers[@]}"; do
    if [ "$today" = 1 ]; then
        runs+=("$layer:${orders[$turn]}")
        continue
    fi
    for s in "${orders[@]}"; do
        runs+=("$layer:$s")
    done
done
one() {
    local layer=${1%%:*} seed=${1##*:} args=(--gtest_brief=1)
    [ "$seed" != 0 ] && args+=(--gtest_shuffle "--gtest_random_seed=$seed")
    local log="$out/$layer.$seed.log" start=$SECONDS
    # The tests keep their scratch files in "testtmp" beside the program, where CTest's
    # entries of the same tests may be writing meanwhile: the run is given a folder of its
    # own beside the build folder (the same depth, for the paths the tests name relative to
    # it), with the build folder's files linked in and the program itself hard-linked.
    local run="${dir%/}-oneproc-$layer-$seed"
    rm -rf "$run"
    mkdir -p "$run"
    for f in "$dir"/*; do
        case "${f##*/}" in testtmp | "test_$layer") ;; *) ln -s "$(realpath "$f")" "$run/" ;; esac
    done
    ln "$dir/test_$layer" "$run/" 2>/dev/null || cp "$dir/test_$layer" "$run/"
    if QV27_THREADS=1 ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
        "$run/test_$layer" "${args[@]}" >"$log" 2>&1; then
        echo "passed  test_$layer seed $seed ($((SECONDS - start)) s)"
        rm -rf "$run"
    else
        echo "FAILED  test_$layer seed $seed ($((SECONDS - start)) s): $log"
        [ "$today" = 1 ] && grep -E -B2 -A20 '^\[  FAILED  \]|ERROR: |runtime error:' "$log" | head -200
        return 1
    fi
}
export -f one
export dir out today
printf '%s\n' "${runs[@]}" | xargs -P 2 -I{} bash -c 'one {}'
