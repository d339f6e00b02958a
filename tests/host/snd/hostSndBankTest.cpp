#include "host/snd/hostSndBank.h"
#include "sndTestKit.h"

#include <cstring>

using namespace sndtest;

namespace {

sndBankSample sample(const std::string& name, size_t n, double period, bool stereo = false) {
    sndBankSample s;
    s.name = name;
    s.left = tone(n, period, 12000);
    if (stereo)
        s.right = tone(n, period * 1.5, 9000);
    return s;
}

sndBankDesc twoSamples(bool adpcm) {
    sndBankDesc d;
    d.adpcm = adpcm;
    d.samples.push_back(sample("first", 700, 37.0));
    d.samples.push_back(sample("second", 333, 11.0, true));
    d.samples[0].frequency = 22050;
    d.samples[0].loop = true;
    d.samples[0].loopStart = 100;
    d.samples[0].loopEnd = 599;
    d.samples[1].frequency = 44100;
    d.samples[1].volume = 200;
    return d;
}

class sndBankTest : public kitTest {};

} // namespace

// The same samples written as "FSB2" (16-byte header, data 8 bytes earlier) and as "FSB3"
// load to the same samples: lengths, loop points, defaults and every decoded sample.
TEST_F(sndBankTest, Fsb2AndFsb3LoadTheSameSamples) {
    for (bool adpcm : {false, true}) {
        sndBankDesc d = twoSamples(adpcm);
        auto want = sndBankExpected(d);
        d.fsb2 = true;
        putBank("B2.FSB", d);
        d.fsb2 = false;
        putBank("B3.FSB", d);
        FMUSIC_MODULE* b2 = load("B2.FSB");
        FMUSIC_MODULE* b3 = load("B3.FSB");
        ASSERT_EQ(FMUSIC_GetOpenState(b2), FSOUND_OPEN_READY);
        ASSERT_EQ(FMUSIC_GetOpenState(b3), FSOUND_OPEN_READY);
        ASSERT_EQ(FMUSIC_GetNumSamples(b2), 2);
        ASSERT_EQ(FMUSIC_GetNumSamples(b3), 2);
        for (int i = 0; i < 2; i++) {
            FSOUND_SAMPLE* s2 = FMUSIC_GetSample(b2, i);
            FSOUND_SAMPLE* s3 = FMUSIC_GetSample(b3, i);
            EXPECT_STREQ(FSOUND_Sample_GetName(s2), i == 0 ? "first" : "second");
            EXPECT_STREQ(FSOUND_Sample_GetName(s3), FSOUND_Sample_GetName(s2));
            int f2, v2, p2, q2, f3, v3, p3, q3;
            FSOUND_Sample_GetDefaults(s2, &f2, &v2, &p2, &q2);
            FSOUND_Sample_GetDefaults(s3, &f3, &v3, &p3, &q3);
            EXPECT_EQ(f2, i == 0 ? 22050 : 44100);
            EXPECT_EQ(v2, i == 0 ? 255 : 200);
            EXPECT_EQ(f3, f2);
            EXPECT_EQ(v3, v2);
            unsigned a2, e2, a3, e3;
            FSOUND_Sample_GetLoopPoints(s2, &a2, &e2);
            FSOUND_Sample_GetLoopPoints(s3, &a3, &e3);
            EXPECT_EQ(a2, i == 0 ? 100u : 0u);
            EXPECT_EQ(e2, i == 0 ? 599u : 332u);
            EXPECT_EQ(a3, a2);
            EXPECT_EQ(e3, e2);
            ASSERT_EQ(hostSndSampleChannels(s2), i == 0 ? 1 : 2);
            for (int c = 0; c < hostSndSampleChannels(s2); c++) {
                EXPECT_EQ(decoded(s2, c), want[i][c]) << "adpcm " << adpcm << " sample " << i;
                EXPECT_EQ(decoded(s3, c), want[i][c]) << "adpcm " << adpcm << " sample " << i;
            }
        }
        FMUSIC_FreeSong(b2);
        FMUSIC_FreeSong(b3);
    }
}

// With basic headers the samples after the first take its frequency, channels and mode
// and loop over their whole length, whatever their own descriptions said.
TEST_F(sndBankTest, BasicHeadersTakeTheFirstSamplesDefaults) {
    for (bool adpcm : {false, true}) {
        sndBankDesc d;
        d.adpcm = adpcm;
        d.basicHeaders = true;
        d.samples.push_back(sample("lead", 300, 20.0, true));
        d.samples[0].frequency = 16000;
        d.samples[0].loop = true;
        d.samples[0].loopStart = 10;
        d.samples[0].loopEnd = 200;
        d.samples.push_back(sample("", 140, 9.0, true));
        d.samples.push_back(sample("", 57, 5.0, true));
        d.samples[1].frequency = 44100;
        d.samples[2].frequency = 8000;
        auto want = sndBankExpected(d);
        putBank("BASIC.FSB", d);
        FMUSIC_MODULE* m = load("BASIC.FSB");
        ASSERT_EQ(FMUSIC_GetOpenState(m), FSOUND_OPEN_READY);
        ASSERT_EQ(FMUSIC_GetNumSamples(m), 3);
        const unsigned lengths[3] = {300, 140, 57};
        for (int i = 0; i < 3; i++) {
            FSOUND_SAMPLE* s = FMUSIC_GetSample(m, i);
            int freq;
            FSOUND_Sample_GetDefaults(s, &freq, nullptr, nullptr, nullptr);
            EXPECT_EQ(freq, 16000) << i;
            EXPECT_EQ(hostSndSampleChannels(s), 2) << i;
            EXPECT_EQ(FSOUND_Sample_GetLength(s), lengths[i]);
            unsigned a, e;
            FSOUND_Sample_GetLoopPoints(s, &a, &e);
            EXPECT_EQ(a, i == 0 ? 10u : 0u) << i;
            EXPECT_EQ(e, i == 0 ? 200u : lengths[i] - 1) << i;
            for (int c = 0; c < 2; c++)
                EXPECT_EQ(decoded(s, c), want[i][c]) << "adpcm " << adpcm << " sample " << i;
        }
        FMUSIC_FreeSong(m);
    }
}

// Version 0x00030001 headers are 80 bytes and carry the decoder information from byte 80;
// 0x00030000 headers are 64 bytes with it from byte 64. Reading it from the wrong place
// would decode with the wrong coefficients.
TEST_F(sndBankTest, DecoderInformationAfterEachVersionsHeader) {
    for (uint32_t version : {SND_BANK_VERSION_3_0, SND_BANK_VERSION_3_1}) {
        sndBankDesc d;
        d.version = version;
        d.samples.push_back(sample("v", 500, 23.0, true));
        auto want = sndBankExpected(d);
        std::vector<uint8_t> bytes = putBank("V.FSB", d);
        uint32_t fixed = version == SND_BANK_VERSION_3_1 ? 80 : 64;
        // The header's size field: the fixed part and two channels' information.
        EXPECT_EQ(bytes[24] | bytes[25] << 8, static_cast<int>(fixed + 2 * DSP_INFO_BYTES));
        // The first coefficient of the left channel sits right after the fixed part.
        hostSndBank b;
        ASSERT_EQ(hostSndBankOpen(bytes.data(), bytes.size(), bytes.size(), &b), SND_BANK_OK);
        EXPECT_EQ(b.fullHeaderSize, fixed);
        FMUSIC_MODULE* m = load("V.FSB");
        ASSERT_EQ(FMUSIC_GetOpenState(m), FSOUND_OPEN_READY);
        FSOUND_SAMPLE* s = FMUSIC_GetSample(m, 0);
        EXPECT_EQ(decoded(s, 0), want[0][0]);
        EXPECT_EQ(decoded(s, 1), want[0][1]);
        FMUSIC_FreeSong(m);
    }
}

// A mono request turns a stereo sample into one channel, the mean of its two sides.
TEST_F(sndBankTest, MonoRequestMakesStereoSamplesMono) {
    for (bool adpcm : {false, true}) {
        sndBankDesc d;
        d.adpcm = adpcm;
        d.samples.push_back(sample("st", 400, 31.0, true));
        auto want = sndBankExpected(d);
        putBank("ST.FSB", d);
        FMUSIC_MODULE* m = load("ST.FSB", SND_MODE_FORCEMONO);
        ASSERT_EQ(FMUSIC_GetOpenState(m), FSOUND_OPEN_READY);
        FSOUND_SAMPLE* s = FMUSIC_GetSample(m, 0);
        EXPECT_EQ(hostSndSampleChannels(s), 1);
        EXPECT_TRUE(FSOUND_Sample_GetMode(s) & SND_MODE_MONO);
        EXPECT_FALSE(FSOUND_Sample_GetMode(s) & SND_MODE_STEREO);
        std::vector<int16_t> mono = decoded(s, 0);
        ASSERT_EQ(mono.size(), 400u);
        for (size_t i = 0; i < mono.size(); i++)
            ASSERT_EQ(mono[i], (want[0][0][i] + want[0][1][i]) >> 1) << i;
        FMUSIC_FreeSong(m);
        // Without the request it stays stereo.
        m = load("ST.FSB");
        EXPECT_EQ(hostSndSampleChannels(FMUSIC_GetSample(m, 0)), 2);
        FMUSIC_FreeSong(m);
    }
}

// A bank opened as one sample must hold exactly one.
TEST_F(sndBankTest, SingleSampleOpenNeedsExactlyOne) {
    sndBankDesc one;
    one.samples.push_back(sample("only", 200, 10.0));
    putBank("ONE.FSB", one);
    putBank("TWO.FSB", twoSamples(true));
    FSOUND_SAMPLE* s = FSOUND_Sample_Load(FSOUND_FREE, "ONE.FSB", 0, 0, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(FSOUND_Sample_GetLength(s), 200u);
    qv27test::reportCapture reports;
    EXPECT_EQ(FSOUND_Sample_Load(FSOUND_FREE, "TWO.FSB", 0, 0, 0), nullptr);
    EXPECT_NE(reports.text().find("more than one"), std::string::npos) << reports.text();
    // As a stream too.
    EXPECT_EQ(FSOUND_Stream_GetOpenState(FSOUND_Stream_Open("TWO.FSB", 0, 0, 0)),
              FSOUND_OPEN_FAILED);
    FSOUND_Sample_Free(s);
}

// Damaged banks are refused with the fault named, by the reader and by the kit (the
// song's state is -1); the sanitizer build shows nothing is read past the bytes.
TEST_F(sndBankTest, BadBanksAreRefused) {
    std::vector<uint8_t> good;
    std::string err;
    ASSERT_TRUE(sndBankWrite(twoSamples(true), &good, &err));
    struct {
        sndBankFault fault;
        hostSndBankError want;
    } const rows[] = {
        {SND_FAULT_MAGIC, SND_BANK_MAGIC},
        {SND_FAULT_COUNT_ZERO, SND_BANK_COUNT},
        {SND_FAULT_SECTION_PAST, SND_BANK_SECTION},
        {SND_FAULT_HEADER_SIZE, SND_BANK_HEADER},
        {SND_FAULT_HEADER_TINY, SND_BANK_HEADER},
        {SND_FAULT_DATA_PAST, SND_BANK_DATA},
        {SND_FAULT_SHORT_DATA, SND_BANK_DATA},
        {SND_FAULT_VAG, SND_BANK_KIND},
        {SND_FAULT_IMA, SND_BANK_KIND},
    };
    qv27test::reportCapture reports;
    for (const auto& r : rows) {
        std::vector<uint8_t> bad = sndBankForge(good, r.fault);
        hostSndBank b;
        hostSndBankError e = hostSndBankOpen(bad.data(), bad.size(), bad.size(), &b);
        if (e == SND_BANK_OK)
            e = hostSndBankWalk(b, nullptr, nullptr);
        EXPECT_EQ(e, r.want) << "fault " << r.fault;
        putBytes("BAD.FSB", bad);
        FMUSIC_MODULE* m = load("BAD.FSB");
        EXPECT_EQ(FMUSIC_GetOpenState(m), FSOUND_OPEN_FAILED) << "fault " << r.fault;
        EXPECT_EQ(FMUSIC_GetSample(m, 0), nullptr);
        FMUSIC_FreeSong(m);
    }
    unsigned used = 1;
    FSOUND_GetMemoryStats(&used, nullptr);
    EXPECT_EQ(used, 0u);
    // Shorter than any header, and a bank whose header is all there is.
    for (size_t n : {0, 3, 15, 23}) {
        hostSndBank b;
        EXPECT_NE(hostSndBankOpen(good.data(), n, n, &b), SND_BANK_OK) << n;
    }
}

// Every cut of a good bank is refused or read within its bytes (the sanitizer build stops
// at a read past them).
TEST_F(sndBankTest, EveryTruncationStaysInside) {
    sndBankDesc d = twoSamples(true);
    d.basicHeaders = true;
    d.samples[1].right.clear();
    d.samples[1].name.clear();
    std::vector<uint8_t> good;
    std::string err;
    ASSERT_TRUE(sndBankWrite(d, &good, &err)) << err;
    for (size_t n = 0; n < good.size(); n++) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(n));
        hostSndBank b;
        hostSndBankError e = hostSndBankOpen(cut.data(), cut.size(), cut.size(), &b);
        if (e == SND_BANK_OK)
            e = hostSndBankWalk(b, nullptr, nullptr);
        EXPECT_NE(e, SND_BANK_OK) << n;
    }
}

// The bank of a sound-info asset lies inside a pack file: a range of it, under a path
// with backslashes. The length may be longer than the bank, never leaves the file.
TEST_F(sndBankTest, BankInsideAPackRange) {
    std::vector<uint8_t> bank;
    std::string err;
    ASSERT_TRUE(sndBankWrite(twoSamples(true), &bank, &err));
    qv27test::writeFile(dir + "/SND/LEVEL.VJP", std::string(1000, 'E') +
                                                    std::string(bank.begin(), bank.end()) +
                                                    std::string(300, 'E'));
    FMUSIC_MODULE* m = FMUSIC_LoadSongEx(
        "SND\\LEVEL.VJP", 1000, static_cast<int>(bank.size() + 1000), SND_MODE_GCADPCM, nullptr, 0);
    ASSERT_EQ(FMUSIC_GetOpenState(m), FSOUND_OPEN_READY);
    EXPECT_EQ(FMUSIC_GetNumSamples(m), 2);
    FMUSIC_FreeSong(m);
    // A range shorter than the bank, a file that is not there and a path out of the disc.
    qv27test::reportCapture reports;
    m = FMUSIC_LoadSongEx("SND\\LEVEL.VJP", 1000, static_cast<int>(bank.size() - 1), 0, nullptr, 0);
    EXPECT_EQ(FMUSIC_GetOpenState(m), FSOUND_OPEN_FAILED);
    FMUSIC_FreeSong(m);
    qv27test::writeFile(dir + "/../OUT.FSB", std::string(bank.begin(), bank.end()));
    for (const char* path : {"SND\\NONE.VJP", "..\\OUT.FSB"}) {
        m = FMUSIC_LoadSongEx(path, 0, 0, 0, nullptr, 0);
        EXPECT_EQ(FMUSIC_GetOpenState(m), FSOUND_OPEN_FAILED) << path;
        FMUSIC_FreeSong(m);
    }
}

// A load without blocking reports "opening" (-2) until the kit has carried it out at the
// next retrace.
TEST_F(sndBankTest, LoadWithoutBlockingFinishesAtTheNextRetrace) {
    putBank("NB.FSB", twoSamples(false));
    FMUSIC_MODULE* m = load("NB.FSB", SND_MODE_NONBLOCKING | SND_MODE_GCADPCM);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(FMUSIC_GetOpenState(m), FSOUND_OPEN_OPENING);
    EXPECT_EQ(FMUSIC_GetSample(m, 0), nullptr);
    mix(800);
    EXPECT_EQ(FMUSIC_GetOpenState(m), FSOUND_OPEN_READY);
    EXPECT_NE(FMUSIC_GetSample(m, 1), nullptr);
}

// The kit's loading thread works while the caller sleeps: once the console's clock has moved
// on by a millisecond, asking for the state finds the load done, with no retrace between.
TEST_F(sndBankTest, LoadWithoutBlockingIsDoneWhenTheCallerLooksAfterAMillisecond) {
    putBank("NB.FSB", twoSamples(false));
    sndBankDesc one = twoSamples(true);
    one.samples.pop_back();
    putBank("ONE.FSB", one);
    FMUSIC_MODULE* m = load("NB.FSB", SND_MODE_NONBLOCKING | SND_MODE_GCADPCM);
    FSOUND_STREAM* st = FSOUND_Stream_Open("ONE.FSB", SND_MODE_NONBLOCKING, 0, 0);
    hostClockAdvanceTo(hostClockNow() + OSMillisecondsToTicks(1) - 1);
    EXPECT_EQ(FMUSIC_GetOpenState(m), FSOUND_OPEN_OPENING);
    EXPECT_EQ(FSOUND_Stream_GetOpenState(st), FSOUND_OPEN_OPENING);
    hostClockAdvanceTo(hostClockNow() + 1);
    EXPECT_EQ(FMUSIC_GetOpenState(m), FSOUND_OPEN_READY);
    EXPECT_NE(FMUSIC_GetSample(m, 1), nullptr);
    EXPECT_EQ(FSOUND_Stream_GetOpenState(st), FSOUND_OPEN_READY);
    FSOUND_Stream_Close(st);
}

// The kit's 13 MiB of auxiliary RAM holds its samples: a bank that does not fit fails with
// -3 and leaves nothing behind; freeing a bank gives its memory back.
TEST_F(sndBankTest, AuxiliaryRamIsTheSampleBudget) {
    sndBankDesc big;
    big.adpcm = false;
    sndBankSample s;
    s.name = "big";
    s.left.assign(4u * 1024u * 1024u, 100); // 8 MiB of PCM
    big.samples.push_back(s);
    putBank("BIG.FSB", big);
    FMUSIC_MODULE* a = load("BIG.FSB");
    ASSERT_EQ(FMUSIC_GetOpenState(a), FSOUND_OPEN_READY);
    unsigned used = 0, high = 0;
    FSOUND_GetMemoryStats(&used, &high);
    EXPECT_EQ(used, 8u * 1024u * 1024u);
    FMUSIC_MODULE* b = load("BIG.FSB");
    EXPECT_EQ(FMUSIC_GetOpenState(b), FSOUND_OPEN_NO_MEMORY);
    EXPECT_EQ(FMUSIC_GetSample(b, 0), nullptr);
    FSOUND_GetMemoryStats(&used, &high);
    EXPECT_EQ(used, 8u * 1024u * 1024u);
    FMUSIC_FreeSong(b);
    FMUSIC_FreeSong(a);
    FMUSIC_MODULE* c = load("BIG.FSB");
    EXPECT_EQ(FMUSIC_GetOpenState(c), FSOUND_OPEN_READY);
    FSOUND_GetMemoryStats(&used, &high);
    EXPECT_EQ(high, 8u * 1024u * 1024u);
}

namespace {

void le16(std::vector<uint8_t>& o, uint32_t v) {
    o.push_back(uint8_t(v));
    o.push_back(uint8_t(v >> 8));
}
void le32(std::vector<uint8_t>& o, uint32_t v) {
    le16(o, v & 0xFFFF);
    le16(o, v >> 16);
}

// An "FSB3" bank of one 16-bit PCM sample of `channels` channels (mode bit 0x4000000 and
// both hardware bits set), `n` samples long; channel k holds `value(k, i)` at sample i.
template <class F> std::vector<uint8_t> severalChannelBank(uint16_t channels, uint32_t n, F value) {
    std::vector<uint8_t> b;
    b.insert(b.end(), {'F', 'S', 'B', '3'});
    le32(b, 1);
    le32(b, 64);
    le32(b, n * 2 * channels);
    le32(b, SND_BANK_VERSION_3_0);
    le32(b, 0);
    le16(b, 64);
    const char name[30] = "quad";
    b.insert(b.end(), name, name + 30);
    le32(b, n);
    le32(b, n * 2 * channels);
    le32(b, 0);
    le32(b, n - 1);
    le32(b, SND_MODE_LOOP_OFF | SND_MODE_16BITS | SND_MODE_MULTICHANNEL | SND_MODE_HW3D |
                SND_MODE_HW2D);
    le32(b, uint32_t(HOST_SND_RATE));
    le16(b, 255);
    le16(b, 128);
    le16(b, 128);
    le16(b, channels);
    for (uint32_t i = 0; i < n; i++)
        for (uint16_t k = 0; k < channels; k++)
            le16(b, uint16_t(int16_t(value(k, i))));
    return b;
}

} // namespace

// A sample of more than two channels loads with its hardware 2D and 3D bits cleared and
// "several channels" kept, and plays folded to stereo: the even channels on the left, the
// odd ones on the right.
TEST_F(sndBankTest, ASampleOfSeveralChannelsLoadsAndPlaysFoldedToStereo) {
    const uint32_t n = 2000;
    // Left: the mean of 1000 and 3000; right: the mean of 2000 and -4000.
    putBytes("QUAD.FSB", severalChannelBank(4, n, [](uint16_t k, uint32_t) {
                 const int v[4] = {1000, 2000, 3000, -4000};
                 return v[k];
             }));
    FMUSIC_MODULE* m = load("QUAD.FSB");
    ASSERT_EQ(FMUSIC_GetOpenState(m), FSOUND_OPEN_READY);
    FSOUND_SAMPLE* s = FMUSIC_GetSample(m, 0);
    ASSERT_NE(s, nullptr);
    const unsigned mode = FSOUND_Sample_GetMode(s);
    EXPECT_NE(mode & SND_MODE_MULTICHANNEL, 0u);
    EXPECT_EQ(mode & (SND_MODE_HW3D | SND_MODE_HW2D), 0u);
    EXPECT_EQ(FSOUND_Sample_GetLength(s), n);
    EXPECT_EQ(hostSndSampleChannels(s), 2);
    EXPECT_EQ(decoded(s, 0)[100], 2000);
    EXPECT_EQ(decoded(s, 1)[100], -1000);

    const int ch = FSOUND_PlaySoundEx(FSOUND_FREE, s, nullptr, false);
    ASSERT_GE(ch, 0);
    const std::vector<int16_t> out = mix(n / 2);
    EXPECT_NEAR(side(out, 0)[500], 2000, 2);
    EXPECT_NEAR(side(out, 1)[500], -1000, 2);

    // Three channels: the third joins the left.
    putBytes("TRI.FSB", severalChannelBank(3, 64, [](uint16_t k, uint32_t i) {
                 return k == 1 ? -int(i) : 100 * int(k) + int(i);
             }));
    FMUSIC_MODULE* t = load("TRI.FSB");
    ASSERT_EQ(FMUSIC_GetOpenState(t), FSOUND_OPEN_READY);
    EXPECT_EQ(decoded(FMUSIC_GetSample(t, 0), 0)[10], 110); // (10 + 210) / 2
    EXPECT_EQ(decoded(FMUSIC_GetSample(t, 0), 1)[10], -10);
    // Asked for mono, every channel goes into the one.
    FMUSIC_MODULE* mono = load("QUAD.FSB", SND_MODE_FORCEMONO);
    ASSERT_EQ(FMUSIC_GetOpenState(mono), FSOUND_OPEN_READY);
    EXPECT_EQ(hostSndSampleChannels(FMUSIC_GetSample(mono, 0)), 1);
    EXPECT_EQ(decoded(FMUSIC_GetSample(mono, 0), 0)[100], 500); // (1000+2000+3000-4000)/4

    // Nine channels are more than any sample has: refused with the reason.
    qv27test::reportCapture reports;
    putBytes("NINE.FSB", severalChannelBank(9, 16, [](uint16_t, uint32_t) { return 0; }));
    EXPECT_EQ(FMUSIC_GetOpenState(load("NINE.FSB")), FSOUND_OPEN_FAILED);
    EXPECT_NE(reports.text().find("more than eight"), std::string::npos) << reports.text();
    // Streamed, several channels are refused with a line.
    EXPECT_EQ(FSOUND_Stream_GetOpenState(FSOUND_Stream_Open("QUAD.FSB", 0, 0, 0)),
              FSOUND_OPEN_FAILED);
    EXPECT_NE(reports.text().find("4 channels"), std::string::npos) << reports.text();
}
