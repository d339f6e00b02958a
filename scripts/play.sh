#!/usr/bin/env bash
# Builds QV27 and plays the demo data in a window (keyboard and game controllers) until the
# window is closed; prints the keys first. Extra arguments go to the program (for example
# -input=FILE).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/lib.sh
qv27_configure build/release Release -DQV27_TESTS=OFF
cmake --build build/release
cat <<'KEYS'
Keys: arrows or W A S D move (hold Shift to walk), Space jumps (again in the air: double
jump; at the blue panel: wall jump), C or U is the camera button (re-centre, near/far),
I J K L turn the camera, Enter pauses, F11 full screen. A game controller works too.
KEYS
exec ./build/release/qv27 -data=build/release/demo -window "$@"
