#include "host/backend/hostBackend.h"
#include "host/dvd/hostDvd.h"
#include "host/os/hostHash.h"
#include "host/snd/hostSndOutput.h"
#include "sndTestKit.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <thread>

using namespace sndtest;
using namespace qv27test;

namespace {

uint32_t le32(const std::string& b, size_t at) {
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
           static_cast<uint8_t>(b[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

// The banks of the scripted mix, written into `dir`.
void writeMixData(const std::string& dir) {
    sndBankDesc d;
    sndBankSample a;
    a.name = "hum";
    a.left = tone(9000, 73.0, 9000);
    a.frequency = 32000;
    a.loop = true;
    a.loopStart = 1000;
    a.loopEnd = 8999;
    d.samples.push_back(a);
    sndBankSample b;
    b.name = "chirp";
    b.left = tone(6000, 19.0, 14000);
    b.right = tone(6000, 23.0, 14000);
    b.frequency = 44100;
    d.samples.push_back(b);
    std::vector<uint8_t> bytes;
    std::string err;
    sndBankWrite(d, &bytes, &err);
    writeFile(dir + "/SND/FX.FSB", std::string(bytes.begin(), bytes.end()));
    sndBankDesc m;
    m.adpcm = false;
    sndBankSample music;
    music.name = "music";
    music.left = tone(48000, 211.0, 7000);
    music.right = tone(48000, 157.0, 7000);
    music.frequency = 24000;
    m.samples.push_back(music);
    sndBankWrite(m, &bytes, &err);
    std::string pack(777, 'P');
    pack += std::string(bytes.begin(), bytes.end());
    writeFile(dir + "/SND/MUSIC.VJP", pack);
}

// A scripted mix on the console: placed, panned, pitched, looping and paused sounds, the
// reverb, a stream from a pack and one fed by a callback.
void scriptedMix() {
    OSInit();
    DVDInit();
    FSOUND_SetAramBlock(0, 0xD00000);
    FSOUND_SetMaxHardwareChannels(48);
    FSOUND_Init(32000, 0, 0x100);
    FSOUND_3D_SetRolloffFactor(0.0f);
    FMUSIC_MODULE* fx = FMUSIC_LoadSongEx("SND\\FX.FSB", 0, 0, 0x3000000, nullptr, 0);
    while (FMUSIC_GetOpenState(fx) == FSOUND_OPEN_OPENING)
        hostRetrace();
    FSOUND_SAMPLE* hum = FMUSIC_GetSample(fx, 0);
    FSOUND_SAMPLE* chirp = FMUSIC_GetSample(fx, 1);
    FSOUND_Sample_SetMode(hum, SND_MODE_HW3D | SND_MODE_LOOP_NORMAL);
    FSOUND_AUXFX_SetReverbHi(0, 1.5f, 0.008f, 0.0f, 1.0f, 0.0f, 0.5f);
    int h = FSOUND_PlaySoundEx(FSOUND_FREE, hum, nullptr, true);
    FSOUND_3D_SetMinMaxDistance(h, 2.0f, 40.0f);
    FSOUND_AUXFX_SetLevels(h, 255, 0);
    FSOUND_SetPaused(h, false);
    FSOUND_STREAM* music = FSOUND_Stream_Open("snd/music.vjp", 0x1000000 | 0x2, 777, 0);
    struct feed {
        uint32_t n;
    } f{0};
    FSOUND_STREAM* user = FSOUND_Stream_Create(
        [](FSOUND_STREAM*, void* buf, int len, void* ud) {
            feed* f = static_cast<feed*>(ud);
            int16_t* p = static_cast<int16_t*>(buf);
            for (int i = 0; i < len / 2; i++, f->n++)
                p[i] = static_cast<int16_t>((f->n * 37) % 4000 - 2000);
            return true;
        },
        2048, SND_MODE_MONO | SND_MODE_16BITS, 16000, &f);
    for (uint32_t frame = 0;; frame++) {
        float pos[3] = {20.0f * std::sin(frame * 0.05f), 0.0f, 5.0f + frame * 0.1f};
        FSOUND_3D_SetAttributes(h, pos, nullptr);
        const float at[3] = {0, 0, 0};
        FSOUND_3D_Listener_SetAttributes(at, nullptr, 0, 0, 1, 0, 1, 0);
        if (frame % 20 == 3) {
            int c = FSOUND_PlaySoundEx(FSOUND_FREE, chirp, nullptr, true);
            FSOUND_SetPan(c, static_cast<int>(frame * 7 % 256));
            FSOUND_SetFrequency(c, 22050 + static_cast<int>(frame * 300));
            FSOUND_SetVolume(c, 180);
            FSOUND_SetPaused(c, false);
        }
        if (frame == 10)
            FSOUND_Stream_PlayEx(FSOUND_FREE, music, nullptr, false);
        if (frame == 15)
            FSOUND_Stream_PlayEx(FSOUND_FREE, user, nullptr, false);
        if (frame == 30)
            FSOUND_SetPaused(h, true);
        if (frame == 40)
            FSOUND_SetPaused(h, false);
        FSOUND_Update();
        hostRetrace();
    }
}

// Runs the scripted mix with the given options; the WAV file's bytes.
std::string runMix(const std::string& dir, const std::string& wav, int frames, int rate = 60) {
    std::vector<std::string> args = {"qv27", "-data=" + dir, "-wav=" + wav,
                                     "-frames=" + std::to_string(frames)};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    hostParseOptions(static_cast<int>(argv.size()), argv.data());
    char err[256] = {};
    EXPECT_TRUE(hostSndOutputInstall(err, sizeof err)) << err;
    static int sRate;
    sRate = rate;
    hostRunResult r = hostRunConsole(
        [](void*) {
            hostSetRetraceRate(sRate);
            scriptedMix();
        },
        nullptr);
    EXPECT_EQ(r.kind, HOST_STOP_POWER_OFF) << r.reason;
    hostSetRetraceRate(60);
    hostResetOptions();
    hostSndReset();
    return readFile(wav);
}

} // namespace

// Each retrace mixes exactly its share: 800 frames at 60 Hz, 960 at 50 Hz; the WAV file
// holds all of them behind a header that says so.
TEST(hostSndOutput, EachRetraceMixesItsShare) {
    std::string dir = scratchDir("snd_share");
    writeMixData(dir);
    for (int rate : {60, 50}) {
        std::string wav = runMix(dir, dir + "/share.wav", 30, rate);
        uint32_t frames = 30u * (rate == 60 ? 800u : 960u);
        EXPECT_EQ(hostSndOutputFrames(), frames);
        ASSERT_EQ(wav.size(), 44u + 4u * frames) << rate;
        EXPECT_EQ(wav.substr(0, 4), "RIFF");
        EXPECT_EQ(le32(wav, 4), 36u + 4u * frames);
        EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(le32(wav, 16), 16u);
        EXPECT_EQ(le32(wav, 20), 1u | 2u << 16); // PCM, two channels
        EXPECT_EQ(le32(wav, 24), 48000u);
        EXPECT_EQ(le32(wav, 28), 192000u);
        EXPECT_EQ(le32(wav, 32), 4u | 16u << 16); // 4 bytes a frame, 16 bits
        EXPECT_EQ(wav.substr(36, 4), "data");
        EXPECT_EQ(le32(wav, 40), 4u * frames);
    }
}

// Two headless runs of one scripted mix write the same bytes, and the same as the stored
// run (tests/golden/sndmix.hash), which every build type must match.
TEST(hostSndOutput, HeadlessRunsRepeatByteForByte) {
    std::string dir = scratchDir("snd_repeat");
    writeMixData(dir);
    std::string a = runMix(dir, dir + "/a.wav", 240);
    std::string b = runMix(dir, dir + "/b.wav", 240);
    ASSERT_EQ(a.size(), 44u + 240u * 800u * 4u);
    EXPECT_TRUE(a == b);
    // Not silence, and both sides differ (pan and placement work).
    size_t loud = 0, differ = 0;
    for (size_t i = 44; i + 3 < a.size(); i += 4) {
        loud += a[i] != 0 || a[i + 1] != 0;
        differ += a[i] != a[i + 2] || a[i + 1] != a[i + 3];
    }
    EXPECT_GT(loud, 150000u);
    EXPECT_GT(differ, 100000u);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx",
                  static_cast<unsigned long long>(hostHashOf(a.data(), a.size())));
    std::string stored = readFile(QV27_GOLDEN_DIR "/sndmix.hash");
    EXPECT_EQ(stored.substr(0, 16), hex) << "the scripted mix changed; when that is meant, write "
                                         << hex << " into tests/golden/sndmix.hash";
}

// How a sound of known length ends on the console clock. The output is 48 kHz whatever the
// sample's rate: a retrace mixes 800 frames at 60 Hz, 960 at 50 Hz.
struct soundLength {
    const char* what;
    int retraceRate;
    uint32_t sampleRate; // the sample's own rate
    int playedAt;        // 0: at its own rate
    uint32_t samples;
    int retraces; // playing after one fewer retrace, finished after this many
};
const soundLength kSoundLengths[] = {
    {"7,900 frames at 48 kHz", 60, 48000, 0, 7900, 10},
    {"3,950 samples at 24 kHz (7,900 frames)", 60, 24000, 0, 3950, 10},
    {"4,000 samples at 32 kHz (6,000 frames)", 60, 32000, 0, 4000, 8},
    {"15,800 samples at 48 kHz played an octave up", 60, 48000, 96000, 15800, 10},
    {"9,500 frames at 48 kHz with PAL's 960 a retrace", 50, 48000, 0, 9500, 10},
};

// Each case's sound started on the console, without -wav= and without the output installed:
// the retraces after which it was first no longer playing (-1: still playing after 40).
void playLengthsHeadless(const std::string& dir, int retraceRate, std::vector<int>* ended) {
    static int sRate;
    static std::vector<int>* sEnded;
    sRate = retraceRate;
    sEnded = ended;
    hostRunResult r = runConsole({"-data=" + dir, "-frames=2000"}, [](int, char**) {
        hostSetRetraceRate(sRate);
        OSInit();
        DVDInit();
        FSOUND_SetAramBlock(0, 0xD00000);
        FSOUND_Init(32000, 0, 0x100);
        FMUSIC_MODULE* song = FMUSIC_LoadSongEx("LENGTHS.FSB", 0, 0, 0, nullptr, 0);
        while (FMUSIC_GetOpenState(song) == FSOUND_OPEN_OPENING)
            hostRetrace();
        for (size_t i = 0; i < std::size(kSoundLengths); i++) {
            const soundLength& c = kSoundLengths[i];
            if (c.retraceRate != sRate) {
                sEnded->push_back(0);
                continue;
            }
            int h = FSOUND_PlaySoundEx(FSOUND_FREE, FMUSIC_GetSample(song, static_cast<int>(i)),
                                       nullptr, true);
            if (c.playedAt != 0)
                FSOUND_SetFrequency(h, c.playedAt);
            FSOUND_SetPaused(h, false);
            int n = 0;
            while (FSOUND_IsPlaying(h) && n <= 40) {
                hostRetrace();
                n++;
            }
            sEnded->push_back(FSOUND_IsPlaying(h) ? -1 : n);
        }
        hostPowerOff();
    });
    hostSetRetraceRate(60);
    hostSndReset();
    if (r.kind != HOST_STOP_POWER_OFF)
        std::fprintf(stderr, "the run ended with %s\n", r.reason);
}

// Plays every case at both retrace rates; the number of cases that ended at another retrace
// than their length says, each told on stderr.
int wrongLengths(const std::string& dir) {
    std::vector<int> at60, at50;
    playLengthsHeadless(dir, 60, &at60);
    playLengthsHeadless(dir, 50, &at50);
    int wrong = 0;
    for (size_t i = 0; i < std::size(kSoundLengths); i++) {
        const soundLength& c = kSoundLengths[i];
        int got = c.retraceRate == 60 ? at60.at(i) : at50.at(i);
        if (got != c.retraces) {
            std::fprintf(stderr, "%s: finished after %d retraces, not %d\n", c.what, got,
                         c.retraces);
            wrong++;
        }
    }
    return wrong;
}

// The kit's voices move on in game time whether or not anything takes the mix: a headless run
// without a WAV file ends each sound after its length, as a run with one does. Played in a
// process of its own, where nothing has installed the output before.
TEST(hostSndOutput, ASoundEndsAfterItsLengthWithoutAnyOutput) {
    std::string dir = scratchDir("snd_lengths");
    sndBankDesc d;
    for (const soundLength& c : kSoundLengths) {
        sndBankSample s;
        s.name = c.what;
        s.name.resize(std::min<size_t>(s.name.size(), 30));
        s.left = tone(c.samples, 61.0, 8000);
        s.frequency = c.sampleRate;
        d.samples.push_back(s);
    }
    std::vector<uint8_t> bytes;
    std::string err;
    ASSERT_TRUE(sndBankWrite(d, &bytes, &err)) << err;
    writeFile(dir + "/LENGTHS.FSB", std::string(bytes.begin(), bytes.end()));
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(wrongLengths(dir)), testing::ExitedWithCode(0), "");
}

TEST(hostSndOutput, AnUnwritableSoundFileIsRefused) {
    hostResetOptions();
    std::snprintf(hostEditOptions().wavFile, sizeof(hostOptions::wavFile), "%s",
                  "/nonexistent-dir/out.wav");
    char err[256] = {};
    EXPECT_FALSE(hostSndOutputInstall(err, sizeof err));
    EXPECT_NE(std::string(err).find("/nonexistent-dir/out.wav"), std::string::npos) << err;
    hostResetOptions();
}

#ifdef QV27_HAVE_SDL2
// In a window the sound card takes the shares from a ring on its own thread; when the
// ring runs dry it plays silence and counts it. SDL's dummy audio driver stands in for
// the card.
TEST(hostSndOutput, AWindowPlaysThroughSdlAudio) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    char err[256] = {};
    ASSERT_TRUE(hostBackendOpen("window", err, sizeof err)) << err;
    EXPECT_TRUE(hostWindowAudioStats().open);
    std::vector<int16_t> share(2 * 800, 1234);
    for (int i = 0; i < 10; i++)
        hostBackendCurrent()->queueAudio(share.data(), 800);
    // The card's thread drains the ring at its own pace; the bound only catches one that
    // never runs dry.
    const auto start = std::chrono::steady_clock::now();
    const auto until = start + std::chrono::seconds(30);
    while (hostWindowAudioStats().underruns == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::printf("the card ran the ring dry after %.2f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    hostAudioStats st = hostWindowAudioStats();
    hostBackendClose();
    unsetenv("SDL_AUDIODRIVER");
    EXPECT_EQ(st.framesPlayed, 8000u);
    EXPECT_GT(st.underruns, 0u);
    EXPECT_EQ(st.dropped, 0u);
    EXPECT_FALSE(hostWindowAudioStats().open);
}
#else
// Built without SDL2: there is no window to test.
TEST(hostSndOutput, AWindowPlaysThroughSdlAudio) {
    GTEST_SKIP() << "built without SDL2 (libsdl2-dev)";
}
#endif
