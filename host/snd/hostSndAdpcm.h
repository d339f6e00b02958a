// The console's 4-bit DSP-ADPCM: 8-byte frames of 14 samples. A frame's first byte holds
// the predictor (high nibble, 0-7: which of the eight coefficient pairs) and the scale
// exponent (low nibble); the seven bytes after it hold 14 signed nibbles, high nibble first.
// Each sample is
//
//     s = clamp(((n << scale) << 11) + 1024 + c1 * h1 + c2 * h2) >> 11, -32767, 32767)
//
// with n the nibble (8-15 meaning -8 to -1), c1 and c2 the predictor's coefficient pair
// (fixed point with 11 fraction bits) and h1, h2 the two samples decoded before it (the
// history, carried from frame to frame). A sound that loops keeps a loop context: the
// predictor and scale of the frame its loop starts in and the history just before the loop
// start, restored whenever playback jumps back there.
#pragma once

#include <cstdint>

constexpr int DSP_FRAME_BYTES = 8;
constexpr int DSP_FRAME_SAMPLES = 14;

// The decoder information of one channel, as a bank or a stream header carries it.
struct hostSndAdpcmInfo {
    int16_t coef[16]; // eight pairs (c1, c2)
    uint16_t gain;
    uint16_t predScale; // predictor and scale of the first frame
    int16_t hist1, hist2;
    uint16_t loopPredScale;
    int16_t loopHist1, loopHist2;
};

// Bytes of one channel's decoder information in a file: 23 16-bit values in the order above.
constexpr int DSP_INFO_BYTES = 46;

// Decoder state of one channel: the two samples decoded last.
struct hostSndAdpcmState {
    int32_t hist1, hist2;
};

// Decodes the samples `from` to `to` - 1 (0 <= from <= to <= 14) of one frame into `out`,
// taking predictor and scale from `predScale` (the frame's own first byte unless a loop
// context stands in for it) and carrying `st` on. Returns the number written.
int hostSndAdpcmDecodeFrame(const uint8_t frame[DSP_FRAME_BYTES], uint8_t predScale,
                            const int16_t coef[16], hostSndAdpcmState& st, int from, int to,
                            int16_t* out);

// One channel's run of whole frames for hostSndAdpcmDecodeRuns.
struct hostSndAdpcmRun {
    const uint8_t* frames; // the first frame
    uint32_t stride;       // bytes from one frame to the next (8 a channel of interleaved data)
    uint32_t count;        // frames to decode
    int firstPredScale;    // predictor and scale of the first frame instead of its own byte, or -1
    const int16_t* coef;
    hostSndAdpcmState* st;
    int16_t* out; // count * 14 samples; the two past them may be written too (and mean nothing)
};

// Decodes `n` runs: the same samples and history as hostSndAdpcmDecodeFrame on each of their
// frames in turn. Each sample waits on the two before it, so one channel alone keeps the
// processor waiting; sixteen channels (eight without AVX2) go through together, a frame each
// at a time, in vector lanes, and a lane whose run ends takes the next run.
void hostSndAdpcmDecodeRuns(const hostSndAdpcmRun* runs, int n);

// Chooses the vectors hostSndAdpcmDecodeRuns works in: true (the default) takes AVX2 where the
// processor has it, false the SSE2 that every x86-64 processor has. Both give the same
// samples; tests run both.
void hostSndAdpcmSetWide(bool wide);

// Bytes of ADPCM data that hold `samples` samples of one channel (whole frames).
inline uint64_t hostSndAdpcmBytes(uint64_t samples) {
    return (samples + DSP_FRAME_SAMPLES - 1) / DSP_FRAME_SAMPLES * DSP_FRAME_BYTES;
}
