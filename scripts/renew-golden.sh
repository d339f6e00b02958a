#!/usr/bin/env bash
# Renews the golden files kept under tests/golden on purpose, as the demo table
# (data/demo/demos.txt) names them: every row whose pictures name a golden file ("FRAME
# GOLDEN: what it shows") is played by the Release program into build/release/golden/<name>
# (a row a/b after row a, which is played for it when it names none), and each such picture
# is copied over tests/golden/GOLDEN.png. The same runs renew the route's replay hashes
# (demo.hash, DEMO.PAD's 1,800 frames) and the SHA-256 sum of each row's sound the tests keep
# (tests/golden/<wav>.sha256, of the row's WAV file).
#   bash scripts/renew-golden.sh [NAME...]   those rows only (all by default)
# Run it when a change is meant to alter what the demo shows or does, look at the new
# pictures, and commit the files with the change.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/lib.sh
source scripts/demos.sh
qv27_configure build/release Release -DQV27_TESTS=OFF
cmake --build build/release
mkdir -p tests/golden

data=build/release/demo
mapfile -t all < <(demo_rows)
if [ $# -gt 0 ]; then
    for name; do demo_row "$name" || { echo "renew-golden.sh: no row \"$name\"" >&2; exit 2; }; done
    wanted=("$@")
else
    wanted=("${all[@]}")
fi
# A row is played when it names a golden or keeps a sound's sum, or when a row after it in
# its folder (a/b after a) is played.
keeps() {
    demo_row "$1"
    [ -n "$ROW_GOLDENS" ] || { [ -n "$ROW_WAV" ] && [ -f "tests/golden/$ROW_WAV.sha256" ]; }
}
play=" "
for name in "${wanted[@]}"; do
    keeps "$name" || continue
    parent=$name
    while :; do
        play="$play$parent "
        case $parent in */*) parent=${parent%/*} ;; *) break ;; esac
    done
done

renewed=()
for name in "${all[@]}"; do
    case $play in *" $name "*) ;; *) continue ;; esac
    out=build/release/golden/$name
    rm -rf "$out"
    mkdir -p "$out"
    demo_row "$name"
    for opt in $ROW_OPTIONS; do
        case $opt in cardblocks=*) ./build/release/cardtool make "$out/card" "blocks=${opt#cardblocks=}" >/dev/null ;; esac
    done
    mapfile -t args < <(demo_args "$name" "$data" "$out")
    [ "$name" != route ] || args+=("-hash=tests/golden/demo.hash")
    status=0
    ./build/release/qv27 "${args[@]}" >"$out/run.log" 2>&1 || status=$?
    if [ "$status" != "$(demo_exit "$name")" ]; then
        echo "renew-golden.sh: the row $name failed ($out/run.log):" >&2
        tail -5 "$out/run.log" >&2
        exit 1
    fi
    demo_row "$name"
    [ "$name" != route ] || renewed+=(demo.hash)
    for f in ${ROW_GOLDENS//,/ }; do
        cp "$(printf '%s/frame%06d.png' "$out" "${f%%:*}")" "tests/golden/${f#*:}.png"
        renewed+=("${f#*:}.png")
    done
    if [ -n "$ROW_WAV" ] && [ -f "tests/golden/$ROW_WAV.sha256" ]; then
        sha256sum <"$out/$ROW_WAV" | cut -d' ' -f1 >"tests/golden/$ROW_WAV.sha256"
        renewed+=("$ROW_WAV.sha256")
    fi
done
echo "renewed in tests/golden: ${renewed[*]}"
bash scripts/contact-sheet.sh >/dev/null && echo "remade docs/demo-goldens.png (look at it)"
