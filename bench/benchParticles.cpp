// The particle-tank pool and the particle batches, by process CPU time per frame: 60 full
// tanks (4,800 camera-facing particles a few pixels wide) grabbed, filled and drawn by
// xPTankPoolRender (aim: 0.10 of the video frame or less), and the pre-render of 32 full
// batch blocks whose callback moves each particle and writes it into tanks (aim: 0.01 of
// the video frame or less, the tanks' drawing not counted).
#include "benchMain.h"
#include "benchScenes.h"

#include "core/mem/xMemMgr.h"
#include "core/particle/xPTankPool.h"
#include "core/particle/xParticleBatch.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwFrame.h"
#include "host/os/hostOS.h"

#include <ctime>

namespace {

// Fills one client of the format with `n` particles on a sheet 4 units ahead.
void fill(ptank_pool_client& c, int n, int& k) {
    for (int i = 0; i < n; i++, k++) {
        if (!c.next())
            return;
        const float x = -1.5f + 3.0f * static_cast<float>(k % 80) / 80.0f;
        const float y = -1.5f + 3.0f * static_cast<float>(k / 80) / 60.0f;
        if (c.pos.data != nullptr)
            *c.pos.as<RwV3d>() = {x, y, 4.0f};
        if (c.mat.data != nullptr) {
            RwMatrix m{};
            m.right = {0.02f, 0, 0};
            m.up = {0, 0.02f, 0};
            m.at = {0, 0, 0.02f};
            m.pos = {x, y, 4.0f};
            *c.mat.as<RwMatrix>() = m;
        }
        if (c.color.data != nullptr)
            *c.color.as<RwRGBA>() = {255, 200, 100, 255};
        if (c.size.data != nullptr)
            *c.size.as<RwV2d>() = {0.02f, 0.02f};
        if (c.rot.data != nullptr)
            *c.rot.as<RwReal>() = 0.3f;
        if (c.uv.data != nullptr) {
            RwTexCoords* uv = c.uv.as<RwTexCoords>();
            uv[0] = {0, 0};
            uv[1] = {1, 1};
        }
    }
}

void BM_PTankPoolRender(benchmark::State& state) {
    benchKit& kit = benchTheKit();
    OSInit();
    xMemInit();
    const int level = xMemPushBase();
    xPTankPoolSceneEnter();
    RwFrameSetIdentity(kit.frame);
    RwCameraBeginUpdate(kit.camera);
    int64_t frames = 0;
    const std::clock_t c0 = std::clock();
    for (auto _ : state) {
        RwCameraClear(kit.camera, nullptr, rwCAMERACLEARZ);
        int k = 0;
        for (uint32_t g = 0; g < PGT_MAX; g++) {
            ptank_pool_client c(static_cast<ptank_group_type>(g));
            c.texture = kit.texture;
            c.src_blend = 5;
            c.dst_blend = 6;
            fill(c, static_cast<int>(xPTankPoolCapacity(c.type) * PTANK_POOL_BLOCK_PARTICLES), k);
            c.flush();
        }
        xPTankPoolRender();
        frames++;
    }
    const double ms = 1000.0 * static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
    RwCameraEndUpdate(kit.camera);
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
    xPTankPoolSceneExit();
    xMemPopBase(level);
    benchReport(state, "60 full particle tanks filled and drawn", "ms",
                ms / static_cast<double>(frames), kVideoFrameMs, 0.10, false,
                "BM_PTankPoolRender: process CPU time over all iterations, per frame");
}
BENCHMARK(BM_PTankPoolRender)->Unit(benchmark::kMillisecond);

struct mote {
    float x, y, z, life;
};

int32_t moveMotes(uint8_t* data, int32_t count, ptank_pool& client, void*, float dt) {
    mote* m = reinterpret_cast<mote*>(data);
    ptank_pool_client& c = static_cast<ptank_pool_client&>(client);
    for (int32_t i = 0; i < count; i++) {
        m[i].y += dt;
        if (!c.next())
            continue;
        *c.pos.as<RwV3d>() = {m[i].x, m[i].y, m[i].z};
        *c.color.as<RwRGBA>() = {255, 255, 255, 255};
        *c.size.as<RwV2d>() = {0.02f, 0.02f};
    }
    return count;
}

void BM_ParticleBatchPreRender(benchmark::State& state) {
    benchTheKit();
    OSInit();
    xMemInit();
    const int level = xMemPushBase();
    xPTankPoolSceneEnter();
    xParticleBatchSceneEnter();
    xParticleBatchSystem d{};
    d.format = PGT_POS_COLOR_SIZE;
    d.src_blend = 5;
    d.dst_blend = 6;
    d.particle_size = sizeof(mote);
    d.update = moveMotes;
    const int32_t sys = xParticleBatchAddSystem(d);
    uint8_t* out = nullptr;
    for (int b = 0; b < XPARTICLEBATCH_BLOCKS; b++) {
        const int32_t n = xParticleBatchEmit(sys, XPARTICLEBATCH_BLOCK_SIZE / 16, &out);
        mote* m = reinterpret_cast<mote*>(out);
        for (int32_t i = 0; i < n; i++)
            m[i] = {static_cast<float>(i), static_cast<float>(b), 4.0f, 1.0f};
    }
    int64_t frames = 0;
    double ms = 0;
    for (auto _ : state) {
        const std::clock_t c0 = std::clock();
        xParticleBatchPreRender(1.0f / 60);
        ms += 1000.0 * static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
        state.PauseTiming();
        // The blocks go back (no camera is in update, so nothing is drawn).
        xPTankPoolRender();
        state.ResumeTiming();
        frames++;
    }
    xPTankPoolSceneExit();
    xMemPopBase(level);
    benchReport(state, "pre-render of 32 full particle-batch blocks", "ms",
                ms / static_cast<double>(frames), kVideoFrameMs, 0.01, false,
                "BM_ParticleBatchPreRender: process CPU time of the pre-render alone, per frame");
}
BENCHMARK(BM_ParticleBatchPreRender)->Unit(benchmark::kMillisecond);

} // namespace
