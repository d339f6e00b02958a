// Zorvath's hose on a full particle pool, by process CPU time per frame: the fire update (the
// nozzle's smoothing, the stream's and the two swirls' emission, stopped by the full pool)
// and the pool's full update (1000 to 1024 particles moved, culled against the camera, sorted
// far to near and written into particle-tank blocks). The tanks' drawing is not counted (aim: 0.03
// of the video frame or less).
#include "benchMain.h"
#include "benchScenes.h"

#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/particle/xPTankPool.h"
#include "game/boss/zNMEZorvathFire.h"
#include "game/entity/zLightning.h"
#include "host/gfx/hostRwFrame.h"
#include "host/os/hostOS.h"

#include <ctime>
#include <memory>

namespace {

void BM_ZorvathFire(benchmark::State& state) {
    const char* what =
        "Zorvath's hose on a full pool of 1024 particles (fire update and pool update, "
        "cull, sort, blocks)";
    benchKit& kit = benchTheKit();
    OSInit();
    xMemInit();
    const int level = xMemPushBase();
    xrand_RandomInit();
    xPTankPoolSceneEnter();
    zLightningInit();
    RwFrameSetIdentity(kit.frame); // at the origin, looking along +z down the stream

    std::unique_ptr<zNMEZorvathFire> fire(new zNMEZorvathFire());
    zZorvathFireTuning tuning;
    zZorvathParArrayInit(*fire, kit.texture);
    zZorvathFireReset(*fire);
    zZorvathFireBegin(*fire);
    // The hose level at 4 units up along +z (above the floor all its life, so the pool stays
    // full: 500 particles a second living 2.5 s), its swirls about it.
    xVec3 tags[13] = {};
    tags[0] = {0.0f, 4.0f, 4.0f};
    tags[1] = {0.0f, 4.0f, 2.0f};
    tags[2] = {-0.4f, 4.2f, 3.8f};
    tags[3] = {0.4f, 4.2f, 3.8f};
    int32_t contacts = 0;
    uint32_t inFlight = 0;
    zZorvathFireFrame frame;
    frame.state = 2;
    frame.fire_loop = true;
    frame.tag_now = tags;
    frame.tag_prev = tags;
    frame.fire_target = {0.0f, 4.0f, 14.0f};
    frame.model = g_I3;
    frame.nozzle_model = tags[0];
    frame.player_centre = {0.5f, 4.0f, 10.0f}; // in the stream: every contact test runs
    frame.camera = kit.camera;
    frame.fire_contacts = &contacts;
    frame.fire_in_flight = &inFlight;
    frame.tuning = &tuning;
    frame.stage_fire = &zZorvathStageFireDefault[0];
    // Three seconds of hose fill the pool (500 particles a second, living 2.5 s).
    for (int i = 0; i < 180; i++) {
        zZorvathFireFXUpdate(*fire, frame, 1.0f / 60.0f, nullptr);
        zZorvathParUpdate(*fire, frame, 1.0f / 60.0f, false);
        xPTankPoolRender();
    }
    int64_t frames = 0, full = 0;
    double ms = 0.0;
    for (auto _ : state) {
        const std::clock_t c0 = std::clock();
        zZorvathFireFXUpdate(*fire, frame, 1.0f / 60.0f, nullptr);
        // The deaths come in bursts, so a frame's emission may not quite refill the pool.
        full += fire->particle_count >= ZORV_PAR_MAX - 24;
        zZorvathParUpdate(*fire, frame, 1.0f / 60.0f, false);
        ms += 1000.0 * static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
        state.PauseTiming();
        xPTankPoolRender(); // no camera in update: the tanks only go back
        state.ResumeTiming();
        frames++;
    }
    const int32_t drawn = fire->drawn;
    sLightning = nullptr;
    xPTankPoolSceneExit();
    xMemPopBase(level);
    if (frames == 0 || full != frames) {
        benchRefuse(state, what, "the pool was not (within 24 of) full every frame");
        return;
    }
    if (drawn == 0) {
        benchRefuse(state, what, "nothing in view");
        return;
    }
    benchReport(state, what, "ms", ms / static_cast<double>(frames), kVideoFrameMs, 0.03, false,
                "BM_ZorvathFire: process CPU time of the fire and pool updates, per frame");
}
BENCHMARK(BM_ZorvathFire)->Unit(benchmark::kMillisecond);

} // namespace
