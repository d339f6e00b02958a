#!/usr/bin/env bash
# Runs each layer's test program whole, every suite in one process: once in the default order
# and once shuffled with each seed given (default 1 2 3), so that no state one suite leaves
# behind goes unseen by the next, as CTest's shards of whole suites can hide it. Uses the
# sanitizer build the test command made (QV27_TEST_BUILD_DIR, default build/test); the
# programs named (default host platform core game tools; main plays the game for minutes)
# run side by side, two at a time. Prints each run's result and wall time; exits non-zero
# when any run failed, with its output kept under DIR/testtmp/oneproc/.
#   bash scripts/test-oneproc.sh [--today] [--group K/N] [LAYER ...]
# --today (the test command's CTest entries LAYER.oneproc): one run a program, in the order
# of the day, turn by turn the default order and each seed (days since 1970 modulo four;
# QV27_ONEPROC_TURN=0..3 chooses it), and a failed run's output is printed.
# --group K/N (the main layer's entries main.oneproc.K): only the K-th of N groups of the
# program's tests, each group one process. The groups change with the turn: the tests are
# dealt out each to the group with the least time so far, by the times CTest measured for the
# tests' own entries in an earlier run (without them every test counts the same), the longest
# (half a group's share or more) first and the others in an order shuffled by the turn. The tests whose names match QV27_ONEPROC_TOGETHER (a regular expression
# on "Suite.Test"; the main layer's readers of its shared demo runs) stay in one group with
# the suite that plays those runs, so that they are played once.
set -uo pipefail
cd "$(dirname "$0")/.."
dir=${QV27_TEST_BUILD_DIR:-build/test}
seeds=${QV27_ONEPROC_SEEDS:-"1 2 3"}
today=0
group=
while :; do
    case "${1:-}" in
    --today) today=1 && shift ;;
    --group) group=$2 && shift 2 ;;
    *) break ;;
    esac
done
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

# The tests of group K of N (see --group), as a GoogleTest filter.
groupFilter() {
    local layer=$1 k=${2%/*} n=${2#*/}
    ASAN_OPTIONS=detect_leaks=0 "$dir/test_$layer" --gtest_list_tests |
        awk -v layer="$layer" -v k="$k" -v n="$n" -v turn="$turn" \
            -v together="${QV27_ONEPROC_TOGETHER:-^$}" \
            -v costs="$dir/Testing/Temporary/CTestCostData.txt" '
        BEGIN {
            # "NAME RUNS SECONDS" a line, then "---" and the failed entries.
            while ((getline line < costs) > 0) {
                if (line == "---") break
                split(line, f, " ")
                cost[f[1]] = f[3] + 0
            }
        }
        { sub(/ *#.*/, "") }
        /^[^ ].*\.$/ { suite = $0; next }
        /^  [^ ]/ { sub(/^ +/, ""); tests[++count] = suite $0 }
        END {
            for (i = 1; i <= count; i++) {
                t = tests[i]
                unit = t ~ /^[^.]*SharedRuns\./ || t ~ together ? "together" : t
                if (unit in members) members[unit] = members[unit] ":" t
                else { units[++nunits] = unit; members[unit] = t }
                c = (layer "." t) in cost ? cost[layer "." t] : 1
                split(t, parts, ".")
                if (!((layer "." t) in cost) && (layer "." parts[1]) in cost) c = cost[layer "." parts[1]]
                weight[unit] += c
            }
            # The units that take half the share of a group or more go first, longest first, so
            # that no two of them meet by chance; the rest follow in the shuffled order of the turn.
            total = 0
            for (i = 1; i <= nunits; i++) total += weight[units[i]]
            srand(turn + 1)
            for (i = 1; i <= nunits; i++) {
                w = weight[units[i]]
                key[i] = w >= total / n / 2 ? -w : rand()
            }
            # The units in the order of the turn, each to the lightest group so far.
            for (i = 2; i <= nunits; i++)
                for (j = i; j > 1 && key[j] < key[j - 1]; j--) {
                    t = key[j]; key[j] = key[j - 1]; key[j - 1] = t
                    t = units[j]; units[j] = units[j - 1]; units[j - 1] = t
                }
            for (g = 1; g <= n; g++) load[g] = 0
            filter = ""
            for (i = 1; i <= nunits; i++) {
                best = 1
                for (g = 2; g <= n; g++) if (load[g] < load[best]) best = g
                load[best] += weight[units[i]]
                if (best == k) filter = filter (filter == "" ? "" : ":") members[units[i]]
            }
            print filter
        }'
}

one() {
    local layer=${1%%:*} rest=${1#*:} seed grp= args=(--gtest_brief=1) name
    seed=${rest%%:*}
    [ "$rest" != "$seed" ] && grp=${rest#*:}
    [ "$seed" != 0 ] && args+=(--gtest_shuffle "--gtest_random_seed=$seed")
    name="$layer.$seed"
    if [ -n "$grp" ]; then
        local filter
        filter=$(groupFilter "$layer" "$grp")
        name="$layer.$seed.group${grp%/*}"
        if [ -z "$filter" ]; then
            echo "passed  test_$layer seed $seed group $grp (no tests)"
            return 0
        fi
        args+=("--gtest_filter=$filter")
    fi
    local log="$out/$name.log" start=$SECONDS
    # The tests keep their scratch files in "testtmp" beside the program, where CTest's
    # entries of the same tests may be writing meanwhile: the run is given a folder of its
    # own beside the build folder (the same depth, for the paths the tests name relative to
    # it), with the build folder's files linked in and the program itself hard-linked.
    local run="${dir%/}-oneproc-$name"
    rm -rf "$run"
    mkdir -p "$run"
    for f in "$dir"/*; do
        case "${f##*/}" in testtmp | "test_$layer") ;; *) ln -s "$(realpath "$f")" "$run/" ;; esac
    done
    ln "$dir/test_$layer" "$run/" 2>/dev/null || cp "$dir/test_$layer" "$run/"
    if QV27_THREADS=1 ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
        "$run/test_$layer" "${args[@]}" >"$log" 2>&1; then
        echo "passed  test_$layer seed $seed${grp:+ group $grp} ($((SECONDS - start)) s)"
        rm -rf "$run"
    else
        echo "FAILED  test_$layer seed $seed${grp:+ group $grp} ($((SECONDS - start)) s): $log"
        [ "$today" = 1 ] && grep -E -B2 -A20 '^\[  FAILED  \]|ERROR: |runtime error:' "$log" | head -200
        return 1
    fi
}
export -f one groupFilter
export dir out today turn
printf '%s\n' "${runs[@]}" | sed "${group:+s|\$|:$group|}" | xargs -P 2 -I{} bash -c 'one {}'
