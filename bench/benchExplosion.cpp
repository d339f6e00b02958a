// Explosions at their capacities: 511 motes, 128 sparks, 128 streaks and 32 presences in view,
// updated, sorted and written into particle-tank blocks each frame, by process CPU time per
// frame of the update and the pre-render alone (the pool's drawing apart; aim: 0.02 of the
// video frame or less).
#include "benchMain.h"
#include "benchScenes.h"

#include "core/camera/xCamera.h"
#include "core/fx/xTransient.h"
#include "core/mem/xMemMgr.h"
#include "core/particle/xPTankPool.h"
#include "game/fx/zExplosion.h"
#include "host/gfx/hostRwFrame.h"
#include "host/os/hostOS.h"

#include <ctime>
#include <string>

namespace {

// Every texture lookup from the explosions gets this one texture; it is set from the kit before
// the types load and stays set after the run.
RwTexture* sTexture = nullptr;
RwTexture* benchTexture(uint32_t) {
    return sTexture;
}

// A burst that fills the motes, two emitters that fill the sparks and streaks at once, and a
// lasting presence; nothing dies while the benchmark runs.
const char kTypes[] = "[Bench Burst]\n"
                      "motes_min = 511\nmotes_max = 511\nemit_radius = 3\nvel_decay = 0\n"
                      "vel_min = 0.01\nvel_max = 0.02\nlife_min = 1000\nlife_max = 1000\n"
                      "anim 0 = 0 1 1 0.5 0 1\nanim 1 = 1 1 1 0.5 0 1\n"
                      "texture.fire = a\ntexture.smoke = b\ntexture.spark = c\n"
                      "texture.streak = d\n"
                      "spark.rate = 100000\nspark.life = 1000\nspark.gravity = 0\n"
                      "spark.vel_min = 0.01\nspark.vel_max = 0.02\nspark.radius = 3\n"
                      "streak.rate = 100000\nstreak.life = 1000\nstreak.gravity = 0\n"
                      "streak.vel = 0.01\nstreak.radius = 3\nstreak.length = 0.5\n"
                      "[Bench Presence]\n"
                      "motes_min = 0\nmotes_max = 0\npresence.life = 1000\n"
                      "presence.damage_other = 1\npresence.radius_begin = 1\n"
                      "presence.radius_end = 2\n";

// The scene is entered, the camera screen and the explosions' texture lookup are redirected, the
// types are loaded and emitted, and the loop times update and pre-render alone. Teardown runs in
// the reverse of the order of entry.
void BM_ExplosionsFull(benchmark::State& state) {
    benchKit& kit = benchTheKit();
    RwFrameSetIdentity(kit.frame);
    RwFrameUpdateObjects(kit.frame);
    xMemInit();
    const int level = xMemPushBase();
    xPTankPoolSceneEnter();
    // Transients live in this box: 100 units across in x and z, 20 in y.
    xTransient::scene_enter({{-50.0f, -10.0f, -50.0f}, {50.0f, 10.0f, 50.0f}});
    xCamScreen screen{};
    screen.camera = kit.camera;
    // The global camera screen is swapped for one on the kit's camera and put back after the run.
    xCamScreen* kept = gCameraScreen;
    gCameraScreen = &screen;
    sTexture = kit.texture;
    // The services are copied whole so that the texture hook can be changed and then restored
    // after scene_exit.
    const zExplosion::services keptServices = zExplosion::gServices;
    zExplosion::gServices.find_texture = benchTexture;
    // The length leaves out the string's terminating null.
    zExplosion::load_types(kTypes, sizeof(kTypes) - 1);
    zExplosion::scene_enter();
    zExplosion::emit(5, {0.0f, 0.0f, 10.0f});
    // Type 6 is emitted on an 8 x 4 grid: i = 9 gives x = 1 - 4 = -3 and z = 8 + 1 = 9.
    for (int i = 0; i < 32; i++)
        zExplosion::emit(6, {float(i % 8) - 4.0f, 0.0f, 8.0f + float(i / 8)});
    // One update runs before the counters are read, so they show the pools after a first frame
    // rather than right after emission.
    zExplosion::update(1.0f / 60);
    const zExplosion::scene_state& s = zExplosion::state();
    state.counters["motes"] = s.motes_used;
    state.counters["sparks"] = s.sparks_used;
    state.counters["streaks"] = s.streaks_used;
    state.counters["presences"] = s.presi_size;
    int64_t frames = 0;
    double ms = 0;
    // The camera update is opened once around the whole loop, so that each untimed pool render
    // falls inside it.
    RwCameraBeginUpdate(kit.camera);
    for (auto _ : state) {
        const std::clock_t c0 = std::clock();
        zExplosion::update(1.0f / 60);
        zExplosion::pre_render();
        ms += 1000.0 * static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
        // The pool's render sits outside both the clock window and the benchmark's own timing.
        state.PauseTiming();
        xPTankPoolRender();
        state.ResumeTiming();
        frames++;
    }
    RwCameraEndUpdate(kit.camera);
    zExplosion::scene_exit();
    zExplosion::gServices = keptServices;
    zExplosion::load_types(nullptr, 0);
    gCameraScreen = kept;
    xTransient::scene_exit();
    xPTankPoolSceneExit();
    xMemPopBase(level);
    // If no frame ran, the report gets 0.0 instead of a division by zero.
    benchReport(state, "explosions at capacity updated and written into tank blocks", "ms",
                frames > 0 ? ms / static_cast<double>(frames) : 0.0, kVideoFrameMs, 0.02, false,
                "BM_ExplosionsFull: process CPU time of the update and pre-render, per frame");
}
BENCHMARK(BM_ExplosionsFull)->Unit(benchmark::kMillisecond);

} // namespace
