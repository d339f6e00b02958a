// A frame of 32 robots patrolling: each robot's own frame (brain, patrol goal, path, motion)
// along a closed square of move points whose long legs are rounded into smoothed corners, one
// corner with a wait. The figure is the frame's share spent in the 32 robots' frames.
#include "benchMain.h"

#include "core/behave/xBehaveMgr.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "game/enemy/goals/zNMEGoals.h"
#include "game/enemy/zNMEStandard.h"
#include "game/entity/zMovePoint.h"
#include "host/os/hostOS.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr int kRobots = 32;
constexpr int kCorners = 4;

// A zNMEStandard that owns its entity asset, model instance and identity matrix, so every pointer
// set on ent stays valid for the robot's lifetime; the destructor body clears ent.model before the
// base destructor runs.
struct benchRobot : zNMEStandard {
    xEntAsset asset{};
    xModelInstance model{};
    xMat4x3 mat{};
    benchRobot() {
        cfg = &Common::Config::cfg_common;
        mat.right = {1, 0, 0};
        mat.up = {0, 1, 0};
        mat.at = {0, 0, 1};
        model.Mat = &mat;
        ent.model = &model;
        ent.asset = &asset;
        ent.base.kind = &zNMECommonKind;
        ent.base.baseType = 43;
        navnet.owner = this;
    }
    ~benchRobot() override { ent.model = nullptr; }
};

void BM_PatrolFrame(benchmark::State& state) {
    OSInit();
    xMemInit();
    // The base level pushed here is popped after teardown, so the memory taken by setup and the
    // robots is released together.
    const int level = xMemPushBase();
    xBehaveMgr_PowerOn();
    xBehaveMgr_Startup();
    xBehaveMgr* mgr = xBehaveMgr_GetSelf();
    // The benchmark is skipped if there is no manager, or if the goal types' registration returns
    // anything other than 1.
    if (mgr == nullptr || zNMEGoals_RegisterTypes(mgr->GetFactory()) != 1) {
        state.SkipWithError("the behaviour manager did not start");
        return;
    }
    xrand_RandomInit();
    // A 6-unit square, the third corner with a 1-second wait.
    const xVec3 corners[kCorners] = {{0, 0, 0}, {6, 0, 0}, {6, 0, 6}, {0, 0, 6}};
    xMovePointAsset assets[kCorners] = {};
    zMovePoint pts[kCorners] = {};
    xMovePoint* links[kCorners] = {};
    // Each point links only to point (i + 1) % 4, giving a closed ring 0→1→2→3→0; only corner 2
    // has a delay.
    for (int i = 0; i < kCorners; i++) {
        assets[i].weight = 1;
        assets[i].on = 1;
        assets[i].delay = i == 2 ? 1.0f : 0.0f;
        pts[i].asset = &assets[i];
        pts[i].base.id = 0x100 + uint32_t(i);
        pts[i].pos = corners[i];
        pts[i].on = 1;
        links[i] = &pts[(i + 1) % kCorners];
        // The node list is one entry, links[i], which lives in the array for the whole function.
        pts[i].nodes = &links[i];
        pts[i].numNodes = 1;
        pts[i].nodeWeightSum = 1;
    }
    std::vector<std::unique_ptr<benchRobot>> robots;
    for (int r = 0; r < kRobots; r++) {
        auto robot = std::make_unique<benchRobot>();
        robot->SelfSetup();
        robot->Reset();
        // Robots are spread by r % 4, so each corner gets 8. For example, robot 5 gets at = 1,
        // last = 0, next = 2 and afterNext = 3.
        const int at = r % kCorners;
        robot->mat.pos = corners[at];
        robot->navnet.last = &pts[(at + 3) % kCorners];
        robot->navnet.current = &pts[at];
        robot->navnet.next = &pts[(at + 1) % kCorners];
        robot->navnet.afterNext = &pts[(at + 2) % kCorners];
        robots.push_back(std::move(robot));
    }
    const float dt = 1.0f / 60.0f;
    // Under way before timing.
    for (int f = 0; f < 30; f++)
        for (auto& r : robots)
            r->StdTyp_Process(dt);
    // Only the robots' processing is summed here, timed around the loop by steady_clock.
    double seconds = 0.0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (auto& r : robots)
            r->StdTyp_Process(dt);
        auto t1 = std::chrono::steady_clock::now();
        seconds += std::chrono::duration<double>(t1 - t0).count();
    }
    // Robots are destroyed before the manager shuts down and before the memory level is popped.
    for (auto& r : robots)
        r->SelfDestroy();
    robots.clear();
    xBehaveMgr_Shutdown();
    xMemPopBase(level);
    // Mean milliseconds per frame. For example, 0.4 s over 2,000 iterations gives 0.2 ms.
    const double ms = seconds * 1e3 / static_cast<double>(state.iterations());
    benchReport(state, "32 robots patrolling a square of move points (brain, goal, path, motion)",
                "frame_ms", ms, kVideoFrameMs, 0.03, false,
                "BM_PatrolFrame: wall time of a frame, mean of 2,000 frames");
}
// The fixed 2,000 iterations match the count stated in the report's text.
BENCHMARK(BM_PatrolFrame)->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace
