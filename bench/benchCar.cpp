// The drivable car, by CPU time per frame: one 60 Hz frame of driving (one sub-step: the
// sphere against the level, three grid walks, the rebounds, the tunnelling ray and the
// orientation) in the car scene DM03's level (the walled yard with its sand, oil, hot sauce
// and ramp), the car holding the throttle and the stick half over so that it circles and now
// and then meets a wall or the ramp (aim: 0.02 of the video frame or less).
#include "benchDemoLevel.h"
#include "benchMain.h"

#include "core/collision/xGrid.h"
#include "core/collision/xQuickCull.h"
#include "core/env/xEnv.h"
#include "core/env/xJSP.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "game/player/zEntPlayerCar.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwEngine.h"

#include <memory>
#include <string>

namespace {

// DM03's level made the scene's environment, with the grids the car's collision walks.
struct carYard {
    benchDemoLevel level;
    bool loaded = false;
    zScene scene{};
    zScene* saved = nullptr;

    carYard() {
        const RwBBox box = {{32.0f, 2.0f, 32.0f}, {-32.0f, -1.0f, -32.0f}};
        loaded = level.load("DM03", &box);
        scene.env = &level.env;
        saved = globals.sceneCur;
        globals.sceneCur = &scene;
        const xBox world = {{100, 100, 100}, {-100, -100, -100}};
        xQuickCullInit(&xqc_def_ctrl, &world);
        xGridInit(&colls_grid, &world, 8, 8, 0);
        xGridInit(&colls_oso_grid, &world, 1, 1, 0);
        xGridInit(&npcs_grid, &world, 8, 8, 0);
    }
    ~carYard() {
        xGridKill(&colls_grid);
        xGridKill(&colls_oso_grid);
        xGridKill(&npcs_grid);
        globals.sceneCur = saved;
    }
};

void BM_CarDriving(benchmark::State& state) {
    xMemPushBase();
    {
        carYard yard;
        if (!yard.loaded) {
            state.SkipWithError("the car scene's level could not be read");
            xMemPopBase(-1);
            return;
        }
        xrand_RandomInit();
        auto car = std::make_unique<zCar>();
        const xVec3 start = {0, 0, 0};
        car->Reset(nullptr, 0.0f, &start);
        car->mat = g_I3;
        int64_t frames = 0;
        const double t0 = benchCpuSeconds();
        for (auto _ : state) {
            car->CarUpdate(1.0f / 60.0f, 64.0f, true, false, false);
            frames++;
        }
        const double ms = (benchCpuSeconds() - t0) * 1000.0;
        benchReport(state, "a frame of driving in DM03 (one sub-step and its collision)", "ms",
                    ms / double(frames), kVideoFrameMs, 0.02, false,
                    "BM_CarDriving: CPU time over all iterations, per frame");
    }
    xMemPopBase(-1);
}
BENCHMARK(BM_CarDriving)->Unit(benchmark::kMicrosecond);

} // namespace
