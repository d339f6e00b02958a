#!/usr/bin/env bash
# Builds QV27 (Release, build/release) and plays the demo headless, as the demo table
# data/demo/demos.txt says: the main route (the table's row "route": DEMO.PAD's 1,800 frames,
# its pictures and loading screen and demo.wav, into build/release itself) and every other row
# in parallel over the cores, the folders with the most frames first, each into
# build/release/<name>/ (a row a/b after row a). Each run draws only its pictures' frames and
# the DEMO_DRAW_LEAD frames before each (-drawlead=): the game and its sound play the same, and
# the pictures are the bytes a run that draws every frame writes. docs/demo.md tells what each
# picture shows; the table says it too.
#   bash scripts/run.sh [NAME...] [OPTION...]
# NAMEs play those rows only; OPTIONs (starting with -) go to the route's run, after the
# table's (-png=450,590 adds frames, -frames=2300 runs on to the double jump). One line a row:
# its frames, seconds and pictures written; a row that fails shows the end of its output and
# the script ends with status 1.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/lib.sh
source scripts/demos.sh
qv27_configure build/release Release -DQV27_TESTS=OFF
cmake --build build/release

names=()
options=()
for arg; do
    case $arg in -*) options+=("$arg") ;; *) names+=("$arg") ;; esac
done
if [ ${#names[@]} -eq 0 ]; then
    mapfile -t names < <(demo_rows)
fi
for name in "${names[@]}"; do
    demo_row "$name" || { echo "run.sh: no row \"$name\" in $DEMO_TABLE" >&2; exit 2; }
done

data=build/release/demo
# Plays one row into its folder and prints its line; status 1 when the run failed.
play_row() {
    local name=$1 out start end count opt extra
    if [ "$name" = route ]; then
        out=build/release
    else
        out=build/release/$name
        rm -rf "$out"
    fi
    mkdir -p "$out"
    demo_row "$name"
    for opt in $ROW_OPTIONS; do
        case $opt in cardblocks=*) ./build/release/cardtool make "$out/card" "blocks=${opt#cardblocks=}" >/dev/null ;; esac
    done
    local -a args
    mapfile -t args < <(demo_args "$name" "$data" "$out")
    if [ "$name" = route ] && [ -n "$ROUTE_OPTIONS" ]; then
        mapfile -t extra <<<"$ROUTE_OPTIONS"
        args+=("${extra[@]}")
    fi
    local want got=0
    want=$(demo_exit "$name")
    start=$(date +%s.%N)
    ./build/release/qv27 "${args[@]}" "-drawlead=$DEMO_DRAW_LEAD" >"$out/run.log" 2>&1 || got=$?
    if [ "$got" != "$want" ]; then
        echo "$name: FAILED with status $got (build/release/${name#route}/run.log):"
        tail -5 "$out/run.log" | sed 's/^/    /'
        return 1
    fi
    end=$(date +%s.%N)
    count=0
    for f in ${ROW_PICTURES//,/ }; do
        [ -f "$(printf '%s/frame%06d.png' "$out" "$f")" ] && count=$((count + 1))
    done
    printf "%-16s %5d frames %6.1f s  %d of %d pictures%s\n" "$name" "$ROW_FRAMES" \
        "$(awk "BEGIN { print $end - $start }")" "$count" "$(echo "${ROW_PICTURES//,/ }" | wc -w)" "${ROW_WAV:+, $ROW_WAV}"
}
# The rows of one folder, one after the other (a/b reads what a wrote).
play_chain() {
    local name status=0
    for name; do
        play_row "$name" || status=1
    done
    return $status
}
export -f play_row play_chain demo_row demo_args demo_exit demo__trim
ROUTE_OPTIONS=$(printf '%s\n' "${options[@]}")
export DEMO_TABLE DEMO_DRAW_LEAD data ROUTE_OPTIONS

# One job a top folder, its rows in the table's order, the folders with the most frames first;
# each run draws on one thread, as the jobs already fill the cores.
chains=$(for name in "${names[@]}"; do echo "${name%%/*}"; done | awk '!seen[$0]++')
for top in $chains; do
    rows=()
    frames=0
    for name in "${names[@]}"; do
        if [ "${name%%/*}" = "$top" ]; then
            rows+=("$name")
            demo_row "$name"
            frames=$((frames + ROW_FRAMES))
        fi
    done
    echo "$frames ${rows[*]}"
done | sort -k1,1nr -s | cut -d' ' -f2- |
    QV27_THREADS=1 xargs -P "$(nproc)" -L 1 bash -c 'play_chain "$@"' _ || exit 1
