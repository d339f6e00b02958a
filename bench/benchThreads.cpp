// The picture drawn on several threads: a 40 x 40 floor of textured boxes in perspective (a
// frame of the kit's model drawing, 1,600 boxes of 12 triangles each) and the demo frame in
// play, each on 1, 2 and 4 threads and on every core. These figures are by wall time (the
// real time a frame takes): CPU time adds up the time of every thread, so it shows the work
// done, not how soon the picture is ready. Aim: with eight cores the floor's frame at least
// four times as fast as on one.
#include "benchMain.h"

#include "host/gfx/hostRender.h"
#include "host/gfx/hostRenderTiles.h"
#include "host/gfx/hostRpWorld.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwEngine.h"
#include "host/gfx/hostRwRaster.h"
#include "host/os/hostOS.h"
#include "platform/model/iModel.h"
#include "tools/lib/mdlWriter.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 512;
constexpr int kHeight = 480;
constexpr int kSide = 40; // boxes along each side of the floor

// The kit on a 512 x 480 frame, a camera over a world lit by an ambient and a directional
// light, a 64 x 64 texture for the boxes and one box model drawn at each place.
struct floorRig {
    RwCamera* camera = nullptr;
    RwFrame* frame = nullptr;
    RpWorld* world = nullptr;
    RwTexture* texture = nullptr;
    RpAtomic* box = nullptr;

    floorRig() {
        OSInit();
        hostBatonAcquire();
        hostRwReset();
        static GXRenderModeObj mode;
        mode = GXNtsc480IntDf;
        mode.fbWidth = kWidth;
        mode.efbHeight = mode.xfbHeight = kHeight;
        static RwGameCubeDeviceConfig config;
        config = {&mode, 1, 0x20000};
        RwEngineOpenParams params{&config};
        RwEngineInit(nullptr, 1, 0xAE000);
        RwEngineOpen(&params);
        RwEngineStart();
        camera = RwCameraCreate();
        frame = RwFrameCreate();
        // Looking along z, tipped 35 degrees down onto the floor.
        const float a = 35.0f * 3.14159265f / 180.0f;
        RwMatrix m = {};
        m.right = {1, 0, 0};
        m.up = {0, std::cos(a), std::sin(a)};
        m.at = {0, -std::sin(a), std::cos(a)};
        m.pos = {0, 6, -4};
        RwFrameTransform(frame, &m, rwCOMBINEREPLACE);
        RwCameraSetFrame(camera, frame);
        RwCameraSetRaster(camera, RwRasterCreate(kWidth, kHeight, 0, rwRASTERTYPECAMERA));
        RwCameraSetZRaster(camera, RwRasterCreate(kWidth, kHeight, 0, rwRASTERTYPEZBUFFER));
        RwCameraSetNearClipPlane(camera, 0.1f);
        RwCameraSetFarClipPlane(camera, 100.0f);
        const RwBBox bounds = {{100, 100, 100}, {-100, -100, -100}};
        world = RpWorldCreate(&bounds);
        RpWorldAddCamera(world, camera);
        RwRaster* r = RwRasterCreate(64, 64, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
        uint8_t* p = RwRasterLock(r, 0, rwRASTERLOCKWRITE);
        for (int i = 0; i < 64 * 64; i++) {
            p[i * 4 + 0] = static_cast<uint8_t>(i * 7);
            p[i * 4 + 1] = static_cast<uint8_t>(i / 64 * 3);
            p[i * 4 + 2] = 90;
            p[i * 4 + 3] = 255;
        }
        RwRasterUnlock(r);
        texture = RwTextureCreate(r);
        RwTextureSetFilterMode(texture, rwFILTERLINEAR);
        RpWorldAddLight(world, RpLightCreate(rpLIGHTAMBIENT));
        RpLight* sun = RpLightCreate(rpLIGHTDIRECTIONAL);
        RwFrame* sunFrame = RwFrameCreate();
        RwMatrix s = {};
        s.right = {1, 0, 0};
        s.up = {0, 0.7071f, 0.7071f};
        s.at = {0, -0.7071f, 0.7071f};
        RwFrameTransform(sunFrame, &s, rwCOMBINEREPLACE);
        RpLightSetFrame(sun, sunFrame);
        RpWorldAddLight(world, sun);
        static RwTexture* wood = nullptr;
        wood = texture;
        RwTextureSetReadCallBack([](const char*, const char*) { return RwTextureAddRef(wood); });
        std::vector<uint8_t> file = mdlWriteClump(
            mdlBox({-0.45f, 0, -0.45f}, {0.45f, 0.9f, 0.45f}, {255, 255, 255, 255}, "wood"));
        box = iModelFileNew(file.data(), static_cast<uint32_t>(file.size()));
        RwTextureSetReadCallBack(nullptr);
    }
    ~floorRig() { hostBatonRelease(); }

    // One frame: clear, the boxes, and the end of the camera's update (which waits for the
    // drawing threads).
    void drawFrame() {
        RwCameraBeginUpdate(camera);
        RwRGBA sky{60, 90, 140, 255};
        RwCameraClear(camera, &sky, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        RwMatrix at[1] = {};
        at[0].right.x = at[0].up.y = at[0].at.z = 1.0f;
        for (int z = 0; z < kSide; z++)
            for (int x = 0; x < kSide; x++) {
                at[0].pos = {static_cast<float>(x - kSide / 2), 0.0f, static_cast<float>(z)};
                iModelRender(box, at);
            }
        RwCameraEndUpdate(camera);
    }
};

floorRig& rig() {
    static floorRig r;
    return r;
}

// The thread counts measured: 1, 2, 4 and every core (once each, in that order).
std::vector<int> threadCounts() {
    std::vector<int> n = {1, 2, 4};
    const int cores = hostRenderDefaultThreads();
    n.erase(std::remove_if(n.begin(), n.end(), [&](int t) { return t > cores; }), n.end());
    if (std::find(n.begin(), n.end(), cores) == n.end())
        n.push_back(cores);
    return n;
}

// The CPU time of the whole process (every thread), in seconds.
double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void threadArgs(benchmark::internal::Benchmark* b) {
    for (int n : threadCounts())
        b->Arg(n);
}

std::map<int, double>& floorMs() {
    static std::map<int, double> m;
    return m;
}

void BM_BoxFloorFrame(benchmark::State& state) {
    floorRig& r = rig();
    const int threads = static_cast<int>(state.range(0));
    hostRenderSetThreads(threads);
    r.drawFrame(); // the threads started and the pages touched
    int64_t frames = 0;
    const double cpu0 = processCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        r.drawFrame();
        frames++;
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() /
        static_cast<double>(frames);
    // The work of every thread together, beside the wall time: what the bands cost more
    // than one thread's drawing.
    state.counters["cpu_ms_all_threads"] =
        (processCpuSeconds() - cpu0) * 1000.0 / static_cast<double>(frames);
    hostRenderSetThreads(1);
    floorMs()[threads] = ms;
    char what[96];
    std::snprintf(what, sizeof what, "40 x 40 box floor frame on %d thread%s (wall time)", threads,
                  threads == 1 ? "" : "s");
    benchReport(state, what, "ms", ms, kVideoFrameMs, 0.25);
    if (threads > 1 && floorMs().count(1)) {
        // Aim: four times one thread's speed with eight threads, pro rata with fewer.
        std::snprintf(what, sizeof what, "40 x 40 box floor speed-up on %d threads", threads);
        benchReport(state, what, "speedup", floorMs()[1] / ms, 1.0, threads / 2.0, true);
    }
}
BENCHMARK(BM_BoxFloorFrame)->Apply(threadArgs)->UseRealTime()->Unit(benchmark::kMillisecond);

// The demo's wall time for `frames` frames on `threads` drawing threads, or -1.
double demoSeconds(int frames, int threads) {
    const std::string framesArg = "-frames=" + std::to_string(frames);
    const std::string threadsArg = "-threads=" + std::to_string(threads);
    const std::string dataArg = "-data=" QV27_BENCH_DEMO_DIR;
    const std::string inputArg = "-input=" QV27_BENCH_DEMO_DIR "/DEMO.PAD";
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        freopen("/dev/null", "w", stderr);
        freopen("/dev/null", "w", stdout);
        execl(QV27_BENCH_PROGRAM, QV27_BENCH_PROGRAM, dataArg.c_str(), inputArg.c_str(),
              framesArg.c_str(), threadsArg.c_str(), "-quiet", static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The frame of the pad script's last press of Start (play goes on after it), or -1.
int lastStartPress() {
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

std::map<int, double>& demoMs() {
    static std::map<int, double> m;
    return m;
}

// The demo frame in play on a number of drawing threads: the difference in wall time
// between a long and a short run over the frames between them (five seconds of the route
// from a second after its pause), the median of three.
void BM_DemoFrameThreads(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    const int resumed = lastStartPress();
    const int shortRun = resumed >= 0 ? resumed + 60 : 250;
    const int longRun = shortRun + 300;
    double frameSeconds = 0;
    for (auto _ : state) {
        double each[3];
        for (double& e : each) {
            const double a = demoSeconds(shortRun, threads), b = demoSeconds(longRun, threads);
            if (a < 0 || b < 0) {
                state.SkipWithError("the demo run failed");
                return;
            }
            e = (b - a) / (longRun - shortRun);
        }
        std::sort(each, each + 3);
        frameSeconds = each[1];
        state.SetIterationTime(frameSeconds);
    }
    demoMs()[threads] = frameSeconds * 1000.0;
    char what[96];
    std::snprintf(what, sizeof what, "demo frame in play on %d drawing thread%s (wall time)",
                  threads, threads == 1 ? "" : "s");
    benchReport(state, what, "frame_ms", frameSeconds * 1000.0, kVideoFrameMs, 0.25);
    if (threads > 1 && demoMs().count(1)) {
        std::snprintf(what, sizeof what, "demo frame speed-up on %d drawing threads", threads);
        // No aim of its own: the game's update runs on one thread whatever the count.
        benchReport(state, what, "speedup", demoMs()[1] / (frameSeconds * 1000.0), 1.0, 1.0, true);
    }
}
BENCHMARK(BM_DemoFrameThreads)
    ->Apply(threadArgs)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
