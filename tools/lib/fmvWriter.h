// Movie writer for tests and the demo: lossless FFV1 pictures and 16-bit PCM sound tracks
// in a Matroska container, which the movie kit (host/fmv) reads whatever name the file is
// stored under. Pictures are drawn and sound synthesised by callbacks; the output repeats
// byte for byte. Also makes damaged copies of a movie's bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct fmvMovieLayout {
    uint32_t width = 64;
    uint32_t height = 48;
    uint32_t frames = 10;
    uint32_t fps = 30;
    int soundTracks = 1; // sound tracks (0: none)
    uint32_t sampleRate = 32000;
    // Draws frame `frame` (0-based) as RGBA rows of `width` pixels.
    std::function<void(uint32_t frame, uint8_t* rgba)> draw;
    // Sample `index` of a track's channel (0 left, 1 right), -1..1; null: silence.
    std::function<float(int track, uint32_t index, int channel)> sound;
};

// Fills `out` with the movie; false with `error` set when FFmpeg is missing or refuses.
bool fmvWrite(const fmvMovieLayout& layout, std::vector<uint8_t>& out, std::string& error);
bool fmvWriteFile(const fmvMovieLayout& layout, const char* path, std::string& error);

// Picture of frame `frame`: a plain colour that changes with the frame number (red = frame x
// 8, green = 255 - frame x 8, blue 64): tests read frame numbers back from pixels.
void fmvDrawNumbered(uint32_t frame, uint32_t width, uint32_t height, uint8_t* rgba);
// The red channel fmvDrawNumbered gives frame `frame`.
uint8_t fmvNumberedRed(uint32_t frame);

// The demo's logo movie: 1 s at 30 frames a second, 160 x 120, with a three-note jingle.
fmvMovieLayout fmvLogoLayout();

// Damaged copies: the first `keep` bytes; or every `step`-th byte from `first` on with its
// bits flipped by `mask`.
std::vector<uint8_t> fmvTruncate(const std::vector<uint8_t>& bytes, size_t keep);
std::vector<uint8_t> fmvFlipBits(const std::vector<uint8_t>& bytes, size_t first, size_t step,
                                 uint8_t mask);
