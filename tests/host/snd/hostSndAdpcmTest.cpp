#include "host/snd/hostSndAdpcm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

// Pair k is (256 k, -128 k): with the history (2048, 1024) it predicts exactly 192 k.
void rampCoefs(int16_t coef[16]) {
    for (int k = 0; k < 8; k++) {
        coef[2 * k] = static_cast<int16_t>(256 * k);
        coef[2 * k + 1] = static_cast<int16_t>(-128 * k);
    }
}

} // namespace

// The first sample of a frame for every predictor and every scale, worked out by hand:
// (nibble << scale) + 192 k, clamped to +-32767; nibbles 8-15 count as -8 to -1.
TEST(hostSndAdpcm, EveryPredictorAndScale) {
    struct {
        int pred, scale, nibble, want;
    } const rows[] = {
        {0, 0, 0x1, 1},      {1, 1, 0x7, 206},     {2, 2, 0xF, 380},    {3, 3, 0x8, 512},
        {4, 4, 0x3, 816},    {5, 5, 0xC, 832},     {6, 6, 0x5, 1472},   {7, 7, 0x9, 448},
        {0, 8, 0x2, 512},    {1, 9, 0xE, -832},    {2, 10, 0x4, 4480},  {3, 11, 0xA, -11712},
        {4, 12, 0x7, 29440}, {5, 13, 0xD, -23616}, {6, 14, 0x7, 32767}, {7, 15, 0x8, -32767},
    };
    int16_t coef[16];
    rampCoefs(coef);
    for (const auto& r : rows) {
        uint8_t frame[8] = {static_cast<uint8_t>(r.pred << 4 | r.scale),
                            static_cast<uint8_t>(r.nibble << 4)};
        hostSndAdpcmState st{2048, 1024};
        int16_t out[14];
        ASSERT_EQ(hostSndAdpcmDecodeFrame(frame, frame[0], coef, st, 0, 1, out), 1);
        EXPECT_EQ(out[0], r.want) << "predictor " << r.pred << " scale " << r.scale;
        EXPECT_EQ(st.hist1, r.want);
        EXPECT_EQ(st.hist2, 2048);
    }
}

// Within a frame each sample becomes the history of the next; the prediction rounds half
// up and then floors: pair 1 after 192 and 2048 gives (49152 - 262144 + 1024) >> 11 = -104.
TEST(hostSndAdpcm, HistoryWithinAFrameAndRounding) {
    int16_t coef[16];
    rampCoefs(coef);
    uint8_t frame[8] = {0x10, 0x00, 0, 0, 0, 0, 0, 0};
    hostSndAdpcmState st{2048, 1024};
    int16_t out[14];
    hostSndAdpcmDecodeFrame(frame, frame[0], coef, st, 0, 2, out);
    EXPECT_EQ(out[0], 192);
    EXPECT_EQ(out[1], -104);

    // One half rounds up to one; minus one half to zero.
    int16_t half[16] = {1024, 0};
    hostSndAdpcmState up{1, 0}, down{-1, 0};
    uint8_t zero[8] = {0x00};
    hostSndAdpcmDecodeFrame(zero, zero[0], half, up, 0, 1, out);
    EXPECT_EQ(out[0], 1);
    hostSndAdpcmDecodeFrame(zero, zero[0], half, down, 0, 1, out);
    EXPECT_EQ(out[0], 0);
}

// The history runs on from one frame into the next: with pair (0, 1.0) and zero nibbles
// the second frame repeats the first frame's last two samples, older first.
TEST(hostSndAdpcm, HistoryCarriesAcrossFrames) {
    int16_t coef[16] = {0, 0, 0, 2048};
    // Frame 1: no prediction, scale 0: the samples are the nibbles 1..7, -8..-2.
    uint8_t first[8] = {0x00, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE};
    uint8_t second[8] = {0x10, 0, 0, 0, 0, 0, 0, 0};
    hostSndAdpcmState st{0, 0};
    int16_t a[14], b[14];
    hostSndAdpcmDecodeFrame(first, first[0], coef, st, 0, 14, a);
    const int16_t wantA[14] = {1, 2, 3, 4, 5, 6, 7, -8, -7, -6, -5, -4, -3, -2};
    for (int i = 0; i < 14; i++)
        EXPECT_EQ(a[i], wantA[i]) << i;
    hostSndAdpcmDecodeFrame(second, second[0], coef, st, 0, 14, b);
    for (int i = 0; i < 14; i++)
        EXPECT_EQ(b[i], i % 2 == 0 ? -3 : -2) << i;
}

// Decoding part of a frame starts at its nibble and takes the predictor and scale given
// (a loop context), not the frame's own byte.
TEST(hostSndAdpcm, PartOfAFrameWithAGivenPredictorAndScale) {
    int16_t coef[16] = {0, 0, 2048, 0};
    uint8_t frame[8] = {0x00, 0x00, 0x00, 0x11, 0x11, 0x11, 0x11, 0x11};
    hostSndAdpcmState st{1000, 0};
    int16_t out[14];
    // Nibbles 6.. are 1; pair 1 (1.0, 0) with scale 1 adds 2 each.
    ASSERT_EQ(hostSndAdpcmDecodeFrame(frame, 0x11, coef, st, 6, 10, out), 4);
    EXPECT_EQ(out[0], 1002);
    EXPECT_EQ(out[1], 1004);
    EXPECT_EQ(out[2], 1006);
    EXPECT_EQ(out[3], 1008);
}

// Runs of frames decoded together, eight channels in vector lanes, at the edges of the
// prediction: the sum of the two products reaches 2^31 (all four at -32768) and -2^31 + 2^16,
// the largest nibbles at scale 15, and the clamp at -32767 rather than -32768. Each row's
// first sample is worked out by hand; there are more rows than lanes.
TEST(hostSndAdpcm, RunsAtTheEdgesOfThePrediction) {
    struct {
        int16_t c1, c2, h1, h2;
        uint8_t predScale, nibble;
        int want;
    } const rows[] = {
        {-32768, -32768, -32768, -32768, 0x00, 0x0, 32767}, // (2^31 + 1024) >> 11
        {-32768, -32768, -32768, -32768, 0x0F, 0x8, 32767}, // 2^20 - 2^18
        {-32768, -32768, 32767, 32767, 0x00, 0x0, -32767},  // -1048545
        {-32768, -32768, 32767, 32767, 0x0F, 0x7, -32767},  // -1048545 + 229376
        {2048, 0, 32767, 0, 0x0F, 0x7, 32767},              // 32767 + 229376
        {2048, 0, -32768, 0, 0x00, 0x0, -32767},            // -32768, clamped
        {2048, 0, 100, 0, 0x0F, 0x8, -32767},               // 100 - 262144
        {2048, -1024, 1000, 2000, 0x02, 0x3, 12},           // (24576 + 1024) >> 11
        {1024, 0, -1, 0, 0x00, 0x0, 0},                     // minus one half rounds to zero
        {-2048, 0, -32768, 0, 0x00, 0x0, 32767},            // 32768, clamped
    };
    constexpr int n = sizeof rows / sizeof rows[0];
    int16_t coef[n][16] = {};
    uint8_t frame[n][8] = {};
    hostSndAdpcmState st[n];
    int16_t out[n][16];
    hostSndAdpcmRun runs[n];
    for (int i = 0; i < n; i++) {
        coef[i][0] = rows[i].c1;
        coef[i][1] = rows[i].c2;
        frame[i][0] = rows[i].predScale;
        frame[i][1] = static_cast<uint8_t>(rows[i].nibble << 4);
        st[i] = hostSndAdpcmState{rows[i].h1, rows[i].h2};
        runs[i] = hostSndAdpcmRun{frame[i], 8, 1, -1, coef[i], &st[i], out[i]};
    }
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "AVX2 where there is AVX2" : "SSE2");
        hostSndAdpcmSetWide(wide);
        for (int i = 0; i < n; i++) {
            st[i] = hostSndAdpcmState{rows[i].h1, rows[i].h2};
            for (int16_t& v : out[i])
                v = 0;
        }
        hostSndAdpcmDecodeRuns(runs, n);
        for (int i = 0; i < n; i++) {
            EXPECT_EQ(out[i][0], rows[i].want) << "row " << i;
            // The rest of the frame as the frame decoder has it.
            hostSndAdpcmState ref{rows[i].h1, rows[i].h2};
            int16_t want[14];
            hostSndAdpcmDecodeFrame(frame[i], frame[i][0], coef[i], ref, 0, 14, want);
            for (int k = 0; k < 14; k++)
                EXPECT_EQ(out[i][k], want[k]) << "row " << i << " sample " << k;
            EXPECT_EQ(st[i].hist1, ref.hist1) << "row " << i;
            EXPECT_EQ(st[i].hist2, ref.hist2) << "row " << i;
        }
    }
    hostSndAdpcmSetWide(true);
}

// Runs of different lengths (none, one frame, many), more runs than lanes, frames of a stereo
// sound's channel (every other 8 bytes) and a run whose first frame takes a given predictor
// and scale: each run's samples and final history are those of its frames decoded one by one.
TEST(hostSndAdpcm, RunsDecodeAsTheirFramesOneByOne) {
    constexpr int kRuns = 19;
    const uint32_t counts[kRuns] = {3, 0, 1, 7, 2, 12, 5, 1, 9, 4, 0, 6, 11, 2, 8, 3, 1, 10, 5};
    uint32_t r = 12345;
    auto next = [&r] {
        r = r * 1664525u + 1013904223u;
        return r >> 8;
    };
    std::vector<std::vector<uint8_t>> data(kRuns);
    std::vector<std::vector<int16_t>> coefs(kRuns, std::vector<int16_t>(16));
    std::vector<std::vector<int16_t>> out(kRuns), want(kRuns);
    hostSndAdpcmState st[kRuns], ref[kRuns];
    hostSndAdpcmRun runs[kRuns];
    for (int i = 0; i < kRuns; i++) {
        const uint32_t stride = i % 3 == 0 ? 16 : 8;
        data[i].resize(stride * counts[i] + 8);
        for (uint8_t& b : data[i])
            b = static_cast<uint8_t>(next());
        for (int16_t& c : coefs[i])
            c = static_cast<int16_t>(i % 4 == 0 ? (next() & 1 ? -32768 : 32767) : next());
        st[i] = ref[i] = hostSndAdpcmState{static_cast<int16_t>(next()), i % 5 == 0 ? -32768 : 0};
        const int given = i % 4 == 1 ? static_cast<int>(next() & 0x7F) : -1;
        out[i].assign(14 * counts[i] + 2, 0);
        want[i].assign(14 * counts[i], 0);
        runs[i] = hostSndAdpcmRun{data[i].data(),  stride, counts[i],    given,
                                  coefs[i].data(), &st[i], out[i].data()};
        for (uint32_t f = 0; f < counts[i]; f++) {
            const uint8_t* p = data[i].data() + f * stride;
            const uint8_t ps = f == 0 && given >= 0 ? static_cast<uint8_t>(given) : p[0];
            hostSndAdpcmDecodeFrame(p, ps, coefs[i].data(), ref[i], 0, 14, &want[i][14 * f]);
        }
    }
    const std::vector<std::vector<int16_t>> fresh = out;
    hostSndAdpcmState first[kRuns];
    std::copy(std::begin(st), std::end(st), first);
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "AVX2 where there is AVX2" : "SSE2");
        hostSndAdpcmSetWide(wide);
        for (int i = 0; i < kRuns; i++) {
            out[i] = fresh[i];
            runs[i].out = out[i].data();
        }
        std::copy(std::begin(first), std::end(first), st);
        hostSndAdpcmDecodeRuns(runs, kRuns);
        for (int i = 0; i < kRuns; i++) {
            for (uint32_t k = 0; k < 14 * counts[i]; k++)
                ASSERT_EQ(out[i][k], want[i][k]) << "run " << i << " sample " << k;
            EXPECT_EQ(st[i].hist1, ref[i].hist1) << "run " << i;
            EXPECT_EQ(st[i].hist2, ref[i].hist2) << "run " << i;
        }
    }
    hostSndAdpcmSetWide(true);
}
