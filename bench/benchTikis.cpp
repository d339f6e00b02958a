// A frame of 64 tikis in 16 stacks of four: every tiki's update in the enemy module's order
// (each stack run from its top down, its idle animation stepping), then the module's pass after
// the enemies, in which the top tiki of every stack, having lost its support, searches again
// (a floor ray through the grids and a walk over the 64 enemies). The figure is the frame's
// share spent on them; drawing is not in it.
#include "benchMain.h"

#include "core/anim/xAnim.h"
#include "core/behave/xBehaveMgr.h"
#include "core/collision/xBound.h"
#include "core/collision/xGrid.h"
#include "core/entity/xEnt.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/mem/xOrdArray.h"
#include "core/model/xModel.h"
#include "core/scene/xScene.h"
#include "game/enemy/goals/zNMEGoals.h"
#include "game/enemy/zNMEMsg.h"
#include "game/enemy/zNMETiki.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

// 16 stacks of 4 make the 64 tikis; the stacks stand on a 4 x 4 grid.
constexpr int kStacks = 16;
constexpr int kHeight = 4;
constexpr int kTikis = kStacks * kHeight;

// A wood tiki on its own matrix with a one-second idle animation.
struct benchTiki : zNMETiki {
    // The entity points into these members (asset, model, matrix), so a tiki must not move once
    // built; the unique_ptr below keeps each at one address.
    xEntAsset asset{};
    xModelInstance model{};
    xMat4x3 mat{};
    xAnimFile idle{};
    benchTiki(const xVec3& at, uint32_t id) {
        typeId = NPC_TYPE_TIKI_WOOD;
        asset.flags = 1;
        asset.base.baseFlags = 1;
        for (int i = 0; i < 3; i++) {
            asset.scale[i] = 1.0f;
            asset.pos[i] = (&at.x)[i];
        }
        // Identity rotation placed at `at`; the model's matrix points at this member.
        mat = g_I3;
        mat.pos = at;
        model.Mat = &mat;
        ent.model = &model;
        ent.asset = &asset;
        ent.base.kind = &zNMECommonKind;
        ent.base.baseType = 43;
        ent.base.baseFlags |= 1;
        ent.base.id = id;
        ent.base.eventFunc = NME_entwrap_event;
        ent.collisionType = XENT_COLLTYPE_NPC;
        boundLowerOfs = {-0.5f, 0.0f, -0.5f};
        boundUpperOfs = {0.5f, 1.0f, 0.5f};
        boundCentreOfs = {0.0f, 0.5f, 0.0f};
        idle.Duration = 1.0f;
        // Only the top byte of NME_STAT_ACTIVE fits the 8-bit saved status.
        savedStatus = static_cast<uint8_t>(NME_STAT_ACTIVE >> 24);
        CreateConfig(nullptr);
    }
    // Clears the entity's pointer to the member model before the members go.
    ~benchTiki() override { ent.model = nullptr; }
};

