#!/usr/bin/env bash
# Builds QV27 and plays the demo data in a window (keyboard and game controllers) until the
# window is closed. Extra arguments go to the program (for example -input=FILE).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV27_TESTS=OFF >/dev/null
cmake --build build/release
exec ./build/release/qv27 -data=build/release/demo -window "$@"
