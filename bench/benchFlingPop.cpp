// A frame of 16 flingers and 16 poppers fighting a player who stands among them: each robot's
// frame (the flingers' two brains walking their paths of stops and throwing from them, the
// poppers' brains firing fans of rocks, ducking and travelling between their holes) and the
// hazard module's timestep over the blobs, puddles and rocks they launch. Each robot plays a
// two-second animation slot the bench turns, so throws and volleys come at their times. The
// figure is the frame's share spent in the robots' frames and the hazards; drawing is not in
// it.
#include "benchMain.h"
#include "benchScenes.h"

#include "core/anim/xAnim.h"
#include "core/behave/xBehaveMgr.h"
#include "core/collision/xBound.h"
#include "core/group/xGroup.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "game/enemy/goals/zNMEGoals.h"
#include "game/enemy/zNMEFlinger.h"
#include "game/enemy/zNMEHazSpit.h"
#include "game/enemy/zNMEHazard.h"
#include "game/enemy/zNMEPopper.h"
#include "game/enemy/zNMESupport.h"
#include "game/entity/zMovePoint.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwEngine.h"
#include "host/os/hostOS.h"
#include "platform/model/iModel.h"
#include "tools/lib/mdlWriter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Robots alternate, flinger then popper, so even indices are flingers and odd ones poppers.
constexpr int kEach = 16;
// Each robot has kBones + 1 matrices; the bench places and faces it through matrix 0.
constexpr int kBones = 31;

// One frame, one material and a 0.4-unit box; every listed hazard handler draws with it.
mdlClump ballModel() {
    mdlClump c;
    c.frames.push_back(mdlFrame{});
    mdlGeometry g;
    mdlMaterial m;
    m.rgba = {150, 200, 90, 255};
    g.materials.push_back(m);
    mdlAddBox(g, {-0.2f, -0.2f, -0.2f}, {0.2f, 0.2f, 0.2f}, 0);
    c.geometries.push_back(std::move(g));
    c.atomics.push_back({0, 0});
    return c;
}

// These stand in for the spit's puff and fragment hooks during the run; the saved hooks go back
// afterwards.
void noPuff(const PuffEmitter&, const xVec3&, const xVec3&, int32_t) {}
void noFragments(int32_t, xModelInstance*, const xVec3*) {}

// A robot on its own bones with one animation slot of two seconds the bench turns.
template <typename Robot> struct benchRobot : Robot {
    xEntAsset asset{};
    xModelInstance model{};
    xMat4x3 mats[kBones + 1] = {};
    xAnimFile file{};
    xAnimState animState{};
    xAnimSingle single{};
    xAnimPlay play{};
    explicit benchRobot(int32_t type, const char* anim) {
        this->typeId = type;
        // Called with nullptr, before the bones and the animation are wired.
        this->CreateConfig(nullptr);
        for (xMat4x3& m : mats)
            m = g_I3;
        model.Mat = mats;
        model.BoneCount = kBones;
        file.Duration = 2.0f;
        animState.Data = &file;
        // The state's ID is the hash of the name given: "Attack" for flingers, "Attack_Loop" for
        // poppers.
        animState.ID = xStrHash(anim);
        single.State = &animState;
        play.NumSingle = 1;
        play.Single = &single;
        model.Anim = &play;
        this->ent.model = &model;
        this->ent.asset = &asset;
        this->ent.base.kind = &zNMECommonKind;
        this->ent.base.baseType = 43;
        this->ent.bound.type = XBOUND_TYPE_SPHERE;
        this->ent.bound.sph.r = 1.0f;
        this->navnet.owner = this;
        this->detectMode = 1;
        this->fightMode = 1;
        // Flinger types 73 to 75 give 27 to 29; popper types 79 to 81 give 33 to 35.
        this->soundTable = type - 46;
    }
    // The base destructor runs after this class's members are gone, so the pointer to the member
    // model is cleared first.
    ~benchRobot() override { this->ent.model = nullptr; }
    // Wraps at 2: 1.99 + 1/60 gives about 0.0067.
    void Turn(float dt) { single.Time = std::fmod(single.Time + dt, 2.0f); }
};

// Move points, each leading to the next and the last back to the first.
struct ring {
    std::vector<xMovePointAsset> assets;
    std::vector<zMovePoint> pts;
    std::vector<xMovePoint*> links;
    ring(const std::vector<xVec3>& at, float wait)
        : assets(at.size()), pts(at.size()), links(at.size()) {
        for (size_t i = 0; i < at.size(); i++) {
            assets[i] = {};
            assets[i].weight = 1;
            assets[i].on = 1;
            assets[i].delay = wait;
            zMovePoint& p = pts[i];
            p = {};
            p.base.id = 0x9000 + uint32_t(i);
            p.base.baseType = 13;
            p.base.kind = &zMovePointKind;
            p.asset = &assets[i];
            p.pos = at[i];
            p.on = 1;
            p.delay = wait;
        }
        for (size_t i = 0; i < at.size(); i++) {
            // Each point's single node is the next point; with three points, point 2 leads back to
            // 0.
            links[i] = &pts[(i + 1) % at.size()];
            pts[i].nodes = &links[i];
            pts[i].numNodes = 1;
            pts[i].nodeWeightSum = 1;
        }
    }
};

// A resolved group of the ring's points.
struct holeGroup {
    xGroupAsset asset{};
    std::vector<xParamWidget> items;
    xGroup g{};
    // One widget per ring point; the group is marked resolved so the popper can use it straight
    // away.
    explicit holeGroup(ring& r) : items(r.pts.size()) {
        asset.itemCount = static_cast<uint16_t>(r.pts.size());
        for (size_t i = 0; i < r.pts.size(); i++)
            items[i] = xParamWidget::fromObject(&r.pts[i].base);
        g.base.kind = &xGroupKind;
        g.asset = &asset;
        g.item = items.data();
        g.flg_group = XGROUP_RESOLVED | XGROUP_HAS_OBJECT;
    }
};

// Engine, behaviour manager, hazard module and player are set up, then 32 robots placed, 240
// untimed frames run, the timed frames measured and the counters read before teardown.
void BM_FlingPopFrame(benchmark::State& state) {
    OSInit();
    xMemInit();
    const int level = xMemPushBase();
    hostRwReset();
    if (!benchStartEngine()) {
        state.SkipWithError("the rendering kit did not start");
        return;
    }
    xBehaveMgr_PowerOn();
    xBehaveMgr_Startup();
    xBehaveMgr* mgr = xBehaveMgr_GetSelf();
    // Goal registration has to return exactly 1.
    if (mgr == nullptr || zNMEGoals_RegisterTypes(mgr->GetFactory()) != 1) {
        state.SkipWithError("the behaviour manager did not start");
        return;
    }
    std::vector<uint8_t> bytes = mdlWriteClump(ballModel());
    RpAtomic* model = iModelFileNew(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (model == nullptr) {
        state.SkipWithError("the model could not be read");
        return;
    }
    xrand_RandomInit();
    xModelInit();
    xModelPoolInit(160, 1);
    HAZ_RegisterTypes();
    zMODHazard zmod;
    zmod.ModulePrepUse();
    zmod.ScenePrepare();
    NMEC_SharedPoolsReset();
    // Each listed handler is prepared and given the ball model; the model pointers are cleared at
    // the end.
    const int32_t kTypes[] = {2, 3, 16, 17, 18, 20, 21, 22, 26, 27, 28};
    for (int32_t t : kTypes) {
        GlobalData::haztypeHandlers[t]->ScenePrepare();
        GlobalData::haztypeHandlers[t]->model = model;
    }
    const auto savedPuff = Spit::Puff;
    const auto savedFragments = Spit::Fragments;
    Spit::Puff = noPuff;
    Spit::Fragments = noFragments;

    // The whole player block is copied here and written back after the run.
    const zPlayerGlobals saved = globals.player;
    xModelInstance playerModel{};
    xMat4x3 playerMat = g_I3;
    playerModel.Mat = &playerMat;
    xEnt player{};
    player.model = &playerModel;
    player.bound.type = XBOUND_TYPE_SPHERE;
    player.bound.sph = {{0, 1, 0}, 0.5f};
    globals.player.ent = &player;
    globals.player.tamblorData.Health = 5;
    globals.player.currentCharData = nullptr; // hits are refused: no death mid-run
    globals.player.damageTimer = 1000.0f;

    std::vector<std::unique_ptr<ring>> paths;
    std::vector<std::unique_ptr<holeGroup>> groups;
    std::vector<std::unique_ptr<zNMECommon>> robots;
    for (int i = 0; i < kEach; i++) {
        // A flinger on two stops of a second each, 8 to 18 units out, facing in.
        const float a = 6.2831853f * static_cast<float>(i) / kEach;
        // i % 3 of 0, 1 and 2 gives radii 8, 13 and 18.
        const float r = 8.0f + static_cast<float>(i % 3) * 5.0f;
        const xVec3 c = {r * std::sin(a), 0.0f, r * std::cos(a)};
        // Perpendicular to the inward facing, so the two stops lie 4 units apart across the
        // robot's front.
        const xVec3 side = {std::cos(a), 0.0f, -std::sin(a)};
        paths.push_back(
            std::make_unique<ring>(std::vector<xVec3>{c - side * 2.0f, c + side * 2.0f}, 1.0f));
        auto f = std::make_unique<benchRobot<zNMEFlinger>>(73 + i % 3, "Attack");
        f->mats[0].pos = paths.back()->pts[0].pos;
        f->mats[0].at = {-std::sin(a), 0.0f, -std::cos(a)};
        f->mats[0].right = {std::cos(a), 0.0f, -std::sin(a)};
        // All four path slots start on the first stop.
        f->navnet.last = f->navnet.current = f->navnet.next = f->navnet.afterNext =
            &paths.back()->pts[0];
        f->SelfSetup();
        // Hit points are taken from the config after SelfSetup has set it up.
        f->hitPoints = f->cfgFling->hitPoints;
        // The goal is set only if a psyche exists.
        if (f->psyche != nullptr)
            f->psyche->GoalSet(NME_GOAL_FLING_NORMAL, 1);
        robots.push_back(std::move(f));
        // A popper in the first of three holes, 6 to 16 units out.
        const float b = a + 0.2f;
        // Holes sit 6, 11 or 16 out, 0.2 radians past the flinger.
        const float s = 6.0f + static_cast<float>(i % 3) * 5.0f;
        const xVec3 h = {s * std::sin(b), 0.0f, s * std::cos(b)};
        // The other two holes are 5 units from the first: (4, 0, 3) and (-3, 0, 4).
        paths.push_back(std::make_unique<ring>(
            std::vector<xVec3>{h, h + xVec3{4, 0, 3}, h + xVec3{-3, 0, 4}}, 0.0f));
        groups.push_back(std::make_unique<holeGroup>(*paths.back()));
        auto p = std::make_unique<benchRobot<zNMEPopper>>(79 + i % 3, "Attack_Loop");
        p->mats[0].pos = h;
        p->mats[0].at = {-std::sin(b), 0.0f, -std::cos(b)};
        p->mats[0].right = {std::cos(b), 0.0f, -std::sin(b)};
        p->evadeGroup = &groups.back()->g;
        p->evadeCur = &paths.back()->pts[0];
        p->SelfSetup();
        p->hitPoints = p->cfgPop->hitPoints;
        if (p->psyche != nullptr)
            p->psyche->GoalSet(NME_GOAL_POP_NORMAL, 1);
        robots.push_back(std::move(p));
    }
    const float dt = 1.0f / 60.0f;
    // The player steps about among them, now too close to a popper, now in a flinger's range.
    int frames = 0;
    // The player starts at (0, 0, 5) and wanders within 5 units of the centre, its sphere one unit
    // up. Each robot's slot is turned before its Process, and the hazards step last.
    auto frame = [&] {
        const float t = static_cast<float>(frames++) * dt;
        playerMat.pos = {5.0f * std::sin(0.3f * t), 0.0f, 5.0f * std::cos(0.2f * t)};
        player.bound.sph.center = playerMat.pos + xVec3{0, 1, 0};
        for (size_t k = 0; k < robots.size(); k++) {
            if (k % 2 == 0)
                static_cast<benchRobot<zNMEFlinger>*>(robots[k].get())->Turn(dt);
            else
                static_cast<benchRobot<zNMEPopper>*>(robots[k].get())->Turn(dt);
            robots[k]->Process(dt);
        }
        zmod.Timestep(dt);
    };
    // Four seconds of untimed frames, two turns of each slot. frames keeps counting, so the
    // player's path carries on into the timed frames.
    for (int f = 0; f < 240; f++)
        frame();
    double seconds = 0.0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        frame();
        auto t1 = std::chrono::steady_clock::now();
        seconds += std::chrono::duration<double>(t1 - t0).count();
    }
    // The counts are read before SelfDestroy; even indices are cast as flingers and odd ones as
    // poppers.
    int throws = 0, volleys = 0;
    for (size_t k = 0; k < robots.size(); k++) {
        if (k % 2 == 0)
            throws += static_cast<zNMEFlinger*>(robots[k].get())->cnt_throws;
        else
            volleys += static_cast<zNMEPopper*>(robots[k].get())->cnt_volleys;
    }
    state.counters["blobs"] = throws;
    state.counters["volleys"] = volleys;
    // Robots are destroyed before the hazard module finishes its scene.
    for (auto& r : robots)
        r->SelfDestroy();
    robots.clear();
    zmod.SceneFinish();
    Spit::Puff = savedPuff;
    Spit::Fragments = savedFragments;
    for (int32_t t : kTypes)
        GlobalData::haztypeHandlers[t]->model = nullptr;
    globals.player = saved;
    xBehaveMgr_Shutdown();
    xMemPopBase(level);
    // Mean wall time per iteration, in milliseconds, over the 2,000 fixed iterations.
    const double ms = seconds * 1e3 / static_cast<double>(state.iterations());
    benchReport(state, "16 flingers and 16 poppers fighting (brains, goals, blobs, puddles, rocks)",
                "frame_ms", ms, kVideoFrameMs, 0.03, false,
                "BM_FlingPopFrame: wall time of a frame, mean of 2,000 frames");
}
BENCHMARK(BM_FlingPopFrame)->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace
