#!/usr/bin/env bash
# Renews the reference run kept under tests/golden on purpose: the demo's replay hashes
# (demo.hash, 1,200 frames with the demo's pad script), the SHA-256 sum of the run's mixed
# sound (demo.wav.sha256, of its WAV file) and the golden pictures of frame 300 and of frame
# 720 (seen from the marker camera).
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
    -png=300,720 -pngdir=tests/golden -hash=tests/golden/demo.hash -wav=build/release/golden.wav
sha256sum <build/release/golden.wav | cut -d' ' -f1 >tests/golden/demo.wav.sha256
echo "renewed tests/golden/demo.hash, demo.wav.sha256, frame000300.png and frame000720.png"
