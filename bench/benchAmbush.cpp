// A frame of 16 stand-in robots surprised or taunting: a third leaping out of ambush (kept in
// the air), a third spooked and looking about, a third taunting the player; one more carried
// by the second character, leaning as he turns. The figure is the frame's share spent in
// their per-frame routines.
#include "benchMain.h"

#include "core/anim/xAnim.h"
#include "core/behave/xBehaveMgr.h"
#include "core/entity/xEnt.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "game/enemy/goals/zNMEGoalAmbush.h"
#include "game/enemy/goals/zNMEGoals.h"
#include "game/enemy/zNMEMsg.h"
#include "game/enemy/zNMEStandIn.h"
#include "game/enemy/zNMESupport.h"
#include "game/entity/zMovePoint.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <deque>

namespace {

// Times the per-frame routine of 17 robots, each built on its own model, matrix and single-clip
// animation. Set-up runs in order: OS, memory level, behaviour manager, goal registration,
// messages, shared pools, random numbers, camera and the player. Each robot is placed, set up,
// reset, aimed at one move point, given its goal and run for one frame. Each timed frame turns the
// player, refills the goals' timers, then times only the processing loop. Teardown destroys the
// robots before the manager shuts down and the memory level is popped.
constexpr int kRobots = 16;

// The entity's model, asset and animation pointers lead into this object's own members, so a robot
// must stay where it was built.
struct benchRobot : zNMEStandIn {
    xEntAsset asset{};
    xModelInstance model{};
    xMat4x3 mat = g_I3;
    xAnimFile animFile{};
    xAnimState animState{};
    xAnimSingle animSingle{};
    xAnimPlay animPlay{};
    // The animation is one clip of 1-second duration with its single entry at full weight, so the
    // model always has a playing state.
    benchRobot() {
        animFile.Duration = 1.0f;
        animState.Data = &animFile;
        animState.ID = xStrHash("Idle");
        animSingle.State = &animState;
        animSingle.BilinearLerp[0] = 1.0f;
        animPlay.NumSingle = 1;
        animPlay.Single = &animSingle;
        model.Anim = &animPlay;
        typeId = 67;
        cfg = &Common::Config::cfg_common;
        shadParms = &Common::Config::cfg_shadparm_common;
        model.Mat = &mat;
        ent.model = &model;
        ent.asset = &asset;
        ent.base.kind = &zNMECommonKind;
        ent.base.baseType = BT_ENEMY;
        ent.base.baseFlags |= 1;
        ent.bound.type = XBOUND_TYPE_SPHERE;
        ent.bound.sph.r = 1.0f;
        navnet.owner = this;
    }
    // The members the entity points to are destroyed only after this body runs, so they still
    // exist during SelfDestroy.
    ~benchRobot() override {
        SelfDestroy();
        ent.model = nullptr;
    }
};

void BM_AmbushRobots(benchmark::State& state) {
    OSInit();
    xMemInit();
    const int level = xMemPushBase();
    xBehaveMgr_PowerOn();
    xBehaveMgr_Startup();
    zNMEGoals_RegisterTypes(xBehaveMgr_GetSelf()->GetFactory());
    zNMEMsg_Startup();
    NMEC_SharedPoolsReset();
    xrand_RandomInit();
    globals.camera.mat = g_I3;
    xEnt player{};
    xModelInstance playerModel{};
    xMat4x3 playerMat = g_I3;
    playerModel.Mat = &playerMat;
    player.model = &playerModel;
    globals.player.ent = &player;
    globals.player.tamblorData.Health = 3;

    // The leapers' move point.
    xMovePointAsset pointAsset{};
    zMovePoint point{};
    point.asset = &pointAsset;
    point.pos = {0.0f, 0.0f, 10.0f};
    const int32_t goals[3] = {NME_GOAL_SCARE, NME_GOAL_SPOOKED, NME_GOAL_TAUNT};

    // Seventeen robots: indices 0 to 15 get the three goals in turn, and index 16 is carried. The
    // deque builds them in place, and they are never moved afterwards.
    std::deque<benchRobot> robots(kRobots + 1);
    for (int i = 0; i <= kRobots; i++) {
        benchRobot& r = robots[size_t(i)];
        // A grid four wide with 2-unit spacing. For example, i = 5 gives (2, 0, 2), and i = 16
        // gives (0, 0, 8).
        r.mat.pos = {static_cast<float>(i % 4) * 2.0f, 0.0f, 2.0f * static_cast<float>(i / 4)};
        r.ent.bound.sph.center = r.mat.pos;
        r.SelfSetup();
        r.Reset();
        r.navnet.next = &point;
        // goals[i % 3] gives scare to 0, 3, …, 15 (six robots), spooked to 1, 4, …, 13 (five) and
        // taunt to 2, 5, …, 14 (five).
        r.psyche->GoalSet(i == kRobots ? NME_GOAL_CARRY : goals[i % 3], 0);
        // One untimed frame each, so every goal is entered before timing starts.
        r.StdTyp_Process(1.0f / 60.0f);
    }

    const float dt = 1.0f / 60.0f;
    double seconds = 0.0;
    int frame = 0;
    for (auto _ : state) {
        // The player turns back and forth, 20 degrees a frame at the turns' middle.
        const float h = 1.5f * std::sin(static_cast<float>(frame) * 0.2f);
        // A unit heading in the ground plane. At frame 0, h is 0 and the player faces +z.
        playerMat.at = {std::sin(h), 0.0f, std::cos(h)};
        frame++;
        for (benchRobot& r : robots) {
            // Kept in their goal: the run measures the goals, not their ends.
            zNMEGoalCommon* g = static_cast<zNMEGoalCommon*>(r.psyche->GetCurGoal());
            if (auto* s = dynamic_cast<zNMEGoalSpooked*>(g))
                s->tmr_spook = 5.0f;
            else if (auto* t = dynamic_cast<zNMEGoalTaunt*>(g))
                t->cnt_loop = 3;
            // A scaring robot's timer at the top of its psyche stack is set back to 0.25 every
            // frame.
            if (r.psyche->GIDOfActive() == NME_GOAL_SCARE)
                r.psyche->tmr_stack[r.psyche->staktop] = 0.25f;
        }
        // Only the processing is timed; the turning and the timer refills fall outside.
        auto t0 = std::chrono::steady_clock::now();
        for (benchRobot& r : robots)
            r.StdTyp_Process(dt);
        auto t1 = std::chrono::steady_clock::now();
        seconds += std::chrono::duration<double>(t1 - t0).count();
    }
    // The robots go first, while the behaviour manager and the memory level they were made under
    // still exist.
    robots.clear();
    globals.player.ent = nullptr;
    xBehaveMgr_Shutdown();
    xMemPopBase(level);
    // Mean milliseconds per frame. For example, 0.1 s over 2,000 frames gives 0.05 ms.
    const double ms = seconds * 1e3 / static_cast<double>(state.iterations());
    benchReport(state, "ambush robots: 16 stand-in robots leaping, spooked or taunting, one "
                       "carried",
                "frame_ms", ms, kVideoFrameMs, 0.01, false,
                "BM_AmbushRobots: wall time of a frame, mean of 2,000 frames");
}
BENCHMARK(BM_AmbushRobots)->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace
