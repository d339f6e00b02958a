// A frame of the enemy post office at its fullest: 64 delayed mails falling due in the same
// frame, each delivered to one of 64 enemies found by id, and an area notice over the same 64
// enemies (all within reach). The figure is the frame's share spent in the post office's
// timestep and the notice.
#include "benchMain.h"

#include "core/entity/xEnt.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "game/enemy/zNMECommon.h"
#include "game/enemy/zNMEMsg.h"
#include "game/npc/zNPCMgr.h"
#include "host/os/hostOS.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <deque>

namespace {

constexpr int32_t kEnemies = 64;

// A robot that takes every mail its class is offered.
struct mailRobot : zNMECommon {
    xEntAsset asset{};
    xMat4x3 mat{};
    xModelInstance model{};
    int32_t got = 0;
    mailRobot(uint32_t id, xVec3 pos) {
        typeId = 70;
        asset.base.id = id;
        asset.base.baseType = 43;
        asset.base.baseFlags = 0x0001;
        asset.flags = 0x01;
        for (int i = 0; i < 3; i++)
            asset.scale[i] = 1.0f;
        Init(&asset);
        ent.base.kind = &zNMECommonKind;
        ent.asset = &asset;
        CreateConfig(nullptr);
        Reset();
        mat = g_I3;
        mat.pos = pos;
        model.Mat = &mat;
        ent.model = &model;
    }
    int32_t TypeHandleMail(NMEMsg*) override {
        got++;
        return 1;
    }
};

void BM_MailFrame(benchmark::State& state) {
    OSInit();
    xMemInit();
    const int level = xMemPushBase();
    zNPCMgr_PowerOn();
    zNPCMgr_Startup();
    zNPCMgr_scenePrepare(kEnemies);
    zNMEMsg_Startup();
    std::deque<mailRobot> robots;
    for (int32_t i = 0; i < kEnemies; i++) {
        const float a = static_cast<float>(i) * 0.1f;
        XOrdAppend(zNPCMgr_GetNPCList(),
                   &robots.emplace_back(0x5000u + static_cast<uint32_t>(i) * 7u,
                                        xVec3{a, 0.0f, -a}));
    }
    zNPCMgr_SortList();
    zMODMessage office;
    office.SceneReset();

    const float dt = 1.0f / 60.0f;
    double seconds = 0.0;
    int64_t delivered = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int32_t i = 0; i < kEnemies; i++) {
            NMEMsg m{};
            m.kind = 21;
            m.receiver = robots[static_cast<size_t>(i)].ent.base.id;
            zNMEMsg_SendMsg(&m, nullptr, 0.01f);
        }
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        office.Timestep(dt);
        zNMEMsg_AreaNotify(&robots[0], NME_MSG_ROBOT_DIED, 30.0f, 0x2, 0);
        auto t1 = std::chrono::steady_clock::now();
        seconds += std::chrono::duration<double>(t1 - t0).count();
    }
    for (const mailRobot& r : robots)
        delivered += r.got;
    XOrdReset(zNPCMgr_GetNPCList());
    zNPCMgr_sceneFinish();
    zNPCMgr_Shutdown();
    xMemPopBase(level);
    if (delivered != static_cast<int64_t>(state.iterations()) * (2 * kEnemies - 1)) {
        state.SkipWithError("not every mail arrived");
        return;
    }
    const double ms = seconds * 1e3 / static_cast<double>(state.iterations());
    benchReport(state, "post office's frame: 64 mails falling due, a notice over 64 enemies",
                "frame_ms", ms, kVideoFrameMs, 0.01, false,
                "BM_MailFrame: wall time of a frame, mean of 5,000 frames");
}
BENCHMARK(BM_MailFrame)->Unit(benchmark::kMicrosecond)->Iterations(5000);

} // namespace
