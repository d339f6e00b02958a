// A frame of 32 zappers and 8 quorvins fighting a player who stands among them, their bombs in
// flight: the zap-gun robots' yard ZP01 is read from its pack (the robots' rigged models, their
// animation tables and clips, the bombs' and blasts' models), and 40 robots are made from
// copies of its zapper's and quorvin's records the way the scene makes its enemies. Each frame
// is the enemy modules' timestep and post-timestep, as the scene's update runs them: every
// robot's entity update (its clip played, its model posed), both brains, the goals, the hum,
// the gun's aim, beam test and sparks, the mail, and the hazard module's timestep that flies
// the quorvins' bombs over DM01's level and bursts them. The figure is the frame's share spent
// there; drawing is not in it, nor the particles' advance that comes before it.
#include "benchDemoLevel.h"
#include "benchMain.h"
#include "benchScenes.h"

#include "core/anim/xAnim.h"
#include "core/base/xDynAsset.h"
#include "core/behave/xBehaveMgr.h"
#include "core/collision/xBound.h"
#include "core/collision/xGrid.h"
#include "core/entity/xEnt.h"
#include "core/fx/xShadowManager.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/particle/xParticleBatch.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/scene/xScene.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/enemy/zMODEnemy.h"
#include "game/enemy/zNMEAsset.h"
#include "game/enemy/zNMECentral.h"
#include "game/enemy/zNMECommon.h"
#include "game/enemy/zNMEHazard.h"
#include "game/enemy/zNMEQuorvin.h"
#include "game/enemy/zNMEZapper.h"
#include "game/npc/zNPCMgr.h"
#include "game/scene/zScene.h"
#include "game/zAssetTypes.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwEngine.h"
#include "host/os/hostOS.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

namespace {

constexpr int kZappers = 32;
constexpr int kQuorvins = 8;
constexpr uint32_t kRecordSize = 124; // a standard robot's record, without links
constexpr uint32_t kMovePoint = 96;   // its first move point's id

uint32_t packId() {
    return xFourCC('Z', 'P', '0', '1');
}

// ZP01's pack read whole, as a scene's load reads it; false when it cannot be.
bool loadYard() {
    const uint32_t id = packId();
    bool loaded = xSTPreLoadScene(id, nullptr, XST_KIND_VJP) != 0 &&
                  xSTQueueSceneAssets(id, XST_KIND_VJP) == 1;
    for (int steps = 0; loaded && xSTLoadStep(id) < 1.0f; steps++)
        loaded = steps < 100000;
    if (loaded)
        xSTDisconnect(id, XST_KIND_VJP);
    return loaded;
}

// A copy of the yard's record `name` for the robot numbered `n`, standing at `pos` facing the
// player at the origin, without the move points the yard's zapper drifts round.
bool copyRecord(std::vector<uint8_t>& out, const char* name, uint32_t n, const xVec3& pos) {
    uint32_t size = 0;
    const void* rec = xSTFindAsset(xStrHash(name), &size);
    if (rec == nullptr || size != kRecordSize)
        return false;
    out.assign(static_cast<const uint8_t*>(rec), static_cast<const uint8_t*>(rec) + size);
    xDynAsset* dyn = reinterpret_cast<xDynAsset*>(out.data());
    dyn->id = 0x5A500000u + n;
    dyn->linkCount = 0;
    xEntAsset* ent = reinterpret_cast<xEntAsset*>(out.data() + NME_ASSET_ENT_OFFSET);
    ent->ang[0] = std::atan2(-pos.x, -pos.z);
    ent->pos[0] = pos.x;
    ent->pos[1] = pos.y;
    ent->pos[2] = pos.z;
    std::memset(out.data() + kMovePoint, 0, 4);
    return true;
}

// Hazards of the kinds in [first, last] in use.
int live(int first, int last) {
    int n = 0;
    for (const zNMEHazard& h : GlobalData::hazards)
        n += (h.flags & HAZ_FLAG_INUSE) != 0 && h.type >= first && h.type <= last ? 1 : 0;
    return n;
}

// Robots in a fighting goal (battle, zap or bomb), and guns firing.
void fighting(int* fight, int* firing) {
    *fight = *firing = 0;
    const st_XORDEREDARRAY* list = zNPCMgr_GetNPCList();
    for (int i = 0; i < list->cnt; i++) {
        auto* nme = static_cast<zNMECommon*>(static_cast<zNPC::base*>(list->list[i]));
        const int32_t gid = static_cast<int32_t>(nme->GIDOfActive());
        if (auto* z = dynamic_cast<zNMEZapper*>(nme)) {
            *fight += gid == NME_GOAL_ZAP_BATTLE || gid == NME_GOAL_ZAP_ZAP;
            *firing += z->zapgun.IsFiring();
        } else if (auto* q = dynamic_cast<zNMEQuorvin*>(nme)) {
            *fight += gid == NME_GOAL_QUORV_BATTLE || gid == NME_GOAL_QUORV_ZAP ||
                      gid == NME_GOAL_QUORV_BOMB;
            *firing += q->zapgun.IsFiring();
        }
    }
}

void BM_ZappersFrame(benchmark::State& state) {
    OSInit();
    xMemInit();
    const int level = xMemPushBase();
    hostRwReset();
    if (!benchStartEngine()) {
        state.SkipWithError("the rendering kit did not start");
        return;
    }
    const eGameMode mode = gGameMode;
    gGameMode = eGameMode_Game;
    xBehaveMgr_PowerOn();
    xBehaveMgr_Startup();
    zNPCMgr_Startup();
    zNMECentral_PowerOn();
    zNMECentral_Startup();
    xrand_RandomInit();

    // The scene record first, as a scene's load makes it (the pools of animation players and
    // model instances that the robots' models come from); then the pack, whose animation
    // tables the robots' kinds build, so the enemy manager runs before it is read.
    zScene scene = {};
    xSceneInit(&scene, 0, 0, 0, kZappers + kQuorvins);
    zScene* const savedScene = globals.sceneCur;
    xScene* const savedXScene = g_xSceneCur;
    globals.sceneCur = &scene;
    g_xSceneCur = &scene;
    std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s",
                  QV27_BENCH_DEMO_DIR);
    DVDInit();
    zAssetStartup();
    const char* fault = nullptr;
    if (!loadYard())
        fault = "the zap-gun robots' yard ZP01 could not be read";
    // The bombs fly over DM01's level (ZP01's): their paths are traced against it.
    auto ground = std::make_unique<benchDemoLevel>();
    const RwBBox box = {{60.0f, 20.0f, 60.0f}, {-60.0f, -1.0f, -60.0f}};
    if (fault == nullptr && !ground->load("DM01", &box))
        fault = "the demo level could not be read";
    scene.env = &ground->env;
    const xBox area = {{60, 20, 60}, {-60, -1, -60}};
    xGridInit(&colls_grid, &area, 16, 16, 1);
    xGridInit(&colls_oso_grid, &area, 2, 2, 2);
    xGridInit(&npcs_grid, &area, 8, 8, 3);

    // The player stands at the centre, a model of 20 bones up his height; struck, never hurt.
    const zPlayerGlobals saved = globals.player;
    xModelInstance playerModel{};
    xMat4x3 playerMats[21] = {};
    for (int b = 0; b <= 20; b++) {
        playerMats[b] = g_I3;
        playerMats[b].pos = {0.0f, 0.1f * static_cast<float>(b), 0.0f};
    }
    playerModel.Mat = playerMats;
    playerModel.BoneCount = 20;
    xEnt player{};
    player.model = &playerModel;
    player.bound.type = XBOUND_TYPE_SPHERE;
    player.bound.sph = {{0, 1, 0}, 0.5f};
    globals.player.ent = &player;
    globals.player.tamblorData.Health = 5;
    globals.player.currentCharData = nullptr; // the beam's damage is refused: no death mid-run
    globals.player.damageTimer = 1000.0f;

    // The robots, made as the scene makes its enemies: zappers on four rings 3 to 7.5 units
    // out, quorvins hovering 2.5 units up on rings 12 and 24 out, beyond their guns' reach,
    // so that they bomb.
    const int robots = kZappers + kQuorvins;
    xParticleBatchSceneEnter(); // the blasts' and puffs' particle systems, this scene's own
    zNPCMgr_scenePrepare(robots);
    zNMECentral_ScenePrepare();
    xAnimTempTransitionInit(static_cast<uint32_t>(2 * robots + 16));
    xAnimTempStateInit(static_cast<uint32_t>(2 * robots + 16));
    std::deque<std::vector<uint8_t>> records;
    auto ring = [](int i, int n, float r, float y) {
        const float a = 6.2831853f * (static_cast<float>(i) + 0.5f) / static_cast<float>(n);
        return xVec3{r * std::sin(a), y, r * std::cos(a)};
    };
    for (int i = 0; i < robots && fault == nullptr; i++) {
        const bool zapper = i < kZappers;
        const xVec3 at = zapper ? ring(i, kZappers, 3.0f + static_cast<float>(i % 4) * 1.5f, 0.0f)
                                : ring(i - kZappers, kQuorvins, 12.0f + 12.0f * (i % 2), 2.5f);
        records.emplace_back();
        if (!copyRecord(records.back(), zapper ? "ZP01 ZAPPER" : "ZP01 QUORVIN",
                        static_cast<uint32_t>(i), at) ||
            MakeNMEGeneric(xAssetView(records.back().data(), kRecordSize)) == nullptr)
            fault = "the yard's robots could not be made from its records";
    }
    zNPCMgr_SortList();
    if (fault == nullptr) {
        zNMECentral_SceneInit();
        xShadowManager_Init(zNMECommon_MaxShadowNeededLater() + 2, 256);
        zNMECentral_ScenePostInit();
        zNMECentral_SceneSetup();
        zNMECentral_ScenePostSetup();
        // Every robot has its rigged model and plays the clips of its animation table.
        const st_XORDEREDARRAY* list = zNPCMgr_GetNPCList();
        for (int i = 0; i < list->cnt; i++) {
            const xModelInstance* m =
                static_cast<zNMECommon*>(static_cast<zNPC::base*>(list->list[i]))->ent.model;
            if (m == nullptr || m->Anim == nullptr || m->BoneCount < 28)
                fault = "a robot lacks its rigged model or its clips";
        }
        if (list->cnt != robots)
            fault = "the enemy manager does not hold the 40 robots";
    }

    const float dt = 1.0f / 60.0f;
    auto frame = [&] {
        zNMECentral_Timestep(dt);
        zNMECentral_PostTimestep(dt);
    };
    double seconds = 0.0;
    // Bombs and bomblets in flight after each frame, summed; frames with a bomb in flight.
    double bombs = 0.0, bomblets = 0.0, bombFrames = 0.0;
    double fights = 0.0, guns = 0.0; // robots fighting and guns firing after each frame, summed
    if (fault == nullptr)
        // The fight under way: the robots have seen him and the first bombs are launched.
        for (int f = 0; f < 120; f++)
            frame();
    for (auto _ : state) {
        if (fault != nullptr)
            continue;
        auto t0 = std::chrono::steady_clock::now();
        frame();
        auto t1 = std::chrono::steady_clock::now();
        seconds += std::chrono::duration<double>(t1 - t0).count();
        const int flying = live(29, 31);
        bombs += flying;
        bombFrames += flying > 0 ? 1.0 : 0.0;
        bomblets += live(32, 34);
        int fight = 0, firing = 0;
        fighting(&fight, &firing);
        fights += fight;
        guns += firing;
    }

    zNMECentral_SceneFinish();
    zNPCMgr_sceneFinish();
    zNMECentral_Shutdown();
    zNPCMgr_Shutdown();
    xBehaveMgr_Shutdown();
    xGridKill(&colls_grid);
    xGridKill(&colls_oso_grid);
    xGridKill(&npcs_grid);
    ground.reset();
    xSTUnLoadSceneMany(packId(), 7);
    zAssetShutdown();
    globals.player = saved;
    globals.sceneCur = savedScene;
    g_xSceneCur = savedXScene;
    gGameMode = mode;
    xMemPopBase(level);

    if (fault != nullptr) {
        state.SkipWithError(fault);
        return;
    }
    // The run must have been the one described: the robots fought, the zappers' guns fired,
    // and the quorvins' bombs flew and burst. Each
    // quorvin launches one a bomb goal and waits 4 s in battle before the next, so the bombs
    // fly in bursts: the counters are the mean number in flight a frame and the share of
    // frames with one in flight.
    const double n = static_cast<double>(state.iterations());
    state.counters["bombs_in_flight"] = bombs / n;
    state.counters["bomblets_in_flight"] = bomblets / n;
    state.counters["frames_with_bombs"] = bombFrames / n;
    state.counters["fighting"] = fights / n;
    state.counters["guns_firing"] = guns / n;
    if (!(fights / n >= 0.9 * robots) || !(guns > 0.0) || !(bombs > 0.0) || !(bomblets > 0.0)) {
        state.SkipWithError("the robots did not fight, fire and bomb");
        return;
    }
    benchReport(state,
                "32 zappers and 8 quorvins fighting, bombs flying (40 robots made from ZP01's "
                "records, their rigged models playing their clips; brains, goals, hum, gun, mail "
                "and the hazard module's bombs and bursts; the particles' advance and drawing not "
                "in it)",
                "frame_ms", seconds * 1e3 / n, kVideoFrameMs, 0.03, false,
                "BM_ZappersFrame: wall time of a frame (the enemy modules' timestep and "
                "post-timestep), mean of 2,000 frames");
}
BENCHMARK(BM_ZappersFrame)->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace
