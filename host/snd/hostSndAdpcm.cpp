#include "host/snd/hostSndAdpcm.h"

#include <cstring>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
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

#if defined(__x86_64__)

namespace {

constexpr int LANES = 8;

const uint8_t kSilentFrame[DSP_FRAME_BYTES] = {};
const int16_t kNoCoefs[16] = {};

// The vector lanes of hostSndAdpcmDecodeRuns: the run each decodes and where it stands there.
// An idle lane decodes a silent frame into a sink.
struct lanes {
    const hostSndAdpcmRun* runs;
    int n, next, busy;
    const hostSndAdpcmRun* run[LANES]; // null: idle
    const uint8_t* frame[LANES];
    int16_t* out[LANES];
    uint32_t left[LANES]; // frames still to decode, this one included
    int predScale[LANES]; // the given predictor and scale of the next frame, or -1
    alignas(32) int32_t hist[LANES];
    int16_t sink[2 * DSP_FRAME_SAMPLES];
};

// The history as one 32-bit lane: h1 in the low half, h2 in the high half, as the coefficient
// pair (c1, c2) lies, so one multiply-add of 16-bit pairs gives c1 * h1 + c2 * h2.
inline int32_t packHistory(const hostSndAdpcmState& st) {
    return static_cast<int32_t>(static_cast<uint16_t>(st.hist1) |
                                static_cast<uint32_t>(static_cast<uint16_t>(st.hist2)) << 16);
}

// Gives lane k the next run that has frames, or leaves it idle; false when it is idle.
inline bool takeRun(lanes& ls, int k) {
    while (ls.next < ls.n && ls.runs[ls.next].count == 0)
        ls.next++;
    if (ls.next == ls.n) {
        ls.run[k] = nullptr;
        ls.frame[k] = kSilentFrame;
        ls.out[k] = ls.sink;
        ls.left[k] = 0;
        ls.predScale[k] = -1;
        ls.hist[k] = 0;
        return false;
    }
    const hostSndAdpcmRun& r = ls.runs[ls.next++];
    ls.run[k] = &r;
    ls.frame[k] = r.frames;
    ls.out[k] = r.out;
    ls.left[k] = r.count;
    ls.predScale[k] = r.firstPredScale;
    ls.hist[k] = packHistory(*r.st);
    return true;
}

inline void startLanes(lanes& ls, const hostSndAdpcmRun* runs, int n) {
    ls.runs = runs;
    ls.n = n;
    ls.next = ls.busy = 0;
    for (int k = 0; k < LANES; k++)
        ls.busy += takeRun(ls, k);
}

// Each lane's coefficient pair (c1 low, c2 high) and the multipliers of its scale for its
// frame: (2^scale, 0) in 16-bit halves, or (2^14, 2^14) for scale 15. The vectors are put
// together from these one value at a time: one wide load of values just stored one by one
// would wait for the stores to leave the processor, that is for the frame before to end.
inline void frameSetUp(const lanes& ls, int32_t pair[LANES], int32_t mul[LANES]) {
    for (int k = 0; k < LANES; k++) {
        const int ps = ls.predScale[k] >= 0 ? ls.predScale[k] : ls.frame[k][0];
        const int16_t* coef = ls.run[k] ? ls.run[k]->coef : kNoCoefs;
        pair[k] = static_cast<int32_t>(
            static_cast<uint16_t>(coef[((ps >> 4) & 7) * 2]) |
            static_cast<uint32_t>(static_cast<uint16_t>(coef[((ps >> 4) & 7) * 2 + 1])) << 16);
        mul[k] = (ps & 15) < 15 ? 1 << (ps & 15) : 0x40004000;
    }
}

// The bytes of the frames of lanes k and k + 1.
inline __m128i frameBytes2(const lanes& ls, int k) {
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(ls.frame[k])),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(ls.frame[k + 1])));
}

// Moves every lane on to its next frame; true when a run has ended.
inline bool frameDone(lanes& ls) {
    bool ended = false;
    for (int k = 0; k < LANES; k++) {
        if (!ls.run[k])
            continue;
        ls.predScale[k] = -1;
        ls.frame[k] += ls.run[k]->stride;
        ls.out[k] += DSP_FRAME_SAMPLES;
        ended |= --ls.left[k] == 0;
    }
    return ended;
}

// A lane whose run has ended hands its history (in hist) back and takes the next run;
// false when every lane is idle.
inline bool handOver(lanes& ls) {
    for (int k = 0; k < LANES; k++) {
        if (!ls.run[k] || ls.left[k] > 0)
            continue;
        ls.run[k]->st->hist1 = static_cast<int16_t>(ls.hist[k] & 0xFFFF);
        ls.run[k]->st->hist2 = static_cast<int16_t>(ls.hist[k] >> 16);
        ls.busy -= !takeRun(ls, k);
    }
    return ls.busy > 0;
}

// The 16-bit words of eight rows turned into eight columns: column k (lane k's samples)
// stored at out[k] + at.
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

// The prediction in 32-bit lanes, exactly as the 64-bit sum of predict():
//
//     (n * 2^(scale + 11) + 1024 + c1 * h1 + c2 * h2) >> 11
//   = ((c1 * h1 + c2 * h2 + 1024 - 65536) >> 11) + 32 + (n << scale)
//
// n << (scale + 11) is a whole multiple of 2^11 and so is 65536, so both come out of the
// floor whole. c1 * h1 + c2 * h2 lies in [-2^31 + 2^16, 2^31] (2^31 only with all four at
// -32768), which the multiply-add wraps; less 64512 it lies inside 32 bits again. The
// clamp: a saturating pack to 16 bits, then the floor raised to -32767. n << scale comes
// from a multiply-add too, of n in both halves by the scale's multipliers. The new history
// (h1, h2) is the new sample beside the one before it.
constexpr int32_t kBias = 1024 - 65536;

// Eight lanes as two vectors of four (SSE2, which every x86-64 processor has).
void decodeRuns4(const hostSndAdpcmRun* runs, int n) {
    lanes ls;
    startLanes(ls, runs, n);
    if (ls.busy == 0)
        return;
    const __m128i bias = _mm_set1_epi32(kBias);
    const __m128i back = _mm_set1_epi32(32);
    const __m128i lowest = _mm_set1_epi16(-32767);
    for (;;) {
        __m128i ha = _mm_load_si128(reinterpret_cast<const __m128i*>(ls.hist));
        __m128i hb = _mm_load_si128(reinterpret_cast<const __m128i*>(ls.hist + 4));
        // h1 of every lane, as the samples come out of the pack.
        __m128i prev = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(ha, 16), 16),
                                       _mm_srai_epi32(_mm_slli_epi32(hb, 16), 16));
        bool ended = false;
        while (!ended) {
            int32_t pair[LANES], mul[LANES];
            frameSetUp(ls, pair, mul);
            const __m128i ca = _mm_setr_epi32(pair[0], pair[1], pair[2], pair[3]);
            const __m128i cb = _mm_setr_epi32(pair[4], pair[5], pair[6], pair[7]);
            const __m128i ma = _mm_setr_epi32(mul[0], mul[1], mul[2], mul[3]);
            const __m128i mb = _mm_setr_epi32(mul[4], mul[5], mul[6], mul[7]);
            // Each lane's bytes 0-3 and 4-7, and from them each 16-bit half in both halves.
            __m128i half[2][4];
            for (int g = 0; g < 2; g++) {
                const __m128 q0 = _mm_castsi128_ps(frameBytes2(ls, 4 * g));
                const __m128 q1 = _mm_castsi128_ps(frameBytes2(ls, 4 * g + 2));
                const __m128i lo =
                    _mm_castps_si128(_mm_shuffle_ps(q0, q1, _MM_SHUFFLE(2, 0, 2, 0)));
                const __m128i hi =
                    _mm_castps_si128(_mm_shuffle_ps(q0, q1, _MM_SHUFFLE(3, 1, 3, 1)));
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
                        const __m128i na = _mm_srai_epi16(_mm_slli_epi16(half[0][h], shift), 12);
                        const __m128i nb = _mm_srai_epi16(_mm_slli_epi16(half[1][h], shift), 12);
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
            }
            (std::make_integer_sequence<int, DSP_FRAME_SAMPLES>{});
            row[14] = row[15] = prev;
            storeColumns(row, ls.out, 0);
            storeColumns(row + 8, ls.out, 8);
            ended = frameDone(ls);
        }
        _mm_store_si128(reinterpret_cast<__m128i*>(ls.hist), ha);
        _mm_store_si128(reinterpret_cast<__m128i*>(ls.hist + 4), hb);
        if (!handOver(ls))
            return;
    }
}

// Eight lanes in one vector, on processors with AVX2: the same operations, so the same
// samples bit for bit. Pack and unpack work within each 128-bit half, so a sample vector
// holds lanes 0-3 in the low half and 4-7 in the high one (each twice), and the history
// comes out in lane order. The lanes' frames are gathered and set up in vectors too: where
// each lane reads and writes, and how far it steps a frame, are kept as 64-bit addresses.
struct wideLanes {
    const hostSndAdpcmRun* runs;
    int n, next, busy;
    const hostSndAdpcmRun* run[LANES]; // null: idle
    uint32_t end[LANES];               // the frame count at which its run is done
    alignas(32) uint64_t frame[LANES], stride[LANES], coef[LANES], out[LANES], step[LANES];
    alignas(32) int32_t predScale[LANES], hist[LANES];
    int16_t sink[2 * DSP_FRAME_SAMPLES];
};

// Gives lane k the next run that has frames at frame count f, or leaves it idle (reading a
// silent frame, writing into the sink, stepping nowhere); false when it is idle.
inline bool takeWideRun(wideLanes& ls, int k, uint32_t f) {
    while (ls.next < ls.n && ls.runs[ls.next].count == 0)
        ls.next++;
    if (ls.next == ls.n) {
        ls.run[k] = nullptr;
        ls.end[k] = UINT32_MAX;
        ls.frame[k] = reinterpret_cast<uintptr_t>(kSilentFrame);
        ls.coef[k] = reinterpret_cast<uintptr_t>(kNoCoefs);
        ls.out[k] = reinterpret_cast<uintptr_t>(ls.sink);
        ls.stride[k] = ls.step[k] = 0;
        ls.predScale[k] = -1;
        ls.hist[k] = 0;
        return false;
    }
    const hostSndAdpcmRun& r = ls.runs[ls.next++];
    ls.run[k] = &r;
    ls.end[k] = f + r.count;
    ls.frame[k] = reinterpret_cast<uintptr_t>(r.frames);
    ls.coef[k] = reinterpret_cast<uintptr_t>(r.coef);
    ls.out[k] = reinterpret_cast<uintptr_t>(r.out);
    ls.stride[k] = r.stride;
    ls.step[k] = sizeof(int16_t) * DSP_FRAME_SAMPLES;
    ls.predScale[k] = r.firstPredScale;
    ls.hist[k] = packHistory(*r.st);
    return true;
}

__attribute__((target("avx2"))) inline __m256i load4x64(const uint64_t* p) {
    return _mm256_setr_epi64x(static_cast<long long>(p[0]), static_cast<long long>(p[1]),
                              static_cast<long long>(p[2]), static_cast<long long>(p[3]));
}

__attribute__((target("avx2"))) void decodeRuns8(const hostSndAdpcmRun* runs, int n) {
    wideLanes ls;
    ls.runs = runs;
    ls.n = n;
    ls.next = ls.busy = 0;
    for (int k = 0; k < LANES; k++)
        ls.busy += takeWideRun(ls, k, 0);
    if (ls.busy == 0)
        return;
    const __m256i bias = _mm256_set1_epi32(kBias);
    const __m256i back = _mm256_set1_epi32(32);
    const __m256i lowest = _mm256_set1_epi16(-32767);
    const __m256i none = _mm256_set1_epi32(-1);
    const __m256i byteMask = _mm256_set1_epi32(0xFF);
    const __m256i scaleMask = _mm256_set1_epi32(15);
    const __m256i predMask = _mm256_set1_epi32(7 * 4);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i top = _mm256_set1_epi32(0x40004000);
    uint32_t f = 0;
    for (;;) {
        // The lanes as they stand: built from the values one at a time (a wide load of values
        // just stored one by one would wait for the stores to leave the processor).
        __m256i frameLo = load4x64(ls.frame), frameHi = load4x64(ls.frame + 4);
        const __m256i strideLo = load4x64(ls.stride), strideHi = load4x64(ls.stride + 4);
        const __m256i coefLo = load4x64(ls.coef), coefHi = load4x64(ls.coef + 4);
        __m256i outLo = load4x64(ls.out), outHi = load4x64(ls.out + 4);
        const __m256i stepLo = load4x64(ls.step), stepHi = load4x64(ls.step + 4);
        __m256i given =
            _mm256_setr_epi32(ls.predScale[0], ls.predScale[1], ls.predScale[2], ls.predScale[3],
                              ls.predScale[4], ls.predScale[5], ls.predScale[6], ls.predScale[7]);
        __m256i h = _mm256_setr_epi32(ls.hist[0], ls.hist[1], ls.hist[2], ls.hist[3], ls.hist[4],
                                      ls.hist[5], ls.hist[6], ls.hist[7]);
        const __m256i h1 = _mm256_srai_epi32(_mm256_slli_epi32(h, 16), 16);
        __m256i prev = _mm256_packs_epi32(h1, h1);
        uint32_t stop = UINT32_MAX;
        for (int k = 0; k < LANES; k++)
            stop = ls.end[k] < stop ? ls.end[k] : stop;
        for (; f < stop; f++) {
            // Each lane's eight bytes, its bytes 0-3 and 4-7 in lane order, and from them each
            // 16-bit half in both halves.
            const __m256 q0 = _mm256_castsi256_ps(
                _mm256_i64gather_epi64(static_cast<const long long*>(nullptr), frameLo, 1));
            const __m256 q1 = _mm256_castsi256_ps(
                _mm256_i64gather_epi64(static_cast<const long long*>(nullptr), frameHi, 1));
            const __m256i lo = _mm256_permute4x64_epi64(
                _mm256_castps_si256(_mm256_shuffle_ps(q0, q1, _MM_SHUFFLE(2, 0, 2, 0))),
                _MM_SHUFFLE(3, 1, 2, 0));
            const __m256i hi = _mm256_permute4x64_epi64(
                _mm256_castps_si256(_mm256_shuffle_ps(q0, q1, _MM_SHUFFLE(3, 1, 3, 1))),
                _MM_SHUFFLE(3, 1, 2, 0));
            const __m256i half[4] = {
                _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(lo, 0xA0), 0xA0),
                _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(lo, 0xF5), 0xF5),
                _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(hi, 0xA0), 0xA0),
                _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(hi, 0xF5), 0xF5)};
            // Predictor and scale: the frame's first byte unless one is given.
            const __m256i ps = _mm256_blendv_epi8(_mm256_and_si256(lo, byteMask), given,
                                                  _mm256_cmpgt_epi32(given, none));
            given = none;
            // The coefficient pair, read as one 32-bit value at 4 * predictor bytes in.
            const __m256i at = _mm256_and_si256(_mm256_srli_epi32(ps, 2), predMask);
            const __m128i pairLo = _mm256_i64gather_epi32(
                static_cast<const int*>(nullptr),
                _mm256_add_epi64(coefLo, _mm256_cvtepu32_epi64(_mm256_castsi256_si128(at))), 1);
            const __m128i pairHi = _mm256_i64gather_epi32(
                static_cast<const int*>(nullptr),
                _mm256_add_epi64(coefHi, _mm256_cvtepu32_epi64(_mm256_extracti128_si256(at, 1))),
                1);
            const __m256i c = _mm256_setr_m128i(pairLo, pairHi);
            const __m256i scale = _mm256_and_si256(ps, scaleMask);
            const __m256i m = _mm256_blendv_epi8(_mm256_sllv_epi32(one, scale), top,
                                                 _mm256_cmpeq_epi32(scale, scaleMask));
            __m128i row[16];
#pragma GCC unroll 14
            for (int j = 0; j < DSP_FRAME_SAMPLES; j++) {
                const __m256i nib = _mm256_srai_epi16(
                    _mm256_slli_epi16(half[kNibbleHalf[j]], 12 - kNibbleBit[j]), 12);
                const __m256i x = _mm256_add_epi32(_mm256_madd_epi16(nib, m), back);
                __m256i v = _mm256_add_epi32(_mm256_madd_epi16(h, c), bias);
                v = _mm256_add_epi32(_mm256_srai_epi32(v, 11), x);
                const __m256i s = _mm256_max_epi16(_mm256_packs_epi32(v, v), lowest);
                h = _mm256_unpacklo_epi16(s, prev);
                prev = s;
                row[j] = _mm256_castsi256_si128(_mm256_permute4x64_epi64(s, 0x08));
            }
            row[14] = row[15] = row[13];
            alignas(32) uint64_t outAt[LANES];
            _mm256_store_si256(reinterpret_cast<__m256i*>(outAt), outLo);
            _mm256_store_si256(reinterpret_cast<__m256i*>(outAt + 4), outHi);
            int16_t* const out[LANES] = {
                reinterpret_cast<int16_t*>(outAt[0]), reinterpret_cast<int16_t*>(outAt[1]),
                reinterpret_cast<int16_t*>(outAt[2]), reinterpret_cast<int16_t*>(outAt[3]),
                reinterpret_cast<int16_t*>(outAt[4]), reinterpret_cast<int16_t*>(outAt[5]),
                reinterpret_cast<int16_t*>(outAt[6]), reinterpret_cast<int16_t*>(outAt[7])};
            storeColumns(row, out, 0);
            storeColumns(row + 8, out, 8);
            frameLo = _mm256_add_epi64(frameLo, strideLo);
            frameHi = _mm256_add_epi64(frameHi, strideHi);
            outLo = _mm256_add_epi64(outLo, stepLo);
            outHi = _mm256_add_epi64(outHi, stepHi);
        }
        // A lane whose run is done hands its history back and takes the next run.
        _mm256_store_si256(reinterpret_cast<__m256i*>(ls.frame), frameLo);
        _mm256_store_si256(reinterpret_cast<__m256i*>(ls.frame + 4), frameHi);
        _mm256_store_si256(reinterpret_cast<__m256i*>(ls.out), outLo);
        _mm256_store_si256(reinterpret_cast<__m256i*>(ls.out + 4), outHi);
        _mm256_store_si256(reinterpret_cast<__m256i*>(ls.hist), h);
        for (int k = 0; k < LANES; k++) {
            ls.predScale[k] = -1;
            if (!ls.run[k] || ls.end[k] != f)
                continue;
            ls.run[k]->st->hist1 = static_cast<int16_t>(ls.hist[k] & 0xFFFF);
            ls.run[k]->st->hist2 = static_cast<int16_t>(ls.hist[k] >> 16);
            ls.busy -= !takeWideRun(ls, k, f);
        }
        if (ls.busy == 0)
            return;
    }
}

} // namespace

namespace {
bool wideAvailable() {
    __builtin_cpu_init(); // it may run before the runtime's own start-up has
    return __builtin_cpu_supports("avx2");
}
bool sWide = wideAvailable();
} // namespace

void hostSndAdpcmSetWide(bool wide) {
    sWide = wide && wideAvailable();
}

void hostSndAdpcmDecodeRuns(const hostSndAdpcmRun* runs, int n) {
    if (sWide)
        decodeRuns8(runs, n);
    else
        decodeRuns4(runs, n);
}

#else

void hostSndAdpcmSetWide(bool) {}

void hostSndAdpcmDecodeRuns(const hostSndAdpcmRun* runs, int n) {
    for (int i = 0; i < n; i++) {
        const hostSndAdpcmRun& r = runs[i];
        for (uint32_t f = 0; f < r.count; f++) {
            const uint8_t* frame = r.frames + static_cast<uint64_t>(f) * r.stride;
            const uint8_t ps =
                f == 0 && r.firstPredScale >= 0 ? static_cast<uint8_t>(r.firstPredScale) : frame[0];
            hostSndAdpcmDecodeFrame(frame, ps, r.coef, *r.st, 0, DSP_FRAME_SAMPLES,
                                    r.out + static_cast<uint64_t>(f) * DSP_FRAME_SAMPLES);
        }
    }
}

#endif
