// A frame of 48 critters and 16 jellies patrolling: each one's own frame (brain, patrol goal,
// path, turn and motion) along a closed square of move points, one corner with a half-second
// stop; the player stands among the jellies, so each makes its danger bolts, and the bolts'
// own update runs. The figure is the frame's share spent on them.
#include "benchMain.h"

#include "core/behave/xBehaveMgr.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "game/enemy/goals/zNMEGoals.h"
#include "game/enemy/zNMECritter.h"
#include "game/entity/zLightning.h"
#include "game/entity/zMovePoint.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

// Times one frame of 48 basic critters and 16 jellies moving around a closed ring of four move
// points, plus the lightning update that follows them. Start-up brings up memory, the behaviour
// manager, goal registration (which must report 1), random numbers and lightning. The player is
// then placed at the ring's centre, with the saved player globals restored at the end. Each
// critter is built on its own 17 matrices, reset, and given a navigation window of four
// consecutive ring points starting at its corner. Thirty untimed frames run before timing.
// Teardown frees the critters before lightning is reset and the manager is shut down.
constexpr int kCritters = 48;
constexpr int kJellies = 16;
constexpr int kCorners = 4;

// A critter on its own matrices: 16 bones, so the jelly's legs are there.
template <class T> struct benchCrit : T {
    xEntAsset asset{};
    xModelInstance model{};
    // Seventeen matrices back a 16-bone model. mats[0] is the one the benchmark later moves to
    // place the critter.
    xMat4x3 mats[17]{};
    explicit benchCrit(int32_t type) {
        this->typeId = type;
        for (int i = 0; i < 17; i++) {
            mats[i] = {};
            mats[i].right = {1, 0, 0};
            mats[i].up = {0, 1, 0};
            mats[i].at = {0, 0, 1};
            // The identity pose is stacked 0.1 units apart, so mats[16] sits at y = 1.6.
            mats[i].pos = {0, 0.1f * float(i), 0};
        }
        asset.flags = 0x01;
        for (int i = 0; i < 3; i++)
            asset.scale[i] = 1.0f;
        model.Mat = mats;
        model.BoneCount = 16;
        model.Alpha = 1.0f;
        this->ent.model = &model;
        this->ent.asset = &asset;
        this->ent.base.kind = &zNMECommonKind;
        this->ent.base.baseType = 43;
        this->ent.bound.type = XBOUND_TYPE_SPHERE;
        // Only the top byte of the active status is kept in the one-byte field.
        this->savedStatus = static_cast<uint8_t>(NME_STAT_ACTIVE >> 24);
        this->CreateConfig(nullptr);
        this->SelfSetup();
    }
    // SelfDestroy runs while the matrices and model still exist.
    ~benchCrit() override {
        this->SelfDestroy();
        this->ent.model = nullptr;
    }
};

void BM_CrittersFrame(benchmark::State& state) {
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
    // Lightning is started before any jelly is processed, and it is reset and exited only after
    // the critters are freed.
    zLightningInit();
    // A 6-unit square, the third corner with a half-second stop.
    const xVec3 corners[kCorners] = {{0, 0, 0}, {6, 0, 0}, {6, 0, 6}, {0, 0, 6}};
    xMovePointAsset assets[kCorners] = {};
    zMovePoint pts[kCorners] = {};
    xMovePoint* links[kCorners] = {};
    for (int i = 0; i < kCorners; i++) {
        assets[i].weight = 1;
        assets[i].on = 1;
        // Only the third corner, (6, 0, 6), waits: half a second.
        assets[i].delay = i == 2 ? 0.5f : 0.0f;
        pts[i].asset = &assets[i];
        pts[i].base.id = 0x100 + uint32_t(i);
        pts[i].pos = corners[i];
        pts[i].on = 1;
        pts[i].delay = assets[i].delay;
        // Each point has one link, to the next with full weight, so the ring runs 0 → 1 → 2 → 3 →
        // 0.
        links[i] = &pts[(i + 1) % kCorners];
        pts[i].nodes = &links[i];
        pts[i].numNodes = 1;
        pts[i].nodeWeightSum = 1;
    }
    // The player in the middle of the square.
    const zPlayerGlobals savedPlayer = globals.player;
    xEnt player{};
    xModelInstance playerModel{};
    xMat4x3 playerMat{};
    playerMat.right = {1, 0, 0};
    playerMat.up = {0, 1, 0};
    playerMat.at = {0, 0, 1};
    // (3, 0, 3) is the centre of the 6-unit square.
    playerMat.pos = {3, 0, 3};
    playerModel.Mat = &playerMat;
    player.model = &playerModel;
    globals.player.ent = &player;

    std::vector<std::unique_ptr<zNMECritter>> crits;
    for (int c = 0; c < kCritters + kJellies; c++) {
        std::unique_ptr<zNMECritter> crit;
        xMat4x3* mat = nullptr;
        // Indices 0 to 47 are basic critters and 48 to 63 are jellies.
        if (c < kCritters) {
            auto b = std::make_unique<benchCrit<zNMECritBasic>>(NME_TYPE_CRITBASIC);
            mat = &b->mats[0];
            crit = std::move(b);
        } else {
            auto j = std::make_unique<benchCrit<zNMECritJelly>>(NME_TYPE_CRITJELLY);
            mat = &j->mats[0];
            crit = std::move(j);
        }
        crit->Reset();
        // Sixteen critters start on each corner. For c = 6, at = 2: the critter sits at (6, 0, 6),
        // with last pts[1], current pts[2], next pts[3] and afterNext pts[0].
        const int at = c % kCorners;
        mat->pos = corners[at];
        zNMENavNet& nav = crit->navnet;
        // The navigation window is written after Reset, so Reset cannot overwrite it.
        nav.owner = crit.get();
        nav.last = &pts[(at + 3) % kCorners];
        nav.current = &pts[at];
        nav.next = &pts[(at + 1) % kCorners];
        nav.afterNext = &pts[(at + 2) % kCorners];
        crits.push_back(std::move(crit));
    }
    const float dt = 1.0f / 60.0f;
    auto frame = [&] {
        for (auto& c : crits)
            c->Process(dt);
        zLightningUpdate(dt);
    };
    // Under way before timing.
    for (int f = 0; f < 30; f++)
        frame();
    double seconds = 0.0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        frame();
        auto t1 = std::chrono::steady_clock::now();
        seconds += std::chrono::duration<double>(t1 - t0).count();
    }
    // The critters are freed before lightning and the behaviour manager are torn down.
    crits.clear();
    zLightningReset();
    zLightningSceneExit();
    globals.player = savedPlayer;
    xBehaveMgr_Shutdown();
    xMemPopBase(level);
    // Mean wall milliseconds per frame over the 2,000 timed frames.
    const double ms = seconds * 1e3 / static_cast<double>(state.iterations());
    benchReport(state,
                "48 critters and 16 jellies patrolling a square of move points, danger bolts "
                "near the player",
                "frame_ms", ms, kVideoFrameMs, 0.03, false,
                "BM_CrittersFrame: wall time of a frame, mean of 2,000 frames");
}
BENCHMARK(BM_CrittersFrame)->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace
