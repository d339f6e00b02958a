// A frame of 32 stand-in robots: each one's per-frame routine (brain, pooled shadows taken
// and given back by camera distance, timers) and the review of a collision result block
// with entity contacts (the goal's review, the common review with its riding and lethal
// contact checks); half of them fly wounded, reviewing and bouncing. The figure is the
// frame's share spent there; the collision pass's queries are the collision benchmark's.
#include "benchMain.h"

#include "core/anim/xAnim.h"
#include "core/behave/xBehaveMgr.h"
#include "core/collision/xCollide.h"
#include "core/entity/xEnt.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "game/enemy/goals/zNMEGoalDefeat.h"
#include "game/enemy/goals/zNMEGoals.h"
#include "game/enemy/zNMEMsg.h"
#include "game/enemy/zNMEStandIn.h"
#include "game/enemy/zNMESupport.h"
#include "game/enemy/zMODSupport.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <deque>

namespace {

constexpr int kRobots = 32;

struct benchRobot : zNMEStandIn {
    xEntAsset asset{};
    xModelInstance model{};
    xMat4x3 mat = g_I3;
    xEntCollis coll{};
    xAnimFile animFile{};
    xAnimState animState{};
    xAnimSingle animSingle{};
    xAnimPlay animPlay{};
    benchRobot() {
        animFile.Duration = 1.0f;
        animState.Data = &animFile;
        animSingle.State = &animState;
        animPlay.NumSingle = 1;
        animPlay.Single = &animSingle;
        model.Anim = &animPlay;
        typeId = 67;
        cfg = &Common::Config::cfg_common;
        shadParms = &Common::Config::cfg_shadparm_common;
        flg_shadow = 0x2;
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
    ~benchRobot() override {
        SelfDestroy();
        ent.model = nullptr;
    }
};

void BM_DefeatRobots(benchmark::State& state) {
    OSInit();
    xMemInit();
    const int level = xMemPushBase();
    xBehaveMgr_PowerOn();
    xBehaveMgr_Startup();
    zNMEGoals_RegisterTypes(xBehaveMgr_GetSelf()->GetFactory());
    zNMEMsg_Startup();
    NMEC_SharedPoolsReset();
    for (uint8_t& f : g_entShadsInUseFlags)
        f = 0;
    xrand_RandomInit();
    globals.camera.mat = g_I3;
    globals.player.ent = nullptr;

    std::deque<benchRobot> robots(kRobots);
    for (int i = 0; i < kRobots; i++) {
        benchRobot& r = robots[size_t(i)];
        // A line stretching from the camera past the far shadow distance.
        r.mat.pos = {static_cast<float>(i % 4), 0.0f, 1.5f * static_cast<float>(i)};
        r.ent.bound.sph.center = r.mat.pos;
        r.SelfSetup();
        r.Reset();
        r.coll.next_slot = 8;
        r.coll.colls[0].flags = XCOLLIS_HIT;
        for (int k = 6; k < 8; k++) {
            r.coll.colls[k].flags = XCOLLIS_HIT;
            r.coll.colls[k].norm = {0.0f, 1.0f, 0.0f};
            r.coll.colls[k].depen = {0.0f, 0.01f, 0.0f};
        }
        if (i % 2 == 1) {
            r.psyche->GoalSet(NME_GOAL_WOUND, 0);
            r.StdTyp_Process(1.0f / 60.0f);
        }
    }

    const float dt = 1.0f / 60.0f;
    double seconds = 0.0;
    int frame = 0;
    for (auto _ : state) {
        // The camera sweeps along the line and back, so shadows change hands.
        globals.camera.mat.pos = {0.0f, 2.0f, static_cast<float>(frame % 120) * 0.4f};
        frame++;
        for (benchRobot& r : robots) {
            // The wounded are kept flying: the run measures the flight, not the landing.
            if (auto* w = dynamic_cast<zNMEGoalWound*>(r.psyche->GetCurGoal())) {
                w->tmr_left = 0.5f;
                r.mat.pos.y = 0.0f;
            }
        }
        auto t0 = std::chrono::steady_clock::now();
        for (benchRobot& r : robots) {
            r.StdTyp_Process(dt);
            r.ent.collis = &r.coll;
            auto* goal = static_cast<zNMEGoalCommon*>(r.psyche->GetCurGoal());
            if (goal == nullptr || (goal->flg_review & 0x1) == 0 || goal->CollReview(nullptr) == 0)
                r.CollideReview();
            r.ent.collis = nullptr;
        }
        auto t1 = std::chrono::steady_clock::now();
        seconds += std::chrono::duration<double>(t1 - t0).count();
    }
    robots.clear();
    xBehaveMgr_Shutdown();
    xMemPopBase(level);
    const double ms = seconds * 1e3 / static_cast<double>(state.iterations());
    benchReport(state, "defeated robots: 32 stand-in robots' frames with pooled shadows and "
                       "collision review",
                "frame_ms", ms, kVideoFrameMs, 0.05, false,
                "BM_DefeatRobots: wall time of a frame, mean of 2,000 frames");
}
BENCHMARK(BM_DefeatRobots)->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace
