#include "host/snd/hostSndAdpcm.h"

int hostSndAdpcmDecodeFrame(const uint8_t frame[DSP_FRAME_BYTES], uint8_t predScale,
                            const int16_t coef[16], hostSndAdpcmState& st, int from, int to,
                            int16_t* out) {
    const int32_t c1 = coef[((predScale >> 4) & 7) * 2];
    const int32_t c2 = coef[((predScale >> 4) & 7) * 2 + 1];
    const int shift = predScale & 15;
    int32_t h1 = st.hist1, h2 = st.hist2;
    int n = 0;
    for (int i = from; i < to; i++) {
        uint8_t byte = frame[1 + i / 2];
        int32_t nibble = (i & 1) ? (byte & 15) : (byte >> 4);
        if (nibble >= 8)
            nibble -= 16;
        // 64-bit: scale 15 on nibble -8 lands outside 32 bits after the 11-bit shift.
        int64_t v = ((static_cast<int64_t>(nibble) << shift) << 11) + 1024 +
                    static_cast<int64_t>(c1) * h1 + static_cast<int64_t>(c2) * h2;
        v >>= 11;
        int32_t s = v > 32767 ? 32767 : v < -32767 ? -32767 : static_cast<int32_t>(v);
        out[n++] = static_cast<int16_t>(s);
        h2 = h1;
        h1 = s;
    }
    st.hist1 = h1;
    st.hist2 = h2;
    return n;
}
