#!/usr/bin/env bash
# Installs what the build needs when it is missing (Debian; runs apt-get only as root).
set -euo pipefail
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v g++ >/dev/null || need+=(g++)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/png.h ] || need+=(libpng-dev)
# The window back end (window, keyboard, game controllers); the build runs headless without it.
[ -f /usr/include/SDL2/SDL.h ] || need+=(libsdl2-dev)
# The movie kit's decoders (FFmpeg); the build plays no movie without them.
[ -f /usr/include/x86_64-linux-gnu/libavformat/avformat.h ] || [ -f /usr/include/libavformat/avformat.h ] ||
    need+=(libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev)
# The font baker's glyph renderer (FreeType) and the font it renders (DejaVu Sans Bold);
# without them the game draws no text.
[ -f /usr/include/freetype2/ft2build.h ] || need+=(libfreetype-dev)
[ -f /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf ] || need+=(fonts-dejavu-core)
command -v pkg-config >/dev/null || need+=(pkg-config)
if [ "${QV27_WANT_CCACHE:-0}" = 1 ] && ! command -v ccache >/dev/null; then need+=(ccache); fi
# The tests of the window under a display of its own (skipped without them).
if [ "${QV27_WANT_XVFB:-0}" = 1 ]; then
    command -v Xvfb >/dev/null || need+=(xvfb)
    command -v xdotool >/dev/null || need+=(xdotool)
fi
if [ ${#need[@]} -gt 0 ]; then
    if [ "$(id -u)" = 0 ]; then
        apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null || true
    else
        echo "missing packages: ${need[*]} (install them, or run as root)" >&2
    fi
fi
