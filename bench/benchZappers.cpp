// A frame of 32 zappers and 8 quorvins fighting a player who stands among them: each robot's
// frame (both brains, the goals, the engine hum, the gun's aim, beam test and sparks). The
// figure is the frame's share spent in the 40 robots' frames; drawing is not in it.
#include "benchMain.h"

#include "core/behave/xBehaveMgr.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "game/enemy/goals/zNMEGoals.h"
#include "game/enemy/zNMEQuorvin.h"
#include "game/enemy/zNMEZapper.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kZappers = 32;
constexpr int kQuorvins = 8;
constexpr int kBones = 30;

template <typename Robot> struct benchRobot : Robot {
    xEntAsset asset{};
    xModelInstance model{};
    xMat4x3 mats[kBones + 1] = {};
    explicit benchRobot(int32_t type) {
        this->typeId = type;
        this->CreateConfig(nullptr);
        for (xMat4x3& m : mats) {
            m.right = {1, 0, 0};
            m.up = {0, 1, 0};
            m.at = {0, 0, 1};
        }
        model.Mat = mats;
        model.BoneCount = kBones;
        this->ent.model = &model;
        this->ent.asset = &asset;
        this->ent.base.kind = &zNMECommonKind;
        this->ent.base.baseType = 43;
        this->navnet.owner = this;
        this->detectMode = 1;
        this->fightMode = 1;
        this->zapgun.owner = this;
        this->hum.owner = this;
        this->hitPoints = 6;
    }
    ~benchRobot() override { this->ent.model = nullptr; }
};

void BM_ZappersFrame(benchmark::State& state) {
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
    xrand_RandomInit();
    const zPlayerGlobals saved = globals.player;
    xModelInstance playerModel{};
    xMat4x3 playerMats[21] = {};
    for (int b = 0; b <= 20; b++)
        playerMats[b].pos = {0.0f, 0.1f * static_cast<float>(b), 0.0f};
    playerModel.Mat = playerMats;
    playerModel.BoneCount = 20;
    xEnt player{};
    player.model = &playerModel;
    player.bound.sph = {{0, 1, 0}, 0.5f};
    globals.player.ent = &player;
    globals.player.tamblorData.Health = 5;
    globals.player.currentCharData = nullptr; // the beam's damage is refused: no death mid-run

    std::vector<std::unique_ptr<zNMECommon>> robots;
    auto place = [](xMat4x3& m, int i, int n, float r) {
        const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
        m.pos = {r * std::sin(a), 0.0f, r * std::cos(a)};
        m.at = {-std::sin(a), 0.0f, -std::cos(a)}; // facing the player
        m.right = {std::cos(a), 0.0f, -std::sin(a)};
    };
    for (int i = 0; i < kZappers; i++) {
        auto z = std::make_unique<benchRobot<zNMEZapper>>(82 + i % 3);
        place(z->mats[0], i, kZappers, 3.0f + static_cast<float>(i % 4) * 2.0f);
        z->SelfSetup();
        if (z->psyche != nullptr)
            z->psyche->GoalSet(NME_GOAL_ZAP_NORMAL, 1);
        robots.push_back(std::move(z));
    }
    for (int i = 0; i < kQuorvins; i++) {
        auto q = std::make_unique<benchRobot<zNMEQuorvin>>(85 + i % 3);
        place(q->mats[0], i, kQuorvins, 8.0f + static_cast<float>(i % 2) * 20.0f);
        q->SelfSetup();
        if (q->psyche != nullptr)
            q->psyche->GoalSet(NME_GOAL_QUORV_NORMAL, 1);
        robots.push_back(std::move(q));
    }
    const float dt = 1.0f / 60.0f;
    auto frame = [&] {
        for (auto& r : robots) {
            r->Process(dt);
            r->NewTime(dt);
        }
    };
    for (int f = 0; f < 60; f++)
        frame();
    double seconds = 0.0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        frame();
        auto t1 = std::chrono::steady_clock::now();
        seconds += std::chrono::duration<double>(t1 - t0).count();
    }
    for (auto& r : robots)
        r->SelfDestroy();
    robots.clear();
    globals.player = saved;
    xBehaveMgr_Shutdown();
    xMemPopBase(level);
    const double ms = seconds * 1e3 / static_cast<double>(state.iterations());
    benchReport(state, "32 zappers and 8 quorvins fighting (brains, goals, hum, gun)", "frame_ms",
                ms, kVideoFrameMs, 0.03, false,
                "BM_ZappersFrame: wall time of a frame, mean of 2,000 frames");
}
BENCHMARK(BM_ZappersFrame)->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace
