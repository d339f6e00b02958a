#include "host/snd/hostSndAdpcm.h"
#include "host/snd/hostSndBank.h"
#include "tools/lib/dspAdpcmEncoder.h"
#include "tools/lib/sndBankWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A sine sweeping from `f0` to `f1` Hz over `n` samples at `rate`.
std::vector<int16_t> sweep(size_t n, double rate, double f0, double f1, double amp) {
    std::vector<int16_t> v(n);
    double phase = 0;
    for (size_t i = 0; i < n; i++) {
        double f = f0 + (f1 - f0) * static_cast<double>(i) / static_cast<double>(n);
        phase += 2 * M_PI * f / rate;
        v[i] = static_cast<int16_t>(std::lround(amp * std::sin(phase)));
    }
    return v;
}

// Decodes encoded frames as the console would: each frame's own predictor and scale, the
// history carried on.
std::vector<int16_t> decodeAll(const dspEncoded& e, size_t n) {
    std::vector<int16_t> out(e.bytes.size() / DSP_FRAME_BYTES * DSP_FRAME_SAMPLES);
    hostSndAdpcmState st{e.info.hist1, e.info.hist2};
    for (size_t f = 0; f < e.bytes.size() / DSP_FRAME_BYTES; f++) {
        const uint8_t* p = e.bytes.data() + f * DSP_FRAME_BYTES;
        hostSndAdpcmDecodeFrame(p, p[0], e.info.coef, st, 0, DSP_FRAME_SAMPLES,
                                out.data() + f * DSP_FRAME_SAMPLES);
    }
    out.resize(n);
    return out;
}

double snrDb(const std::vector<int16_t>& in, const std::vector<int16_t>& out) {
    double sig = 0, noise = 0;
    for (size_t i = 0; i < in.size(); i++) {
        double d = static_cast<double>(out[i]) - in[i];
        sig += static_cast<double>(in[i]) * in[i];
        noise += d * d;
    }
    return 10 * std::log10(sig / noise);
}

} // namespace

// A sine sweep through the whole audible range, loud and quiet, comes back from the
// encoder and the console's decoder at 30 dB signal-to-noise or better.
TEST(dspAdpcmEncoder, SineSweepRoundTrips) {
    struct {
        double f0, f1, amp;
    } const rows[] = {{20, 16000, 30000}, {50, 4000, 3000}, {8000, 100, 20000}};
    for (const auto& r : rows) {
        std::vector<int16_t> in = sweep(32000 * 2, 32000, r.f0, r.f1, r.amp);
        dspEncoded e = dspAdpcmEncode(in.data(), in.size(), 0);
        ASSERT_EQ(e.bytes.size(), (in.size() + 13) / 14 * 8);
        std::vector<int16_t> out = decodeAll(e, in.size());
        EXPECT_EQ(out, e.decoded); // what the encoder says the decoder makes of it
        double snr = snrDb(in, out);
        EXPECT_GE(snr, 30.0) << r.f0 << "-" << r.f1 << " Hz at " << r.amp;
        EXPECT_EQ(e.info.predScale, e.bytes[0]);
    }
}

// The loop context is what the decoder holds at the loop start: the predictor and scale
// of that frame and the two decoded samples before it.
TEST(dspAdpcmEncoder, LoopContextIsTheDecodersStateAtTheLoopStart) {
    std::vector<int16_t> in = sweep(1000, 32000, 300, 900, 12000);
    dspEncoded e = dspAdpcmEncode(in.data(), in.size(), 505);
    EXPECT_EQ(e.info.loopPredScale, e.bytes[505 / 14 * 8]);
    EXPECT_EQ(e.info.loopHist1, e.decoded[504]);
    EXPECT_EQ(e.info.loopHist2, e.decoded[503]);
}

// The writer refuses what it cannot write.
TEST(sndBankWriter, RefusesWhatItCannotWrite) {
    std::vector<uint8_t> out;
    std::string err;
    sndBankDesc none;
    EXPECT_FALSE(sndBankWrite(none, &out, &err));
    sndBankDesc uneven;
    uneven.samples.resize(1);
    uneven.samples[0].left.assign(10, 0);
    uneven.samples[0].right.assign(9, 0);
    EXPECT_FALSE(sndBankWrite(uneven, &out, &err));
    sndBankDesc mixed;
    mixed.basicHeaders = true;
    mixed.samples.resize(2);
    mixed.samples[0].left.assign(10, 0);
    mixed.samples[1].left.assign(10, 0);
    mixed.samples[1].right.assign(10, 0);
    EXPECT_FALSE(sndBankWrite(mixed, &out, &err));
    mixed.samples[1].right.clear();
    mixed.version = 0x00020000;
    EXPECT_FALSE(sndBankWrite(mixed, &out, &err));
    mixed.version = SND_BANK_VERSION_3_1;
    EXPECT_TRUE(sndBankWrite(mixed, &out, &err)) << err;
    // Little-endian throughout: the count of 2 and the version.
    EXPECT_EQ(out[4], 2);
    EXPECT_EQ(out[5], 0);
    EXPECT_EQ(sndBankReadU32(out, SND_BANK_VERSION_AT), SND_BANK_VERSION_3_1);
    EXPECT_EQ(sndBankReadU32(out, SND_BANK_FLAGS_AT), SND_BANK_FLAG_BASIC_HEADERS);
}
