// A frame of the hazard module "NHAZ" over the lobbed shots: 64 knives (with their trails),
// golf balls and bombs in flight, and 32 explosions, relaunched as they end, with the player
// standing among them. The figure is the module's timestep; launching and drawing are not in
// it. The puffs, gas and bubbles are the particle modules' and not counted.
#include "benchMain.h"
#include "benchDemoLevel.h"
#include "benchScenes.h"

#include "core/base/xBase.h"
#include "core/entity/xEnt.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "game/enemy/zNMEHazBasic.h"
#include "game/enemy/zNMEHazLob.h"
#include "game/enemy/zNMEHazard.h"
#include "game/enemy/zNMESupport.h"
#include "game/fx/zFX.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwEngine.h"
#include "host/os/hostOS.h"
#include "platform/model/iModel.h"
#include "tools/lib/mdlWriter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// One frame, one geometry with one orange material and a unit box centred on the origin, and one
// atomic joining them.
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

// Set as the owner of type-1 hazards only.
xBase gOwner = {};

// The kinds a group counts (the shot and what it turns into) and how many it keeps.
struct group {
    int32_t shot;
    int32_t turned;
    int32_t want;
};
// Each group counts a shot type and the type it turns into, e.g. 50 or 51, kept at 22; the three
// lobbed groups keep 22 + 21 + 21 = 64, and type 1 keeps 32.
const group kGroups[] = {{50, 51, 22}, {43, 44, 21}, {29, 32, 21}, {1, 1, 32}};

// Does nothing if the pool is empty or the type fails to configure; the shortfall is counted again
// next frame and retried.
void launch(int32_t type, int i) {
    zNMEHazard* h = HAZ_Acquire();
    if (h == nullptr || h->ConfigHelper(type) == 0)
        return;
    if (type == 1)
        h->owner = &gOwner;
    // The angle steps 0.41 per launch: shots start on a ring of radius 12 at height 3, aimed at a
    // ring of radius 2 around the origin; the second argument to Start is -1 for type 1, otherwise
    // 1.0 to 1.72.
    const float a = 0.41f * float(i);
    const xVec3 from = {12.0f * std::cos(a), 3.0f, 12.0f * std::sin(a)};
    HAZLobber::TargetSet(h, {2.0f * std::sin(a), 0.0f, 2.0f * std::cos(a)});
    h->Start(&from, type == 1 ? -1.0f : 1.0f + 0.02f * float(i % 37));
}

void BM_HazardArcsFrame(benchmark::State& state) {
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
    zFXRibbonPoolInit(64);
    HAZ_RegisterTypes();
    // Every type used, including ones the groups do not launch, is prepared and given the box
    // model.
    const int32_t types[] = {1, 4, 29, 32, 43, 44, 50, 51};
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
    player.bound.sph = {{0.0f, 1.0f, 0.0f}, 0.5f};
    // The previous player and damage timer are saved and restored after the run.
    xEnt* const savedPlayer = globals.player.ent;
    globals.player.ent = &player;
    const float savedTimer = globals.player.damageTimer;
    globals.player.damageTimer = 1000.0f; // touched, never hurt: the tests run, no death
    zMODHazard zmod;
    zmod.ModulePrepUse();
    zmod.ScenePrepare();
    NMEC_SharedPoolsReset();

    const float dt = 1.0f / 60.0f;
    int launched = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        // In-use hazards are counted each frame; a shot and what it turned into count together, so
        // a shot is replaced only once it has ended.
        int32_t counts[4] = {};
        for (const zNMEHazard& h : GlobalData::hazards) {
            if ((h.flags & HAZ_FLAG_INUSE) == 0)
                continue;
            for (int k = 0; k < 3; k++)
                counts[k] += h.type == kGroups[k].shot || h.type == kGroups[k].turned ? 1 : 0;
            counts[3] += h.type == 1 ? 1 : 0;
        }
        // Tops each group up to its quota; launched keeps rising, so every launch gets a new
        // angle.
        for (int k = 0; k < 4; k++)
            for (; counts[k] < kGroups[k].want; counts[k]++)
                launch(kGroups[k].shot, launched++);
        // Only the module's timestep is timed, not the counting or launching.
        const double t0 = benchCpuSeconds();
        zmod.Timestep(dt);
        seconds += benchCpuSeconds() - t0;
    }
    // Handlers drop the shared model before the globals are restored.
    zmod.SceneFinish();
    for (int32_t t : types)
        GlobalData::haztypeHandlers[t]->model = nullptr;
    globals.player.ent = savedPlayer;
    globals.player.damageTimer = savedTimer;
    const double ms = seconds * 1e3 / static_cast<double>(state.iterations());
    benchReport(state,
                "lobbed shots' frame: the hazard module's timestep, 64 knives, golf balls and "
                "bombs in flight with trails, 32 explosions",
                "frame_ms", ms, kVideoFrameMs, 0.04, false,
                "BM_HazardArcsFrame: CPU time of a frame, mean of 2,000 frames");
}
BENCHMARK(BM_HazardArcsFrame)->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace
