// The enemy support a frame carries for spawning machines and robots on patrol: 16 spawners
// each choosing a spawn point among 4 (every landing zone tested against the player and the
// enemy grid), and 32 robots walking a ring of move points with the sentry movement, filed in
// the enemy grid the landing zones are tested against. The figure is the process CPU time of
// that work per frame (aim: 0.02 of the video frame or less).
#include "benchMain.h"

#include "core/collision/xGrid.h"
#include "core/collision/xQuickCull.h"
#include "core/entity/xEnt.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "game/enemy/goals/zNMEGoalSentry.h"
#include "game/enemy/zNMESpawner.h"
#include "game/enemy/zNMEStandard.h"
#include "game/entity/zMovePoint.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"

#include <cmath>
#include <ctime>
#include <deque>
#include <vector>

namespace {

constexpr int kSpawners = 16;
constexpr int kPointsEach = 4;
constexpr int kRobots = 32;
constexpr int kRing = 8;

struct robot : zNMEStandard {
    xModelInstance model{};
    xMat4x3 mat{};
    robot() {
        typeId = 60;
        cfg = &Common::Config::cfg_common;
        mat.right = {1, 0, 0};
        mat.up = {0, 1, 0};
        mat.at = {0, 0, 1};
        model.Mat = &mat;
        ent.model = &model;
        ent.base.kind = &zNMECommonKind;
        ent.base.baseType = 43;
        ent.collCheckMask = XENT_COLLTYPE_NPC;
        ent.gridBound.data = &ent;
        ent.gridBound.gx = ent.gridBound.gz = -1;
        navnet.owner = this;
    }
    ~robot() override {
        xGridRemove(&ent.gridBound);
        ent.model = nullptr;
    }
};

struct mover : zNMEGoalSentry {
    mover() : zNMEGoalSentry(NMEGoalID('R', 9)) {}
};

// Move points, each with its asset; a ring links each to the next.
struct points {
    std::deque<xMovePointAsset> assets;
    std::deque<zMovePoint> pts;
    std::deque<xMovePoint*> links;
    zMovePoint& add(xVec3 at, float delay) {
        xMovePointAsset& a = assets.emplace_back();
        a = {};
        a.weight = 1;
        zMovePoint& p = pts.emplace_back();
        p = {};
        p.base.id = 0x400 + uint32_t(pts.size());
        p.asset = &a;
        p.pos = at;
        p.on = 1;
        p.delay = delay;
        return p;
    }
    void link(zMovePoint& from, zMovePoint& to) {
        xMovePoint*& l = links.emplace_back(&to);
        from.nodes = &l;
        from.numNodes = 1;
        from.nodeWeightSum = 1;
    }
};

void BM_NMESupportFrame(benchmark::State& state) {
    OSInit();
    xMemInit();
    const int level = xMemPushBase();
    const xBox area = {{-120, -20, -120}, {120, 20, 120}};
    xQuickCullInit(&xqc_def_ctrl, &area);
    xGridInit(&npcs_grid, &area, 16, 16, 3);
    xEnt* keptPlayer = globals.player.ent;
    globals.player.ent = nullptr;

    // Robots on four rings of eight points around the middle, eight robots on each.
    points pts;
    std::vector<zMovePoint*> ringStart;
    for (int r = 0; r < 4; r++) {
        const float cx = r % 2 == 0 ? -40.0f : 40.0f, cz = r < 2 ? -40.0f : 40.0f;
        std::vector<zMovePoint*> ring;
        for (int i = 0; i < kRing; i++) {
            const float a = 6.2831853f * float(i) / kRing;
            // Every other point has a short pause, so robots both walk and wait.
            ring.push_back(&pts.add({cx + 12.0f * std::cos(a), 0, cz + 12.0f * std::sin(a)},
                                    i % 2 == 0 ? 0.5f : 0.0f));
        }
        for (int i = 0; i < kRing; i++)
            pts.link(*ring[i], *ring[(i + 1) % kRing]);
        ringStart.insert(ringStart.end(), ring.begin(), ring.end());
    }
    std::deque<robot> robots;
    std::deque<mover> movers;
    for (int i = 0; i < kRobots; i++) {
        robot& r = robots.emplace_back();
        zMovePoint* from = ringStart[size_t(i)];
        r.mat.pos = from->pos;
        r.navnet.current = from;
        r.navnet.next = static_cast<zMovePoint*>(from->nodes[0]);
        r.spd_move = 3.0f;
        xBoundMakeSphere(r.ent.bound, r.mat.pos, 0.75f);
        xGridAdd(&npcs_grid, &r.ent);
        mover& m = movers.emplace_back();
        m.Clear();
        m.flg_behave = NME_SENTRY_FACE;
    }

    // Spawners, each with four spawn points spread over the yard and one ready child.
    zMODSpawner depot;
    depot.ScenePrepare();
    std::vector<zNMESpawner*> spawners;
    std::deque<robot> kids;
    for (int s = 0; s < kSpawners; s++) {
        zNMESpawner* sp = zMODSpawner_Take();
        if (sp == nullptr)
            break;
        for (int k = 0; k < kPointsEach; k++) {
            const float x = -90.0f + 12.0f * float(s), z = -60.0f + 40.0f * float(k);
            sp->AddSpawnPoint(&pts.add({x, 0, z}, 0.0f));
        }
        robot& kid = kids.emplace_back();
        sp->AddSpawnNPC(&kid);
        sp->Notify(SM_NOTE_NPCREADY, &kid);
        spawners.push_back(sp);
    }

    const float dt = 1.0f / 60.0f;
    int64_t frames = 0, chosen = 0;
    const std::clock_t c0 = std::clock();
    for (auto _ : state) {
        for (zNMESpawner* sp : spawners)
            chosen += sp->SelectSP(&sp->npcpool[0]) != nullptr ? 1 : 0;
        for (int i = 0; i < kRobots; i++) {
            movers[size_t(i)].Sentry_Update(&robots[size_t(i)], dt);
            robots[size_t(i)].ent.bound.sph.center = robots[size_t(i)].mat.pos;
            xGridUpdate(&npcs_grid, &robots[size_t(i)].ent);
        }
        frames++;
    }
    const double ms = 1000.0 * static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
    kids.clear();
    robots.clear();
    depot.SceneFinish();
    xGridKill(&npcs_grid);
    globals.player.ent = keptPlayer;
    xMemPopBase(level);
    const char* what = "enemy support frame: 16 spawners choosing points, 32 sentries moving";
    if (spawners.size() != size_t(kSpawners) || chosen == 0) {
        benchRefuse(state, what, "the spawners chose no point");
        return;
    }
    benchReport(state, what, "ms", ms / static_cast<double>(frames), kVideoFrameMs, 0.02, false,
                "BM_NMESupportFrame: process CPU time of the spawners' choices and the sentries' "
                "moves, per frame");
}
BENCHMARK(BM_NMESupportFrame)->Unit(benchmark::kMicrosecond);

} // namespace
