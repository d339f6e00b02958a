#include "sndTestKit.h"
#include "tools/lib/dspAdpcmEncoder.h"

#include <cstring>

using namespace sndtest;

namespace {

struct dspEncodedHolder {
    dspEncoded e;
    explicit dspEncodedHolder(const std::vector<int16_t>& pcm)
        : e(dspAdpcmEncode(pcm.data(), pcm.size(), 0)) {}
};

class sndMixTest : public kitTest {
  protected:
    // Loads a one-sample bank made of `pcm` at 48 kHz and answers its sample.
    FSOUND_SAMPLE* oneSample(const std::vector<int16_t>& pcm, bool adpcm, bool loop = false,
                             uint32_t loopStart = 0, uint32_t loopEnd = 0) {
        sndBankDesc d;
        d.adpcm = adpcm;
        sndBankSample s;
        s.name = "s";
        s.left = pcm;
        s.frequency = 48000;
        s.loop = loop;
        s.loopStart = loopStart;
        s.loopEnd = loopEnd;
        d.samples.push_back(s);
        std::string name = "S" + std::to_string(count++) + ".FSB";
        putBank(name, d);
        FMUSIC_MODULE* m = load(name);
        EXPECT_EQ(FMUSIC_GetOpenState(m), FSOUND_OPEN_READY);
        return FMUSIC_GetSample(m, 0);
    }
    int count = 0;
};

std::vector<int16_t> constant(size_t n, int16_t v) {
    return std::vector<int16_t>(n, v);
}

size_t nonZero(const std::vector<int16_t>& v) {
    size_t n = 0;
    for (int16_t x : v)
        n += x != 0;
    return n;
}

} // namespace

// A centred channel at volume 255 and the sample's own frequency plays the decoded sample
// exactly, on both sides, then silence.
TEST_F(sndMixTest, CentredFullVolumeReproducesTheSample) {
    for (bool adpcm : {false, true}) {
        FSOUND_SAMPLE* s = oneSample(tone(3000, 41.3, 20000), adpcm);
        std::vector<int16_t> want = decoded(s, 0);
        int ch = FSOUND_PlaySoundEx(FSOUND_FREE, s, nullptr, false);
        ASSERT_GE(ch, 0);
        EXPECT_EQ(FSOUND_GetVolume(ch), 255);
        EXPECT_EQ(FSOUND_GetPan(ch), 128);
        std::vector<int16_t> out = mix(3200);
        std::vector<int16_t> l = side(out, 0), r = side(out, 1);
        for (size_t i = 0; i < 3000; i++) {
            ASSERT_EQ(l[i], want[i]) << "adpcm " << adpcm << " frame " << i;
            ASSERT_EQ(r[i], want[i]) << "adpcm " << adpcm << " frame " << i;
        }
        EXPECT_EQ(nonZero(std::vector<int16_t>(out.begin() + 6000, out.end())), 0u);
        EXPECT_FALSE(FSOUND_IsPlaying(ch));
    }
}

// Twice the frequency plays the sample in half the time; half the frequency in twice.
TEST_F(sndMixTest, FrequencyScalesTheLength) {
    FSOUND_SAMPLE* s = oneSample(constant(4800, 1000), false);
    struct {
        int hz;
        size_t frames;
    } const rows[] = {{48000, 4800}, {96000, 2400}, {24000, 9600}};
    for (const auto& r : rows) {
        int ch = FSOUND_PlaySoundEx(FSOUND_FREE, s, nullptr, true);
        FSOUND_SetFrequency(ch, r.hz);
        FSOUND_SetPaused(ch, false);
        std::vector<int16_t> l = side(mix(12000), 0);
        // The last sample fades into the silence after it at lower rates.
        EXPECT_EQ(nonZero(l), r.frames) << r.hz;
        EXPECT_FALSE(FSOUND_IsPlaying(ch));
    }
}

// Volume and pan (gains to 1/32768, products rounded down): half volume halves both sides; a sound
// panned right keeps its right side whole and turns the left down.
TEST_F(sndMixTest, VolumeAndPan) {
    FSOUND_SAMPLE* s = oneSample(constant(2000, 10000), false);
    struct {
        int volume, pan;
        int16_t left, right;
    } const rows[] = {{255, 128, 10000, 10000},
                      {128, 128, 5019, 5019},
                      {255, 255, 0, 10000},
                      {255, 0, 10000, 0},
                      {255, 192, 4960, 10000}};
    for (const auto& r : rows) {
        int ch = FSOUND_PlaySoundEx(FSOUND_FREE, s, nullptr, true);
        FSOUND_SetVolume(ch, r.volume);
        FSOUND_SetPan(ch, r.pan);
        FSOUND_SetPaused(ch, false);
        std::vector<int16_t> out = mix(100);
        EXPECT_EQ(out[100], r.left) << r.volume << "/" << r.pan;
        EXPECT_EQ(out[101], r.right) << r.volume << "/" << r.pan;
        FSOUND_StopSound(ch);
    }
}

// A placed sound on the listener's right is louder on the right; straight ahead both
// sides are equal; with rolloff 0 it is whole up to the minimum distance, linear to
// silence at the maximum.
TEST_F(sndMixTest, PlacedSoundsAroundTheListener) {
    FSOUND_SAMPLE* s = oneSample(constant(48000, 10000), false);
    FSOUND_Sample_SetMode(s, SND_MODE_HW3D | SND_MODE_LOOP_OFF);
    FSOUND_3D_SetRolloffFactor(0.0f);
    const float at[3] = {0, 0, 0};
    FSOUND_3D_Listener_SetAttributes(at, nullptr, 0, 0, 1, 0, 1, 0);
    struct {
        float pos[3];
        bool rightLouder, equal;
        int16_t louder;
    } const rows[] = {
        {{5, 0, 0}, true, false, 10000},   // right, inside the minimum distance
        {{-5, 0, 0}, false, false, 10000}, // left
        {{0, 0, 5}, false, true, 10000},   // ahead
        {{0, 0, 55}, false, true, 5000},   // halfway from 10 to 100
        {{0, 0, 100}, false, true, 0},     // at the maximum
        {{0, 0, -500}, false, true, 0},    // beyond it
    };
    for (const auto& r : rows) {
        int ch = FSOUND_PlaySoundEx(FSOUND_FREE, s, nullptr, true);
        FSOUND_3D_SetMinMaxDistance(ch, 10.0f, 100.0f);
        FSOUND_3D_SetAttributes(ch, r.pos, nullptr);
        FSOUND_SetPaused(ch, false);
        FSOUND_Update();
        std::vector<int16_t> out = mix(10);
        int16_t l = out[10], rr = out[11];
        if (r.equal)
            EXPECT_EQ(l, rr) << r.pos[0] << "," << r.pos[2];
        else if (r.rightLouder)
            EXPECT_GT(rr, l);
        else
            EXPECT_GT(l, rr);
        EXPECT_EQ(std::max(l, rr), r.louder) << r.pos[0] << "," << r.pos[2];
        FSOUND_StopSound(ch);
    }
    // Turning the listener round swaps the sides.
    FSOUND_3D_Listener_SetAttributes(at, nullptr, 0, 0, -1, 0, 1, 0);
    int ch = FSOUND_PlaySoundEx(FSOUND_FREE, s, nullptr, false);
    const float right[3] = {5, 0, 0};
    FSOUND_3D_SetAttributes(ch, right, nullptr);
    std::vector<int16_t> out = mix(10);
    EXPECT_GT(out[10], out[11]);
}

// A looping sound plays to its loop end, then again from its loop start, for ever.
TEST_F(sndMixTest, LoopWrapsAtItsLoopPoints) {
    for (bool adpcm : {false, true}) {
        FSOUND_SAMPLE* s = oneSample(tone(300, 17.0, 15000), adpcm, true, 100, 199);
        std::vector<int16_t> want = decoded(s, 0);
        int ch = FSOUND_PlaySoundEx(FSOUND_FREE, s, nullptr, false);
        EXPECT_EQ(FSOUND_GetLoopMode(ch), static_cast<unsigned>(SND_MODE_LOOP_NORMAL));
        std::vector<int16_t> l = side(mix(700), 0);
        for (size_t i = 0; i < 700; i++) {
            size_t at = i < 200 ? i : 100 + (i - 200) % 100;
            ASSERT_EQ(l[i], want[at]) << i;
        }
        EXPECT_TRUE(FSOUND_IsPlaying(ch));
        FSOUND_StopSound(ch);
    }
}

// Jumping back to the loop start restores the loop context (predictor, scale and history
// at the loop start) instead of running on with the history at the loop end. Built by
// hand: frame 0 leaves the history at 100, frame 1 adds 1 per sample with pair (1.0, 0);
// the loop context says history 1000 and scale 1, so the second pass adds 2 from 1000.
TEST_F(sndMixTest, DspAdpcmLoopRestoresTheLoopContext) {
    std::vector<uint8_t> bank;
    std::string err;
    sndBankDesc d;
    sndBankSample s;
    s.name = "ctx";
    s.left.assign(28, 0);
    s.frequency = 48000;
    s.loop = true;
    s.loopStart = 14;
    s.loopEnd = 27;
    d.samples.push_back(s);
    ASSERT_TRUE(sndBankWrite(d, &bank, &err));
    // Patch the decoder information and the data by hand.
    size_t info = 24 + 64;
    size_t data = 24 + sndBankReadU32(bank, 8);
    for (int i = 0; i < 16; i++)
        sndBankPatchU16(&bank, info + 2 * i, 0);
    sndBankPatchU16(&bank, info + 2 * 2, 2048); // pair 1 = (1.0, 0)
    sndBankPatchU16(&bank, info + 34, 0x00);    // first frame: pair 0, scale 0
    sndBankPatchU16(&bank, info + 36, 0);
    sndBankPatchU16(&bank, info + 38, 0);
    sndBankPatchU16(&bank, info + 40, 0x11); // loop: pair 1, scale 1
    sndBankPatchU16(&bank, info + 42, 1000); // loop history
    sndBankPatchU16(&bank, info + 44, 0);
    const uint8_t frames[16] = {
        0x00, 0,    0,    0,    0,    0,    0,    0x07, // ... 0, 7 -> ends at 7?
        0x10, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11};
    for (int i = 0; i < 16; i++)
        bank[data + static_cast<size_t>(i)] = frames[i];
    putBytes("CTX.FSB", bank);
    FMUSIC_MODULE* m = load("CTX.FSB");
    ASSERT_EQ(FMUSIC_GetOpenState(m), FSOUND_OPEN_READY);
    int ch = FSOUND_PlaySoundEx(FSOUND_FREE, FMUSIC_GetSample(m, 0), nullptr, false);
    std::vector<int16_t> l = side(mix(28 + 14 + 14), 0);
    // Frame 0: zeros, then 0 and 7 in its last two samples.
    EXPECT_EQ(l[12], 0);
    EXPECT_EQ(l[13], 7);
    // Frame 1, first pass: 8, 9, ... 21.
    for (int i = 0; i < 14; i++)
        EXPECT_EQ(l[14 + i], 8 + i) << i;
    // Every later pass: 1002, 1004, ... 1028.
    for (int pass = 0; pass < 2; pass++)
        for (int i = 0; i < 14; i++)
            EXPECT_EQ(l[28 + 14 * pass + i], 1002 + 2 * i) << pass << " " << i;
    FSOUND_StopSound(ch);
}

// Pausing holds the position: the paused stretch is silent and the sound goes on from
// where it stopped.
TEST_F(sndMixTest, PauseHoldsThePosition) {
    FSOUND_SAMPLE* s = oneSample(tone(4000, 29.0, 18000), true);
    std::vector<int16_t> want = decoded(s, 0);
    int ch = FSOUND_PlaySoundEx(FSOUND_FREE, s, nullptr, false);
    std::vector<int16_t> a = side(mix(1000), 0);
    ASSERT_TRUE(FSOUND_SetPaused(ch, true));
    EXPECT_TRUE(FSOUND_GetPaused(ch));
    EXPECT_TRUE(FSOUND_IsPlaying(ch));
    std::vector<int16_t> held = side(mix(777), 0);
    EXPECT_EQ(nonZero(held), 0u);
    FSOUND_SetPaused(ch, false);
    std::vector<int16_t> b = side(mix(1000), 0);
    for (size_t i = 0; i < 1000; i++) {
        ASSERT_EQ(a[i], want[i]) << i;
        ASSERT_EQ(b[i], want[1000 + i]) << i;
    }
}

// A one-shot that has ended is neither playing nor paused, and its handle no longer
// reaches the channel once another sound starts there.
TEST_F(sndMixTest, EndedOneShotIsNeitherPlayingNorPaused) {
    FSOUND_SAMPLE* s = oneSample(constant(500, 300), true);
    int ch = FSOUND_PlaySoundEx(FSOUND_FREE, s, nullptr, true);
    EXPECT_TRUE(FSOUND_IsPlaying(ch));
    EXPECT_TRUE(FSOUND_GetPaused(ch));
    FSOUND_SetPaused(ch, false);
    mix(600);
    EXPECT_FALSE(FSOUND_IsPlaying(ch));
    EXPECT_FALSE(FSOUND_GetPaused(ch));
    EXPECT_FALSE(FSOUND_SetPaused(ch, true));
    EXPECT_FALSE(FSOUND_GetPaused(ch));
    EXPECT_EQ(FSOUND_GetCurrentSample(ch), nullptr);
    int again = FSOUND_PlaySoundEx(ch & 0xFFF, s, nullptr, false);
    EXPECT_EQ(again & 0xFFF, ch & 0xFFF);
    EXPECT_NE(again, ch);
    EXPECT_FALSE(FSOUND_IsPlaying(ch));
    EXPECT_TRUE(FSOUND_IsPlaying(again));
    EXPECT_EQ(FSOUND_GetSubChannel(again, 0), again & 0xFFF);
}

// 48 channels; the 49th sound takes the channel of lowest priority when it is not above
// its own, else it is refused.
TEST_F(sndMixTest, FortyEightChannelsAndPriorities) {
    FSOUND_SAMPLE* s = oneSample(constant(100000, 10), false);
    for (int i = 0; i < HOST_SND_CHANNELS; i++) {
        int ch = FSOUND_PlaySoundEx(FSOUND_FREE, s, nullptr, false);
        ASSERT_EQ(ch & 0xFFF, i);
        FSOUND_SetPriority(ch, 200);
    }
    FSOUND_SetPriority(7, 100);
    int taken = FSOUND_PlaySoundEx(FSOUND_FREE, s, nullptr, false); // priority 128
    EXPECT_EQ(taken & 0xFFF, 7);
    FSOUND_SetPriority(taken, 200);
    EXPECT_EQ(FSOUND_PlaySoundEx(FSOUND_FREE, s, nullptr, false), -1);
    EXPECT_FALSE(FSOUND_IsPlaying(-1));
    EXPECT_FALSE(FSOUND_IsPlaying(48));
}

// Mono output: no pan, both sides the same.
TEST_F(sndMixTest, MonoSpeakerModeIgnoresPan) {
    FSOUND_SAMPLE* s = oneSample(constant(1000, 8000), false);
    ASSERT_TRUE(FSOUND_SetSpeakerMode(FSOUND_SPEAKER_MONO));
    int ch = FSOUND_PlaySoundEx(FSOUND_FREE, s, nullptr, true);
    FSOUND_SetPan(ch, 0);
    FSOUND_SetPaused(ch, false);
    std::vector<int16_t> out = mix(10);
    EXPECT_EQ(out[10], 8000);
    EXPECT_EQ(out[11], 8000);
}

// The reverb send leaves a tail after the sound has ended; without the reverb, or after
// it is shut down, silence follows at once.
TEST_F(sndMixTest, ReverbSendLeavesATail) {
    FSOUND_SAMPLE* s = oneSample(tone(4800, 60.0, 16000), true);
    auto tailAfter = [&](bool reverb, int send) {
        if (reverb)
            FSOUND_AUXFX_SetReverbHi(0, 1.5f, 0.008f, 0.0f, 1.0f, 0.0f, 0.5f);
        int ch = FSOUND_PlaySoundEx(FSOUND_FREE, s, nullptr, true);
        FSOUND_AUXFX_SetLevels(ch, send, 0);
        FSOUND_SetPaused(ch, false);
        mix(4800);
        double e = energy(mix(9600));
        FSOUND_AUXFX_ShutdownEffect(0);
        return e;
    };
    EXPECT_EQ(tailAfter(false, 255), 0.0);
    EXPECT_EQ(tailAfter(true, 0), 0.0);
    EXPECT_GT(tailAfter(true, 255), 0.0);
    EXPECT_EQ(energy(mix(4800)), 0.0); // shut down: the tail is gone
}

// A stream from a pack range plays its sample as a loaded sample would; a stream fed by a
// callback plays what the callback hands it, a half at a time.
TEST_F(sndMixTest, StreamsFromPacksAndFromACallback) {
    sndBankDesc d;
    sndBankSample smp;
    smp.name = "music";
    smp.left = tone(30000, 97.0, 14000);
    smp.right = tone(30000, 61.0, 11000);
    smp.frequency = 48000;
    d.samples.push_back(smp);
    auto want = sndBankExpected(d);
    std::vector<uint8_t> bank;
    std::string err;
    ASSERT_TRUE(sndBankWrite(d, &bank, &err));
    qv27test::writeFile(dir + "/MUSIC/PACK.VJP",
                        std::string(4096, '\0') + std::string(bank.begin(), bank.end()));
    FSOUND_Stream_SetBufferSize(100);
    FSOUND_STREAM* st = FSOUND_Stream_Open(
        "music\\pack.vjp", SND_MODE_GCADPCM | SND_MODE_NONBLOCKING | SND_MODE_LOOP_OFF, 4096,
        static_cast<int>(bank.size()));
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(FSOUND_Stream_GetOpenState(st), FSOUND_OPEN_OPENING);
    hostSndRunPending();
    ASSERT_EQ(FSOUND_Stream_GetOpenState(st), FSOUND_OPEN_READY);
    int ch = FSOUND_Stream_PlayEx(FSOUND_FREE, st, nullptr, false);
    ASSERT_GE(ch, 0);
    std::vector<int16_t> out = mix(31000);
    for (size_t i = 0; i < 30000; i++) {
        ASSERT_EQ(out[2 * i], want[0][0][i]) << i;
        ASSERT_EQ(out[2 * i + 1], want[0][1][i]) << i;
    }
    EXPECT_FALSE(FSOUND_IsPlaying(ch));
    FSOUND_Stream_Close(st);

    // Fed by a callback: 16-bit mono, a counter across the halves.
    struct feed {
        int calls = 0;
        int16_t next = 1;
    } f;
    FSOUND_STREAM* user = FSOUND_Stream_Create(
        [](FSOUND_STREAM*, void* buf, int len, void* ud) {
            feed* f = static_cast<feed*>(ud);
            f->calls++;
            int16_t* p = static_cast<int16_t*>(buf);
            for (int i = 0; i < len / 2; i++)
                p[i] = f->next++;
            return true;
        },
        400, SND_MODE_MONO | SND_MODE_16BITS, 48000, &f);
    ASSERT_NE(user, nullptr);
    ch = FSOUND_Stream_PlayEx(FSOUND_FREE, user, nullptr, false);
    EXPECT_EQ(f.calls, 2); // both halves filled before it plays
    std::vector<int16_t> l = side(mix(1000), 0);
    for (int i = 0; i < 1000; i++)
        ASSERT_EQ(l[static_cast<size_t>(i)], i + 1) << i;
    EXPECT_GE(f.calls, 6); // a half asked for each time playback left one
    EXPECT_TRUE(FSOUND_IsPlaying(ch));
    FSOUND_Stream_Close(user);
    EXPECT_FALSE(FSOUND_IsPlaying(ch));
}

// A user-fed DSP-ADPCM stream plays its two halves round and round. When the feeder marks
// each refill of the front half as continuing the data (as the cutscene feed does every
// other call), the decoder's history carries over the wrap and the sound comes out as one
// continuous decode; without the mark the wrap restores the stream's loop context.
TEST_F(sndMixTest, UserFedAdpcmStreamCarriesItsHistoryOverTheWrap) {
    std::vector<int16_t> pcm = tone(14 * 64 * 6, 53.0, 15000);
    dspEncodedHolder enc(pcm);
    for (bool mark : {true, false}) {
        struct feed {
            const std::vector<uint8_t>* bytes;
            size_t at;
            bool front;
            bool mark;
        } f{&enc.e.bytes, 0, true, mark};
        FSOUND_STREAM* st = FSOUND_Stream_Create(
            [](FSOUND_STREAM* s, void* buf, int len, void* ud) {
                feed* f = static_cast<feed*>(ud);
                std::memcpy(buf, f->bytes->data() + f->at, static_cast<size_t>(len));
                f->at += static_cast<size_t>(len);
                if (f->front && f->mark)
                    FSOUND_GC_Stream_SetGCADPCMLoopContext(s);
                f->front = !f->front;
                return true;
            },
            64 * 8, SND_MODE_MONO | SND_MODE_GCADPCM, 48000, &f);
        ASSERT_NE(st, nullptr);
        ASSERT_TRUE(FSOUND_GC_Sample_SetGCADPCMInfo(FSOUND_Stream_GetSample(st), &enc.e.info));
        int ch = FSOUND_Stream_PlayEx(FSOUND_FREE, st, nullptr, false);
        ASSERT_GE(ch, 0);
        // Two laps of the ring and a little.
        std::vector<int16_t> l = side(mix(14 * 64 * 4 + 100), 0);
        size_t lap = 14 * 64 * 2, same = 0;
        for (size_t i = 0; i < lap; i++)
            ASSERT_EQ(l[i], enc.e.decoded[i]) << i;
        for (size_t i = lap; i < l.size(); i++)
            same += l[i] == enc.e.decoded[i];
        if (mark)
            EXPECT_EQ(same, l.size() - lap);
        else
            EXPECT_LT(same, (l.size() - lap) / 2);
        FSOUND_Stream_Close(st);
    }
}

// A read error while a stream plays ends that stream and is told to the drive-status
// callback at once and to the update callback at the next update.
TEST_F(sndMixTest, AReadErrorEndsAStreamAndIsReported) {
    sndBankDesc d;
    d.adpcm = false;
    sndBankSample smp;
    smp.name = "long";
    smp.left = tone(200000, 101.0, 9000);
    smp.frequency = 48000;
    d.samples.push_back(smp);
    putBank("LONG.FSB", d);
    static int status = 0, updated = 0;
    status = updated = 0;
    FSOUND_GC_SetDvdStatusCallback([](int s) { return status = s; });
    FSOUND_GC_SetUpdateDvdStatusCallback([](int s) { updated = s; });
    FSOUND_Stream_SetBufferSize(100);
    FSOUND_STREAM* st = FSOUND_Stream_Open("LONG.FSB", 0, 0, 0);
    ASSERT_EQ(FSOUND_Stream_GetOpenState(st), FSOUND_OPEN_READY);
    int ch = FSOUND_Stream_PlayEx(FSOUND_FREE, st, nullptr, false);
    mix(4800);
    EXPECT_TRUE(FSOUND_IsPlaying(ch));
    hostDvdInjectReadErrors(1);
    mix(48000);
    EXPECT_FALSE(FSOUND_IsPlaying(ch));
    EXPECT_NE(status, 0);
    EXPECT_EQ(updated, 0);
    FSOUND_Update();
    EXPECT_EQ(updated, status);
    hostDvdClearFaults();
    FSOUND_Stream_Close(st);
}

// The mix in vectors (AVX2 where the processor has it) and the plain one give the same
// samples: twenty channels (more than are mixed together at once) of mono and stereo
// DSP-ADPCM and 16-bit PCM, looping from inside a frame or playing once and ending inside a
// block, pitched from 1 Hz to the highest rate, panned, with reverb sends, mixed in pieces
// that are not whole blocks.
TEST_F(sndMixTest, VectorAndPlainMixesAreTheSame) {
    sndBankDesc d[2];
    for (int bank = 0; bank < 2; bank++) {
        d[bank].adpcm = bank == 0;
        const uint32_t lengths[4] = {9000, 20011, 13, 3001};
        for (int i = 0; i < 4; i++) {
            sndBankSample s;
            s.name = "s" + std::to_string(i);
            s.frequency = 22050 + 7000 * static_cast<uint32_t>(i);
            s.left = tone(lengths[i], 37.1 + 11 * i, 30000);
            for (size_t k = 0; k < s.left.size(); k += 7)
                s.left[k] = static_cast<int16_t>(k % 2 ? 32767 : -32768);
            if (i % 2 == 1)
                s.right = tone(lengths[i], 19.7 + 5 * i, 25000);
            s.loop = i != 3;
            s.loopStart = i == 0 ? 1237 : i == 1 ? 700 : 0;
            s.loopEnd = i == 1 ? 15001 : 0;
            d[bank].samples.push_back(s);
        }
        putBank("B" + std::to_string(bank) + ".FSB", d[bank]);
    }
    const uint32_t pieces[] = {800, 333, 1, 960, 4001, 257};
    std::vector<int16_t> outs[2];
    for (int pass = 0; pass < 2; pass++) {
        const bool wide = pass == 0;
        hostSndReset();
        ASSERT_TRUE(FSOUND_SetAramBlock(0, 0xD00000));
        ASSERT_TRUE(FSOUND_Init(32000, 0, 0x100));
        hostSndSetWide(wide);
        FMUSIC_MODULE* song[2] = {load("B0.FSB"), load("B1.FSB")};
        ASSERT_EQ(FMUSIC_GetOpenState(song[0]), FSOUND_OPEN_READY);
        ASSERT_EQ(FMUSIC_GetOpenState(song[1]), FSOUND_OPEN_READY);
        ASSERT_TRUE(FSOUND_AUXFX_SetReverbHi(0, 1.2f, 0.02f, 0.5f, 0.4f, 0.2f, 0.6f));
        for (int v = 0; v < 20; v++) {
            int ch = FSOUND_PlaySoundEx(FSOUND_FREE, FMUSIC_GetSample(song[v % 5 == 4], v % 4),
                                        nullptr, false);
            ASSERT_GE(ch, 0);
            FSOUND_SetFrequency(ch, v == 0 ? 1 : v == 1 ? 384000 : 9000 + 4100 * v);
            FSOUND_SetPan(ch, (v * 37) % 256);
            FSOUND_SetVolume(ch, v == 2 ? 255 : (v * 29) % 256);
            FSOUND_AUXFX_SetLevels(ch, (v * 53) % 256, 0);
        }
        for (int round = 0; round < 24; round++) {
            std::vector<int16_t> piece = mix(pieces[round % 6]);
            outs[pass].insert(outs[pass].end(), piece.begin(), piece.end());
        }
    }
    hostSndSetWide(true);
    ASSERT_EQ(outs[0].size(), outs[1].size());
    EXPECT_GT(nonZero(outs[0]), outs[0].size() / 2);
    for (size_t i = 0; i < outs[0].size(); i++)
        ASSERT_EQ(outs[0][i], outs[1][i]) << "frame " << i / 2 << " side " << i % 2;
}
