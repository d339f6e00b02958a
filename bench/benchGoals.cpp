// A frame of thinking for a full pool of brains: 370 brains of three enemy goals, each brain's
// active goal asking, in its first Process after the one in which it entered, for a set of
// the brain's next goal. So every brain carries a whole transition out every frame: the
// Process that asks, the Exit, the Enter and the new goal's first Process. The figure is the
// frame's share spent in the 370 Timesteps.
#include "benchMain.h"

#include "core/behave/xBehaveMgr.h"
#include "core/mem/xMemMgr.h"
#include "game/enemy/goals/zNMEGoals.h"
#include "host/os/hostOS.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

constexpr int32_t kGoals[3] = {NMEGoalID('N', 0), NMEGoalID('C', 0), NMEGoalID('C', 1)};

// Asks for the next of the three goals, except in the Process right after entering.
int32_t askNext(xGoal* goal, void* next, en_trantype* kind, float, void*) {
    if (static_cast<zNMEGoalCommon*>(goal)->flg_info & NME_GOAL_STEP_ENTERED)
        return 0;
    *kind = GOAL_TRAN_SET;
    return *static_cast<const int32_t*>(next);
}

void BM_GoalsFrame(benchmark::State& state) {
    OSInit();
    xMemInit();
    const int level = xMemPushBase();
    xBehaveMgr_PowerOn();
    xBehaveMgr_Startup();
    xBehaveMgr* mgr = xBehaveMgr_GetSelf();
    if (mgr == nullptr || zNMEGoals_RegisterTypes(mgr->GetFactory()) != 1) {
        state.SkipWithError("the behaviour manager did not start");
        return;
    }
    std::vector<xPsyche*> brains;
    for (int i = 0; i < XBEHAVE_BRAINS; i++) {
        xPsyche* psy = mgr->Subscribe(nullptr, 0);
        if (psy == nullptr)
            break;
        psy->BrainBegin();
        for (int g = 0; g < 3; g++) {
            if (xGoal* goal = psy->AddGoal(kGoals[g], nullptr))
                goal->SetCallbacks(askNext, const_cast<int32_t*>(&kGoals[(g + 1) % 3]));
        }
        psy->BrainEnd();
        psy->GoalSet(kGoals[0], 0);
        brains.push_back(psy);
    }
    if (brains.size() != size_t(XBEHAVE_BRAINS)) {
        state.SkipWithError("the pool did not hand out 370 brains");
        return;
    }

    const float dt = 1.0f / 60.0f;
    double seconds = 0.0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (xPsyche* psy : brains)
            psy->Timestep(dt, nullptr);
        auto t1 = std::chrono::steady_clock::now();
        seconds += std::chrono::duration<double>(t1 - t0).count();
    }
    for (xPsyche* psy : brains)
        mgr->UnSubscribe(psy);
    xBehaveMgr_Shutdown();
    xMemPopBase(level);
    const double ms = seconds * 1e3 / static_cast<double>(state.iterations());
    benchReport(state, "goal stacks' frame: 370 brains of three goals, a set every frame",
                "frame_ms", ms, kVideoFrameMs, 0.02, false,
                "BM_GoalsFrame: wall time of a frame, mean of 2,000 frames");
}
BENCHMARK(BM_GoalsFrame)->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace
