// A frame of the hazard module "NHAZ" over the straight shots: 96 turret balls and popper
// rocks in flight over DM01's level (their paths traced against it on their first frames,
// the staggered sweeps against the level, crates and enemies' boxes, a capsule test against
// the player each frame, bubble and gas trails), relaunched as they end; the blasts and
// impacts they end in run too. The figure is the module's timestep; launching the
// replacements and drawing are not in it.
#include "benchMain.h"
#include "benchHazardField.h"
#include "benchDemoLevel.h"
#include "benchScenes.h"

#include "core/collision/xBound.h"
#include "core/collision/xGrid.h"
#include "core/entity/xEnt.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "game/enemy/zNMEHazBasic.h"
#include "game/enemy/zNMEHazard.h"
#include "game/enemy/zNMESupport.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwEngine.h"
#include "host/os/hostOS.h"
#include "platform/model/iModel.h"
#include "tools/lib/mdlWriter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <deque>
#include <vector>

namespace {

mdlClump shotModel() {
    mdlClump c;
    c.frames.push_back(mdlFrame{});
    mdlGeometry g;
    mdlMaterial m;
    m.rgba = {150, 90, 40, 255};
    g.materials.push_back(m);
    mdlAddBox(g, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, 0);
    c.geometries.push_back(std::move(g));
    c.atomics.push_back({0, 0});
    return c;
}

bool shot(int32_t type) {
    return (type >= 26 && type <= 28) || (type >= 39 && type <= 41);
}

void launch(int i) {
    zNMEHazard* h = HAZ_Acquire();
    const int32_t type = (i & 1) != 0 ? 39 + (i / 2) % 3 : 26 + (i / 2) % 3;
    if (h == nullptr || h->ConfigHelper(type) == 0)
        return;
    // From a ring of launchers above the level, at points across its floor and at the player.
    const float a = 0.37f * float(i);
    const xVec3 from = {14.0f * std::cos(a), 3.0f, 14.0f * std::sin(a)};
    const xVec3 to = (i % 4) == 0
                         ? xVec3{0.0f, 1.0f, 0.0f}
                         : xVec3{6.0f * std::sin(1.3f * a), 0.0f, 6.0f * std::cos(0.7f * a)};
    HAZLobber::TargetSet(h, to);
    h->Start(&from, 0.6f + 0.1f * float(i % 9));
}

void BM_HazardShotsFrame(benchmark::State& state) {
    OSInit();
    xMemInit();
    xMemPushBase();
    hostRwReset();
    if (!benchStartEngine()) {
        state.SkipWithError("the rendering kit did not start");
        return;
    }
    benchDemoLevel level;
    const RwBBox box = {{20.0f, 20.0f, 20.0f}, {-20.0f, -1.0f, -20.0f}};
    if (!level.load("DM01", &box)) {
        state.SkipWithError("the demo level could not be read");
        return;
    }
    std::vector<uint8_t> bytes = mdlWriteClump(shotModel());
    RpAtomic* model = iModelFileNew(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (model == nullptr) {
        state.SkipWithError("the model could not be read");
        return;
    }
    // 48 crates and 16 enemies' boxes about the middle of the level.
    std::deque<xEnt> boxes;
    benchHazardField(boxes);
    zScene scene = {};
    scene.env = &level.env;
    zScene* const savedScene = globals.sceneCur;
    globals.sceneCur = &scene;
    xModelInit();
    xModelPoolInit(160, 1);
    HAZ_RegisterTypes();
    for (int32_t t : {2, 26, 27, 28, 39, 40, 41, 42}) {
        GlobalData::haztypeHandlers[t]->ScenePrepare();
        GlobalData::haztypeHandlers[t]->model = model;
    }
    xEnt player = {};
    xModelInstance playerModel = {};
    xMat4x3 mat = g_I3;
    mat.pos = {0.0f, 1.0f, 0.0f};
    playerModel.Mat = &mat;
    player.model = &playerModel;
    player.bound.type = XBOUND_TYPE_SPHERE;
    player.bound.sph = {{0.0f, 1.0f, 0.0f}, 0.5f};
    xEnt* const savedPlayer = globals.player.ent;
    globals.player.ent = &player;
    const float savedTimer = globals.player.damageTimer;
    globals.player.damageTimer = 1000.0f; // struck, never hurt: the test runs, no death
    zMODHazard zmod;
    zmod.ModulePrepUse();
    zmod.ScenePrepare();
    NMEC_SharedPoolsReset();

    const float dt = 1.0f / 60.0f;
    int launched = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        int flying = 0;
        for (const zNMEHazard& h : GlobalData::hazards)
            flying += (h.flags & HAZ_FLAG_INUSE) != 0 && shot(h.type) ? 1 : 0;
        for (; flying < 96 && GlobalData::cnt_activehaz < HAZ_POOL_SIZE; flying++)
            launch(launched++);
        const double t0 = benchCpuSeconds();
        zmod.Timestep(dt);
        seconds += benchCpuSeconds() - t0;
    }
    zmod.SceneFinish();
    for (int32_t t : {2, 26, 27, 28, 39, 40, 41, 42})
        GlobalData::haztypeHandlers[t]->model = nullptr;
    globals.player.ent = savedPlayer;
    globals.player.damageTimer = savedTimer;
    globals.sceneCur = savedScene;
    xGridKill(&colls_grid);
    xGridKill(&colls_oso_grid);
    xGridKill(&npcs_grid);
    const double ms = seconds * 1e3 / static_cast<double>(state.iterations());
    benchReport(state,
                "straight shots' frame: the hazard module's timestep, 96 turret balls and popper "
                "rocks over DM01",
                "frame_ms", ms, kVideoFrameMs, 0.04, false,
                "BM_HazardShotsFrame: CPU time of a frame, mean of 2,000 frames");
}
BENCHMARK(BM_HazardShotsFrame)->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace
