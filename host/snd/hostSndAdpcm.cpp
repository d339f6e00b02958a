#include "host/snd/hostSndAdpcm.h"

#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)

namespace {

constexpr int LANES = 8;

// One vector lane of hostSndAdpcmDecodeRuns: the run it decodes and where it stands there.
struct laneRec {
    const hostSndAdpcmRun* run; // null: idle
    const uint8_t* frame;
    uint32_t left; // frames still to decode, this one included
    int16_t* out;
    int predScale; // the given predictor and scale of its next frame, or -1
};

const uint8_t kSilentFrame[DSP_FRAME_BYTES] = {};
const int16_t kNoCoefs[16] = {};

// The history as one 32-bit lane: h1 in the low half, h2 in the high half, as the coefficient
// pair (c1, c2) lies, so one multiply-add of 16-bit pairs gives c1 * h1 + c2 * h2.
int32_t packHistory(const hostSndAdpcmState& st) {
    return static_cast<int32_t>(static_cast<uint16_t>(st.hist1) |
                                static_cast<uint32_t>(static_cast<uint16_t>(st.hist2)) << 16);
}

// Gives lane k the next run that has frames, or leaves it idle; the history of a run it
// takes goes into hist[k].
bool takeRun(laneRec& l, const hostSndAdpcmRun* runs, int n, int& next, int32_t& hist) {
    while (next < n && runs[next].count == 0)
        next++;
    if (next == n) {
        l = laneRec{nullptr, kSilentFrame, 0, nullptr, -1};
        hist = 0;
        return false;
    }
    const hostSndAdpcmRun& r = runs[next++];
    l = laneRec{&r, r.frames, r.count, r.out, r.firstPredScale};
    hist = packHistory(*r.st);
    return true;
}

// The low halves of the 32-bit lanes of a and b (16-bit values), as eight 16-bit lanes.
inline __m128i lowHalves(__m128i a, __m128i b) {
    return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16),
                           _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
}

// The 16-bit words of eight rows turned into eight columns: column k (lane k's samples)
// stored at out[k].
inline void storeColumns(const __m128i r[8], int16_t* const out[LANES], int at) {
    const __m128i t0 = _mm_unpacklo_epi16(r[0], r[1]), t1 = _mm_unpackhi_epi16(r[0], r[1]);
    const __m128i t2 = _mm_unpacklo_epi16(r[2], r[3]), t3 = _mm_unpackhi_epi16(r[2], r[3]);
    const __m128i t4 = _mm_unpacklo_epi16(r[4], r[5]), t5 = _mm_unpackhi_epi16(r[4], r[5]);
    const __m128i t6 = _mm_unpacklo_epi16(r[6], r[7]), t7 = _mm_unpackhi_epi16(r[6], r[7]);
    const __m128i u0 = _mm_unpacklo_epi32(t0, t2), u1 = _mm_unpackhi_epi32(t0, t2);
    const __m128i u2 = _mm_unpacklo_epi32(t1, t3), u3 = _mm_unpackhi_epi32(t1, t3);
    const __m128i u4 = _mm_unpacklo_epi32(t4, t6), u5 = _mm_unpackhi_epi32(t4, t6);
    const __m128i u6 = _mm_unpacklo_epi32(t5, t7), u7 = _mm_unpackhi_epi32(t5, t7);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out[0] + at), _mm_unpacklo_epi64(u0, u4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out[1] + at), _mm_unpackhi_epi64(u0, u4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out[2] + at), _mm_unpacklo_epi64(u1, u5));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out[3] + at), _mm_unpackhi_epi64(u1, u5));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out[4] + at), _mm_unpacklo_epi64(u2, u6));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out[5] + at), _mm_unpackhi_epi64(u2, u6));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out[6] + at), _mm_unpacklo_epi64(u3, u7));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out[7] + at), _mm_unpackhi_epi64(u3, u7));
}

// Sample j's nibble sits in one 16-bit half of the frame's bytes 0-3 (halves 0 and 1) or
// 4-7 (halves 2 and 3), at this bit (little-endian words: byte 1 is the high byte of half 0).
constexpr int kNibbleHalf[DSP_FRAME_SAMPLES] = {0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
constexpr int kNibbleBit[DSP_FRAME_SAMPLES] = {12, 8, 4, 0, 12, 8, 4, 0, 12, 8, 4, 0, 12, 8};

} // namespace

// The prediction in 32-bit lanes, exactly as the 64-bit sum above:
//
//     (n * 2^(scale + 11) + 1024 + c1 * h1 + c2 * h2) >> 11
//   = ((c1 * h1 + c2 * h2 + 1024 - 65536) >> 11) + 32 + (n << scale)
//
// n << (scale + 11) is a whole multiple of 2^11 and so is 65536, so both come out of the
// floor whole. c1 * h1 + c2 * h2 lies in [-2^31 + 2^16, 2^31] (2^31 only with all four at
// -32768), which the multiply-add wraps; less 64512 it lies inside 32 bits again. The
// clamp: a saturating pack to 16 bits, then the floor raised to -32767. n << scale comes
// from a multiply-add too, of n in both halves by (2^scale, 0), or (2^14, 2^14) for scale 15.
void hostSndAdpcmDecodeRuns(const hostSndAdpcmRun* runs, int n) {
    laneRec lane[LANES];
    alignas(16) int32_t hist[LANES];
    int next = 0, busy = 0;
    for (int k = 0; k < LANES; k++)
        busy += takeRun(lane[k], runs, n, next, hist[k]);
    if (busy == 0)
        return;
    int16_t sink[2 * DSP_FRAME_SAMPLES];
    __m128i ha = _mm_load_si128(reinterpret_cast<const __m128i*>(hist));
    __m128i hb = _mm_load_si128(reinterpret_cast<const __m128i*>(hist + 4));
    __m128i prev = lowHalves(ha, hb); // h1 of every lane
    const __m128i bias = _mm_set1_epi32(1024 - 65536);
    const __m128i back = _mm_set1_epi32(32);
    const __m128i lowest = _mm_set1_epi16(-32767);
    for (;;) {
        // The frame of each lane: its bytes, its coefficient pair and its scale's multipliers.
        alignas(16) uint64_t bytes[LANES];
        int32_t pair[LANES], mul[LANES];
        int16_t* out[LANES];
        for (int k = 0; k < LANES; k++) {
            laneRec& l = lane[k];
            std::memcpy(&bytes[k], l.frame, DSP_FRAME_BYTES);
            const int ps = l.predScale >= 0 ? l.predScale : l.frame[0];
            const int16_t* coef = l.run ? l.run->coef : kNoCoefs;
            pair[k] = static_cast<int32_t>(
                static_cast<uint16_t>(coef[((ps >> 4) & 7) * 2]) |
                static_cast<uint32_t>(static_cast<uint16_t>(coef[((ps >> 4) & 7) * 2 + 1])) << 16);
            mul[k] = (ps & 15) < 15 ? 1 << (ps & 15) : 0x40004000;
            out[k] = l.run ? l.out : sink;
        }
        const __m128i ca = _mm_setr_epi32(pair[0], pair[1], pair[2], pair[3]);
        const __m128i cb = _mm_setr_epi32(pair[4], pair[5], pair[6], pair[7]);
        const __m128i ma = _mm_setr_epi32(mul[0], mul[1], mul[2], mul[3]);
        const __m128i mb = _mm_setr_epi32(mul[4], mul[5], mul[6], mul[7]);
        // Each lane's bytes 0-3 and 4-7, and from them each 16-bit half in both halves.
        __m128i half[2][4];
        for (int g = 0; g < 2; g++) {
            const __m128 q0 = _mm_castsi128_ps(
                _mm_load_si128(reinterpret_cast<const __m128i*>(bytes + 4 * g)));
            const __m128 q1 = _mm_castsi128_ps(
                _mm_load_si128(reinterpret_cast<const __m128i*>(bytes + 4 * g + 2)));
            const __m128i lo = _mm_castps_si128(_mm_shuffle_ps(q0, q1, _MM_SHUFFLE(2, 0, 2, 0)));
            const __m128i hi = _mm_castps_si128(_mm_shuffle_ps(q0, q1, _MM_SHUFFLE(3, 1, 3, 1)));
            half[g][0] = _mm_shufflehi_epi16(_mm_shufflelo_epi16(lo, 0xA0), 0xA0);
            half[g][1] = _mm_shufflehi_epi16(_mm_shufflelo_epi16(lo, 0xF5), 0xF5);
            half[g][2] = _mm_shufflehi_epi16(_mm_shufflelo_epi16(hi, 0xA0), 0xA0);
            half[g][3] = _mm_shufflehi_epi16(_mm_shufflelo_epi16(hi, 0xF5), 0xF5);
        }
        __m128i row[16];
        [&]<int... J>(std::integer_sequence<int, J...>) {
            (
                [&] {
                    constexpr int h = kNibbleHalf[J], shift = 12 - kNibbleBit[J];
                    const __m128i na =
                        _mm_srai_epi16(_mm_slli_epi16(half[0][h], shift), 12);
                    const __m128i nb =
                        _mm_srai_epi16(_mm_slli_epi16(half[1][h], shift), 12);
                    const __m128i xa = _mm_add_epi32(_mm_madd_epi16(na, ma), back);
                    const __m128i xb = _mm_add_epi32(_mm_madd_epi16(nb, mb), back);
                    __m128i va = _mm_add_epi32(_mm_madd_epi16(ha, ca), bias);
                    __m128i vb = _mm_add_epi32(_mm_madd_epi16(hb, cb), bias);
                    va = _mm_add_epi32(_mm_srai_epi32(va, 11), xa);
                    vb = _mm_add_epi32(_mm_srai_epi32(vb, 11), xb);
                    const __m128i v = _mm_max_epi16(_mm_packs_epi32(va, vb), lowest);
                    ha = _mm_unpacklo_epi16(v, prev);
                    hb = _mm_unpackhi_epi16(v, prev);
                    prev = v;
                    row[J] = v;
                }(),
                ...);
        }(std::make_integer_sequence<int, DSP_FRAME_SAMPLES>{});
        row[14] = row[15] = prev;
        storeColumns(row, out, 0);
        storeColumns(row + 8, out, 8);
        // On to the next frame; a lane whose run has ended hands its history back and takes
        // the next run.
        bool ended = false;
        for (int k = 0; k < LANES; k++) {
            laneRec& l = lane[k];
            if (!l.run)
                continue;
            l.predScale = -1;
            l.frame += l.run->stride;
            l.out += DSP_FRAME_SAMPLES;
            ended |= --l.left == 0;
        }
        if (!ended)
            continue;
        _mm_store_si128(reinterpret_cast<__m128i*>(hist), ha);
        _mm_store_si128(reinterpret_cast<__m128i*>(hist + 4), hb);
        for (int k = 0; k < LANES; k++) {
            laneRec& l = lane[k];
            if (!l.run || l.left > 0)
                continue;
            l.run->st->hist1 = static_cast<int16_t>(hist[k] & 0xFFFF);
            l.run->st->hist2 = static_cast<int16_t>(hist[k] >> 16);
            busy -= !takeRun(l, runs, n, next, hist[k]);
        }
        if (busy == 0)
            return;
        ha = _mm_load_si128(reinterpret_cast<const __m128i*>(hist));
        hb = _mm_load_si128(reinterpret_cast<const __m128i*>(hist + 4));
        prev = lowHalves(ha, hb);
    }
}

#else

void hostSndAdpcmDecodeRuns(const hostSndAdpcmRun* runs, int n) {
    for (int i = 0; i < n; i++) {
        const hostSndAdpcmRun& r = runs[i];
        for (uint32_t f = 0; f < r.count; f++) {
            const uint8_t* frame = r.frames + static_cast<uint64_t>(f) * r.stride;
            const uint8_t ps = f == 0 && r.firstPredScale >= 0
                                   ? static_cast<uint8_t>(r.firstPredScale)
                                   : frame[0];
            hostSndAdpcmDecodeFrame(frame, ps, r.coef, *r.st, 0, DSP_FRAME_SAMPLES,
                                    r.out + static_cast<uint64_t>(f) * DSP_FRAME_SAMPLES);
        }
    }
}

#endif
