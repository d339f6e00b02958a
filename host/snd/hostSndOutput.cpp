#include "host/snd/hostSndOutput.h"

#include "host/backend/hostBackend.h"
#include "host/os/hostOS.h"
#include "host/snd/hostSnd.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

struct hostWavWriter {
    FILE* f;
    uint64_t frames;
    bool failed;
};

namespace {

hostWavWriter* sWav = nullptr; // the file -wav= names, while the console runs
uint64_t sFrames = 0;
int16_t sShare[2 * (HOST_SND_RATE / 50)];

void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

// The 44-byte header of a 48 kHz 16-bit stereo PCM file with `frames` frames.
void header(uint8_t h[44], uint64_t frames) {
    uint64_t data = frames * 4;
    if (data > 0xFFFFFFFFu - 36)
        data = 0xFFFFFFFFu - 36;
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, static_cast<uint32_t>(36 + data));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);
    put16(h + 22, 2);
    put32(h + 24, HOST_SND_RATE);
    put32(h + 28, HOST_SND_RATE * 4);
    put16(h + 32, 4);
    put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, static_cast<uint32_t>(data));
}

void onRetrace(uint32_t) {
    uint32_t n = hostSndFramesPerRetrace();
    hostSndMix(sShare, n);
    sFrames += n;
    if (sWav && !sWav->failed) {
        hostWavWrite(sWav, sShare, n);
        if (sWav->failed)
            hostOutputFailed(hostGetOptions().wavFile, errno);
    }
    hostBackendCurrent()->queueAudio(sShare, n);
}

void onShutdown() {
    if (sWav) {
        hostWavWriter* w = sWav;
        sWav = nullptr;
        if (!hostWavFinish(w))
            hostOutputFailed(hostGetOptions().wavFile, errno);
    }
}

void powerOn() {
    sFrames = 0;
    hostSndOutputMixEachRetrace();
}
const bool sPowerOnHooked = hostAddPowerOnHook(powerOn);

} // namespace

hostWavWriter* hostWavOpen(const char* path) {
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return nullptr;
    hostWavWriter* w = new hostWavWriter{f, 0, false};
    uint8_t h[44];
    header(h, 0);
    w->failed = std::fwrite(h, 1, sizeof h, f) != sizeof h;
    return w;
}

void hostWavWrite(hostWavWriter* w, const int16_t* frames, uint32_t count) {
    uint8_t bytes[4 * 256];
    while (count > 0 && !w->failed) {
        uint32_t n = count < 256 ? count : 256;
        for (uint32_t i = 0; i < 2 * n; i++)
            put16(bytes + 2 * i, static_cast<uint16_t>(frames[i]));
        w->failed = std::fwrite(bytes, 4, n, w->f) != n;
        w->frames += n;
        frames += 2 * n;
        count -= n;
    }
}

bool hostWavFinish(hostWavWriter* w) {
    uint8_t h[44];
    header(h, w->frames);
    bool ok = !w->failed && std::fseek(w->f, 0, SEEK_SET) == 0 &&
              std::fwrite(h, 1, sizeof h, w->f) == sizeof h;
    ok = std::fclose(w->f) == 0 && ok;
    delete w;
    return ok;
}

bool hostSndOutputInstall(char* err, size_t errSize) {
    onShutdown();
    const char* path = hostGetOptions().wavFile;
    if (path[0] != '\0') {
        sWav = hostWavOpen(path);
        if (!sWav) {
            std::snprintf(err, errSize, "%s: %s", path, std::strerror(errno));
            return false;
        }
    }
    hostSndOutputMixEachRetrace();
    // The WAV file goes on over a restart of the game.
    hostAddRunEndHook(onShutdown);
    return true;
}

void hostSndOutputMixEachRetrace() {
    // The kit's voices move on in game time whether or not anything takes the mix: the mix
    // itself is what moves them (loops, streams' refills, the decoder's history), so the
    // share is mixed even when it goes nowhere, and a run with -wav= and one without keep
    // the same sounds playing at the same frames.
    hostAddFrameObserver(onRetrace);
}

uint32_t hostSndFramesPerRetrace() {
    return static_cast<uint32_t>(HOST_SND_RATE / hostGetRetraceRate());
}

uint64_t hostSndOutputFrames() {
    return sFrames;
}
