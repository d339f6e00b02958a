// Our own encoder for the console's 4-bit DSP-ADPCM (the format is described in
// host/snd/hostSndAdpcm.h). It picks eight predictor pairs that fit the sound (second-order
// predictors fitted frame by frame, gathered into eight groups), then for each frame the
// predictor and scale whose decoded result comes closest to the input, simulating the
// decoder sample by sample so that the history it carries is the decoder's own.
#pragma once

#include "host/snd/hostSndAdpcm.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct dspEncoded {
    std::vector<uint8_t> bytes;   // whole 8-byte frames
    hostSndAdpcmInfo info;        // coefficients, start state and the loop context
    std::vector<int16_t> decoded; // what the decoder will make of it, one sample per input
};

// Encodes `count` samples of one channel. The loop context is taken at `loopStart` (the
// predictor and scale of its frame and the two decoded samples before it).
dspEncoded dspAdpcmEncode(const int16_t* pcm, size_t count, uint32_t loopStart);