void BM_TikisFrame(benchmark::State& state) {
    OSInit();
    xMemInit();
    // The memory level pushed here is popped only after every tiki and grid is torn down.
    const int level = xMemPushBase();
    xBehaveMgr_PowerOn();
    xBehaveMgr_Startup();
    xBehaveMgr* mgr = xBehaveMgr_GetSelf();
    if (mgr == nullptr || zNMEGoals_RegisterTypes(mgr->GetFactory()) != 1) {
        state.SkipWithError("the behaviour manager did not start");
        return;
    }
    zNMEMsg_Startup();
    xrand_RandomInit();
    const xBox area = {{200, 50, 200}, {-200, -50, -200}};
    xGridInit(&colls_grid, &area, 10, 10, 1);
    xGridInit(&npcs_grid, &area, 5, 5, 3);
    xScene scene{};
    // The player is saved and cleared so the tikis run with no player and no carried entity;
    // restored after the run.
    const zPlayerGlobals saved = globals.player;
    globals.player.ent = nullptr;
    globals.player.carryEnt = nullptr;

    // Stacks on a 4 x 4 grid, 3 apart, each four high.
    std::vector<std::unique_ptr<benchTiki>> tikis;
    std::vector<void*> slots;
    for (int s = 0; s < kStacks; s++)
        for (int h = 0; h < kHeight; h++) {
            // For s = 5 and h = 2: x = 3 * (5 % 4) = 3, y = 2, z = 3 * (5 / 4) = 3, and the id is
            // 0x7400 + 22.
            const xVec3 at = {3.0f * static_cast<float>(s % 4), static_cast<float>(h),
                              3.0f * static_cast<float>(s / 4)};
            auto t = std::make_unique<benchTiki>(at, 0x7400u + uint32_t(s * kHeight + h));
            t->SelfSetup();
            t->Reset();
            t->idleAnim = &t->idle;
            t->ent.gridBound.data = &t->ent;
            // The grid cell starts at -1 before the first add to the NPC grid.
            t->ent.gridBound.gx = t->ent.gridBound.gz = -1;
            xBoundUpdate(&t->ent.bound);
            xGridAdd(&npcs_grid, &t->ent);
            // Slots are in stack order, bottom first, so index s * 4 + 3 is the top of stack s;
            // this order is what the ordered array below hands to the stack set-up.
            slots.push_back(static_cast<zNPC::base*>(t.get()));
            tikis.push_back(std::move(t));
        }
    // Borrows the slots' storage, which must outlive every frame.
    st_XORDEREDARRAY list{slots.data(), kTikis, kTikis};
    zNMETiki_SetupStacks(&scene, list);

    const float dt = 1.0f / 60.0f;
    long searches = 0;
    auto frame = [&] {
        for (int s = 0; s < kStacks; s++) {
            // For stack 2 the top is index 2 * 4 + 4 - 1 = 11.
            zNMETiki& top = *tikis[static_cast<size_t>(s * kHeight + kHeight - 1)];
            // Marking every top as unsupported each frame is what makes all 16 search in the pass
            // after the enemies.
            top.tikiFlags |= TIKI_SUPPORT_LOST;
        }
        for (auto& t : tikis) {
            t->tikiFlags &= ~TIKI_ANIM_PAUSED; // the animations kept awake
            t->Process(dt);
        }
        // Tikis queued as orphans by their updates are counted before the after-frame pass handles
        // them.
        for (zNMETiki* o = orphanList; o != nullptr; o = o->orphanNext)
            searches++;
        zNMETiki_AfterFrame(&scene, list);
    };
    // One second of frames at 60 a second settles the stacks; the searches of those frames are not
    // counted.
    for (int f = 0; f < 60; f++)
        frame();
    searches = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        frame();
        auto t1 = std::chrono::steady_clock::now();
        seconds += std::chrono::duration<double>(t1 - t0).count();
    }
    // Intact stacks give each of the three lower-linked tikis per stack one parent: 16 * 3 = 48,
    // checked below.
    int linked = 0;
    for (auto& t : tikis)
        linked += t->numParents;
    // Each tiki leaves the grid before it is destroyed.
    for (auto& t : tikis) {
        xGridRemove(&t->ent.gridBound);
        t->SelfDestroy();
    }
    tikis.clear();
    zNMETiki_SceneExit();
    xGridKill(&colls_grid);
    xGridKill(&npcs_grid);
    globals.player = saved;
    xBehaveMgr_Shutdown();
    xMemPopBase(level);
    // Searches a measured frame; fewer than 16 means some top did not search.
    const double perFrame = static_cast<double>(searches) / static_cast<double>(state.iterations());
    state.counters["searches"] = perFrame;
    if (linked != kStacks * (kHeight - 1) || perFrame < kStacks) {
        state.SkipWithError("the stacks came apart or the tops did not search");
        return;
    }
    const double ms = seconds * 1e3 / static_cast<double>(state.iterations());
    benchReport(state, "64 tikis in stacks of four, idle animations and orphan searches",
                "frame_ms", ms, kVideoFrameMs, 0.02, false,
                "BM_TikisFrame: wall time of a frame, mean of 2,000 frames");
}
// A fixed 2,000 frames, so the figure is always the mean of the same count.
BENCHMARK(BM_TikisFrame)->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace
