// A frame of 24 spinners spinning at a player who stands where their arenas meet: each
// robot's frame (its brain and battle goal: pursuit, the hit tests of "Attack_Loop" against
// the player, the bowling ball and, through the enemies' grid, the other spinners, the
// ribbon and the dust). The figure is the frame's share spent in the 24 robots' frames;
// drawing is not in it.
#include "benchMain.h"

#include "core/anim/xAnim.h"
#include "core/behave/xBehaveMgr.h"
#include "core/collision/xBound.h"
#include "core/collision/xGrid.h"
#include "core/entity/xEnt.h"
#include "core/fx/xFXRibbon.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "game/enemy/goals/zNMEGoals.h"
#include "game/enemy/zNMEMsg.h"
#include "game/enemy/zNMESpinner.h"
#include "game/entity/zMovePoint.h"
#include "game/fx/zFX.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Sets the size of the ring and the ribbon pool, which gets 8 more. It also sets the pass mark: on
// average at least 12 of the 24 (integer half) must be in the battle goal after each frame.
constexpr int kSpinners = 24;

// A spinner on its own 28 matrices, spinning: its one animation slot plays "Attack_Loop".
struct benchSpinner : zNMESpinner {
    xEntAsset asset{};
    xModelInstance model{};
    xMat4x3 mats[28]{};
    xAnimFile animFile{};
    xAnimState animState{};
    xAnimSingle animSingle{};
    xAnimPlay animPlay{};
    // Zeroed bytes handed to the robot as its dynamic asset through dynAsset and dynAssetSize in
    // the constructor.
    uint8_t record[108]{};
    // Two move points. The home carries the arena radius, and the second lies 20 units along +x;
    // link is the home's one-entry node list, pointing at the second.
    xMovePointAsset pointAssets[2]{};
    zMovePoint points[2]{};
    xMovePoint* link = nullptr;
    // Every pointer set here leads into this object's own members, so the robot must not be moved
    // or copied after construction; it is held by unique_ptr for that reason.
    explicit benchSpinner(int32_t type, const xVec3& home, uint32_t id) {
        typeId = type;
        for (int i = 0; i < 3; i++)
            asset.scale[i] = 1.0f;
        for (xMat4x3& m : mats)
            m = g_I3;
        mats[SPINNER_BONE_HEAD].pos = {0.0f, 1.0f, 0.5f};
        mats[SPINNER_BONE_TAIL].pos = {0.0f, 1.0f, -0.5f};
        model.Mat = mats;
        // One fewer bone than matrices. mats[0] is left at identity until the end of the
        // constructor places it at home.
        model.BoneCount = 27;
        // A half-second loop, so the animation wraps many times over a run.
        animFile.Duration = 0.5f;
        animState.Data = &animFile;
        animState.ID = xStrHash("Attack_Loop");
        animSingle.State = &animState;
        animPlay.NumSingle = 1;
        animPlay.Single = &animSingle;
        model.Anim = &animPlay;
        ent.model = &model;
        ent.asset = &asset;
        ent.base.kind = &zNMECommonKind;
        ent.base.baseType = 43;
        ent.base.baseFlags |= 1;
        ent.base.id = id;
        ent.base.eventFunc = NME_entwrap_event;
        ent.bound.type = XBOUND_TYPE_SPHERE;
        ent.bound.sph = {home + xVec3{0.0f, 1.0f, 0.0f}, 1.0f};
        dynAsset = record;
        dynAssetSize = sizeof(record);
        navnet.owner = this;
        detectMode = 1;
        fightMode = 1;
        CreateConfig(nullptr);
        // Home with an arena of radius 6, and a second point away from it.
        for (int i = 0; i < 2; i++) {
            pointAssets[i].on = 1;
            pointAssets[i].weight = 1;
            points[i].asset = &pointAssets[i];
            points[i].on = 1;
            points[i].base.id = id + 0x100 + uint32_t(i);
        }
        pointAssets[0].unused32[1] = 6.0f;
        points[0].pos = home;
        points[1].pos = home + xVec3{20.0f, 0.0f, 0.0f};
        link = &points[1];
        points[0].nodes = &link;
        points[0].numNodes = 1;
        points[0].nodeWeightSum = 1;
        mats[0].pos = home;
    }
    // The body runs before the base destructor, so the base is destroyed with no model pointing
    // into this object's members.
    ~benchSpinner() override { ent.model = nullptr; }
};

void BM_SpinnersFrame(benchmark::State& state) {
    OSInit();
    xMemInit();
    // Everything allocated from here on is released by the matching xMemPopBase at the end.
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
    // Enemies are filed in npcs_grid, which is where the spinners' hit tests find each other.
    xGridInit(&npcs_grid, &area, 5, 5, 3);
    xFXRibbon::scene_enter();
    zFXRibbonPoolInit(kSpinners + 8);

    const zPlayerGlobals saved = globals.player;
    xModelInstance playerModel{};
    xMat4x3 playerMat = g_I3;
    playerModel.Mat = &playerMat;
    xEnt player{};
    xEntFrame playerFrame{};
    player.model = &playerModel;
    player.frame = &playerFrame;
    player.bound.type = XBOUND_TYPE_SPHERE;
    // A 0.5 sphere at the origin. The homes sit 3 from the origin, inside each arena of radius 6.
    player.bound.sph = {{0, 0.5f, 0}, 0.5f};
    globals.player.ent = &player;
    globals.player.currentCharData = nullptr; // the spins' damage is refused: no death mid-run
    globals.player.damageTimer = 0.0f;

    // Homes on a ring of 3 round the player, so that he stands in every arena.
    std::vector<std::unique_ptr<benchSpinner>> robots;
    for (int i = 0; i < kSpinners; i++) {
        // Angle in radians. For example, i = 6 gives a = pi/2 and a home at (3, 0, 0).
        const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(kSpinners);
        // Types cycle 76, 77, 78; ids run from 0x7600 up by one per spinner.
        auto s = std::make_unique<benchSpinner>(76 + i % 3,
                                                xVec3{3.0f * std::sin(a), 0.0f, 3.0f * std::cos(a)},
                                                0x7600u + uint32_t(i));
        s->SelfSetup();
        s->Reset();
        // The navigation starts on the home, heading to the second point, after Reset.
        s->navnet.current = &s->points[0];
        s->navnet.next = &s->points[1];
        s->arena.Cycle(s.get(), 0);
        s->colChk = 0; // no floor here
        s->ent.gridBound.data = &s->ent;
        // gx and gz start at -1 before xGridAdd files the entity, with its bound already updated
        // on the line before the add.
        s->ent.gridBound.gx = s->ent.gridBound.gz = -1;
        s->ent.collisionType = XENT_COLLTYPE_NPC;
        xBoundUpdate(&s->ent.bound);
        xGridAdd(&npcs_grid, &s->ent);
        // A robot without a psyche is still placed and processed, but it never counts as spinning.
        if (s->psyche != nullptr)
            s->psyche->GoalSet(NME_GOAL_SPINBATTLE, 0);
        robots.push_back(std::move(s));
    }
    const float dt = 1.0f / 60.0f;
    int spinning = 0;
    auto frame = [&] {
        spinning = 0;
        for (auto& r : robots) {
            // Each keeps spinning at him: back to the battle when it left it.
            if (r->psyche != nullptr && r->psyche->GIDOfActive() != NME_GOAL_SPINBATTLE)
                r->psyche->GoalSet(NME_GOAL_SPINBATTLE, 0);
            r->Process(dt);
            // A spinner counts only if it is still in the battle goal after Process; one that
            // switched goal during this frame is not counted.
            spinning += r->psyche != nullptr && r->psyche->GIDOfActive() == NME_GOAL_SPINBATTLE;
        }
    };
    // One untimed second of frames at dt, so the timed frames start with the robots already in the
    // fight.
    for (int f = 0; f < 60; f++)
        frame();
    double seconds = 0.0;
    long spinningFrames = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        frame();
        auto t1 = std::chrono::steady_clock::now();
        // Only frame() is summed here; the benchmark's own clock also covers the loop.
        seconds += std::chrono::duration<double>(t1 - t0).count();
        spinningFrames += spinning;
    }
    // Each robot leaves the grid before SelfDestroy, so no other robot's grid test can reach a
    // destroyed one.
    for (auto& r : robots) {
        xGridRemove(&r->ent.gridBound);
        r->SelfDestroy();
    }
    robots.clear();
    zFXRibbonPoolInit(0);
    xGridKill(&colls_grid);
    xGridKill(&npcs_grid);
    globals.player = saved;
    xBehaveMgr_Shutdown();
    xMemPopBase(level);
    // Mean count per frame. For example, 30,000 counted over 2,000 iterations gives 15, which
    // passes the mark of 12.
    const double perFrame = static_cast<double>(spinningFrames) / static_cast<double>(state.iterations());
    state.counters["spinning"] = perFrame;
    if (perFrame < kSpinners / 2) {
        state.SkipWithError("fewer than half the spinners kept spinning");
        return;
    }
    // Mean wall time per frame in milliseconds. For example, 4 s over 2,000 frames gives 2 ms.
    const double ms = seconds * 1e3 / static_cast<double>(state.iterations());
    benchReport(state, "24 spinners spinning at the player, with their grid hit tests", "frame_ms",
                ms, kVideoFrameMs, 0.03, false,
                "BM_SpinnersFrame: wall time of a frame, mean of 2,000 frames");
}
BENCHMARK(BM_SpinnersFrame)->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace
