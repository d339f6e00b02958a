#!/usr/bin/env bash
# Makes docs/demo-goldens.png, the contact sheet of the demo's golden frames in tests/golden
# (the route's frames first, then the other pad scripts' frames, each set by file name), a
# quarter of their size and numbered as docs/demo.md lists them. scripts/renew-golden.sh runs
# it after renewing the frames; run it by hand after renewing the other golden frames.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/lib.sh
[ -f build/release/build.ninja ] || qv27_configure build/release Release -DQV27_TESTS=OFF
cmake --build build/release --target contactsheet
frames=(tests/golden/frame*.png)
for f in tests/golden/*.png; do
    case $(basename "$f") in frame*) ;; *) frames+=("$f") ;; esac
done
./build/release/contactsheet docs/demo-goldens.png 6 4 "${frames[@]}"
i=0
for f in "${frames[@]}"; do
    i=$((i + 1))
    echo "$i $(basename "$f")"
done
echo "wrote docs/demo-goldens.png"
