#include "main/zMainRun.h"

#include "game/zGame.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/dvd/hostDvd.h"
#include "host/os/hostOS.h"
#include "host/video/hostVideo.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using wallClock = std::chrono::steady_clock;

wallClock::time_point sStart;
wallClock::time_point sFirstFrame; // when the first video frame ended
wallClock::time_point sFirstPictureAt;
wallClock::time_point sLastShown;
uint32_t sFirstPicture = 0; // the first frame that showed a picture (0: none yet)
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

// Whether the screen shows anything but black. A drawn picture has lit pixels all over, so a
// grid of samples finds them without reading every pixel of every black frame.
bool screenShowsSomething() {
    const VIFrameBuffer* fb = hostVideoShownFrameBuffer();
    if (fb == nullptr || fb->pixels == nullptr || VIGetBlack())
        return false;
    constexpr uint32_t STEP = 8;
    for (uint32_t y = STEP / 2; y < fb->height; y += STEP) {
        const uint8_t* row = fb->pixels + static_cast<size_t>(y) * fb->width * 4;
        for (uint32_t x = STEP / 2; x < fb->width; x += STEP)
            if ((row[x * 4] | row[x * 4 + 1] | row[x * 4 + 2]) != 0)
                return true;
    }
    return false;
}

// After every other observer, so the frame's picture is the one the screen shows.
void frameEndObserver(uint32_t frame) {
    if (frame == 1)
        sFirstFrame = wallClock::now();
    if (sFirstPicture == 0 && screenShowsSomething()) {
        sFirstPicture = frame;
        sFirstPictureAt = wallClock::now();
    }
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

// After the message that an INI file is missing: the INI files the data directory does hold
// (a name mistyped shows beside the right one), and where the demo's are told.
void appendIniFiles(const char* dir, char* err, size_t errSize) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir)) {
        while (const dirent* e = readdir(d)) {
            const size_t n = std::strlen(e->d_name);
            if (n > 4 && strcasecmp(e->d_name + n - 4, ".ini") == 0)
                names.push_back(e->d_name);
        }
        closedir(d);
    }
    if (names.empty())
        return;
    std::sort(names.begin(), names.end());
    std::string list = "; its INI files: ";
    for (size_t i = 0; i < names.size(); i++)
        list += (i ? ", " : "") + names[i];
    list += " (docs/demo.md tells what the demo's play)";
    const size_t used = std::strlen(err);
    if (used < errSize)
        std::snprintf(err + used, errSize - used, "%s", list.c_str());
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
        appendIniFiles(o.dataDir, err, errSize);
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
    sStart = sFirstFrame = sLastShown = wallClock::now();
    sLastShownFrame = 0;
    sFirstPicture = 0;
    sShowProgress = !o.quiet && !o.window && isatty(STDERR_FILENO);
    hostAddFrameObserver(progressObserver);
    hostAddFrameEndObserver(frameEndObserver);
}

zMainRunSummary zMainRunSummarise() {
    zMainRunSummary s{};
    s.frames = hostFrameCount();
    s.scenes = zGameScenesLoaded();
    s.seconds = secondsSince(sStart);
    // The speed counts from the first picture on (from the first frame when nothing was
    // drawn): the start-up before it (the arena, the first screen's wait on the real clock,
    // the first loads) says nothing about how fast the game plays.
    uint32_t from = sFirstPicture != 0 ? sFirstPicture : 1;
    double since = secondsSince(sFirstPicture != 0 ? sFirstPictureAt : sFirstFrame);
    double played = static_cast<double>(s.frames - from) / hostGetRetraceRate();
    s.speed = s.frames > from && since > 0 ? played / since : 0;
    s.blackFrames = sFirstPicture != 0 ? sFirstPicture - 1 : s.frames;
    // On the real clock the start-up waits (the first screen's) pass without frames, so the
    // black start is measured on the wall clock there.
    if (hostClockIsVirtual())
        s.blackSeconds = static_cast<double>(s.blackFrames) / hostGetRetraceRate();
    else
        s.blackSeconds = sFirstPicture != 0
                             ? std::chrono::duration<double>(sFirstPictureAt - sStart).count()
                             : s.seconds;
    return s;
}

void zMainRunPrintSummary(const zMainRunSummary& s) {
    endProgressLine();
    char black[160] = "";
    if (s.blackFrames >= s.frames)
        std::snprintf(black, sizeof(black), "; every frame black");
    else if (s.blackFrames > 0)
        std::snprintf(black, sizeof(black), "; the first %.1f s black", s.blackSeconds);
    std::fprintf(stderr, "%u frames, %u scene%s loaded, %.2f s, %.1fx real time%s\n", s.frames,
                 s.scenes, s.scenes == 1 ? "" : "s", s.seconds, s.speed, black);
}
