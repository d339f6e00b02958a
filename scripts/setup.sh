#!/usr/bin/env bash
# Installs what the build needs when it is missing (Debian; runs apt-get only as root).
# Required: the compiler and build tools, libpng (and GoogleTest for the tests,
# QV27_WANT_TESTS=1); without one the script says in one line which packages to install and
# stops with status 1. Optional: SDL2 (the window), FFmpeg's libraries (movies), FreeType and
# its font (the demo's text); without them the build goes on and says what it lacks.
set -euo pipefail
required() {
    local need=()
    command -v cmake >/dev/null || need+=(cmake)
    command -v ninja >/dev/null || need+=(ninja-build)
    command -v g++ >/dev/null || need+=(g++)
    [ -f /usr/include/png.h ] || need+=(libpng-dev)
    if [ "${QV27_WANT_TESTS:-0}" = 1 ]; then
        [ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
    fi
    echo "${need[*]}"
}
optional() {
    local need=()
    # The window back end (window, keyboard, game controllers); the build runs headless without it.
    [ -f /usr/include/SDL2/SDL.h ] || need+=(libsdl2-dev)
    # The movie kit's decoders (FFmpeg); the build plays no movie without them.
    [ -f /usr/include/x86_64-linux-gnu/libavformat/avformat.h ] ||
        [ -f /usr/include/libavformat/avformat.h ] ||
        need+=(libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev)
    command -v pkg-config >/dev/null || need+=(pkg-config)
    # The font baker's glyph renderer (FreeType) and the font it renders (DejaVu Sans Bold);
    # without them the game draws no text.
    [ -f /usr/include/freetype2/ft2build.h ] || need+=(libfreetype-dev)
    [ -f /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf ] || need+=(fonts-dejavu-core)
    if [ "${QV27_WANT_CCACHE:-0}" = 1 ] && ! command -v ccache >/dev/null; then need+=(ccache); fi
    # The tests of the window under a display of its own (skipped without them).
    if [ "${QV27_WANT_XVFB:-0}" = 1 ]; then
        command -v Xvfb >/dev/null || need+=(xvfb)
        command -v xdotool >/dev/null || need+=(xdotool)
    fi
    echo "${need[*]}"
}
need="$(required) $(optional)"
need=$(echo $need)
if [ -n "$need" ] && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    # shellcheck disable=SC2086
    { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $need >/dev/null; } ||
        true
fi
missing=$(required)
if [ -n "$missing" ]; then
    echo "qv27: missing packages: $missing (install them, or run this as root on Debian)" >&2
    exit 1
fi
lacking=$(optional)
if [ -n "$lacking" ]; then
    echo "qv27: optional packages not installed: $lacking (the build goes on without them; README.md says what it lacks)" >&2
fi
