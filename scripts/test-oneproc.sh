#!/usr/bin/env bash
# Runs each layer's test program whole, every suite in one process: once in the default order
# and once shuffled with each seed given (default 1 2 3), so that no state one suite leaves
# behind goes unseen by the next, as CTest's shards of whole suites can hide it. Uses the
# sanitizer build the test command made (QV27_TEST_BUILD_DIR, default build/test); the
# programs named (default host platform core game tools; main plays the game for minutes)
# run side by side, two at a time. Prints each run's result and wall time; exits non-zero
# when any run failed, with its output kept under DIR/testtmp/oneproc/.
set -uo pipefail
cd "$(dirname "$0")/.."
dir=${QV27_TEST_BUILD_DIR:-build/test}
seeds=${QV27_ONEPROC_SEEDS:-"1 2 3"}
layers=("$@")
[ ${#layers[@]} -eq 0 ] && layers=(host platform core game tools)
out="$dir/testtmp/oneproc"
mkdir -p "$out"
runs=()
for layer in "${layers[@]}"; do
    runs+=("$layer:0")
    for s in $seeds; do
        runs+=("$layer:$s")
    done
done
one() {
    local layer=${1%%:*} seed=${1##*:} args=(--gtest_brief=1)
    [ "$seed" != 0 ] && args+=(--gtest_shuffle "--gtest_random_seed=$seed")
    local log="$out/$layer.$seed.log" start=$SECONDS
    if QV27_THREADS=1 ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
        "$dir/test_$layer" "${args[@]}" >"$log" 2>&1; then
        echo "passed  test_$layer seed $seed ($((SECONDS - start)) s)"
    else
        echo "FAILED  test_$layer seed $seed ($((SECONDS - start)) s): $log"
        return 1
    fi
}
export -f one
export dir out
printf '%s\n' "${runs[@]}" | xargs -P 2 -I{} bash -c 'one {}'
