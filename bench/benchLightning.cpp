// Lightning, by process CPU time per frame: 80 bolts of 30 units each, all on screen, their
// update (following, ageing, the noise's jerks) and their drawing (two crossed strips of 91
// vertex pairs a bolt, additive) through the kit's camera (aim: 0.10 of the video frame or
// less); and the same with every strip handed to a render callback that draws nothing, which
// leaves the update, the culling and the building of the vertices (aim: 0.05 or less).
#include "benchMain.h"
#include "benchScenes.h"

#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "game/camera/zCamera.h"
#include "game/entity/zLightning.h"
#include "host/gfx/hostRender.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwFrame.h"
#include "host/os/hostOS.h"

#include <ctime>

namespace {

void runLightning(benchmark::State& state, bool draw) {
    benchKit& kit = benchTheKit();
    // From the renderer's first states, whatever ran before; the bolts' blend is put back
    // at the end, so that what runs after does not draw additively.
    hostRenderResetStates();
    OSInit();
    xMemInit();
    const int level = xMemPushBase();
    xrand_RandomInit();
    zLightningInit();
    zCamGetMatrix()->pos = {0.0f, 0.0f, 0.0f};
    RwFrameSetIdentity(kit.frame);
    // A fan of bolts 30 units long across the view, 12 to 20 units ahead.
    int made = 0;
    for (int i = 0; i < ZLIGHTNING_POOL_SIZE; i++) {
        const float y = -3.0f + 6.0f * static_cast<float>(i) / ZLIGHTNING_POOL_SIZE;
        const float z = 12.0f + 8.0f * static_cast<float>(i % 5) / 4.0f;
        const xVec3 a = {-15.0f, y, z}, b = {15.0f, -y, z};
        _tagLightningAdd add = {};
        add.type = 3;
        add.start = &a;
        add.end = &b;
        add.flags = ZLIGHTNING_NO_TIME_LIMIT;
        add.thickness = 0.3f;
        add.density = 3.0f;
        add.color[0] = 200;
        add.color[1] = 200;
        add.color[2] = 255;
        add.sound = -1;
        zLightning* bolt = zLightningAdd(&add);
        made += bolt != nullptr ? 1 : 0;
        if (bolt != nullptr && !draw)
            bolt->renderCB = [](zLightning*, RwIm3DVertex*, RwIm3DVertex*, int32_t) {};
    }
    RwCameraBeginUpdate(kit.camera);
    int64_t frames = 0;
    const std::clock_t c0 = std::clock();
    for (auto _ : state) {
        RwCameraClear(kit.camera, nullptr, rwCAMERACLEARZ | rwCAMERACLEARIMAGE);
        zLightningUpdate(1.0f / 60.0f);
        zLightningRender();
        frames++;
    }
    const double ms = 1000.0 * static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
    RwCameraEndUpdate(kit.camera);
    hostRenderResetStates();
    sLightning = nullptr;
    xMemPopBase(level);
    const char* what = draw ? "80 lightning bolts updated and drawn"
                            : "80 lightning bolts updated and their strips built";
    if (made != ZLIGHTNING_POOL_SIZE) {
        benchRefuse(state, what, "the pool refused a bolt");
        return;
    }
    benchReport(state, what, "ms", ms / static_cast<double>(frames), kVideoFrameMs,
                draw ? 0.10 : 0.05, false,
                draw ? "BM_Lightning: process CPU time over all iterations, per frame"
                     : "BM_LightningBuild: process CPU time over all iterations, per frame");
}

void BM_Lightning(benchmark::State& state) {
    runLightning(state, true);
}
BENCHMARK(BM_Lightning)->Unit(benchmark::kMillisecond);

void BM_LightningBuild(benchmark::State& state) {
    runLightning(state, false);
}
BENCHMARK(BM_LightningBuild)->Unit(benchmark::kMillisecond);

} // namespace
