/*
 * Builds the fixtures the drawing benchmarks share and the runner for the demo program.
 * benchTheKit makes one kit per process: the engine started, a world with two lights, a camera and
 * a generated texture. benchCamera and benchBoxFloor build on that kit, and benchBoxFloor fetches
 * it itself, so the first floor made also starts the engine. benchRunDemo forks and execs the demo
 * program, then waits on it for wall time, rusage CPU and peak memory. benchLastStartPress reads
 * the same pad script that the demo run is given.
 */
#include "benchScenes.h"

#include "host/gfx/hostRender.h"
#include "host/gfx/hostRwEngine.h"
#include "host/gfx/hostRwRaster.h"
#include "host/os/hostOS.h"
#include "platform/model/iModel.h"
#include "tools/lib/mdlWriter.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

// The mode and config are static because the config is given the mode's address and the open
// parameters are given the config's, so both outlive this call. Each start step runs only when the
// one before it succeeded, through the short-circuiting &&.
bool benchStartEngine(int width, int height) {
    static GXRenderModeObj mode;
    mode = GXNtsc480IntDf;
    // Only a size with both values positive replaces the NTSC frame; a 0 or a negative in either
    // keeps both dimensions of GXNtsc480IntDf. The height goes to both the embedded and the
    // external frame buffer.
    if (width > 0 && height > 0) {
        mode.fbWidth = static_cast<decltype(mode.fbWidth)>(width);
        mode.efbHeight = mode.xfbHeight = static_cast<decltype(mode.efbHeight)>(height);
    }
    static RwGameCubeDeviceConfig config;
    config = {&mode, 1, 0x20000};
    RwEngineOpenParams params{&config};
    return RwEngineInit(nullptr, 1, 0xAE000) && RwEngineOpen(&params) && RwEngineStart();
}

// Order matters: the baton and a reset engine come before the engine start, and the world must
// exist before benchCamera adds the kit's camera to it. The result of benchStartEngine is not
// checked here.
benchKit::benchKit() {
    OSInit();
    hostBatonAcquire();
    hostRwReset();
    benchStartEngine(kBenchWidth, kBenchHeight);
    const RwBBox bounds = {{100, 100, 100}, {-100, -100, -100}};
    world = RpWorldCreate(&bounds);
    frame = RwFrameCreate();
    camera = benchCamera(*this, frame);
    RwRaster* r = RwRasterCreate(64, 64, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    uint8_t* p = RwRasterLock(r, 0, rwRASTERLOCKWRITE);
    // Fills a 64 x 64 pattern at four bytes per texel: red is the index times 7 wrapped to a byte,
    // green is three times the row, blue is 90 and alpha is opaque. Texel 65 (row 1, column 1)
    // gets red 455 mod 256 = 199 and green 3.
    for (int i = 0; i < 64 * 64; i++) {
        p[i * 4 + 0] = static_cast<uint8_t>(i * 7);
        p[i * 4 + 1] = static_cast<uint8_t>(i / 64 * 3);
        p[i * 4 + 2] = 90;
        p[i * 4 + 3] = 255;
    }
    RwRasterUnlock(r);
    texture = RwTextureCreate(r);
    RwTextureSetFilterMode(texture, rwFILTERLINEAR);
    // The ambient light needs no frame. The directional light takes its direction from sunFrame,
    // whose at axis (0, -0.7071, 0.7071) points 45 degrees down and toward +z.
    RpWorldAddLight(world, RpLightCreate(rpLIGHTAMBIENT));
    RpLight* sun = RpLightCreate(rpLIGHTDIRECTIONAL);
    RwFrame* sunFrame = RwFrameCreate();
    RwMatrix m = {};
    m.right = {1, 0, 0};
    m.up = {0, 0.7071f, 0.7071f};
    m.at = {0, -0.7071f, 0.7071f};
    RwFrameTransform(sunFrame, &m, rwCOMBINEREPLACE);
    RpLightSetFrame(sun, sunFrame);
    RpWorldAddLight(world, sun);
}

// Releases the baton that the constructor took; the kit lives in benchTheKit's static, so this
// happens at process exit.
benchKit::~benchKit() {
    hostBatonRelease();
}

// As a function-local static, the kit is built on the first call (initialisation is thread-safe
// under C++ rules) and shared by every later caller.
benchKit& benchTheKit() {
    static benchKit kit;
    return kit;
}

// The camera sees from 0.1 to 100 units. Clearing its new rasters once here touches their pages
// before any timed frame.
RwCamera* benchCamera(benchKit& kit, RwFrame* frame) {
    RwCamera* camera = RwCameraCreate();
    RwCameraSetFrame(camera, frame);
    RwCameraSetRaster(camera, RwRasterCreate(kBenchWidth, kBenchHeight, 0, rwRASTERTYPECAMERA));
    RwCameraSetZRaster(camera, RwRasterCreate(kBenchWidth, kBenchHeight, 0, rwRASTERTYPEZBUFFER));
    RwRGBA black{0, 0, 0, 255};
    RwCameraClear(camera, &black, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    RwCameraSetNearClipPlane(camera, 0.1f);
    RwCameraSetFarClipPlane(camera, 100.0f);
    RpWorldAddCamera(kit.world, camera);
    return camera;
}

benchBoxFloor::benchBoxFloor() {
    benchKit& kit = benchTheKit();
    // Looking along z, tipped 35 degrees down onto the floor.
    const float a = 35.0f * 3.14159265f / 180.0f;
    RwMatrix m = {};
    m.right = {1, 0, 0};
    m.up = {0, std::cos(a), std::sin(a)};
    m.at = {0, -std::sin(a), std::cos(a)};
    // The camera sits 6 up and 4 behind the first row at z = 0, so the 40 rows at z 0 to 39 run
    // away from it.
    m.pos = {0, 6, -4};
    RwFrame* frame = RwFrameCreate();
    RwFrameTransform(frame, &m, rwCOMBINEREPLACE);
    camera = benchCamera(kit, frame);
    // The read callback is a captureless lambda, so it converts to a plain function pointer and
    // must reach the texture through this static. While the box loads, any texture the model names
    // (here "wood") resolves to a new reference to the kit's texture; the callback is removed
    // right afterwards.
    static RwTexture* wood = nullptr;
    wood = kit.texture;
    RwTextureSetReadCallBack([](const char*, const char*) { return RwTextureAddRef(wood); });
    // A 0.9-unit box on a 1-unit grid leaves 0.1-unit gaps between neighbours.
    std::vector<uint8_t> file = mdlWriteClump(
        mdlBox({-0.45f, 0, -0.45f}, {0.45f, 0.9f, 0.45f}, {255, 255, 255, 255}, "wood"));
    box = iModelFileNew(file.data(), static_cast<uint32_t>(file.size()));
    RwTextureSetReadCallBack(nullptr);
}

void benchBoxFloor::drawFrame() {
    const auto start = std::chrono::steady_clock::now();
    RwCameraBeginUpdate(camera);
    RwRGBA sky{60, 90, 140, 255};
    RwCameraClear(camera, &sky, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    // Each box uses an identity matrix in which only the position changes: x runs from -20 to 19
    // and z from 0 to 39, 1600 boxes.
    RwMatrix at[1] = {};
    at[0].right.x = at[0].up.y = at[0].at.z = 1.0f;
    for (int z = 0; z < kSide; z++)
        for (int x = 0; x < kSide; x++) {
            at[0].pos = {static_cast<float>(x - kSide / 2), 0.0f, static_cast<float>(z)};
            iModelRender(box, at);
        }
    // Timing stops before RwCameraEndUpdate, so its wait for the drawing threads is left out of
    // submitMs.
    submitMs +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    RwCameraEndUpdate(camera);
}

namespace {

// The resident pages of process `pid` that are its own (anonymous memory: heaps, arena,
// stacks), in megabytes; the shared libraries' pages are left out. 0 when unknown.
double ownResidentMB(pid_t pid) {
    // Keeps the value of the last RssAnon line, given in kB, as megabytes: 51200 kB gives 50.
    // Returns 0 when the status file cannot be opened, as after the process has been reaped.
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
    FILE* f = std::fopen(path, "r");
    if (!f)
        return 0;
    char line[256];
    double mb = 0;
    while (std::fgets(line, sizeof line, f)) {
        long kb = 0;
        if (std::sscanf(line, "RssAnon: %ld kB", &kb) == 1)
            mb = static_cast<double>(kb) / 1024.0;
    }
    std::fclose(f);
    return mb;
}

} // namespace

// argv points into the strings in args, which must stay alive until execv, and the trailing null
// ends the list for execv. The clock starts before fork, so seconds include the program's
// start-up.
benchDemoRun benchRunDemo(int frames, const std::vector<std::string>& extra, const char* errPath,
                          bool sampleMemory) {
    benchDemoRun r;
    std::vector<std::string> args = {QV27_BENCH_PROGRAM, "-data=" QV27_BENCH_DEMO_DIR,
                                     "-input=" QV27_BENCH_DEMO_DIR "/DEMO.PAD",
                                     "-frames=" + std::to_string(frames)};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    // In the child, a failed execv leaves with 127 through _exit, which skips atexit handlers and
    // the flushing of stdio buffers.
    if (pid == 0) {
        freopen(errPath ? errPath : "/dev/null", "w", stderr);
        freopen("/dev/null", "w", stdout);
        execv(QV27_BENCH_PROGRAM, argv.data());
        _exit(127);
    }
    // A failed fork returns the run with ok false and every measure at 0.
    if (pid < 0)
        return r;
    int status = 0;
    rusage usage{};
    // Without sampleMemory, wait4 blocks until the child ends. With it, WNOHANG makes wait4 return
    // 0 while the child runs, and each such pass samples the child's own memory and sleeps 1 ms.
    // Any result other than 0 or the child's pid is an error and abandons the run with ok false.
    for (;;) {
        const pid_t done = wait4(pid, &status, sampleMemory ? WNOHANG : 0, &usage);
        if (done == pid)
            break;
        if (done != 0)
            return r;
        r.peakOwnMB = std::max(r.peakOwnMB, ownResidentMB(pid));
        usleep(1000);
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // CPU time is user plus system time, with the seconds and the microseconds summed separately.
    r.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    r.peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
    // A signal, or the 127 from a failed exec, leaves ok false.
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

// Each line is cut at '#' and skipped if it has no colon. If any word after the colon is "start",
// atoi reads the frame number from the start of the line and stops at the colon, so "120: a start"
// gives 120. Later lines overwrite earlier ones, so the last press wins; a missing file gives -1.
int benchLastStartPress() {
    std::ifstream in(QV27_BENCH_DEMO_DIR "/DEMO.PAD");
    std::string line;
    int last = -1;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::istringstream words(line.substr(colon + 1));
        std::string word;
        while (words >> word)
            if (word == "start")
                last = std::atoi(line.c_str());
    }
    return last;
}
