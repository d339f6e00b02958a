#include "core/math/xRand.h"

#include "core/str/xString.h"

#include <algorithm>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// MT19937.
constexpr int N = 624;
constexpr int M = 397;
constexpr uint32_t MATRIX_A = 0x9908B0DFu;
constexpr uint32_t UPPER_MASK = 0x80000000u;
constexpr uint32_t LOWER_MASK = 0x7FFFFFFFu;

uint32_t sState[N];
int sNext = 0;
// Words left before the state must be regenerated; 1 makes the first draw regenerate.
int sLeft = 1;

void initGenRand(uint32_t* state, uint32_t seed) {
    state[0] = seed;
    for (int i = 1; i < N; i++)
        state[i] = 1812433253u * (state[i - 1] ^ (state[i - 1] >> 30)) + static_cast<uint32_t>(i);
}

void initGenRand(uint32_t seed) {
    initGenRand(sState, seed);
}

void initByArray(const uint32_t* key, int length) {
    initGenRand(19650218u);
    int i = 1;
    int j = 0;
    for (int k = (N > length ? N : length); k; k--) {
        sState[i] = (sState[i] ^ ((sState[i - 1] ^ (sState[i - 1] >> 30)) * 1664525u)) + key[j] +
                    static_cast<uint32_t>(j);
        i++;
        j++;
        if (i >= N) {
            sState[0] = sState[N - 1];
            i = 1;
        }
        if (j >= length)
            j = 0;
    }
    for (int k = N - 1; k; k--) {
        sState[i] = (sState[i] ^ ((sState[i - 1] ^ (sState[i - 1] >> 30)) * 1566083941u)) -
                    static_cast<uint32_t>(i);
        i++;
        if (i >= N) {
            sState[0] = sState[N - 1];
            i = 1;
        }
    }
    sState[0] = 0x80000000u; // the top bit alone, so the state is never all zero
}

inline uint32_t twist(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t y = (a & UPPER_MASK) | (b & LOWER_MASK);
    return c ^ (y >> 1) ^ ((y & 1u) ? MATRIX_A : 0u);
}

#if defined(__SSE2__)
// twist for words k to k + 3: every word's own operations.
inline void twistFour(uint32_t* state, int k, int far) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + k));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + k + 1));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + far));
    const __m128i y = _mm_or_si128(_mm_and_si128(a, _mm_set1_epi32(static_cast<int>(UPPER_MASK))),
                                   _mm_and_si128(b, _mm_set1_epi32(static_cast<int>(LOWER_MASK))));
    const __m128i odd = _mm_sub_epi32(_mm_setzero_si128(), _mm_and_si128(y, _mm_set1_epi32(1)));
    const __m128i r = _mm_xor_si128(_mm_xor_si128(c, _mm_srli_epi32(y, 1)),
                                    _mm_and_si128(odd, _mm_set1_epi32(static_cast<int>(MATRIX_A))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + k), r);
}
#endif

// The next N words of the state. Each word takes its next word's old value and a word M
// further on (past the end: an updated word from the start), so four at a time read the
// same values as one at a time.
void regenerate(uint32_t* state) {
    int k = 0;
#if defined(__SSE2__)
    for (; k + 4 <= N - M; k += 4)
        twistFour(state, k, k + M);
#endif
    for (; k < N - M; k++)
        state[k] = twist(state[k], state[k + 1], state[k + M]);
#if defined(__SSE2__)
    for (; k + 4 <= N - 1; k += 4)
        twistFour(state, k, k + M - N);
#endif
    for (; k < N - 1; k++)
        state[k] = twist(state[k], state[k + 1], state[k + M - N]);
    state[N - 1] = twist(state[N - 1], state[0], state[M - 1]);
}

void regenerate() {
    regenerate(sState);
    sLeft = N;
    sNext = 0;
}

inline uint32_t temper(uint32_t y) {
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

// The effects' own generator (the same twister, its own fixed seed): particles, emitters
// and weather draw here, so that adding an effect to a scene never moves the draws that
// gameplay sees.
// (The same as the standard library's mt19937 seeded with it, its words 32 bits wide.)
constexpr uint32_t EFFECTS_SEED = 5489u;
struct effectsTwister {
    uint32_t state[N];
    int next; // N: regenerate before the next draw

    void seed(uint32_t s) {
        initGenRand(state, s);
        next = N;
    }
    uint32_t draw() {
        if (next >= N) {
            regenerate(state);
            next = 0;
        }
        return temper(state[next++]);
    }
};
effectsTwister sEffects;

// The bit that marks an index; indices beyond the mask's 32 bits have none.
inline uint32_t indexBit(unsigned int index) {
    return index < 32 ? 1u << index : 0u;
}

// The marks of the indices 0 .. n - 1 (n at most 32).
inline uint32_t allBits(unsigned int n) {
    return n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u;
}

// An index in 0 .. n - 1 from the low 16 bits of one output.
inline unsigned int drawIndex(unsigned int n) {
    uint64_t y = xrand_GenRandInt32() & 0xFFFFu;
    return static_cast<unsigned int>((n * y) >> 16);
}

unsigned int popCount(uint32_t v) {
    unsigned int c = 0;
    for (; v; v &= v - 1)
        c++;
    return c;
}

} // namespace

const char* const apszRegionCode[XREGION_CODE_COUNT] = {
    "US", "BE", "CH", "CZ", "DE", "DK", "ES", "FI", "FR", "IT", "JP",
    "KR", "NL", "NO", "PL", "PT", "RU", "SE", "SK", "TW", "UK",
};

void xrand_RandomInit() {
    static const uint32_t key[4] = {0x123u, 0x234u, 0x345u, 0x456u};
    initByArray(key, 4);
    sEffects.seed(EFFECTS_SEED);
    sLeft = 1;
    sNext = 0;
    // A few picks use the C library's generator; it starts where a fresh program's does, so a
    // run played inside another process (the tests) draws what the program alone draws.
    std::srand(1);
}

// Until xrand_RandomInit runs, the generators hold the same seeded state it gives them: an
// all-zero twister would draw zeros for ever (and a rejection loop over them, such as a
// random point on a sphere, would never end).
namespace {
const struct SeedAtStart {
    SeedAtStart() { xrand_RandomInit(); }
} sSeedAtStart;
} // namespace

uint32_t xrand_GenRandInt32() {
    if (--sLeft == 0)
        regenerate();
    return temper(sState[sNext++]);
}

xRandPosition xrand_GetPosition() {
    return {sState, N, sNext, sLeft};
}

xRandSnapshot xrand_Save() {
    static_assert(XRAND_STATE_WORDS == N);
    xRandSnapshot s;
    std::copy(sState, sState + N, s.words);
    s.next = sNext;
    s.left = sLeft;
    std::copy(sEffects.state, sEffects.state + N, s.effects);
    s.effectsNext = sEffects.next;
    return s;
}

void xrand_Restore(const xRandSnapshot& s) {
    std::copy(s.words, s.words + N, sState);
    // A position that could not have been saved is taken as the nearest one that could.
    sNext = s.next < 0 ? 0 : s.next > N ? N : s.next;
    sLeft = s.left < 1 ? 1 : s.left > N + 1 ? N + 1 : s.left;
    std::copy(s.effects, s.effects + N, sEffects.state);
    sEffects.next = s.effectsNext < 0 ? 0 : s.effectsNext > N ? N : s.effectsNext;
}

float xrand_GenRandFloat() {
    return static_cast<float>(xrand_GenRandInt32()) * 0x1p-32f;
}

uint32_t xrand_RandomInt32() {
    return sEffects.draw();
}

namespace {

inline float unitDraw(uint32_t d) {
    // A draw within 128 of 2^32 rounds to 1.0 in single precision; the largest float
    // below 1 keeps the result inside [0, 1).
    const float r = static_cast<float>(d) * 0x1p-32f;
    return r < 1.0f ? r : 0x1.fffffep-1f;
}

} // namespace

float xurand() {
    return unitDraw(sEffects.draw());
}

void xrand_RandomInt32s(uint32_t* out, int32_t count) {
    int32_t i = 0;
#if defined(__SSE2__)
    // Four words at a time while the state has them: temper's steps in each lane.
    while (count - i >= 4) {
        if (sEffects.next > N - 4) {
            out[i++] = sEffects.draw();
            continue;
        }
        __m128i y =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(sEffects.state + sEffects.next));
        y = _mm_xor_si128(y, _mm_srli_epi32(y, 11));
        y = _mm_xor_si128(
            y, _mm_and_si128(_mm_slli_epi32(y, 7), _mm_set1_epi32(static_cast<int>(0x9D2C5680u))));
        y = _mm_xor_si128(
            y, _mm_and_si128(_mm_slli_epi32(y, 15), _mm_set1_epi32(static_cast<int>(0xEFC60000u))));
        y = _mm_xor_si128(y, _mm_srli_epi32(y, 18));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), y);
        sEffects.next += 4;
        i += 4;
    }
#endif
    for (; i < count; i++)
        out[i] = sEffects.draw();
}

void xurands(float* out, int32_t count) {
    uint32_t words[64];
    for (int32_t i = 0; i < count;) {
        const int32_t n = count - i < 64 ? count - i : 64;
        xrand_RandomInt32s(words, n);
        for (int32_t k = 0; k < n; k++)
            out[i + k] = unitDraw(words[k]);
        i += n;
    }
}

unsigned int xrand_RandomChoice(unsigned int& mask, unsigned char& counter, unsigned int n,
                                xRandomChoiceRule rule) {
    switch (rule) {
    case XRAND_CHOICE_NOT_LAST: {
        // With every index marked (only possible with memory that was never this rule's)
        // the first draw stands, as with fewer than two indices.
        bool anyFree = n >= 2 && (n > 32 || (mask & allBits(n)) != allBits(n));
        unsigned int index = drawIndex(n);
        while (anyFree && (mask & indexBit(index)))
            index = drawIndex(n);
        mask = indexBit(index);
        return index;
    }
    case XRAND_CHOICE_RANDOM:
        return drawIndex(n);
    case XRAND_CHOICE_ROUND: {
        if (n < 2) {
            drawIndex(n);
            mask = 0;
            counter = 0;
            return 0;
        }
        if (n > 32) // more indices than marks: plain random
            return drawIndex(n);
        // Mask and counter must describe the same round; anything else starts a fresh one.
        unsigned int left = n - popCount(mask & allBits(n));
        if (counter >= n || left != n - counter) {
            mask = 0;
            counter = 0;
            left = n;
        }
        unsigned int r = drawIndex(left);
        unsigned int index = 0;
        for (;; index++) {
            if (!(mask & indexBit(index)) && r-- == 0)
                break;
        }
        mask |= indexBit(index);
        if (++counter >= n) {
            mask = indexBit(index);
            counter = 1;
        }
        return index;
    }
    case XRAND_CHOICE_IN_ORDER: {
        unsigned int index = counter < n ? counter : 0;
        mask |= indexBit(index);
        counter = static_cast<unsigned char>(index + 1);
        if (index + 1 >= n) {
            counter = 0;
            mask = 0;
        }
        return index;
    }
    case XRAND_CHOICE_RANDOM_START: {
        if (mask == 0)
            counter = static_cast<unsigned char>(drawIndex(n));
        unsigned int index = counter < n ? counter : 0;
        counter = static_cast<unsigned char>(index + 1 >= n ? 0 : index + 1);
        return index;
    }
    }
    return 0;
}

int xRegionCodeIsValid(const char* code) {
    if (!code)
        return 0;
    for (const char* region : apszRegionCode)
        if (xStricmp(code, region) == 0)
            return 1;
    return 0;
}
