// The dust rings and the model blurs, by process CPU time per frame: 8 dust emitters kicking
// up at strength 1 with the puffs they keep in the particle batcher (moved and written into
// tanks), and 6 blurs of 32 samples moved, aged and resampled into their trails (aim: 0.005
// of the video frame or less; the tanks' drawing not counted).
#include "benchMain.h"
#include "benchScenes.h"

#include "core/fx/xModelBlur.h"
#include "core/mem/xMemMgr.h"
#include "core/particle/xPTankPool.h"
#include "core/particle/xParticleBatch.h"
#include "game/fx/zDust.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"

#include <ctime>

namespace {

void BM_DustAndBlurUpdate(benchmark::State& state) {
    benchTheKit();
    OSInit();
    xMemInit();
    const int level = xMemPushBase();
    xPTankPoolSceneEnter();
    xParticleBatchSceneEnter();
    zDustSceneEnter();
    xModelBlur::scene_enter();
    constexpr float dt = 1.0f / 60.0f;
    globals.frameTime = dt;

    const zDustRingEmitter::config_type ring = {0.3f, 0.5f, 0.6f, 1.0f, 1.0f};
    zDustRingEmitter emitters[8];
    for (zDustRingEmitter& e : emitters) {
        e.create();
        e.set_config(&ring);
        e.activate();
    }
    const xModelBlur::config_data trail = {0, {1.0f, 1.0f, 1.0f, 1.0f}, 0.1f, 0.1f, 100.0f, 32};
    xModelBlur blurs[6];
    float along = 0.0f;
    for (xModelBlur& b : blurs)
        b.activate(100.0f, 1.0f, trail, nullptr);
    // Full histories: 32 samples each, half a unit apart.
    for (int i = 0; i < 32; i++, along += 0.5f)
        for (int k = 0; k < 6; k++)
            blurs[k].move({along, static_cast<float>(k), 0.0f});

    int64_t frames = 0;
    double ms = 0;
    for (auto _ : state) {
        const std::clock_t c0 = std::clock();
        zDustUpdate(dt);
        for (int k = 0; k < 8; k++)
            emitters[k].kickup({static_cast<float>(k), 0.0f, 0.0f}, 1.0f, dt);
        along += 0.5f;
        for (int k = 0; k < 6; k++)
            blurs[k].move({along, static_cast<float>(k), 0.0f});
        xModelBlur::update_all(dt);
        xParticleBatchPreRender(dt);
        zDustRender();
        ms += 1000.0 * static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
        state.PauseTiming();
        // The blocks go back (no camera is in update, so nothing is drawn).
        xPTankPoolRender();
        state.ResumeTiming();
        frames++;
    }
    xModelBlur::scene_exit();
    zDustSceneExit();
    xPTankPoolSceneExit();
    xMemPopBase(level);
    benchReport(state, "8 dust emitters with their puffs and 6 model blurs updated", "ms",
                ms / static_cast<double>(frames), kVideoFrameMs, 0.005, false,
                "BM_DustAndBlurUpdate: process CPU time of the updates alone, per frame");
}
BENCHMARK(BM_DustAndBlurUpdate)->Unit(benchmark::kMillisecond);

} // namespace
