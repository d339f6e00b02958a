// A frame of Korvish's first fight: the boss (his goals, his leaps between six evade points,
// his attacks) with his bat, and his golf bombs in flight over DM01's level in the hazard
// module's timestep. The player walks a slow circle 15 from the yard's middle. The figure is
// the boss's Process and NewTime (the bat's update) and the hazard module's timestep; drawing
// is not in it.
#include "benchMain.h"
#include "benchDemoLevel.h"
#include "benchScenes.h"
#include "benchKorvishRig.h"
#include "core/anim/xAnim.h"
#include "core/behave/xBehaveMgr.h"
#include "core/collision/xBound.h"
#include "core/collision/xGrid.h"
#include "core/entity/xEnt.h"
#include "core/group/xGroup.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "game/boss/zNMEKorvish.h"
#include "game/enemy/goals/zNMEGoals.h"
#include "game/enemy/zNMEHazBasic.h"
#include "game/enemy/zNMEHazard.h"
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

// Sets up a fight over the arena, times 2,000 frames of it, and then restores every global it
// changed. The result is reported only if the boss both leapt and threw at least once.
void BM_KorvishFight(benchmark::State& state) {
    benchDemoLevel level;
    RpAtomic* bomb = startArena(state, level);
    // startArena has already marked the benchmark skipped, with its reason, when it answers null,
    // so returning here is all that is left to do.
    if (bomb == nullptr)
        return;
    zScene scene = {};
    scene.env = &level.env;
    zScene* const savedScene = globals.sceneCur;
    // The boss and the hazard module find the level's environment through globals.sceneCur. The
    // previous pointer is saved here and put back at the end.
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
    // Left at zero, where the spit benchmark sets 1000 so its player is struck but never hurt.
    globals.player.damageTimer = 0.0f;
    // A player in health: a beaten one would only be taunted.
    zPlayerCharData* const savedChar = globals.player.currentCharData;
    const int32_t savedHealth = globals.player.tamblorData.Health;
    globals.player.currentCharData = &globals.player.tamblorData;
    globals.player.tamblorData.Health = 3;
    zMODHazard zmod;
    zmod.ModulePrepUse();
    zmod.ScenePrepare();
    NMEC_SharedPoolsReset();
    // The type's scene set-up runs before the bomb model is attached, because the module's set-up
    // clears the types' scene assets. The model is detached again after SceneFinish.
    GlobalData::haztypeHandlers[KORVISH_HAZ_GOLFBALL]->ScenePrepare();
    GlobalData::haztypeHandlers[KORVISH_HAZ_GOLFBALL]->model = bomb;
    {
        // Six evade points on a ring 12 across the yard's middle.
        evadeRing ring(0.0f);

        // The boss and his bat live in this block, so their destructors run SelfDestroy before the
        // hazard module's SceneFinish and the behaviour manager's shutdown.
        standing<zNMEKorvish> boss(NPC_TYPE_KORVISH);
        standing<zNMEVQBat> bat(NPC_TYPE_VQBAT);
        boss.Setup();
        boss.Reset();
        bat.Reset();
        // Boss and bat point at each other, and the boss's evade goal leaps between the ring's six
        // points through evadeGroup.
        boss.bat = &bat;
        bat.boss = &boss;
        boss.evadeGroup = &ring.group;

        const float dt = 1.0f / 60.0f;
        double seconds = 0.0;
        double inFlight = 0.0;
        int frame = 0;
        int leaps = 0;
        int32_t was = 0;
        for (auto _ : state) {
            // At 0.005 radians a frame, 2,000 frames cover 10 radians, about 1.6 turns of the
            // circle of radius 15.
            const float t = 0.005f * float(frame++);
            mat.pos = {15.0f * std::cos(t), 0.0f, 15.0f * std::sin(t)};
            player.bound.sph.center = mat.pos + xVec3{0, 1, 0};
            const double t0 = benchCpuSeconds();
            boss.Process(dt);
            // NewTime runs, inside the timed span, only on frames where Process has raised the
            // new-time request.
            if (boss.flg_request & NME_REQ_NEWTIME)
                boss.NewTime(dt);
            zmod.Timestep(dt);
            seconds += benchCpuSeconds() - t0;
            // The animation clocks advance outside the timing. A pick that starts an animation
            // resets Time to zero, so its 1.5, 0.5 or 2 s run out in steps of dt.
            boss.anim.single.Time += dt;
            bat.anim.single.Time += dt;
            const int32_t now = static_cast<int32_t>(boss.GIDOfActive());
            // A leap is counted on each frame that enters the evade goal from any other goal, so a
            // stay of many frames counts once.
            leaps += now == NME_GOAL_KOR_EVADE && was != NME_GOAL_KOR_EVADE ? 1 : 0;
            was = now;
            // Summed each frame and divided by the iterations below, this gives the mean in
            // flight: for example, 3 bombs for 1,000 frames and none for 1,000 frames give 1.5.
            inFlight += hazardsInFlight(KORVISH_HAZ_GOLFBALL);
        }
        const double bombs = inFlight / static_cast<double>(state.iterations());
        state.counters["bombs_in_flight"] = bombs;
        state.counters["leaps"] = leaps;
        const double ms = seconds * 1e3 / static_cast<double>(state.iterations());
        if (!(bombs > 0.0) || leaps == 0)
            state.SkipWithError("the boss never leapt or threw");
        else
            benchReport(state,
                        "Korvish's frame: the boss, his bat, his goals and his golf bombs in "
                        "flight, update only",
                        "frame_ms", ms, kVideoFrameMs, 0.005, false,
                        "BM_KorvishFight: CPU time of a frame, mean of 2,000 frames");
    }
    // Teardown runs in order: the hazard module, the model detached, the behaviour manager shut
    // down, the three grids killed, and then the saved player fields and scene restored.
    zmod.SceneFinish();
    GlobalData::haztypeHandlers[KORVISH_HAZ_GOLFBALL]->model = nullptr;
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
BENCHMARK(BM_KorvishFight)->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace
