// The demo's synthesiser: what its parts sound like (pitch, envelope, notes, noise), how the
// sounds are laid out in a sound-info asset, and the messages for bad descriptions.
#include "core/str/xString.h"
#include "tools/lib/sndSynth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Parses text, records a test failure carrying the parser's message if the text is refused, and
// returns the description either way.
sndSynthDesc parse(const std::string& text) {
    sndSynthDesc d;
    std::string error;
    EXPECT_TRUE(sndSynthParse(text, &d, &error)) << error;
    return d;
}

// Upward zero crossings in [from, to).
int crossings(const std::vector<int16_t>& v, size_t from, size_t to) {
    int n = 0;
    // Counts the indices where the previous sample is negative and this one is not, which is about
    // f·t for a sine of f Hz lasting t seconds; `to` is also clipped to the vector's size.
    for (size_t i = from + 1; i < to && i < v.size(); i++)
        n += v[i - 1] < 0 && v[i] >= 0;
    return n;
}

int peak(const std::vector<int16_t>& v, size_t from, size_t to) {
    // The largest magnitude in the range, taken in int so that -32768 does not overflow.
    int p = 0;
    for (size_t i = from; i < to && i < v.size(); i++)
        p = std::max(p, std::abs(int(v[i])));
    return p;
}

} // namespace

TEST(sndSynth, ATonePlaysItsPitchAtItsLevel) {
    // A 1000 Hz sine for 0.1 s at level 0.5 and the default 32000 Hz gives 3200 samples, about 100
    // rising crossings and a peak of 0.5 × 32768 = 16384.
    sndSynthDesc d = parse("info \"X\"\nsound \"T\"\n tone sine 1000 0.1 0.5\nend\n");
    ASSERT_EQ(d.sounds.size(), 1u);
    const std::vector<int16_t>& v = d.sounds[0].pcm;
    ASSERT_EQ(v.size(), 3200u); // 0.1 s at 32 kHz
    EXPECT_NEAR(crossings(v, 0, v.size()), 100, 1);
    EXPECT_NEAR(peak(v, 0, v.size()), 16384, 40);
}

TEST(sndSynth, AnEnvelopeShapesEachPart) {
    // 10 ms up, 10 ms down to half, held, 10 ms out at the end of each 100 ms part.
    sndSynthDesc d = parse("info \"X\"\nrate 10000\nsound \"E\"\n envelope 0.01 0.01 0.5 0.01\n"
                           " tone square 50 0.1 1\n tone square 50 0.1 1\nend\n");
    // At 10000 Hz each tone is 1000 samples: the attack runs to sample 100, the decay to 200, the
    // sustain holds at half, and the release starts at 900; the envelope starts again with the
    // second tone.
    const std::vector<int16_t>& v = d.sounds[0].pcm;
    ASSERT_EQ(v.size(), 2000u);
    for (size_t part : {0u, 1000u}) {
        EXPECT_EQ(v[part], 0) << part;
        // Sample 50 is halfway through the 100-sample attack of a full-level square, so about
        // 32767 / 2.
        EXPECT_NEAR(std::abs(v[part + 50]), 16384, 200) << "halfway up";
        EXPECT_NEAR(std::abs(v[part + 100]), 32767, 40) << "at the top";
        EXPECT_NEAR(std::abs(v[part + 500]), 16384, 40) << "sustained";
        // Sample 950 is halfway through the release from the 16384 sustain, so about 8192.
        EXPECT_NEAR(std::abs(v[part + 950]), 8192, 200) << "halfway out";
        EXPECT_LE(std::abs(v[part + 999]), 200) << "out";
    }
}

TEST(sndSynth, NotesFollowTheTempoAndEqualTemperament) {
    // Tempo 60 makes a beat one second: A4 (440 Hz) for one beat, half a beat of rest, then A5
    // (880 Hz) for half a beat, which comes to 64000 samples at 32000 Hz.
    sndSynthDesc d = parse("info \"X\"\nsound \"N\"\n notes sine 60 0.5 A4:1 R:0.5 A5:0.5\nend\n");
    const std::vector<int16_t>& v = d.sounds[0].pcm;
    ASSERT_EQ(v.size(), 64000u); // 2 beats at 60 a minute
    EXPECT_NEAR(crossings(v, 0, 32000), 440, 1);
    EXPECT_EQ(peak(v, 32000, 48000), 0) << "the rest";
    // 880 Hz over 0.5 s gives the same 440 crossings as 440 Hz over one second.
    EXPECT_NEAR(crossings(v, 48000, 64000), 440, 1) << "an octave up for half the time";
}

TEST(sndSynth, NoiseIsTheSameEveryTimeAndStaysInItsLevel) {
    const char* text = "info \"X\"\nsound \"N\"\n noise 0.05 0.25\nend\n";
    // Two separate parses must give identical samples, so the noise is deterministic.
    sndSynthDesc a = parse(text), b = parse(text);
    EXPECT_EQ(a.sounds[0].pcm, b.sounds[0].pcm);
    // 0.05 s is 1600 samples; level 0.25 caps the peak at 8192, while the lower peak bound and the
    // crossing count rule out near-silence or a slow tone.
    EXPECT_LE(peak(a.sounds[0].pcm, 0, 1600), 8192);
    EXPECT_GT(peak(a.sounds[0].pcm, 0, 1600), 6000);
    EXPECT_GT(crossings(a.sounds[0].pcm, 0, 1600), 200) << "noise, not a tone";
}

// Sounds without "stream" share bank 0 in their order; each streamed sound gets a bank.
TEST(sndSynth, SoundsGoIntoBank0OrABankOfTheirOwn) {
    // A and B go into bank 0 as samples 0 and 1, S is streamed and gets bank 1 to itself, and
    // "streambuffer" sets info.streamBuffer.
    sndSynthDesc d = parse("info \"SET\"\nstreambuffer\n"
                           "sound \"A\" loop\n tone sine 100 0.01 0.5\nend\n"
                           "sound \"S\" stream loop\n tone sine 100 0.02 0.5\nend\n"
                           "sound \"B\"\n tone sine 100 0.03 0.5\nend\n");
    sndInfoDesc info;
    std::string error;
    ASSERT_TRUE(sndSynthInfo(d, &info, &error)) << error;
    // The asset id is the hash of the name on the info line.
    EXPECT_EQ(info.assetId, xStrHash("SET"));
    EXPECT_TRUE(info.loadBank0);
    EXPECT_TRUE(info.streamBuffer);
    ASSERT_EQ(info.banks.size(), 2u);
    ASSERT_EQ(info.banks[0].samples.size(), 2u);
    EXPECT_EQ(info.banks[0].samples[1].name, "B");
    // S lasts 0.02 s at 32000 Hz, which is 640 samples.
    EXPECT_EQ(info.banks[1].samples[0].left.size(), 640u);
    // info.sounds keeps the description order, and each sound points at its bank and its sample
    // within that bank.
    ASSERT_EQ(info.sounds.size(), 3u);
    EXPECT_EQ(info.sounds[0].id, xStrHash("A"));
    EXPECT_EQ(info.sounds[0].flags, SND_INFO_LOOP);
    EXPECT_EQ(info.sounds[0].sample, 0);
    EXPECT_EQ(info.sounds[1].flags, SND_INFO_LOOP | SND_INFO_STREAMED);
    EXPECT_EQ(info.sounds[1].bank, 1);
    EXPECT_EQ(info.sounds[2].sample, 1);
}

TEST(sndSynth, BadDescriptionsSayWhere) {
    struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"info \"X\"\nbeep\n", "line 2: unknown directive \"beep\""},
        {"info \"X\"\nsound \"A\"\n notes sine 60 1 H4:1\nend\n", "line 3: bad note \"H4:1\""},
        {"info \"X\"\nsound \"A\"\n tone sine 100 1 2\nend\n", "line 3: bad tone"},
        {"info \"X\"\nsound \"A\"\n tone sine 100 1 1\n", "has no \"end\""},
        {"info \"X\"\nsound \"A\"\nend\n", "line 3: sound \"A\" has no sound in it"},
        {"sound \"A\"\n rest 1\nend\n", "no \"info\" line"},
    };
    // Messages are matched as substrings, so the location and wording must appear but any
    // surrounding text is free.
    for (const auto& c : cases) {
        sndSynthDesc d;
        std::string error;
        EXPECT_FALSE(sndSynthParse(c.text, &d, &error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}
