// A frame of the enemy module "NMEC" over 64 common enemies, each with the skinned figure
// as its model: the timestep (the frame-wide flags, the pulse, every enemy's entity begin
// update, Process with its timers and end update, which evaluates its model) and the
// post-timestep. The figure is the frame's share spent there; drawing is not in it.
#include "benchMain.h"

#include "core/base/xBaseKind.h"
#include "core/entity/xEnt.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "game/enemy/zMODEnemy.h"
#include "game/enemy/zNMECentral.h"
#include "game/enemy/zNMECommon.h"
#include "game/npc/zNPCMgr.h"
#include "game/zGameState.h"
#include "host/os/hostOS.h"
#include "platform/model/iModel.h"
#include "tools/lib/mdlWriter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <vector>

namespace {

constexpr int kEnemies = 64;

// A common enemy standing at its asset's place with the figure as its model.
struct benchEnemy {
    xEntAsset asset{};
    zNMECommon* nme = nullptr;
};

void BM_EnemiesFrame(benchmark::State& state) {
    OSInit();
    xMemInit();
    const int level = xMemPushBase();
    const eGameMode mode = gGameMode;
    gGameMode = eGameMode_Game;
    zNPCMgr_Startup();
    zNMECentral_Startup();

    std::vector<uint8_t> figure = mdlWriteClump(mdlFigure());
    RpAtomic* atomic = iModelFileNew(figure.data(), static_cast<uint32_t>(figure.size()));
    const uint32_t bones = atomic != nullptr ? iModelNumBones(atomic) : 0;
    if (bones == 0) {
        state.SkipWithError("the figure did not load");
        return;
    }
    std::vector<xModelInstance> models(kEnemies);
    std::vector<xMat4x3> mats(size_t(kEnemies) * (1 + bones), g_I3);
    std::deque<benchEnemy> enemies(kEnemies);
    xFactory* f = zNPCMgr_GetFactory();
    zNPCMgr_scenePrepare(kEnemies);
    for (int i = 0; i < kEnemies; i++) {
        benchEnemy& b = enemies[size_t(i)];
        b.asset.base.id = 7000u + uint32_t(i);
        b.asset.base.baseType = BT_ENEMY;
        b.asset.base.baseFlags = XBASE_ENABLED;
        b.asset.flags = XENT_VISIBLE;
        b.asset.pos[0] = static_cast<float>(i % 8) * 3.0f;
        b.asset.pos[2] = static_cast<float>(i / 8) * 3.0f;
        for (int k = 0; k < 3; k++)
            b.asset.scale[k] = 1.0f;
        b.asset.redMult = b.asset.greenMult = b.asset.blueMult = b.asset.seeThru = 1.0f;
        xFactoryInst* item = f->CreateItem(NPC_TYPE_COMMON, nullptr, nullptr);
        b.nme = static_cast<zNMECommon*>(static_cast<zNPC::npcItem*>(item)->npc);
        b.nme->Init(&b.asset);
        b.nme->ent.base.kind = &zNMECommonKind;
        xModelInstance& m = models[size_t(i)];
        m.Atomic = atomic;
        m.Mat = &mats[size_t(i) * (1 + bones)];
        m.BoneCount = static_cast<uint8_t>(bones);
        m.Flags = XMODEL_BOUNDED;
        b.nme->ent.model = &m;
        XOrdAppend(zNPCMgr_GetNPCList(), b.nme);
    }
    g_mod_enemy->ScenePrepare();
    g_mod_enemy->ScenePostInit();
    g_mod_enemy->SceneSetup();
    g_mod_enemy->ScenePostSetup();

    const float dt = 1.0f / 60.0f;
    double seconds = 0.0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        g_mod_enemy->Timestep(dt);
        g_mod_enemy->PostTimestep(dt);
        auto t1 = std::chrono::steady_clock::now();
        seconds += std::chrono::duration<double>(t1 - t0).count();
    }
    g_mod_enemy->SceneFinish();
    for (benchEnemy& b : enemies)
        b.nme->ent.model = nullptr;
    zNPCMgr_sceneFinish();
    zNPCMgr_Shutdown();
    zNMECentral_Shutdown();
    iModelUnload(atomic);
    gGameMode = mode;
    xMemPopBase(level);
    const double ms = seconds * 1e3 / static_cast<double>(state.iterations());
    benchReport(state, "enemies' frame: the enemy module's timestep and post-timestep, 64 enemies",
                "frame_ms", ms, kVideoFrameMs, 0.02, false,
                "BM_EnemiesFrame: wall time of a frame, mean of 2,000 frames");
}
BENCHMARK(BM_EnemiesFrame)->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace
