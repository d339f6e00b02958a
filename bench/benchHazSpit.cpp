// A frame of the hazard module "NHAZ" over the spit: 64 fling blobs of the three variants in
// flight over DM01's level (their arcs traced against it on their first frames, the staggered
// sweeps against the level, crates and enemies' boxes, a capsule test against the player each
// frame, vapour trails) and 32 puddles under the player (a sphere test against him, slip and
// damage every frame, one burst, vapour rings), each relaunched as it ends; the puddles and wet
// impacts the blobs land as run too. The figure is the module's timestep; launching the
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
#include "game/enemy/zNMEHazSpit.h"
#include "game/enemy/zNMEHazard.h"
#include "game/enemy/zNMEParFX.h"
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

mdlClump blobModel() {
    mdlClump c;
    c.frames.push_back(mdlFrame{});
    mdlGeometry g;
    mdlMaterial m;
    m.rgba = {150, 200, 90, 255};
    g.materials.push_back(m);
    mdlAddBox(g, {-0.25f, -0.05f, -0.25f}, {0.25f, 0.05f, 0.25f}, 0);
    c.geometries.push_back(std::move(g));
    c.atomics.push_back({0, 0});
    return c;
}

bool blob(int32_t type) {
    return type >= 16 && type <= 18;
}
bool puddle(int32_t type) {
    return type >= 20 && type <= 22;
}

// What the kinds shed goes nowhere: the figure is the hazards' own work.
void noPuff(const PuffEmitter&, const xVec3&, const xVec3&, int32_t) {}
void noFragments(int32_t, xModelInstance*, const xVec3*) {}

void launchBlob(int i) {
    zNMEHazard* h = HAZ_Acquire();
    if (h == nullptr || h->ConfigHelper(16 + i % 3) == 0)
        return;
    // From a ring of launchers above the level, at points across its floor and at the player.
    const float a = 0.37f * float(i);
    const xVec3 from = {14.0f * std::cos(a), 3.0f, 14.0f * std::sin(a)};
    const xVec3 to = (i % 4) == 0
                         ? xVec3{0.0f, 1.0f, 0.0f}
                         : xVec3{6.0f * std::sin(1.3f * a), 0.0f, 6.0f * std::cos(0.7f * a)};
    HAZLobber::TargetSet(h, to);
    h->Start(&from, 0.8f + 0.1f * float(i % 9));
}

void launchPuddle(int i, xBase* owner) {
    zNMEHazard* h = HAZ_Acquire();
    if (h == nullptr || h->ConfigHelper(20 + i % 3) == 0)
        return;
    h->owner = owner;
    const float a = 0.61f * float(i);
    const xVec3 at = {0.6f * std::cos(a), 0.0f, 0.6f * std::sin(a)};
    h->Start(&at, h->remaining);
}

void BM_HazardSpitFrame(benchmark::State& state) {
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
    std::vector<uint8_t> bytes = mdlWriteClump(blobModel());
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
    // The module's set-up clears the types' scene assets: the models go in after it.
    for (int32_t t : {3, 16, 17, 18, 20, 21, 22}) {
        GlobalData::haztypeHandlers[t]->ScenePrepare();
        GlobalData::haztypeHandlers[t]->model = model;
    }

    const auto savedPuff = Spit::Puff;
    const auto savedFragments = Spit::Fragments;
    Spit::Puff = noPuff;
    Spit::Fragments = noFragments;
    const float dt = 1.0f / 60.0f;
    int launched = 0, pooled = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        int flying = 0, puddles = 0;
        for (const zNMEHazard& h : GlobalData::hazards) {
            flying += (h.flags & HAZ_FLAG_INUSE) != 0 && blob(h.type) ? 1 : 0;
            puddles += (h.flags & HAZ_FLAG_INUSE) != 0 && puddle(h.type) &&
                               std::fabs(h.pos.x) < 1.0f && std::fabs(h.pos.z) < 1.0f
                           ? 1
                           : 0;
        }
        for (; flying < 64 && GlobalData::cnt_activehaz < HAZ_POOL_SIZE; flying++)
            launchBlob(launched++);
        for (; puddles < 32 && GlobalData::cnt_activehaz < HAZ_POOL_SIZE; puddles++)
            launchPuddle(pooled++, &boxes[48].base);
        const double t0 = benchCpuSeconds();
        zmod.Timestep(dt);
        seconds += benchCpuSeconds() - t0;
    }
    zmod.SceneFinish();
    Spit::Puff = savedPuff;
    Spit::Fragments = savedFragments;
    for (int32_t t : {3, 16, 17, 18, 20, 21, 22})
        GlobalData::haztypeHandlers[t]->model = nullptr;
    globals.player.ent = savedPlayer;
    globals.player.damageTimer = savedTimer;
    globals.sceneCur = savedScene;
    xGridKill(&colls_grid);
    xGridKill(&colls_oso_grid);
    xGridKill(&npcs_grid);
    const double ms = seconds * 1e3 / static_cast<double>(state.iterations());
    benchReport(state,
                "spit's frame: the hazard module's timestep, 64 fling blobs in flight over DM01 "
                "and 32 puddles under the player",
                "frame_ms", ms, kVideoFrameMs, 0.03, false,
                "BM_HazardSpitFrame: CPU time of a frame, mean of 2,000 frames");
}
BENCHMARK(BM_HazardSpitFrame)->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace
