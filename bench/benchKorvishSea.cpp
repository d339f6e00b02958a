// A frame of Korvish's second fight by the sea: the boss (his goals, his leaps between six evade
// points with the splash at each landing, his knife fans of stage C) with eleven knives kept in
// flight over DM01's level in the hazard module's timestep, and the sea module's fog and mist
// emission. The player walks a slow circle 15 from the middle. The figure is the boss's Process,
// the hazard module's timestep and the sea module's timestep; the particles' own update and all
// drawing are not in it (the particle arena is emptied between frames, outside the figure, so
// every emission finds room).
#include "benchMain.h"
#include "benchDemoLevel.h"
#include "benchScenes.h"
#include "benchKorvishRig.h"
#include "core/anim/xAnim.h"
#include "core/behave/xBehaveMgr.h"
#include "core/collision/xBound.h"
#include "core/collision/xGrid.h"
#include "core/entity/xEnt.h"
#include "core/fx/xModelBlur.h"
#include "core/group/xGroup.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/particle/xParticleBatch.h"
#include "core/str/xString.h"
#include "game/boss/zMODSwimmer.h"
#include "game/boss/zNMEKorToo.h"
#include "game/enemy/goals/zNMEGoals.h"
#include "game/enemy/zMODEnemy.h"
#include "game/enemy/zNMEHazBasic.h"
#include "game/enemy/zNMEHazard.h"
#include "game/enemy/zNMEParFX.h"
#include "game/enemy/zNMESupport.h"
#include "game/entity/zMovePoint.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwEngine.h"
#include "host/os/hostOS.h"
#include "platform/model/iModel.h"
#include "tools/lib/mdlWriter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using namespace benchkorvish;

void BM_KorvishSeaFight(benchmark::State& state) {
    benchDemoLevel level;
    RpAtomic* knife = startArena(state, level);
    if (knife == nullptr)
        return;
    zScene scene = {};
    scene.env = &level.env;
    zScene* const savedScene = globals.sceneCur;
    globals.sceneCur = &scene;
    xModelInit();
    xModelPoolInit(160, 1);
    xModelBlur::scene_enter();
    xParticleBatchSceneEnter();
    zNMEParFX_RegisterTypes();
    zMODParFX parfx;
    parfx.ScenePrepare();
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
    globals.player.damageTimer = 0.0f;
    zPlayerCharData* const savedChar = globals.player.currentCharData;
    const int32_t savedHealth = globals.player.tamblorData.Health;
    globals.player.currentCharData = &globals.player.tamblorData;
    globals.player.tamblorData.Health = 3;
    zMODHazard zmod;
    zmod.ModulePrepUse();
    zmod.ScenePrepare();
    NMEC_SharedPoolsReset();
    GlobalData::haztypeHandlers[KORTOO_HAZ_KNIFE]->ScenePrepare();
    GlobalData::haztypeHandlers[KORTOO_HAZ_KNIFE]->model = knife;
    {
        // Six evade points on a ring 12 across the middle, on both sides of z = 0.
        evadeRing ring(0.5f);

        standing<zNMEKorToo> boss(NPC_TYPE_KORTOO);
        boss.InitFight();
        boss.Setup();
        boss.Reset();
        boss.evadeGroup = &ring.group;

        // The sea module sees him in the enemy module's list.
        zMODEnemy enemies;
        zMODEnemy* const savedEnemy = g_mod_enemy;
        void* slot[1] = {static_cast<zNPC::base*>(&boss)};
        enemies.enemies = {slot, 1, 1};
        g_mod_enemy = &enemies;
        Swimmer::zMODSwimmer swim;
        swim.ScenePrepare();
        swim.ScenePostInit();

        const float dt = 1.0f / 60.0f;
        double seconds = 0.0;
        double inFlight = 0.0;
        int frame = 0;
        int leaps = 0;
        int32_t was = 0;
        bool staged = false;
        for (auto _ : state) {
            const float t = 0.005f * float(frame++);
            mat.pos = {15.0f * std::cos(t), 0.0f, 15.0f * std::sin(t)};
            player.bound.sph.center = mat.pos + xVec3{0, 1, 0};
            // Stage C from the second frame on: eleven knives an attack.
            if (!staged && boss.stageIndex == 2) {
                boss.SetStage(4);
                staged = true;
            }
            const double t0 = benchCpuSeconds();
            boss.Process(dt);
            zmod.Timestep(dt);
            swim.Timestep(dt);
            seconds += benchCpuSeconds() - t0;
            boss.anim.single.Time += dt;
            // Outside the figure: eleven knives kept in flight (a fan of stage C), and the
            // particle arena emptied so that every emission of the next frame finds room.
            for (int32_t n = 0; n < 11 && hazardsInFlight(KORTOO_HAZ_KNIFE) < 11; n++)
                if (boss.ThrowKnife_Toes(n, mat.pos) == 0)
                    break;
            xParticleBatchReset();
            const int32_t now = static_cast<int32_t>(boss.GIDOfActive());
            leaps += now == NME_GOAL_KORT_EVADE && was != NME_GOAL_KORT_EVADE ? 1 : 0;
            was = now;
            inFlight += hazardsInFlight(KORTOO_HAZ_KNIFE);
        }
        const double knives = inFlight / static_cast<double>(state.iterations());
        state.counters["knives_in_flight"] = knives;
        state.counters["leaps"] = leaps;
        const double ms = seconds * 1e3 / static_cast<double>(state.iterations());
        if (!(knives > 0.0) || leaps == 0)
            state.SkipWithError("the boss never leapt or threw");
        else
            benchReport(state,
                        "Korvish's sea frame: the boss, his goals, his knives in flight and the "
                        "sea module's emission, update only",
                        "frame_ms", ms, kVideoFrameMs, 0.005, false,
                        "BM_KorvishSeaFight: CPU time of a frame, mean of 2,000 frames");
        swim.SceneFinish();
        g_mod_enemy = savedEnemy;
    }
    zmod.SceneFinish();
    parfx.SceneFinish();
    xParticleBatchSceneExit();
    xModelBlur::scene_exit();
    GlobalData::haztypeHandlers[KORTOO_HAZ_KNIFE]->model = nullptr;
    xBehaveMgr_Shutdown();
    xGridKill(&colls_grid);
    xGridKill(&colls_oso_grid);
    xGridKill(&npcs_grid);
    globals.player.ent = savedPlayer;
    globals.player.damageTimer = savedTimer;
    globals.player.currentCharData = savedChar;
    globals.player.tamblorData.Health = savedHealth;
    globals.sceneCur = savedScene;
}
BENCHMARK(BM_KorvishSeaFight)->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace
