// The README's run of the demo (its pad script, 600 frames, -wav=): the scene's song and the
// water strip's loop found in the WAV file at the frames they belong to, once the scene's
// opening cutscene has ended.
#include "core/debug/xTrace.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "host/snd/hostSndOutput.h"
#include "main/zMain.h"
#include "testUtil.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

constexpr uint32_t RUN_FRAMES = 600;
constexpr uint32_t FRAMES_PER_VIDEO_FRAME = 800;
constexpr double RATE = 48000.0;

bool gGameLoopRan = false;
uint32_t gFirstGameFrame = 0;
bool gCutsceneSeen = false;
uint32_t gFirstPlayFrame = 0; // the first frame after the scene's cutscene
uint32_t gFirstPausedFrame = 0;

void watch(const char* step) {
    if (std::strcmp(step, "frame") == 0)
        gGameLoopRan = true;
}

// The observer counts retraces from 1; the WAV's first 800 frames are video frame 0.
void noteFrame(uint32_t retraces) {
    const uint32_t frame = retraces - 1;
    if (gGameLoopRan && gFirstGameFrame == 0)
        gFirstGameFrame = frame;
    if (globals.cmgr != nullptr)
        gCutsceneSeen = true;
    else if (gCutsceneSeen && gFirstPlayFrame == 0)
        gFirstPlayFrame = frame;
    if (gFirstGameFrame != 0 && gFirstPausedFrame == 0 && zGameModeGet() == eGameMode_Pause)
        gFirstPausedFrame = frame;
}

// The middle of both sides (the song has no place, so it sits there) over video frames
// [first, last).
std::vector<double> mid(const std::string& wav, uint32_t first, uint32_t last) {
    std::vector<double> out;
    for (uint64_t f = uint64_t(first) * FRAMES_PER_VIDEO_FRAME;
         f < uint64_t(last) * FRAMES_PER_VIDEO_FRAME; f++) {
        const size_t at = 44 + 4 * f;
        if (at + 4 > wav.size())
            break;
        auto sample = [&](size_t i) {
            return static_cast<int16_t>(static_cast<uint8_t>(wav[i]) |
                                        static_cast<uint8_t>(wav[i + 1]) << 8);
        };
        out.push_back(0.5 * (double(sample(at)) + double(sample(at + 2))));
    }
    return out;
}

double power(const std::vector<double>& x) {
    double e = 0;
    for (double v : x)
        e += v * v;
    return x.empty() ? 0.0 : e / double(x.size());
}

// The share of x's power in a pure tone of frequency hz (a square wave's fundamental holds
// about 0.8 of its power).
double toneShare(const std::vector<double>& x, double hz) {
    const double w = 2.0 * M_PI * hz / RATE;
    double re = 0, im = 0;
    for (size_t i = 0; i < x.size(); i++) {
        re += x[i] * std::cos(w * double(i));
        im -= x[i] * std::sin(w * double(i));
    }
    const double n = double(x.size());
    const double tone = 2.0 * (re * re + im * im) / (n * n);
    const double all = power(x);
    return all > 0 ? tone / all : 0.0;
}

// The share of x's power above about 10 kHz: two high-pass biquads (Butterworth, 10 kHz).
double highShare(const std::vector<double>& x) {
    const double w = 2.0 * M_PI * 10000.0 / RATE;
    const double q = 0.7071, alpha = std::sin(w) / (2.0 * q), c = std::cos(w);
    const double a0 = 1.0 + alpha;
    const double b0 = (1.0 + c) / 2.0 / a0, b1 = -(1.0 + c) / a0, b2 = b0;
    const double a1 = -2.0 * c / a0, a2 = (1.0 - alpha) / a0;
    std::vector<double> y = x;
    for (int stage = 0; stage < 2; stage++) {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (double& v : y) {
            const double in = v;
            v = b0 * in + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = in;
            y2 = y1;
            y1 = v;
        }
    }
    const double all = power(x);
    return all > 0 ? power(y) / all : 0.0;
}

} // namespace

TEST(zMainDemoMusic, TheSongFromTheCutscenesEndAndTheWaterLoopUnderIt) {
    QV27_NEEDS_DEMO();
    const std::string wav = scratchDir("demo_music") + "/demo.wav";
    std::snprintf(hostEditOptions().wavFile, sizeof(hostOptions::wavFile), "%s", wav.c_str());
    char err[256] = {};
    ASSERT_TRUE(hostSndOutputInstall(err, sizeof err)) << err;
    xTraceSet(watch);
    hostAddFrameEndObserver(noteFrame);
    const hostRunResult r =
        runConsole({"-nodraw", "-data=" QV27_DEMO_DIR, "-input=" QV27_DEMO_DIR "/DEMO.PAD",
                    "-frames=" + std::to_string(RUN_FRAMES), "-wav=" + wav},
                   [](int argc, char** argv) { zMain(argc, argv); });
    xTraceSet(nullptr);
    EXPECT_EQ(r.kind, HOST_STOP_POWER_OFF) << r.reason;
    const uint32_t g = gFirstGameFrame;
    const uint32_t s = gFirstPlayFrame;
    const uint32_t p = gFirstPausedFrame;
    ASSERT_NE(g, 0u) << "the game loop never ran";
    // The scene opens with its two-and-a-half-second cutscene ("demo_intro"), which holds the
    // game's sounds while it plays.
    ASSERT_TRUE(gCutsceneSeen);
    EXPECT_EQ(s, g + 150);
    ASSERT_GT(p, s + 60) << "the pad script pauses the game a while into the scene";
    ASSERT_LT(p + 20, RUN_FRAMES);

    const std::string bytes = readFile(wav);
    ASSERT_EQ(bytes.size(), 44u + RUN_FRAMES * FRAMES_PER_VIDEO_FRAME * 4u);

    // The menus before the scene play nothing but the logo movie's jingle, which has ended
    // by frame 90 (the movie takes frames 23 to 83); the cutscene is silent.
    EXPECT_GT(power(mid(bytes, 23, 83)), 0.0);
    EXPECT_EQ(power(mid(bytes, 90, s)), 0.0);

    // The tune's beats last 25 video frames (144 a minute): C4 from the first frame after
    // the cutscene on, then E4.
    const std::vector<double> firstBeat = mid(bytes, s, s + 20);
    const std::vector<double> secondBeat = mid(bytes, s + 26, s + 46);
    EXPECT_GT(power(firstBeat), 1.0e6);
    EXPECT_GT(toneShare(firstBeat, 261.63), 0.1);
    EXPECT_LT(toneShare(firstBeat, 329.63), 0.01);
    EXPECT_GT(toneShare(secondBeat, 329.63), 0.1);
    EXPECT_LT(toneShare(secondBeat, 261.63), 0.01);

    // The water's noise fills the band above the tune's (the tune has nothing above 8 kHz):
    // there from the first frame after the cutscene, and still looping after it has played
    // through its two seconds.
    EXPECT_GT(highShare(firstBeat), 0.05);
    EXPECT_GT(highShare(mid(bytes, s + 130, s + 150)), 0.05);

    // The pause holds the scene's sounds but not the music: the song alone goes on, with
    // nothing in the water's band.
    const std::vector<double> paused = mid(bytes, p + 1, RUN_FRAMES);
    EXPECT_GT(power(paused), 1.0e6);
    EXPECT_LT(highShare(paused), 0.01);
}
