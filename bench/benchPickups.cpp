// A frame of a scene's pickups: 1,000 idle ones spread over the level, 20 that follow an
// entity and 20 animated ones (the figure's eight bones, a looping animation posed every
// frame); the following and animated ones sit in the active part of the update list and run
// every frame. Through the shared spin, the update list and the draw culling. Idle pickups outside the active
// part cost nothing to update, and most of them are culled by the squared distance before
// any bound is computed. The figure is the frame's share spent there.
#include "benchMain.h"

#include "core/base/xBaseKind.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "game/entity/zEntPickup.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "platform/anim/iAnim.h"
#include "platform/model/iModel.h"
#include "tools/lib/mdlWriter.h"
#include "tools/lib/skbWriter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int kIdle = 1000;
constexpr int kFollowing = 20;
constexpr int kAnimated = 20;
constexpr float kArea = 400.0f;

struct lcg {
    uint32_t s = 4242;
    float next() {
        s = s * 1664525u + 1013904223u;
        return static_cast<float>(s >> 8) / static_cast<float>(1u << 24);
    }
};

void BM_PickupsFrame(benchmark::State& state) {
    OSInit();
    xMemInit();
    const int level = xMemPushBase();
    const eGameMode mode = gGameMode;
    gGameMode = eGameMode_Game;
    zEntPickupSceneInit(0);
    globals.camera.mat = g_I3;

    zAssetPickup rows[2] = {};
    rows[0].pickupType = ZPICKUP_GROUP_SHINY;
    rows[0].pickupIndex = 1;
    rows[1].pickupType = ZPICKUP_GROUP_SPECIAL;
    rows[1].pickupIndex = ZPICKUP_HEALTH;
    // The animated ones share the figure's atomic; each has its own bone matrices after its
    // root matrix.
    std::vector<uint8_t> figure = mdlWriteClump(mdlFigure());
    RpAtomic* atomic = iModelFileNew(figure.data(), static_cast<uint32_t>(figure.size()));
    const uint32_t bones = atomic != nullptr ? iModelNumBones(atomic) : 0;
    skbAnim wave = skbDense(bones, {0.0f, 0.5f, 1.0f});
    for (uint32_t b = 0; b < bones; b++)
        wave.bones[b][1].rot[0] = 0.3826834f, wave.bones[b][1].rot[3] = 0.9238795f; // 45°
    std::vector<uint8_t> anim;
    std::string error;
    if (bones == 0 || !skbWrite(wave, &anim, &error) ||
        !iAnimSKBCheck(anim.data(), static_cast<uint32_t>(anim.size())) ||
        iAnimBoneCount(anim.data()) != bones) {
        state.SkipWithError("the animated figure did not load");
        return;
    }
    const int n = kIdle + kFollowing + kAnimated;
    std::vector<zEntPickup> pickups(n);
    std::vector<xModelInstance> models(n + 1);
    std::vector<xMat4x3> mats(n + 1, g_I3);
    std::vector<xMat4x3> boneMats(size_t(kAnimated) * (1 + bones), g_I3);
    xEnt target{};
    models[n].Mat = &mats[n];
    target.model = &models[n];
    lcg rng;
    for (int i = 0; i < n; i++) {
        zEntPickup& pk = pickups[i];
        xEnt& e = pk.ent.ent;
        e.base.id = 5000 + i;
        e.base.baseType = BT_PICKUP;
        e.base.baseFlags = XBASE_ENABLED | XBASE_IS_ENTITY;
        e.base.kind = &zEntPickupKind;
        e.flags = XENT_VISIBLE;
        models[i].Mat = &mats[i];
        models[i].Flags = XMODEL_BOUNDED;
        mats[i].pos = {(rng.next() - 0.5f) * kArea, 0.5f, (rng.next() - 0.5f) * kArea};
        e.model = &models[i];
        pk.p = &rows[i % 2];
        pk.scale = 1.0f;
        pk.state = ZPICKUP_TOUCHABLE | ZPICKUP_IDLE;
        pk.pickupFlags = ZPICKUP_COLLISION;
        xEntDriveInit(&pk.drv, &e);
        if (i >= kIdle + kFollowing) {
            // Beyond the drawing distance: posed every frame, culled by distance.
            const size_t k = size_t(i - kIdle - kFollowing) * (1 + bones);
            boneMats[k].pos = {100.0f + static_cast<float>(i - kIdle - kFollowing), 0.5f, 100.0f};
            models[i].Mat = &boneMats[k];
            models[i].Atomic = atomic;
            models[i].BoneCount = static_cast<uint8_t>(bones);
            pk.anim = anim.data();
            pk.animTime = 0.05f * static_cast<float>(i);
        } else if (i >= kIdle) {
            pk.followTarget = &target;
            pk.followOffset = {static_cast<float>(i - kIdle), 1.0f, 0.0f};
        }
    }
    zEntPickup_UpdateInit(pickups.data(), n);
    if (zEntPickup_UpdateActiveCount() != kFollowing + kAnimated) {
        state.SkipWithError("the update list's active part is not the following and animated ones");
        return;
    }

    const float dt = 1.0f / 60.0f;
    double seconds = 0.0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        mats[n].pos.x += 0.01f;
        zEntPickup_SceneUpdate(dt);
        zEntPickup_UpdateAll(dt);
        zEntPickup_RenderList(pickups.data(), n);
        auto t1 = std::chrono::steady_clock::now();
        seconds += std::chrono::duration<double>(t1 - t0).count();
    }
    zEntPickup_UpdateInit(nullptr, 0);
    iModelUnload(atomic);
    gGameMode = mode;
    xMemPopBase(level);
    const double ms = seconds * 1e3 / static_cast<double>(state.iterations());
    benchReport(state, "pickups' frame: 1,000 idle, 20 following and 20 animated, update and draw culling",
                "frame_ms", ms, kVideoFrameMs, 0.02, false,
                "BM_PickupsFrame: wall time of a frame, mean of 2,000 frames");
}
BENCHMARK(BM_PickupsFrame)->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace
