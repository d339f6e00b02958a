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

// Sixteen lanes in two vectors of eight, on processors with AVX2: the same operations, so
// the same samples bit for bit, and two chains of samples waiting on each other instead of
// one. Pack and unpack work within each 128-bit half, so a sample vector holds lanes 0-3 of
// its eight in the low half and 4-7 in the high one (each twice), and the history comes out in
// lane order. The lanes' frames are gathered and set up in vectors too: where each lane reads
// and writes, and how far it steps a frame, are kept as 64-bit addresses.
constexpr int WIDE_LANES = 16;

struct wideLanes {
    const hostSndAdpcmRun* runs;
    int n, next, busy;
    const hostSndAdpcmRun* run[WIDE_LANES]; // null: idle
    uint32_t end[WIDE_LANES];               // the frame count at which its run is done
    alignas(32) uint64_t frame[WIDE_LANES], stride[WIDE_LANES], coef[WIDE_LANES];
    alignas(32) uint64_t out[WIDE_LANES], step[WIDE_LANES];
    alignas(32) int32_t predScale[WIDE_LANES], hist[WIDE_LANES];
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

// Eight lanes of the sixteen: where they stand, and their frame's set-up.
struct wideSet {
    __m256i frameLo, frameHi, strideLo, strideHi, coefLo, coefHi, outLo, outHi, stepLo, stepHi;
    __m256i given, h, prev;
    __m256i half[4], c, m;
};

// Vectors put together from values one at a time: a wide load of values just stored one by
// one would wait for the stores to leave the processor.
__attribute__((target("avx2"), always_inline)) inline __m256i load4x64(const uint64_t* p) {
    return _mm256_setr_epi64x(static_cast<long long>(p[0]), static_cast<long long>(p[1]),
                              static_cast<long long>(p[2]), static_cast<long long>(p[3]));
}
__attribute__((target("avx2"), always_inline)) inline __m256i load8x32(const int32_t* p) {
    return _mm256_setr_epi32(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
}

__attribute__((target("avx2"), always_inline)) inline void wideLoad(wideSet& w, const wideLanes& ls,
                                                                    int k) {
    w.frameLo = load4x64(ls.frame + k);
    w.frameHi = load4x64(ls.frame + k + 4);
    w.strideLo = load4x64(ls.stride + k);
    w.strideHi = load4x64(ls.stride + k + 4);
    w.coefLo = load4x64(ls.coef + k);
    w.coefHi = load4x64(ls.coef + k + 4);
    w.outLo = load4x64(ls.out + k);
    w.outHi = load4x64(ls.out + k + 4);
    w.stepLo = load4x64(ls.step + k);
    w.stepHi = load4x64(ls.step + k + 4);
    w.given = load8x32(ls.predScale + k);
    w.h = load8x32(ls.hist + k);
    const __m256i h1 = _mm256_srai_epi32(_mm256_slli_epi32(w.h, 16), 16);
    w.prev = _mm256_packs_epi32(h1, h1);
}

__attribute__((target("avx2"), always_inline)) inline void wideStore(const wideSet& w,
                                                                     wideLanes& ls, int k) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(ls.frame + k), w.frameLo);
    _mm256_store_si256(reinterpret_cast<__m256i*>(ls.frame + k + 4), w.frameHi);
    _mm256_store_si256(reinterpret_cast<__m256i*>(ls.out + k), w.outLo);
    _mm256_store_si256(reinterpret_cast<__m256i*>(ls.out + k + 4), w.outHi);
    _mm256_store_si256(reinterpret_cast<__m256i*>(ls.hist + k), w.h);
}

// Gathers the eight lanes' frames: their bytes, 16-bit halves, coefficient pairs and the
// multipliers of their scales.
__attribute__((target("avx2"), always_inline)) inline void wideFrame(wideSet& w) {
    const __m256 q0 = _mm256_castsi256_ps(
        _mm256_i64gather_epi64(static_cast<const long long*>(nullptr), w.frameLo, 1));
    const __m256 q1 = _mm256_castsi256_ps(
        _mm256_i64gather_epi64(static_cast<const long long*>(nullptr), w.frameHi, 1));
    // Bytes 0-3 and 4-7 of lanes (0 1 4 5 | 2 3 6 7), then put in lane order.
    const __m256i lo = _mm256_permute4x64_epi64(
        _mm256_castps_si256(_mm256_shuffle_ps(q0, q1, _MM_SHUFFLE(2, 0, 2, 0))),
        _MM_SHUFFLE(3, 1, 2, 0));
    const __m256i hi = _mm256_permute4x64_epi64(
        _mm256_castps_si256(_mm256_shuffle_ps(q0, q1, _MM_SHUFFLE(3, 1, 3, 1))),
        _MM_SHUFFLE(3, 1, 2, 0));
    w.half[0] = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(lo, 0xA0), 0xA0);
    w.half[1] = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(lo, 0xF5), 0xF5);
    w.half[2] = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(hi, 0xA0), 0xA0);
    w.half[3] = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(hi, 0xF5), 0xF5);
    // Predictor and scale: the frame's first byte unless one is given.
    const __m256i none = _mm256_set1_epi32(-1);
    const __m256i ps = _mm256_blendv_epi8(_mm256_and_si256(lo, _mm256_set1_epi32(0xFF)), w.given,
                                          _mm256_cmpgt_epi32(w.given, none));
    w.given = none;
    // The coefficient pair, read as one 32-bit value at 4 * predictor bytes in.
    const __m256i at = _mm256_and_si256(_mm256_srli_epi32(ps, 2), _mm256_set1_epi32(7 * 4));
    const __m128i pairLo = _mm256_i64gather_epi32(
        static_cast<const int*>(nullptr),
        _mm256_add_epi64(w.coefLo, _mm256_cvtepu32_epi64(_mm256_castsi256_si128(at))), 1);
    const __m128i pairHi = _mm256_i64gather_epi32(
        static_cast<const int*>(nullptr),
        _mm256_add_epi64(w.coefHi, _mm256_cvtepu32_epi64(_mm256_extracti128_si256(at, 1))), 1);
    w.c = _mm256_setr_m128i(pairLo, pairHi);
    const __m256i fifteen = _mm256_set1_epi32(15);
    const __m256i scale = _mm256_and_si256(ps, fifteen);
    w.m = _mm256_blendv_epi8(_mm256_sllv_epi32(_mm256_set1_epi32(1), scale),
                             _mm256_set1_epi32(0x40004000), _mm256_cmpeq_epi32(scale, fifteen));
}

// One sample of the eight lanes: the new sample vector.
template <int J>
__attribute__((target("avx2"), always_inline)) inline __m256i wideStep(wideSet& w) {
    const __m256i nib =
        _mm256_srai_epi16(_mm256_slli_epi16(w.half[kNibbleHalf[J]], 12 - kNibbleBit[J]), 12);
    const __m256i x = _mm256_add_epi32(_mm256_madd_epi16(nib, w.m), _mm256_set1_epi32(32));
    __m256i v = _mm256_add_epi32(_mm256_madd_epi16(w.h, w.c), _mm256_set1_epi32(kBias));
    v = _mm256_add_epi32(_mm256_srai_epi32(v, 11), x);
    const __m256i s = _mm256_max_epi16(_mm256_packs_epi32(v, v), _mm256_set1_epi16(-32767));
    w.h = _mm256_unpacklo_epi16(s, w.prev);
    w.prev = s;
    return s;
}

