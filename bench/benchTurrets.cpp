// A frame of turrets: 32 barrel turrets on a ring 20 around the player sweeping their arcs
// and firing turret balls (the balls' flight in the hazard module's timestep included), and
// 32 turners on a ring 10 around him turning toward him. The figure is the enemies' Process
// and the hazard module's timestep; drawing is not in it.
#include "benchMain.h"
#include "benchDemoLevel.h"
#include "benchScenes.h"

#include "core/behave/xBehaveMgr.h"
#include "core/collision/xBound.h"
#include "core/collision/xGrid.h"
#include "core/entity/xEnt.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "game/enemy/goals/zNMEGoals.h"
#include "game/enemy/zNMEHazBasic.h"
#include "game/enemy/zNMEHazard.h"
#include "game/enemy/zNMESupport.h"
#include "game/enemy/zNMETurret.h"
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

mdlClump ballModel() {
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

// A turret standing on its own matrices (no animation player) facing the player, with an
// "Enemy:VQ:Turret" record giving a barrel its 90-degree arc.
template <class T> struct standing : T {
    xEntAsset asset{};
    xModelInstance model{};
    xMat4x3 mats[18]{};
    uint8_t record[116] = {};
    standing(int32_t type, const xVec3& at) {
        this->typeId = type;
        for (xMat4x3& m : mats)
            m = g_I3;
        // Facing the player at the origin; the reset places the model by the asset.
        asset.ang[0] = std::atan2(-at.x, -at.z);
        for (int i = 0; i < 3; i++) {
            asset.pos[i] = (&at.x)[i];
            asset.scale[i] = 1.0f;
        }
        model.Mat = mats;
        this->ent.model = &model;
        this->ent.asset = &asset;
        this->ent.base.kind = &zNMECommonKind;
        this->ent.base.baseType = 43;
        this->ent.base.baseFlags |= 1;
        this->ent.bound.type = XBOUND_TYPE_SPHERE;
        this->ent.bound.sph = {at + xVec3{0, 1, 0}, 1.0f};
        record[96] = 0x42; // 90.0f, big-endian
        record[97] = 0xB4;
        this->dynAsset = record;
        this->dynAssetSize = sizeof(record);
        this->savedDetectMode = 1;
        this->savedFightMode = 1;
        this->detectMode = 1;
        this->fightMode = 1;
        this->CreateConfig(nullptr);
        this->SelfSetup();
    }
    ~standing() override { this->SelfDestroy(); }
};

// Turret balls in flight: in use and not yet ended in their blast.
int ballsInFlight() {
    int n = 0;
    for (const zNMEHazard& h : GlobalData::hazards)
        n += (h.flags & HAZ_FLAG_INUSE) != 0 && h.type >= 39 && h.type <= 41 ? 1 : 0;
    return n;
}

void BM_TurretsFrame(benchmark::State& state) {
    OSInit();
    xMemInit();
    xMemPushBase();
    hostRwReset();
    if (!benchStartEngine()) {
        state.SkipWithError("the rendering kit did not start");
        return;
    }
    // The balls fly over DM01's level: their paths are traced against it.
    benchDemoLevel level;
    const RwBBox box = {{40.0f, 20.0f, 40.0f}, {-40.0f, -1.0f, -40.0f}};
    if (!level.load("DM01", &box)) {
        state.SkipWithError("the demo level could not be read");
        return;
    }
    std::vector<uint8_t> bytes = mdlWriteClump(ballModel());
    RpAtomic* ball = iModelFileNew(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (ball == nullptr) {
        state.SkipWithError("the model could not be read");
        return;
    }
    xBehaveMgr_PowerOn();
    xBehaveMgr_Startup();
    xBehaveMgr* mgr = xBehaveMgr_GetSelf();
    if (mgr == nullptr || zNMEGoals_RegisterTypes(mgr->GetFactory()) != 1) {
        state.SkipWithError("the behaviour manager did not start");
        return;
    }
    const xBox area = {{40, 20, 40}, {-40, -1, -40}};
    xGridInit(&colls_grid, &area, 16, 16, 1);
    xGridInit(&colls_oso_grid, &area, 2, 2, 2);
    xGridInit(&npcs_grid, &area, 8, 8, 3);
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
    playerModel.Mat = &mat;
    player.model = &playerModel;
    player.bound.type = XBOUND_TYPE_SPHERE;
    player.bound.sph = {{0.0f, 1.0f, 0.0f}, 0.5f};
    xEnt* const savedPlayer = globals.player.ent;
    globals.player.ent = &player;
    const float savedTimer = globals.player.damageTimer;
    globals.player.damageTimer = 1000.0f; // struck, never hurt
    zMODHazard zmod;
    zmod.ModulePrepUse();
    zmod.ScenePrepare();
    NMEC_SharedPoolsReset();
    // The module's set-up clears the types' scene assets: the models go in after it.
    for (int32_t t : {39, 40, 41, 42}) {
        GlobalData::haztypeHandlers[t]->ScenePrepare();
        GlobalData::haztypeHandlers[t]->model = ball;
    }
    {
        std::deque<standing<zNMETurBarrel>> barrels;
        std::deque<standing<zNMETurTurner>> turners;
        for (int i = 0; i < 32; i++) {
            const float a = 0.19635f * float(i);
            barrels.emplace_back(58 + i % 3, xVec3{20.0f * std::cos(a), 0.0f, 20.0f * std::sin(a)});
            turners.emplace_back(
                63, xVec3{10.0f * std::cos(a + 0.1f), 0.0f, 10.0f * std::sin(a + 0.1f)});
        }
        for (auto& b : barrels)
            b.Reset();
        for (auto& t : turners)
            t.Reset();

        const float dt = 1.0f / 60.0f;
        double seconds = 0.0;
        double inFlight = 0.0; // balls in flight after each frame, summed
        int frame = 0;
        for (auto _ : state) {
            // The player walks a slow circle, so the turners keep turning.
            const float t = 0.01f * float(frame++);
            mat.pos = {2.0f * std::cos(t), 0.0f, 2.0f * std::sin(t)};
            player.bound.sph.center = mat.pos + xVec3{0, 1, 0};
            // No animation plays here, so a turner's shooting would never end: its fire
            // timer is held, and it only turns.
            for (auto& tu : turners)
                if (auto* g = static_cast<zNMEGoalTurrTTurn*>(
                        tu.psyche != nullptr ? tu.psyche->FindGoal(NME_GOAL_TURR_TTURN) : nullptr))
                    g->tmr_fire = 5.0f;
            const double t0 = benchCpuSeconds();
            for (auto& b : barrels)
                b.Process(dt);
            for (auto& tu : turners)
                tu.Process(dt);
            zmod.Timestep(dt);
            seconds += benchCpuSeconds() - t0;
            inFlight += ballsInFlight();
        }
        // The run must have been the one described: balls in flight, turners turning.
        int turning = 0;
        for (auto& tu : turners)
            turning += tu.GIDOfActive() == uint32_t(NME_GOAL_TURR_TTURN) ? 1 : 0;
        const double balls = inFlight / static_cast<double>(state.iterations());
        state.counters["balls_in_flight"] = balls;
        state.counters["turning"] = turning;
        const double ms = seconds * 1e3 / static_cast<double>(state.iterations());
        if (!(balls >= 1.0) || turning == 0)
            state.SkipWithError("the turrets never fired or turned");
        else
            benchReport(state,
                        "turrets' frame: 32 barrel turrets firing (their balls' flight included) "
                        "and 32 turners, update only",
                        "frame_ms", ms, kVideoFrameMs, 0.02, false,
                        "BM_TurretsFrame: CPU time of a frame, mean of 2,000 frames");
    }
    zmod.SceneFinish();
    for (int32_t t : {39, 40, 41, 42})
        GlobalData::haztypeHandlers[t]->model = nullptr;
    xBehaveMgr_Shutdown();
    xGridKill(&colls_grid);
    xGridKill(&colls_oso_grid);
    xGridKill(&npcs_grid);
    globals.player.ent = savedPlayer;
    globals.player.damageTimer = savedTimer;
    globals.sceneCur = savedScene;
}
BENCHMARK(BM_TurretsFrame)->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace
