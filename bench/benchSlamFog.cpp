// A frame of 16 slammers and 16 foggers fighting a player who stands where their arenas meet:
// each robot's frame (its brain and battle goal: the slammers' chase, prediction, lean and
// slams, the foggers' chase and breath), then the enemy particles' update, in which every fog
// particle in view is tested against the player (he stands out of their reach, so each test
// runs every condition but the last). The figure is the frame's share spent in the robots'
// frames and the particles' update; drawing is not in it.
#include "benchMain.h"
#include "benchScenes.h"

#include "core/anim/xAnim.h"
#include "core/behave/xBehaveMgr.h"
#include "core/collision/xBound.h"
#include "core/collision/xGrid.h"
#include "core/entity/xEnt.h"
#include "core/fx/xFXRibbon.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/particle/xPTankPool.h"
#include "core/particle/xParticleBatch.h"
#include "core/str/xString.h"
#include "game/enemy/goals/zNMEGoals.h"
#include "game/enemy/zNMEFogger.h"
#include "game/enemy/zNMEMsg.h"
#include "game/enemy/zNMEParFX.h"
#include "game/enemy/zNMESlammer.h"
#include "game/entity/zMovePoint.h"
#include "game/fx/zFX.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwFrame.h"
#include "host/os/hostOS.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kEach = 16;
const xVec3 kCentre = {0.0f, 0.0f, 14.0f};

// A robot of kind T on its own 34 matrices with one animation slot playing `anim`, at home
// on a move point with an arena of radius 6.
template <class T> struct benchRobot : T {
    xEntAsset asset{};
    xModelInstance model{};
    xMat4x3 mats[34]{};
    xAnimFile animFile{};
    xAnimState animState{};
    xAnimSingle animSingle{};
    xAnimPlay animPlay{};
    uint8_t record[108]{};
    xMovePointAsset pointAssets[2]{};
    zMovePoint points[2]{};
    xMovePoint* link = nullptr;
    benchRobot(int32_t type, const xVec3& home, uint32_t id, const char* anim) {
        this->typeId = type;
        for (int i = 0; i < 3; i++)
            asset.scale[i] = 1.0f;
        asset.pos[0] = home.x; // the reset puts it there
        asset.pos[1] = home.y;
        asset.pos[2] = home.z;
        for (xMat4x3& m : mats)
            m = g_I3;
        for (int i = 1; i < 34; i++)
            mats[i].pos = home + xVec3{0.0f, 0.05f * static_cast<float>(i), 0.3f};
        model.Mat = mats;
        model.BoneCount = 33;
        animFile.Duration = 60.0f; // one long pass: the breath's loop never ends mid-run
        animState.Data = &animFile;
        animState.ID = xStrHash(anim);
        animSingle.State = &animState;
        animSingle.BilinearLerp[0] = 1.0f;
        animPlay.NumSingle = 1;
        animPlay.Single = &animSingle;
        model.Anim = &animPlay;
        this->ent.model = &model;
        this->ent.asset = &asset;
        this->ent.base.kind = &zNMECommonKind;
        this->ent.base.baseType = 43;
        this->ent.base.baseFlags |= 1;
        this->ent.base.id = id;
        this->ent.base.eventFunc = NME_entwrap_event;
        this->ent.bound.type = XBOUND_TYPE_SPHERE;
        this->ent.bound.sph = {home + xVec3{0.0f, 1.0f, 0.0f}, 1.0f};
        this->dynAsset = record;
        this->dynAssetSize = sizeof(record);
        this->navnet.owner = this;
        this->detectMode = 1;
        this->fightMode = 1;
        this->CreateConfig(nullptr);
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
    ~benchRobot() override { this->ent.model = nullptr; }
};

template <class R> void place(R& r) {
    // The kind's init (the fogger's makes the fog and dust systems); the entity record it
    // fills from the bare asset is the robot's own again after it.
    const xBase keep = r.ent.base;
    const xBound bound = r.ent.bound;
    r.Init(&r.asset);
    r.ent.base = keep;
    r.ent.bound = bound;
    r.ent.model = &r.model;
    r.ent.asset = &r.asset;
    r.SelfSetup();
    r.Reset();
    r.navnet.current = &r.points[0];
    r.navnet.next = &r.points[1];
    r.arena.Cycle(&r, 0);
    r.colChk = 0; // no floor here
    r.ent.gridBound.data = &r.ent;
    r.ent.gridBound.gx = r.ent.gridBound.gz = -1;
    r.ent.collisionType = XENT_COLLTYPE_NPC;
    xBoundUpdate(&r.ent.bound);
    xGridAdd(&npcs_grid, &r.ent);
}

void BM_SlamFogFrame(benchmark::State& state) {
    benchKit& kit = benchTheKit();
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
    zNMEMsg_Startup();
    xrand_RandomInit();
    const xBox area = {{200, 50, 200}, {-200, -50, -200}};
    xGridInit(&colls_grid, &area, 10, 10, 1);
    xGridInit(&npcs_grid, &area, 5, 5, 3);
    xFXRibbon::scene_enter();
    zFXRibbonPoolInit(kEach + 8);
    xPTankPoolSceneEnter();
    xParticleBatchSceneEnter();
    RwFrameSetIdentity(kit.frame);
    const RwCamera* keptCamera = globals.camera.render_camera;
    const xMat4x3 keptMat = globals.camera.mat;
    globals.camera.render_camera = kit.camera; // at the origin looking along +z, at the ring
    globals.camera.mat = g_I3;
    zNMEParFX_RegisterTypes();
    zMODParFX parfx;
    parfx.ScenePrepare();

    const zPlayerGlobals saved = globals.player;
    xModelInstance playerModel{};
    xMat4x3 playerMat = g_I3;
    playerMat.pos = kCentre;
    playerModel.Mat = &playerMat;
    xEnt player{};
    xEntFrame playerFrame{};
    player.model = &playerModel;
    player.frame = &playerFrame;
    player.bound.type = XBOUND_TYPE_SPHERE;
    // The robots chase his model; the particles test his bound, held out of their reach.
    player.bound.sph = {{0.0f, 0.5f, -30.0f}, 0.5f};
    globals.player.ent = &player;
    globals.player.currentCharData = &globals.player.tamblorData;
    globals.player.tamblorData.Health = 3;
    globals.player.tamblorData.MaxHealth = 3;
    globals.player.damageTimer = 0.0f;

    // Homes on a ring of 3 round him, so that he stands in every arena; the kinds alternate.
    std::vector<std::unique_ptr<benchRobot<zNMESlammer>>> slammers;
    std::vector<std::unique_ptr<benchRobot<zNMEFogger>>> foggers;
    for (int i = 0; i < 2 * kEach; i++) {
        const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(2 * kEach);
        const xVec3 home = kCentre + xVec3{3.0f * std::sin(a), 0.0f, 3.0f * std::cos(a)};
        if (i % 2 == 0) {
            auto s = std::make_unique<benchRobot<zNMESlammer>>(70 + (i / 2) % 3, home,
                                                               0x7000u + uint32_t(i), "Move_Alert");
            place(*s);
            slammers.push_back(std::move(s));
        } else {
            auto f = std::make_unique<benchRobot<zNMEFogger>>(67 + (i / 2) % 3, home,
                                                              0x6700u + uint32_t(i), "Attack_Loop");
            place(*f);
            foggers.push_back(std::move(f));
        }
    }
    const float dt = 1.0f / 60.0f;
    int fighting = 0, breathing = 0;
    auto frame = [&] {
        fighting = 0;
        breathing = 0;
        for (auto& r : slammers) {
            if (r->psyche == nullptr)
                continue;
            const int32_t g = r->psyche->GIDOfActive();
            if (g != NME_GOAL_SLAMBATTLE && g != NME_GOAL_SLAMATTACK)
                r->psyche->GoalSet(NME_GOAL_SLAMBATTLE, 0);
            r->Process(dt);
            fighting += r->psyche->GIDOfActive() == NME_GOAL_SLAMBATTLE ||
                        r->psyche->GIDOfActive() == NME_GOAL_SLAMATTACK;
        }
        for (auto& r : foggers) {
            if (r->psyche == nullptr)
                continue;
            const int32_t g = r->psyche->GIDOfActive();
            if (g != NME_GOAL_FOGBATTLE && g != NME_GOAL_FOGATTACK)
                r->psyche->GoalSet(NME_GOAL_FOGBATTLE, 0);
            r->Process(dt);
            fighting += r->psyche->GIDOfActive() == NME_GOAL_FOGBATTLE ||
                        r->psyche->GIDOfActive() == NME_GOAL_FOGATTACK;
            breathing += r->psyche->GIDOfActive() == NME_GOAL_FOGATTACK;
        }
        xParticleBatchPreRender(dt);
    };
    for (int f = 0; f < 60; f++) {
        frame();
        xPTankPoolRender();
    }
    double seconds = 0.0;
    long fightingFrames = 0, breathingFrames = 0;
    double particles = 0.0; // the fog and dust alive after each frame, summed
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        frame();
        auto t1 = std::chrono::steady_clock::now();
        seconds += std::chrono::duration<double>(t1 - t0).count();
        fightingFrames += fighting;
        breathingFrames += breathing;
        state.PauseTiming();
        for (int32_t sys = 0; sys < 64; sys++)
            particles += xParticleBatchParticleCount(sys);
        xPTankPoolRender(); // no camera in update: the tanks only go back
        state.ResumeTiming();
    }
    for (auto& r : slammers) {
        xGridRemove(&r->ent.gridBound);
        r->SelfDestroy();
    }
    for (auto& r : foggers) {
        xGridRemove(&r->ent.gridBound);
        r->SelfDestroy();
    }
    slammers.clear();
    foggers.clear();
    parfx.SceneFinish();
    xPTankPoolSceneExit();
    zFXRibbonPoolInit(0);
    xGridKill(&colls_grid);
    xGridKill(&npcs_grid);
    globals.player = saved;
    globals.camera.render_camera = const_cast<RwCamera*>(keptCamera);
    globals.camera.mat = keptMat;
    xBehaveMgr_Shutdown();
    xMemPopBase(level);
    const double perFrame =
        static_cast<double>(fightingFrames) / static_cast<double>(state.iterations());
    state.counters["fighting"] = perFrame;
    state.counters["breathing"] =
        static_cast<double>(breathingFrames) / static_cast<double>(state.iterations());
    const double fog = particles / static_cast<double>(state.iterations());
    state.counters["particles"] = fog;
    if (perFrame < 2 * kEach * 0.75) {
        state.SkipWithError("fewer than three quarters of the robots kept fighting");
        return;
    }
    if (fog < 1.0 || breathingFrames == 0) {
        state.SkipWithError("no fog was breathed");
        return;
    }
    const double ms = seconds * 1e3 / static_cast<double>(state.iterations());
    benchReport(state, "16 slammers and 16 foggers fighting, the fog's player tests included",
                "frame_ms", ms, kVideoFrameMs, 0.03, false,
                "BM_SlamFogFrame: wall time of a frame, mean of 1,000 frames");
}
BENCHMARK(BM_SlamFogFrame)->Unit(benchmark::kMicrosecond)->Iterations(1000);

} // namespace
