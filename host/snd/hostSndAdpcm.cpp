#include "host/snd/hostSndAdpcm.h"

namespace {

// `scale` is 2 to the power of (the frame's scale + 11).
inline int32_t predict(int64_t nibble, int64_t scale, int64_t c1, int64_t c2, int32_t h1,
                       int32_t h2) {
    // 64-bit: scale 15 on nibble -8 lands outside 32 bits after the 11-bit shift. The part
    // that does not wait for the previous sample is summed first.
    int64_t v = (nibble * scale + 1024 + c2 * h2 + c1 * h1) >> 11;
    if (v > 32767)
        v = 32767;
    if (v < -32767)
        v = -32767;
    return static_cast<int32_t>(v);
}

} // namespace

int hostSndAdpcmDecodeFrame(const uint8_t frame[DSP_FRAME_BYTES], uint8_t predScale,
                            const int16_t coef[16], hostSndAdpcmState& st, int from, int to,
                            int16_t* out) {
    const int64_t c1 = coef[((predScale >> 4) & 7) * 2];
    const int64_t c2 = coef[((predScale >> 4) & 7) * 2 + 1];
    const int64_t scale = int64_t{1} << ((predScale & 15) + 11);
    int32_t h1 = st.hist1, h2 = st.hist2;
    if (from == 0 && to == DSP_FRAME_SAMPLES) {
        // The whole frame: two nibbles a byte, each sign-extended by an arithmetic shift.
        for (int b = 0; b < 7; b++) {
            int32_t byte = static_cast<int8_t>(frame[1 + b]);
            int32_t s = predict(byte >> 4, scale, c1, c2, h1, h2);
            out[2 * b] = static_cast<int16_t>(s);
            h2 = h1;
            h1 = s;
            s = predict(static_cast<int8_t>(byte << 4) >> 4, scale, c1, c2, h1, h2);
            out[2 * b + 1] = static_cast<int16_t>(s);
            h2 = h1;
            h1 = s;
        }
        st.hist1 = h1;
        st.hist2 = h2;
        return DSP_FRAME_SAMPLES;
    }
    int n = 0;
    for (int i = from; i < to; i++) {
        uint8_t byte = frame[1 + i / 2];
        int32_t nibble = (i & 1) ? (byte & 15) : (byte >> 4);
        if (nibble >= 8)
            nibble -= 16;
        int32_t s = predict(nibble, scale, c1, c2, h1, h2);
        out[n++] = static_cast<int16_t>(s);
        h2 = h1;
        h1 = s;
    }
    st.hist1 = h1;
    st.hist2 = h2;
    return n;
}

void hostSndAdpcmDecodeFrames4(const uint8_t* const frame[4], const uint8_t predScale[4],
                               const int16_t* const coef[4], hostSndAdpcmState* const st[4],
                               int16_t* const out[4]) {
    int64_t c1[4], c2[4], scale[4];
    int32_t h1[4], h2[4];
    for (int k = 0; k < 4; k++) {
        c1[k] = coef[k][((predScale[k] >> 4) & 7) * 2];
        c2[k] = coef[k][((predScale[k] >> 4) & 7) * 2 + 1];
        scale[k] = int64_t{1} << ((predScale[k] & 15) + 11);
        h1[k] = st[k]->hist1;
        h2[k] = st[k]->hist2;
    }
    for (int b = 0; b < 7; b++) {
        for (int half = 0; half < 2; half++) {
#pragma GCC unroll 4
            for (int k = 0; k < 4; k++) {
                int32_t byte = static_cast<int8_t>(frame[k][1 + b]);
                int32_t nibble = half == 0 ? byte >> 4 : static_cast<int8_t>(byte << 4) >> 4;
                int32_t s = predict(nibble, scale[k], c1[k], c2[k], h1[k], h2[k]);
                out[k][2 * b + half] = static_cast<int16_t>(s);
                h2[k] = h1[k];
                h1[k] = s;
            }
        }
    }
    for (int k = 0; k < 4; k++) {
        st[k]->hist1 = h1[k];
        st[k]->hist2 = h2[k];
    }
}
