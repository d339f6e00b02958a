// The sound kit's mixer: 64 DSP-ADPCM voices (the console DSP's count), each pitched and
// panned differently, mixed into one second of 48 kHz stereo. The figure is the share of one
// core that takes: the processor time the mixing thread spends on a second of sound, over a
// second (processor time, and the median of the seconds mixed, so that other work on a
// shared machine counts as little as it can).
#include "benchMain.h"

#include "host/dvd/hostDvd.h"
#include "host/os/hostOS.h"
#include "host/snd/hostSnd.h"
#include "tools/lib/sndBankWriter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

constexpr int kVoices = 64;

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

bool writeBank(const std::string& dir) {
    sndBankDesc d;
    for (int i = 0; i < 4; i++) {
        sndBankSample s;
        s.name = "voice" + std::to_string(i);
        s.frequency = 32000;
        s.loop = true;
        // Two seconds of a tone with a little noise, so every frame needs its predictor.
        uint32_t r = 777u + static_cast<uint32_t>(i);
        for (int k = 0; k < 64000; k++) {
            r = r * 1664525u + 1013904223u;
            double v = 12000 * std::sin(k * (0.03 + 0.02 * i)) + static_cast<int>(r >> 22) - 512;
            s.left.push_back(static_cast<int16_t>(v));
        }
        d.samples.push_back(s);
    }
    std::vector<uint8_t> bytes;
    std::string err;
    if (!sndBankWrite(d, &bytes, &err))
        return false;
    std::filesystem::create_directories(dir);
    std::ofstream f(dir + "/MIX.FSB", std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

void BM_SoundMix(benchmark::State& state) {
    const std::string dir = std::string(QV27_BENCH_TMP) + "/snd";
    if (!writeBank(dir)) {
        state.SkipWithError("cannot write the bank");
        return;
    }
    hostResetOptions();
    std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", dir.c_str());
    OSInit();
    DVDInit();
    hostSndReset();
    FSOUND_SetMaxHardwareChannels(kVoices);
    FSOUND_Init(32000, 0, 0);
    FMUSIC_MODULE* song = FMUSIC_LoadSongEx("MIX.FSB", 0, 0, 0, nullptr, 0);
    if (FMUSIC_GetOpenState(song) != FSOUND_OPEN_READY) {
        state.SkipWithError("the bank does not load");
        return;
    }
    for (int v = 0; v < kVoices; v++) {
        int ch = FSOUND_PlaySoundEx(FSOUND_FREE, FMUSIC_GetSample(song, v % 4), nullptr, true);
        // From a fifth down to an octave up, spread over the stereo field.
        FSOUND_SetFrequency(ch, 21000 + v * 680);
        FSOUND_SetPan(ch, (v * 37) % 256);
        FSOUND_SetVolume(ch, 96);
        FSOUND_SetPaused(ch, false);
    }
    std::vector<int16_t> out(2 * 48000);
    std::vector<double> seconds;
    for (auto _ : state) {
        double t0 = threadSeconds();
        hostSndMix(out.data(), 48000);
        seconds.push_back(threadSeconds() - t0);
        benchmark::DoNotOptimize(out.data());
    }
    int playing = 0;
    for (int v = 0; v < kVoices; v++)
        playing += FSOUND_IsPlaying(v);
    FSOUND_Close();
    hostSndReset();
    if (playing != kVoices) {
        state.SkipWithError("not every voice played to the end");
        return;
    }
    std::sort(seconds.begin(), seconds.end());
    double share = seconds[seconds.size() / 2];
    benchReport(state, "sound mixer: 64 DSP-ADPCM voices, pitched and panned, at 48 kHz",
                "core_share", share, 0.01, 1.0, false,
                "BM_SoundMix: CPU time of the mixing thread for a second of sound, median of 30");
}
BENCHMARK(BM_SoundMix)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace
