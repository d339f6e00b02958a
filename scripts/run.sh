#!/usr/bin/env bash
# Builds QV27 and runs it headless on the demo data for a bounded number of frames, with
# the demo's pad script as the controller, and writes frame 300 as
# build/release/frame000300.png, frame 720, seen from the scene's marker camera, as
# build/release/frame000720.png, and the run's mixed sound as build/release/demo.wav.
# Extra arguments go to the program (for example -frames=900 -png=600,800).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/lib.sh
qv27_configure build/release Release -DQV27_TESTS=OFF
cmake --build build/release
./build/release/qv27 -data=build/release/demo -input=build/release/demo/DEMO.PAD -frames=900 \
    -png=300,720 -pngdir=build/release -wav=build/release/demo.wav "$@"
