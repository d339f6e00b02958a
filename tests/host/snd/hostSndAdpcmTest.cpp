#include "host/snd/hostSndAdpcm.h"

#include <gtest/gtest.h>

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
