#!/usr/bin/env bash
# Fuzzes every file parser of QV27 with libFuzzer (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and prints, per target, the executions, the coverage gained
# and what was found.
#
#     bash scripts/fuzz.sh [SECONDS] [TARGET ...]
#     bash scripts/fuzz.sh --check [SECONDS]
#     bash scripts/fuzz.sh --build
#
# SECONDS is the time per target (default 180); the targets are the fuzz/fuzzNAME.cpp
# files (default: all). Each run starts from the stored inputs in fuzz/corpus/NAME and
# seeds written from the demo data; inputs that reach new code are kept in
# build/fuzz/corpus/NAME, and a crashing input is written to build/fuzz/findings/. Copy a
# finding into fuzz/corpus/NAME once it is mended: the test command replays that folder.
# Leak detection is on: an input after which memory is lost is a finding like a crash.
#
# --check is the test command's: it builds the targets (and only what they link) and runs
# each for SECONDS (default 3) on its stored inputs (at most 32 of them, a share that changes
# by the day), from a fixed seed, failing on any finding. --build only builds them. Both install nothing: without clang and its fuzzing
# runtime they end at once with status 77 (skipped).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
mode=fuzz
case "${1:-}" in
--check) mode=check && shift ;;
--build) mode=build && shift ;;
esac
seconds=${1:-$([ $mode = fuzz ] && echo 180 || echo 3)}
shift || true

if [ $mode = fuzz ]; then
    QV27_WANT_TESTS=1 QV27_WANT_CCACHE=1 bash scripts/setup.sh
    if ! command -v clang++ >/dev/null; then
        [ "$(id -u)" = 0 ] && apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang >/dev/null
    fi
