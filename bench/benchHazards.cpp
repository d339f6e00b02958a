// A frame of the hazard module "NHAZ" over a full pool: 128 lobbed projectiles of a test kind
// flying parabolas over DM01's level, each cut on its first update where its arc meets the
// level, placed on its arc every frame, with its staggered sweep against the entities and
// the enemies and a capsule test against the player's sphere. The figure is the module's
// timestep; launching the replacements of spent hazards and drawing are not in it.
#include "benchMain.h"
#include "benchHazardField.h"
#include "benchDemoLevel.h"
#include "benchScenes.h"

#include "core/collision/xBound.h"
#include "core/collision/xCollide.h"
#include "core/collision/xGrid.h"
#include "core/entity/xEnt.h"
#include "core/mem/xMemMgr.h"
#include "game/enemy/zNMEHazBasic.h"
#include "game/enemy/zNMEHazard.h"
#include "game/enemy/zNMESupport.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwEngine.h"
#include "host/os/hostOS.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <vector>

namespace {

constexpr int32_t kType = 0;

// A lobbed projectile as the flinger's and turret's kinds fly it.
class benchLobber : public HAZLobber {
  public:
    xBound player = {};
    int32_t Configure(zNMEHazard* h) override {
        h->flags |= HAZ_FLAG_UPDATE | HAZ_FLAG_TIMED | HAZ_FLAG_HURTS_PLAYER | HAZ_FLAG_SPIN_B;
        h->typdata.parabola = NMEC_ParabolaReserve();
        h->typdata.radius = 0.3f;
        h->typdata.stagClasses = 0x7;
        return h->typdata.parabola != nullptr ? 1 : 0;
    }
    void Update(zNMEHazard* h, float dt) override {
        xParabola& p = *h->typdata.parabola;
        if (h->flags & HAZ_FLAG_FIRSTFRAME) {
            // The flight ends where the arc first meets the level.
            p.minTime = 0.0f;
            p.maxTime = h->life;
            xCollis coll = {};
            if (xParabolaHitsEnv(&p, gCurXEnv, &coll) != 0 && coll.dist < h->life) {
                h->life = coll.dist;
                h->remaining = coll.dist;
                p.maxTime = coll.dist;
            }
        }
        const float t = h->life - h->remaining;
        h->pos = p.initPos + p.initVel * t;
        h->pos.y -= 0.5f * p.gravity * t * t;
        h->typdata.vel = p.initVel;
        h->typdata.vel.y -= p.gravity * t;
        h->StaggeredCollide();
        h->ColTestCapsule(&player, nullptr, h->typdata.radius, &h->typdata.vel, dt, 1);
    }
};

void launch(int i) {
    zNMEHazard* h = HAZ_Acquire();
    if (h == nullptr || h->ConfigHelper(kType) == 0)
        return;
    xParabola& p = *h->typdata.parabola;
    // From a ring of launchers over the level, lobbed toward its middle.
    const float a = 0.37f * float(i);
    p.initPos = {12.0f * std::cos(a), 3.0f, 12.0f * std::sin(a)};
    p.initVel = {-4.0f * std::cos(a) + 0.1f * float(i % 7), 6.0f + 0.05f * float(i % 11),
                 -4.0f * std::sin(a)};
    p.gravity = 12.0f;
    h->Start(&p.initPos, 2.5f);
}

void BM_HazardsFrame(benchmark::State& state) {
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
    // 48 crates and 16 enemies' boxes about the middle of the level.
    std::deque<xEnt> boxes;
    benchHazardField(boxes);
    zScene scene = {};
    scene.env = &level.env;
    zScene* const savedScene = globals.sceneCur;
    globals.sceneCur = &scene;

    HAZ_RegisterTypes();
    zNMEHazardType* const saved = GlobalData::haztypeHandlers[kType];
    benchLobber kind;
    kind.type = kType;
    kind.player.type = XBOUND_TYPE_SPHERE;
    kind.player.sph = {{0.0f, 1.0f, 0.0f}, 0.5f};
    GlobalData::haztypeHandlers[kType] = &kind;
    zMODHazard zmod;
    zmod.ModulePrepUse();
    zmod.ScenePrepare();
    NMEC_SharedPoolsReset();

    const float dt = 1.0f / 60.0f;
    int launched = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        while (GlobalData::cnt_activehaz < HAZ_POOL_SIZE)
            launch(launched++);
        const double t0 = benchCpuSeconds();
        zmod.Timestep(dt);
        seconds += benchCpuSeconds() - t0;
    }
    zmod.SceneFinish();
    GlobalData::haztypeHandlers[kType] = saved;
    globals.sceneCur = savedScene;
    xGridKill(&colls_grid);
    xGridKill(&colls_oso_grid);
    xGridKill(&npcs_grid);
    const double ms = seconds * 1e3 / static_cast<double>(state.iterations());
    benchReport(state, "hazards' frame: the hazard module's timestep, 128 projectiles over DM01",
                "frame_ms", ms, kVideoFrameMs, 0.05, false,
                "BM_HazardsFrame: CPU time of a frame, mean of 2,000 frames");
}
BENCHMARK(BM_HazardsFrame)->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace
