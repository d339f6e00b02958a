#!/usr/bin/env bash
# Renews the reference run kept under tests/golden on purpose: the demo's replay hashes
# (demo.hash, 1,200 frames with the demo's pad script) and the golden picture of frame 300.
# Run it when a change is meant to alter what the demo shows or does, look at the new
# picture, and commit the files with the change.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/lib.sh
qv27_configure build/release Release -DQV27_TESTS=OFF
cmake --build build/release
mkdir -p tests/golden
./build/release/qv27 -data=build/release/demo -input=build/release/demo/DEMO.PAD -frames=1200 \
    -png=300 -pngdir=tests/golden -hash=tests/golden/demo.hash
echo "renewed tests/golden/demo.hash and tests/golden/frame000300.png"
