#include "host/snd/hostSndAdpcm.h"

namespace {

// 2 to the power of (scale + 11), from a table: a multiply by it is cheaper than a shift by a
// variable count, and a table keeps the compiler from turning it back into one.
constexpr int64_t kScale[16] = {
    int64_t{1} << 11, int64_t{1} << 12, int64_t{1} << 13, int64_t{1} << 14,
    int64_t{1} << 15, int64_t{1} << 16, int64_t{1} << 17, int64_t{1} << 18,
    int64_t{1} << 19, int64_t{1} << 20, int64_t{1} << 21, int64_t{1} << 22,
    int64_t{1} << 23, int64_t{1} << 24, int64_t{1} << 25, int64_t{1} << 26};

inline int32_t predict(int64_t nibble, int64_t scale, int64_t c1, int64_t c2, int32_t h1,
                       int32_t h2) {
    // 64-bit: scale 15 on nibble -8 lands outside 32 bits after the 11-bit shift.
    int64_t v = (nibble * scale + 1024 + c2 * h2 + c1 * h1) >> 11;
    // One test for both clamps: they seldom apply.
    if (__builtin_expect(static_cast<uint64_t>(v + 32767) > 65534, 0))
        v = v < 0 ? -32767 : 32767;
    return static_cast<int32_t>(v);
}

} // namespace

int hostSndAdpcmDecodeFrame(const uint8_t frame[DSP_FRAME_BYTES], uint8_t predScale,
                            const int16_t coef[16], hostSndAdpcmState& st, int from, int to,
                            int16_t* out) {
    const int64_t c1 = coef[((predScale >> 4) & 7) * 2];
    const int64_t c2 = coef[((predScale >> 4) & 7) * 2 + 1];
    const int64_t scale = kScale[predScale & 15];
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
        scale[k] = kScale[predScale[k] & 15];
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
