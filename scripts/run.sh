#!/usr/bin/env bash
# Builds QV27 and runs it headless on the demo data for a bounded number of frames, with
# the demo's pad script as the controller, and writes frame 300 as
# build/release/frame000300.png.
# Extra arguments go to the program (for example -frames=900 -png=600,800).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
launcher=()
if command -v ccache >/dev/null; then
    export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV27_TESTS=OFF "${launcher[@]}" >/dev/null
cmake --build build/release
./build/release/qv27 -data=build/release/demo -input=build/release/demo/DEMO.PAD -frames=600 \
    -png=300 -pngdir=build/release "$@"
