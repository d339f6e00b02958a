#!/usr/bin/env bash
# Builds QV27 and plays the demo data in a window (keyboard and game controllers) until the
# window is closed. Extra arguments go to the program (for example -input=FILE).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/lib.sh
qv27_configure build/release Release -DQV27_TESTS=OFF
cmake --build build/release
exec ./build/release/qv27 -data=build/release/demo -window "$@"