fi
if ! command -v clang++ >/dev/null; then
    echo "no clang++: the fuzz targets are not built" >&2
    exit 77
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe/p.cpp"
fuzzerLinks() { clang++ -fsanitize=fuzzer "$probe/p.cpp" -o "$probe/p" 2>/dev/null; }
if ! fuzzerLinks && [ $mode = fuzz ]; then
    # The fuzzing engine's runtime comes in its own package on Debian.
    v=$(clang++ --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p')
    [ "$(id -u)" = 0 ] && apt-get update -qq &&
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "libclang-rt-$v-dev" >/dev/null
fi
if ! fuzzerLinks; then
    echo "clang++ has no fuzzing runtime (libclang-rt-N-dev): the fuzz targets are not built" >&2
    exit 77
fi

# --check with QV27_FUZZ_NOBUILD=1 (the test command's entries, one a target, run side by side)
# runs what --build built and touches no build files; a target not built is skipped.
nobuild=$([ $mode = check ] && [ "${QV27_FUZZ_NOBUILD:-}" = 1 ] && echo 1 || echo 0)
source scripts/lib.sh
# Optimised a little, with line tables only (all a sanitizer's report needs), which keeps the
# engine's build short.
opt="-O1 -gline-tables-only -DNDEBUG"
[ $nobuild = 1 ] || CC=clang CXX=clang++ qv27_configure build/fuzz RelWithDebInfo -DQV27_SANITIZE=ON -DQV27_FUZZ=ON \
    -DQV27_TESTS=OFF -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$opt" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$opt"
# The longest input each target is given, where libFuzzer's own cap (1 MB, or the longest stored
# input below that) would cut it: a whole scene pack of the demo (DM01 is about 1.1 MB, its
# seeds with the effects' limits 1.2 MB) is read in full and mutated whole.
maxLen() {
    case $1 in
    scene | pack) echo -max_len=1572864 ;;
    esac
}
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for f in fuzz/fuzz*.cpp; do
        n=$(basename "$f" .cpp)
        n=${n#fuzz}
        [ "$n" = Replay ] && continue
        targets+=("${n,,}")
    done
fi

if [ $mode != fuzz ]; then
    if [ $nobuild = 1 ]; then
        for t in "${targets[@]}"; do
            [ -x "build/fuzz/fuzz_$t" ] || { echo "fuzz_$t is not built (scripts/fuzz.sh --build)" >&2 && exit 77; }
        done
    else
        cmake --build build/fuzz --target "${targets[@]/#/fuzz_}"
    fi
    [ $mode = build ] && exit 0
    # A few seconds of each target on its stored inputs, the same mutations every time.
    cd build/fuzz
    failed=()
    for t in "${targets[@]}"; do
        mkdir -p "$probe/$t" "$probe/$t.inputs"
        log="$probe/$t.log"
        # libFuzzer first runs every input it is given, whatever the time: a target with many
        # slow inputs (assets: 263 at about three a second) gets a share of at most 32 of
        # them, a different share each day. Every stored input is replayed by the test
        # command's entry fuzz_NAME all the same.
        mapfile -t inputs < <(ls "$root/fuzz/corpus/$t")
        step=$(((${#inputs[@]} + 31) / 32))
        [ "$step" -ge 1 ] || step=1
        for ((i = $(($(date -u +%s) / 86400 % step)); i < ${#inputs[@]}; i += step)); do
            cp "$root/fuzz/corpus/$t/${inputs[$i]}" "$probe/$t.inputs/"
        done
        if ! ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
            "./fuzz_$t" -seed=1 -max_total_time="$seconds" -rss_limit_mb=4096 -timeout=20 $(maxLen "$t") \
            -print_final_stats=1 -artifact_prefix="$probe/$t-" "$probe/$t" "$probe/$t.inputs" \
            >"$log" 2>&1; then
            failed+=("$t")
            echo "fuzz_$t found a fault:"
            grep -m1 -A30 -E '^==[0-9]+==ERROR|runtime error|^==[0-9]+== ERROR' "$log" || tail -30 "$log"
        fi
        printf '%-10s %10s executions\n' "$t" \
            "$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
    done
    [ ${#failed[@]} -eq 0 ] || { echo "findings in: ${failed[*]}"; exit 1; }
    exit 0
fi

cmake --build build/fuzz -j3 --target qv27_demo fuzzseed "${targets[@]/#/fuzz_}"

cd build/fuzz
rm -rf seeds
./fuzzseed "$root" . seeds
mkdir -p findings
printf '\n%-8s %12s %10s %10s %10s  %s\n' target executions "cov start" "cov end" "new inputs" findings
for t in "${targets[@]}"; do
    mkdir -p "corpus/$t" "seeds/$t"
    before=$(ls "corpus/$t" | wc -l)
    foundBefore=$(ls findings | grep -c "^$t-" || true)
    dict=()
    [ -f "$root/fuzz/dict/$t.dict" ] && dict=(-dict="$root/fuzz/dict/$t.dict")
    log="findings/$t.log"
    set +e
    ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
        "./fuzz_$t" -max_total_time="$seconds" -rss_limit_mb=4096 -timeout=20 -print_final_stats=1 \
        $(maxLen "$t") -artifact_prefix="findings/$t-" "${dict[@]}" "corpus/$t" "$root/fuzz/corpus/$t" "seeds/$t" \
        >"$log" 2>&1
    status=$?
    set -e
    # A run stopped early may lack any of these lines.
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1 || true)
    covStart=$(sed -n 's/.*INITED cov: \([0-9]*\).*/\1/p' "$log" | tail -1 || true)
    covEnd=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2 || true)
    after=$(ls "corpus/$t" | wc -l)
    found=$(($(ls findings | grep -c "^$t-" || true) - foundBefore))
    note="$found"
    [ $status -ne 0 ] && note="$found (stopped: $(grep -m1 -oE 'ERROR: [A-Za-z]+: [a-z-]+|runtime error: .*' "$log" || echo "status $status"); see build/fuzz/$log)"
    printf '%-8s %12s %10s %10s %10s  %s\n' "$t" "${runs:-?}" "${covStart:-?}" "${covEnd:-?}" \
        "$((after - before))" "$note"
done
