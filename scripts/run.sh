#!/usr/bin/env bash
# Builds QV27 and runs it headless on the demo data for a bounded number of frames, with
# the demo's pad script as the controller (its route through DM01, data/demo/DEMO.PAD), and
# writes PNG pictures into build/release: frame 300 (the scene's opening cutscene), 720 (the
# marker camera's view), 876 (at the top of the jump onto the crate), 1010 (the camera
# shaking at the ramp's foot), 1100 (running up the ramp), 1390 (running along the far
# wall), 1550 (at the goal) and 1650 (the goal's fly-through), as frame000300.png and so
# on, and the run's mixed sound as build/release/demo.wav. Then BOWL.PAD (with BOWL.INI, which
# grants the bubble bowl) bowls the ball at the crates of DM01's bowling lane and writes the
# frame of the rolling ball (990) into build/release/bowl.
# Extra arguments go to the program (for example -frames=2000 -png=600,800).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/lib.sh
qv27_configure build/release Release -DQV27_TESTS=OFF
cmake --build build/release
./build/release/qv27 -data=build/release/demo -input=build/release/demo/DEMO.PAD -frames=1700 \
    -png=300,720,876,1010,1100,1390,1550,1650 -pngdir=build/release -wav=build/release/demo.wav "$@"
mkdir -p build/release/bowl && ./build/release/qv27 -data=build/release/demo -ini=BOWL.INI -input=build/release/demo/BOWL.PAD -frames=1010 -png=990 -pngdir=build/release/bowl
