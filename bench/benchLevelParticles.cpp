// The level's placed particles, by process CPU time per frame: 1,000 waterfall sheets, 500
// mist puffs, 500 splash drops and 500 smoke particles in view, each system's particle update
// moving them and writing them into particle-tank blocks (aim: 0.02 of the video frame or
// less; the tanks' drawing not counted). The records sit in blocks of the batcher's size, as
// the batcher holds them; the 2,500 of them need more blocks than one scene's arena has, so
// the benchmark keeps its own and hands them to the updates as the pre-render does.
#include "benchMain.h"
#include "benchScenes.h"

#include "core/camera/xCamera.h"
#include "core/mem/xMemMgr.h"
#include "core/particle/xPTankPool.h"
#include "core/particle/xParticleBatch.h"
#include "game/fx/zParticleSystemWaterfall.h"
#include "game/fx/zSmoke.h"
#include "host/gfx/hostRwFrame.h"
#include "host/os/hostOS.h"

#include <cstring>
#include <ctime>
#include <vector>

namespace {

using updateFn = int32_t (*)(uint8_t*, int32_t, ptank_pool&, void*, float);

// One system's particles in blocks of 1280 bytes, with the first frame's copy to go back to.
struct run {
    ptank_group_type format;
    updateFn update;
    uint32_t size;
    int32_t perBlock;
    std::vector<uint8_t> records, start;
    std::vector<int32_t> counts;
};

template <class P>
run makeRun(ptank_group_type format, updateFn update, int n, void (*init)(P&, int)) {
    run r{format, update, sizeof(P), XPARTICLEBATCH_BLOCK_SIZE / int32_t(sizeof(P)), {}, {}, {}};
    const int blocks = (n + r.perBlock - 1) / r.perBlock;
    r.records.assign(size_t(blocks) * XPARTICLEBATCH_BLOCK_SIZE, 0);
    for (int i = 0; i < n; i++) {
        P* p = reinterpret_cast<P*>(r.records.data() +
                                    size_t(i / r.perBlock) * XPARTICLEBATCH_BLOCK_SIZE) +
               i % r.perBlock;
        init(*p, i);
    }
    for (int b = 0; b < blocks; b++)
        r.counts.push_back(b + 1 < blocks ? r.perBlock : n - b * r.perBlock);
    r.start = r.records;
    return r;
}

// A spot in view 4 to 8 units ahead, spread over the screen.
xVec3 spot(int i) {
    return {-1.5f + 3.0f * float(i % 40) / 40.0f, -1.0f + 2.0f * float(i / 40 % 25) / 25.0f,
            4.0f + float(i % 7) * 0.5f};
}

void sheet(zWaterfallParticle& p, int i) {
    p = {};
    p.pos = spot(i);
    p.width = 0.05f;
    p.vel = {0.0f, -0.5f, 0.1f};
    p.accel = -6.0f;
    p.kill_height = -1.0e6f;
    p.height = 0.08f;
    p.height_speed = 0.5f;
    p.height_limit = 0.2f;
    p.color[0] = 170;
    p.color[1] = 210;
    p.color[2] = p.color[3] = 255;
}

void puff(zMistParticle& p, int i) {
    p = {};
    p.inv_life = 0.5f;
    p.start = spot(i);
    p.start_size = 0.05f;
    p.size_change = 0.1f;
    p.vel = {0.1f, 0.2f, 0.0f};
    p.color[0] = p.color[1] = p.color[2] = p.color[3] = 200;
    p.spin_speed = 1.0f;
}

void drop(zSplashParticle& p, int i) {
    p = {};
    p.inv_life = 0.5f;
    p.start = spot(i);
    p.start_size = 0.04f;
    p.vel = {0.5f, 1.0f, 0.0f};
    p.quadratic = -4.0f;
    p.kill_height = -1.0e6f;
    p.color[0] = p.color[1] = p.color[2] = p.color[3] = 220;
}

void smoke(zSmokeParticle& p, int i) {
    p = {};
    p.pos = spot(i);
    p.size = 0.05f;
    p.vel = {0.0f, 0.5f, 0.0f};
    p.inv_life = 0.3f;
    p.growth = 0.1f;
    p.wind = 1.0f;
    p.color[0] = p.color[1] = p.color[2] = 120;
    p.color[3] = 200;
    p.uv[2] = p.uv[3] = 1.0f;
}

void BM_LevelParticlesUpdate(benchmark::State& state) {
    benchKit& kit = benchTheKit();
    OSInit();
    xMemInit();
    const int level = xMemPushBase();
    xPTankPoolSceneEnter();
    RwFrameSetIdentity(kit.frame);
    xCamScreen screen{};
    screen.camera = kit.camera;
    xCamScreen* saved = gCameraScreen;
    gCameraScreen = &screen;

    std::vector<run> runs;
    // The sheets in two runs of 500: one frame has twelve tanks of their format.
    for (int half = 0; half < 2; half++)
        runs.push_back(makeRun<zWaterfallParticle>(
            PGT_POS_COLOR_SIZE, zParticleSystemWaterfall::update_particles, 500, sheet));
    runs.push_back(makeRun<zMistParticle>(
        PGT_POS_COLOR_SIZE_ROT, zParticleSystemWaterfallMist::update_particles, 500, puff));
    runs.push_back(makeRun<zSplashParticle>(
        PGT_POS_COLOR_SIZE_ROT, zParticleSystemWaterfallSplash::update_particles, 500, drop));
    runs.push_back(
        makeRun<zSmokeParticle>(PGT_POS_COLOR_SIZE_UV2, zSmokeUpdateParticles, 500, smoke));

    int64_t frames = 0;
    double ms = 0;
    int64_t written = 0;
    for (auto _ : state) {
        for (run& r : runs) {
            state.PauseTiming();
            // The frame's records back as they started, and the tanks back to the pool.
            std::memcpy(r.records.data(), r.start.data(), r.records.size());
            xPTankPoolRender();
            ptank_pool_client client(r.format);
            client.src_blend = 5;
            client.dst_blend = 6;
            state.ResumeTiming();
            const std::clock_t c0 = std::clock();
            for (size_t b = 0; b < r.counts.size(); b++)
                written += r.update(r.records.data() + b * XPARTICLEBATCH_BLOCK_SIZE, r.counts[b],
                                    client, nullptr, 1.0f / 60.0f);
            client.flush();
            ms += 1000.0 * static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
        }
        frames++;
    }
    xPTankPoolRender();
    gCameraScreen = saved;
    xPTankPoolSceneExit();
    xMemPopBase(level);
    if (written != frames * 2500) {
        benchRefuse(state, "1,000 waterfall, 500 mist, 500 splash and 500 smoke particles",
                    "not every particle lived through its frame");
        return;
    }
    benchReport(state,
                "1,000 waterfall, 500 mist, 500 splash and 500 smoke particles updated and "
                "written into tank blocks",
                "ms", ms / static_cast<double>(frames), kVideoFrameMs, 0.02, false,
                "BM_LevelParticlesUpdate: process CPU time of the particle updates, per frame");
}
BENCHMARK(BM_LevelParticlesUpdate)->Unit(benchmark::kMillisecond);

} // namespace