// Eight samples of the eight lanes (u: two samples a vector, as the samples' vectors' low
// 64 bits in each half paired) turned to each lane's eight, stored at its out + at.
__attribute__((target("avx2"), always_inline)) inline void
wideColumns(const __m256i u[4], const uint64_t out[8], int at) {
    const __m256i t0 = _mm256_unpacklo_epi16(u[0], u[1]), t1 = _mm256_unpackhi_epi16(u[0], u[1]);
    const __m256i t2 = _mm256_unpacklo_epi16(u[2], u[3]), t3 = _mm256_unpackhi_epi16(u[2], u[3]);
    const __m256i w0 = _mm256_unpacklo_epi16(t0, t1), w1 = _mm256_unpackhi_epi16(t0, t1);
    const __m256i w2 = _mm256_unpacklo_epi16(t2, t3), w3 = _mm256_unpackhi_epi16(t2, t3);
    const __m256i o[4] = {_mm256_unpacklo_epi64(w0, w2), _mm256_unpackhi_epi64(w0, w2),
                          _mm256_unpacklo_epi64(w1, w3), _mm256_unpackhi_epi64(w1, w3)};
    for (int k = 0; k < 4; k++) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(reinterpret_cast<int16_t*>(out[k]) + at),
                         _mm256_castsi256_si128(o[k]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(reinterpret_cast<int16_t*>(out[k + 4]) + at),
                         _mm256_extracti128_si256(o[k], 1));
    }
}

__attribute__((target("avx2"), always_inline)) inline void wideOut(wideSet& w,
                                                                   const __m256i s[14]) {
    alignas(32) uint64_t out[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(out), w.outLo);
    _mm256_store_si256(reinterpret_cast<__m256i*>(out + 4), w.outHi);
    const __m256i u0[4] = {_mm256_unpacklo_epi64(s[0], s[1]), _mm256_unpacklo_epi64(s[2], s[3]),
                           _mm256_unpacklo_epi64(s[4], s[5]), _mm256_unpacklo_epi64(s[6], s[7])};
    wideColumns(u0, out, 0);
    const __m256i u6 = _mm256_unpacklo_epi64(s[12], s[13]);
    const __m256i u1[4] = {_mm256_unpacklo_epi64(s[8], s[9]), _mm256_unpacklo_epi64(s[10], s[11]),
                           u6, u6};
    wideColumns(u1, out, 8);
    w.frameLo = _mm256_add_epi64(w.frameLo, w.strideLo);
    w.frameHi = _mm256_add_epi64(w.frameHi, w.strideHi);
    w.outLo = _mm256_add_epi64(w.outLo, w.stepLo);
    w.outHi = _mm256_add_epi64(w.outHi, w.stepHi);
}

__attribute__((target("avx2"))) void decodeRuns16(const hostSndAdpcmRun* runs, int n) {
    wideLanes ls;
    ls.runs = runs;
    ls.n = n;
    ls.next = ls.busy = 0;
    for (int k = 0; k < WIDE_LANES; k++)
        ls.busy += takeWideRun(ls, k, 0);
    if (ls.busy == 0)
        return;
    uint32_t f = 0;
    for (;;) {
        wideSet a, b;
        wideLoad(a, ls, 0);
        wideLoad(b, ls, 8);
        uint32_t stop = UINT32_MAX;
        for (int k = 0; k < WIDE_LANES; k++)
            stop = ls.end[k] < stop ? ls.end[k] : stop;
        for (; f < stop; f++) {
            wideFrame(a);
            wideFrame(b);
            __m256i sa[DSP_FRAME_SAMPLES], sb[DSP_FRAME_SAMPLES];
            [&]<int... J>(std::integer_sequence<int, J...>) __attribute__((target("avx2"))) {
                ((sa[J] = wideStep<J>(a), sb[J] = wideStep<J>(b)), ...);
            }
            (std::make_integer_sequence<int, DSP_FRAME_SAMPLES>{});
            wideOut(a, sa);
            wideOut(b, sb);
        }
        // A lane whose run is done hands its history back and takes the next run.
        wideStore(a, ls, 0);
        wideStore(b, ls, 8);
        for (int k = 0; k < WIDE_LANES; k++) {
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
        decodeRuns16(runs, n);
    else
        decodeRuns4(runs, n);
}

#else

// Without the vector units there is only the one decoder: nothing to choose.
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
