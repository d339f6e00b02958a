#!/usr/bin/env bash
# Fuzzes every file parser of QV27 with libFuzzer (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and prints, per target, the executions, the coverage gained
# and what was found.
#
#     bash scripts/fuzz.sh [SECONDS] [TARGET ...]
#
# SECONDS is the time per target (default 180); the targets are the fuzz/fuzzNAME.cpp
# files (default: all). Each run starts from the stored inputs in fuzz/corpus/NAME and
# seeds written from the demo data; inputs that reach new code are kept in
# build/fuzz/corpus/NAME, and a crashing input is written to build/fuzz/findings/. Copy a
# finding into fuzz/corpus/NAME once it is mended: the test command replays that folder.
# Leak detection is on: an input after which memory is lost is a finding like a crash.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-180}
shift || true

QV27_WANT_CCACHE=1 bash scripts/setup.sh
if ! command -v clang++ >/dev/null; then
    [ "$(id -u)" = 0 ] && apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang >/dev/null
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe/p.cpp"
if ! clang++ -fsanitize=fuzzer "$probe/p.cpp" -o "$probe/p" 2>/dev/null; then
    # The fuzzing engine's runtime comes in its own package on Debian.
    v=$(clang++ --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p')
    [ "$(id -u)" = 0 ] && apt-get update -qq &&
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "libclang-rt-$v-dev" >/dev/null
fi

source scripts/lib.sh
CC=clang CXX=clang++ qv27_configure build/fuzz RelWithDebInfo -DQV27_SANITIZE=ON -DQV27_FUZZ=ON \
    -DQV27_TESTS=OFF
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for f in fuzz/fuzz*.cpp; do
        n=$(basename "$f" .cpp)
        n=${n#fuzz}
        [ "$n" = Replay ] && continue
        targets+=("${n,,}")
    done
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
        -artifact_prefix="findings/$t-" "${dict[@]}" "corpus/$t" "$root/fuzz/corpus/$t" "seeds/$t" \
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
