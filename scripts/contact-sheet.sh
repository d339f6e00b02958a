#!/usr/bin/env bash
# Makes docs/demo-goldens.png, the contact sheet of the demo's golden frames in tests/golden
# (in the order of the demo table data/demo/demos.txt: each row's pictures that name a golden,
# the route's first; then the goldens no row names, by file name), a quarter of their size
# and numbered as it prints them. scripts/renew-golden.sh runs it after renewing the frames;
# run it by hand after renewing the other golden frames.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/lib.sh
[ -f build/release/build.ninja ] || qv27_configure build/release Release -DQV27_TESTS=OFF
cmake --build build/release --target contactsheet
source scripts/demos.sh
frames=()
named=" "
for name in $(demo_rows); do
    demo_row "$name"
    for g in ${ROW_GOLDENS//,/ }; do
        f=tests/golden/${g#*:}.png
        case $named in *" $f "*) continue ;; esac
        [ -f "$f" ] && frames+=("$f") && named="$named$f "
    done
done
for f in tests/golden/*.png; do
    case $named in *" $f "*) ;; *) frames+=("$f") ;; esac
done
./build/release/contactsheet docs/demo-goldens.png 6 4 "${frames[@]}"
i=0
for f in "${frames[@]}"; do
    i=$((i + 1))
    echo "$i $(basename "$f")"
done
echo "wrote docs/demo-goldens.png"
