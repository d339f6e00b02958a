#include "main/zMainRun.h"

#include "game/zGame.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/dvd/hostDvd.h"
#include "host/os/hostOS.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace {

using wallClock = std::chrono::steady_clock;

wallClock::time_point sStart;
wallClock::time_point sLastShown;
uint32_t sLastShownFrame = 0;
bool sShowProgress = false;
bool sProgressOnScreen = false;

// A headless run shows progress once it has lasted this long.
constexpr double PROGRESS_AFTER_SECONDS = 3.0;
constexpr double PROGRESS_EVERY_SECONDS = 0.25;

double secondsSince(wallClock::time_point t) {
    return std::chrono::duration<double>(wallClock::now() - t).count();
}

const char* sceneName(char out[5]) {
    const zScene* sc = globals.sceneCur;
    if (!sc || globals.sceneLoading) {
        out[0] = '\0';
        return "loading";
    }
    uint32_t id = sc->sceneID;
    for (int i = 0; i < 4; i++) {
        char c = static_cast<char>((id >> (24 - 8 * i)) & 0xff);
        out[i] = (c >= 0x20 && c < 0x7f) ? c : '?';
    }
    out[4] = '\0';
    return out;
}

void progressObserver(uint32_t frame) {
    if (!sShowProgress)
        return;
    double since = secondsSince(sLastShown);
    if (secondsSince(sStart) < PROGRESS_AFTER_SECONDS || since < PROGRESS_EVERY_SECONDS)
        return;
    double fps = (frame - sLastShownFrame) / since;
    char name[5];
    std::fprintf(stderr, "\r\033[Kframe %u  scene %s  %.0f fps", frame, sceneName(name), fps);
    std::fflush(stderr);
    sProgressOnScreen = true;
    sLastShown = wallClock::now();
    sLastShownFrame = frame;
}

void endProgressLine() {
    if (sProgressOnScreen) {
        std::fprintf(stderr, "\r\033[K");
        sProgressOnScreen = false;
    }
}

} // namespace

bool zMainRunCheckData(char* err, size_t errSize) {
    const hostOptions& o = hostGetOptions();
    struct stat st;
    if (stat(o.dataDir, &st) != 0) {
        std::snprintf(err, errSize, "the data directory '%s' does not exist", o.dataDir);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        std::snprintf(err, errSize, "the data directory '%s' is not a directory", o.dataDir);
        return false;
    }
    char path[1400];
    if (!hostDvdResolvePath(o.iniName, path, sizeof(path)) || stat(path, &st) != 0) {
        std::snprintf(err, errSize, "the data directory '%s' holds no main INI file '%s'",
                      o.dataDir, o.iniName);
        return false;
    }
    if (!hostDvdResolvePath("BOOT.VJP", path, sizeof(path)) || stat(path, &st) != 0) {
        std::snprintf(err, errSize, "the data directory '%s' holds no boot pack 'BOOT.VJP'",
                      o.dataDir);
        return false;
    }
    return true;
}

void zMainRunWatch() {
    const hostOptions& o = hostGetOptions();
    sStart = sLastShown = wallClock::now();
    sLastShownFrame = 0;
    sShowProgress = !o.quiet && !o.window && isatty(STDERR_FILENO);
    hostAddFrameObserver(progressObserver);
}

zMainRunSummary zMainRunSummarise() {
    zMainRunSummary s{};
    s.frames = hostFrameCount();
    s.scenes = zGameScenesLoaded();
    s.seconds = secondsSince(sStart);
    double played = static_cast<double>(s.frames) / hostGetRetraceRate();
    s.speed = s.seconds > 0 ? played / s.seconds : 0;
    return s;
}

void zMainRunPrintSummary(const zMainRunSummary& s) {
    endProgressLine();
    std::fprintf(stderr, "%u frames, %u scene%s loaded, %.2f s, %.1fx real time\n", s.frames,
                 s.scenes, s.scenes == 1 ? "" : "s", s.seconds, s.speed);
}
