// Fire at its capacity: 500 flames in view, linked to their neighbours, updated (heat, dynamics,
// smoke) and written into particle-tank blocks each frame, by process CPU time per frame of the
// update and the pre-render alone (the pool's drawing apart; aim: 0.02 of the video frame or
// less).
#include "benchMain.h"
#include "benchScenes.h"

#include "core/camera/xCamera.h"
#include "core/fx/xScreenWarp.h"
#include "core/fx/xTransient.h"
#include "core/mem/xMemMgr.h"
#include "core/particle/xPTankPool.h"
#include "core/particle/xParticleBatch.h"
#include "game/fx/zFire.h"
#include "game/fx/zParticleCustom.h"
#include "host/gfx/hostRwFrame.h"
#include "host/os/hostOS.h"

#include <ctime>

namespace {

RwTexture* sTexture = nullptr;
RwTexture* benchTexture(uint32_t) {
    return sTexture;
}
int sMarker = 0;
const void* benchMarker(uint32_t) {
    return &sMarker;
}

void BM_FireFull(benchmark::State& state) {
    benchKit& kit = benchTheKit();
    RwFrameSetIdentity(kit.frame);
    RwFrameUpdateObjects(kit.frame);
    xMemInit();
    const int level = xMemPushBase();
    xPTankPoolSceneEnter();
    xParticleBatchSceneEnter();
    xTransient::scene_enter({{-60.0f, -10.0f, -60.0f}, {60.0f, 10.0f, 60.0f}});
    xScreenWarp::scene_enter();
    xCamScreen screen{};
    screen.camera = kit.camera;
    xCamScreen* kept = gCameraScreen;
    gCameraScreen = &screen;
    sTexture = kit.texture;
    const zFire::services keptServices = zFire::gServices;
    zFire::gServices.find_texture = benchTexture;
    zFire::gServices.find_object = benchMarker;
    zFire::gServices.explode = nullptr;
    zParticleCustomSceneEnter();
    zFire::scene_enter();
    zFire::setup();
    // A 25 x 20 lattice of flames 1.5 apart in front of the camera, each with neighbours;
    // half of them keep changing strength, so they smoke.
    for (int i = 0; i < 500; i++) {
        zFire::spawn_data s = {};
        s.flags = 0x8 | 0x80;
        s.pos = {float(i % 25) * 1.5f - 18.0f, -2.0f, 12.0f + float(i / 25) * 1.5f};
        s.normal = {0, 1, 0};
        s.size = 0.5f;
        s.life = 1.0f;
        s.strength = (i & 1) ? 1.0f : 0.2f;
        zFire::emit(s, nullptr);
    }
    state.counters["flames"] = zFire::state().flames_used;
    int64_t frames = 0;
    double ms = 0;
    RwCameraBeginUpdate(kit.camera);
    for (auto _ : state) {
        const std::clock_t c0 = std::clock();
        zFire::update(1.0f / 60);
        zFire::pre_render();
        xParticleBatchPreRender(1.0f / 60);
        ms += 1000.0 * static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
        state.PauseTiming();
        xPTankPoolRender();
        state.ResumeTiming();
        frames++;
    }
    RwCameraEndUpdate(kit.camera);
    zFire::scene_exit();
    zFire::gServices = keptServices;
    gCameraScreen = kept;
    xScreenWarp::scene_exit();
    xTransient::scene_exit();
    xPTankPoolSceneExit();
    xMemPopBase(level);
    benchReport(state, "500 flames updated (heat, dynamics, smoke) and written into tank blocks",
                "ms", frames > 0 ? ms / static_cast<double>(frames) : 0.0, kVideoFrameMs, 0.02,
                false, "BM_FireFull: process CPU time of the update and pre-render, per frame");
}
BENCHMARK(BM_FireFull)->Unit(benchmark::kMillisecond);

} // namespace
