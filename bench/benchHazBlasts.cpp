// A frame of the hazard module "NHAZ" over the effect kinds: 64 explosions (with an owner,
// so their one-shot area effect runs), 32 slam waves and 32 splash rings, relaunched as they
// end, with the player standing among them. The figure is the module's timestep; launching
// and drawing are not in it. The puff rings are the particle module's and not counted.
#include "benchMain.h"
#include "benchDemoLevel.h"
#include "benchScenes.h"

#include "core/base/xBase.h"
#include "core/entity/xEnt.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "game/enemy/zNMEHazBasic.h"
#include "game/enemy/zNMEHazard.h"
#include "game/enemy/zNMESupport.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwEngine.h"
#include "host/os/hostOS.h"
#include "platform/model/iModel.h"
#include "tools/lib/mdlWriter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

mdlClump ballModel() {
    mdlClump c;
    c.frames.push_back(mdlFrame{});
    mdlGeometry g;
    mdlMaterial m;
    m.rgba = {255, 160, 60, 255};
    g.materials.push_back(m);
    mdlAddBox(g, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, 0);
    c.geometries.push_back(std::move(g));
    c.atomics.push_back({0, 0});
    return c;
}

xBase gOwner = {};

void launch(int32_t type, int i) {
    zNMEHazard* h = HAZ_Acquire();
    if (h == nullptr || h->ConfigHelper(type) == 0)
        return;
    if (type == 1)
        h->owner = &gOwner;
    const float a = 0.41f * float(i);
    const xVec3 at = {6.0f * std::cos(a), 1.0f, 6.0f * std::sin(a)};
    // Spread their ages, so every phase of their lives is in the frame.
    h->Start(&at, -1.0f);
    h->remaining -= 0.013f * float(i % 37) * h->life / 0.5f;
}

void BM_HazardBlastsFrame(benchmark::State& state) {
    OSInit();
    xMemInit();
    xMemPushBase();
    hostRwReset();
    if (!benchStartEngine()) {
        state.SkipWithError("the rendering kit did not start");
        return;
    }
    std::vector<uint8_t> bytes = mdlWriteClump(ballModel());
    RpAtomic* ball = iModelFileNew(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (ball == nullptr) {
        state.SkipWithError("the model could not be read");
        return;
    }
    xModelInit();
    xModelPoolInit(160, 1);
    HAZ_RegisterTypes();
    const int32_t types[] = {1, 14, 58};
    for (int32_t t : types) {
        GlobalData::haztypeHandlers[t]->ScenePrepare();
        GlobalData::haztypeHandlers[t]->model = ball;
    }
    xEnt player = {};
    xModelInstance model = {};
    xMat4x3 mat = g_I3;
    mat.pos = {0.0f, 1.0f, 0.0f};
    model.Mat = &mat;
    player.model = &model;
    player.bound.type = XBOUND_TYPE_SPHERE;
    player.bound.sph = {{6.0f, 1.0f, 0.0f}, 0.5f};
    xEnt* const savedPlayer = globals.player.ent;
    globals.player.ent = &player;
    const float savedTimer = globals.player.damageTimer;
    globals.player.damageTimer = 1000.0f; // touched, never hurt: the test runs, no death
    zMODHazard zmod;
    zmod.ModulePrepUse();
    zmod.ScenePrepare();
    NMEC_SharedPoolsReset();

    const float dt = 1.0f / 60.0f;
    int32_t counts[3] = {};
    const int32_t want[3] = {64, 32, 32};
    int launched = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        for (int k = 0; k < 3; k++)
            counts[k] = 0;
        for (const zNMEHazard& h : GlobalData::hazards)
            for (int k = 0; k < 3; k++)
                counts[k] += (h.flags & HAZ_FLAG_INUSE) != 0 && h.type == types[k] ? 1 : 0;
        for (int k = 0; k < 3; k++)
            for (; counts[k] < want[k]; counts[k]++)
                launch(types[k], launched++);
        const double t0 = benchCpuSeconds();
        zmod.Timestep(dt);
        seconds += benchCpuSeconds() - t0;
    }
    zmod.SceneFinish();
    for (int32_t t : types)
        GlobalData::haztypeHandlers[t]->model = nullptr;
    globals.player.ent = savedPlayer;
    globals.player.damageTimer = savedTimer;
    const double ms = seconds * 1e3 / static_cast<double>(state.iterations());
    benchReport(state,
                "hazard blasts' frame: the hazard module's timestep, 64 explosions, 32 slam "
                "waves, 32 splash rings",
                "frame_ms", ms, kVideoFrameMs, 0.03, false,
                "BM_HazardBlastsFrame: CPU time of a frame, mean of 2,000 frames");
}
BENCHMARK(BM_HazardBlastsFrame)->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace
