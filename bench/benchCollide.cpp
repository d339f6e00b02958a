// The static collision queries over the demo's level: the player's six-slot sphere test
// against DM01's level geometry, and scene rays over DM01's level in a scene of 2,000
// entities filed in the grids (100 of them on the level). Each figure is the time of one
// query against a thousandth of the video frame (aim: a tenth of that or less). Also the
// entity collision pass of 100 sphere movers on the level among the same entities, per
// call against 1/500 of the video frame (aim: a tenth of that or less).
#include "benchMain.h"
#include "benchScenes.h"

#include "core/collision/xBound.h"
#include "core/collision/xCollide.h"
#include "core/collision/xGrid.h"
#include "core/collision/xQuickCull.h"
#include "core/entity/xEnt.h"
#include "core/env/xEnv.h"
#include "core/env/xJSP.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/scene/xScene.h"
#include "core/str/xString.h"
#include "game/entity/zGrid.h"
#include "host/gfx/hostRwEngine.h"
#include "host/os/hostOS.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr double kQueryBudgetUs = kVideoFrameMs * 1000.0 / 1000.0;
constexpr double kCollideBudgetUs = kVideoFrameMs * 1000.0 / 500.0;
constexpr int kMovers = 100;
constexpr int kEntities = 2000;
constexpr int kQueries = 512;

// A small deterministic generator, so every run measures the same places.
struct lcg {
    uint32_t s = 20240611;
    float next() {
        s = s * 1664525u + 1013904223u;
        return static_cast<float>(s >> 8) / static_cast<float>(1u << 24);
    }
    float in(float lo, float hi) { return lo + (hi - lo) * next(); }
};

std::vector<uint8_t> readFile(const char* path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f),
                                std::istreambuf_iterator<char>());
}

// DM01's level as the demo data has it (its three pieces, read by the level reader), in an
// environment of one slot made current, and 2,000 entities around it filed in the grids.
struct demoLevel {
    std::vector<std::vector<uint8_t>> pieces;
    xJSPHeader* jsp = nullptr;
    xJSPHeader* list[1] = {};
    RwBBox bound = {};
    uint32_t aid = xStrHash("DM01 LEVEL");
    xEnv env = {};
    xScene scene = {};
    std::vector<xEnt> ents;
    int level = 0;
    bool ok = false;

    demoLevel() {
        OSInit();
        hostBatonAcquire();
        hostRwReset();
        benchStartEngine();
        xMemInit();
        level = xMemPushBase();

        const char* files[] = {QV27_BENCH_DEMO_DIR "_gen/dm01_level_1.jsp",
                               QV27_BENCH_DEMO_DIR "_gen/dm01_level_2.jsp",
                               QV27_BENCH_DEMO_DIR "_gen/dm01_level_own.jsp"};
        int taken = 0;
        for (const char* f : files) {
            pieces.push_back(readFile(f));
            taken =
                xJSP_MultiStreamRead(pieces.back().data(), uint32_t(pieces.back().size()), &jsp, 0);
        }
        if (!taken || jsp == nullptr || jsp->colltree == nullptr)
            return;
        // The slot's box over the collision triangles' corners and the origin, as the
        // environment's loading makes it.
        bound = {{0, 0, 0}, {0, 0, 0}};
        for (uint32_t i = 0; i < jsp->colltree->numTriangles; i++) {
            RwV3d c[3];
            if (!xClumpColl_GetCorners(jsp->colltree, &jsp->colltree->triangles[i], c))
                continue;
            for (const RwV3d& v : c) {
                bound.sup = {std::fmax(bound.sup.x, v.x), std::fmax(bound.sup.y, v.y),
                             std::fmax(bound.sup.z, v.z)};
                bound.inf = {std::fmin(bound.inf.x, v.x), std::fmin(bound.inf.y, v.y),
                             std::fmin(bound.inf.z, v.z)};
            }
        }
        list[0] = jsp;
        env.geom = &env.ienv;
        env.ienv.jsp_count = 1;
        env.ienv.jsp_list = list;
        env.ienv.jsp_bound = &bound;
        env.ienv.jsp_aid = &aid;
        gCurXEnv = &env;
        scene.env = &env;

        // A scene of 2,000 entities over 400 x 400 units around the level, as the grid
        // benchmark has them, one in twenty of them on the level itself; a few big ones go
        // on the oversize list.
        lcg rng;
        ents.resize(kEntities);
        xEntSceneInit();
        for (int i = 0; i < kEntities; i++) {
            xEnt& e = ents[i];
            e.base.id = 1000 + i;
            e.base.baseFlags = XBASE_IS_ENTITY;
            e.gridBound.data = &e;
            e.gridBound.gx = e.gridBound.gz = -1;
            e.collisionType = XENT_COLLTYPE_STATIC;
            e.collCheckMask = 0x10;
            e.bound.type = XBOUND_TYPE_SPHERE;
            const float reach = (i % 20 == 0) ? 19.0f : 200.0f;
            const xVec3 c = {rng.in(-reach, reach), rng.in(0.2f, 3.0f), rng.in(-reach, reach)};
            e.bound.sph.center = c;
            e.bound.sph.r = (i % 100 == 0) ? 4.0f : rng.in(0.1f, 0.4f);
            xEntGrowGlobalBoundingBox(&c);
        }
        xQuickCullInit(&xqc_def_ctrl, xEntGetAllEntsBox());
        for (xEnt& e : ents)
            xBoundUpdate(&e.bound);
        zGridInit(nullptr);
        for (xEnt& e : ents)
            zGridUpdateEnt(&e);
        ok = true;
    }
    ~demoLevel() {
        zGridExit(nullptr);
        gCurXEnv = nullptr;
        xJSP_Destroy(jsp);
        xMemPopBase(level);
        hostRwReset();
        hostBatonRelease();
    }
};

// The CPU time the calling thread has used, in seconds.
double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void BM_SixSlotSphere(benchmark::State& state) {
    demoLevel d;
    if (!d.ok) {
        state.SkipWithError("the demo's level could not be read");
        return;
    }
    // Spheres of the player's size near the floor, the walls and the ramp.
    lcg rng;
    std::vector<xSphere> spheres;
    for (int i = 0; i < kQueries; i++)
        spheres.push_back({{rng.in(-20, 20), rng.in(0.2f, 1.8f), rng.in(-20, 20)}, 0.6f});
    int touching = 0;
    for (const xSphere& s : spheres) {
        xCollis six[6] = {};
        for (xCollis& c : six)
            c.dist = 1e38f;
        touching += xSphereHitsEnv4(&s, &d.env, &g_I3, six) > 0;
    }
    if (touching == 0) {
        state.SkipWithError("no sphere touches the level");
        return;
    }

    // By the CPU time of this thread: on a shared machine the wall time also counts the
    // time it waited for a core, which at a load of 20 or more moves the figure by more
    // than its margin to the aim.
    double seconds = 0.0;
    for (auto _ : state) {
        const double t0 = threadCpuSeconds();
        for (const xSphere& s : spheres) {
            xCollis six[6];
            for (xCollis& c : six) {
                c.flags = 0;
                c.dist = 1e38f;
            }
            benchmark::DoNotOptimize(xSphereHitsEnv4(&s, &d.env, &g_I3, six));
        }
        seconds += threadCpuSeconds() - t0;
    }
    const double us = seconds * 1e6 / (static_cast<double>(state.iterations()) * kQueries);
    benchReport(state, "six-slot sphere against DM01's level, per query", "us_per_query", us,
                kQueryBudgetUs, 0.1, false,
                "BM_SixSlotSphere: CPU time of the thread, mean of 200 iterations of 512 queries");
}
BENCHMARK(BM_SixSlotSphere)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_SceneRay(benchmark::State& state) {
    demoLevel d;
    if (!d.ok) {
        state.SkipWithError("the demo's level could not be read");
        return;
    }
    // Half look down for a floor, half look across the level for 10 units.
    lcg rng;
    std::vector<xRay3> rays;
    for (int i = 0; i < kQueries; i++) {
        const xVec3 o = {rng.in(-19, 19), rng.in(0.5f, 4.0f), rng.in(-19, 19)};
        xVec3 dir = {0, -1, 0};
        if (i % 2) {
            const float a = rng.in(0, 6.2831853f);
            dir = {std::cos(a), rng.in(-0.2f, 0.1f), std::sin(a)};
            dir = dir * (1.0f / dir.length());
        }
        rays.push_back({o, dir, 0.0f, 10.0f, XRAY3_USE_MIN | XRAY3_USE_MAX});
    }
    int entities = 0, level = 0;
    for (xRay3 r : rays) {
        xCollis c = {};
        xRayHitsScene(&d.scene, &r, &c);
        entities += c.optr != nullptr;
        level += (c.flags & XCOLLIS_HIT) && c.optr == nullptr;
    }
    if (entities == 0 || level == 0) {
        state.SkipWithError("the rays find no entity or no level");
        return;
    }

    double seconds = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (const xRay3& r : rays) {
            xRay3 ray = r;
            xCollis c = {};
            xRayHitsScene(&d.scene, &ray, &c);
            benchmark::DoNotOptimize(c);
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    const double us = seconds * 1e6 / (static_cast<double>(state.iterations()) * kQueries);
    benchReport(state, "scene ray over DM01's level in a scene of 2,000 entities, per query",
                "us_per_query", us, kQueryBudgetUs, 0.1, false,
                "BM_SceneRay: wall time, mean of 200 iterations of 512 queries");
}
BENCHMARK(BM_SceneRay)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_EntCollide(benchmark::State& state) {
    demoLevel d;
    if (!d.ok) {
        state.SkipWithError("the demo's level could not be read");
        return;
    }
    d.scene.gravity = -50.0f;
    // The scene's entities as statics and dynamics that enemies collide with and are
    // pushed by.
    for (size_t i = 0; i < d.ents.size(); i++) {
        xEnt& e = d.ents[i];
        e.collisionType = (i % 2) ? XENT_COLLTYPE_DYNAMIC : XENT_COLLTYPE_STATIC;
        e.collCheckMask = 0x18;
        e.collPenMask = 0x18;
        e.collisionLevel = 4;
    }
    // Enemy-sized spheres resting on the floor, the ramp and the platform, some against the
    // walls, each with its record, frame and model, collecting and pushed by everything.
    struct mover {
        xEnt ent;
        xEntFrame frame;
        xEntCollis coll;
        xModelInstance model;
        xVec3 start;
    };
    std::vector<mover> movers(kMovers);
    lcg rng;
    for (int i = 0; i < kMovers; i++) {
        mover& m = movers[i];
        m = {};
        const float r = rng.in(0.5f, 0.7f);
        const float x = rng.in(-19.4f, 19.4f), z = rng.in(-19.4f, 19.4f);
        float floor = 0.0f;
        if (z > 10.0f && z < 14.0f && x > 6.0f)
            floor = x < 12.0f ? 0.25f * (x - 6.0f) : (x < 16.0f ? 1.5f : 0.0f);
        m.start = {x, floor + r - 0.05f, z};
        m.ent.base.id = 50000 + i;
        m.ent.collisionType = XENT_COLLTYPE_NPC;
        m.ent.model = &m.model;
        m.ent.frame = &m.frame;
        m.ent.collis = &m.coll;
        m.coll.chk_flags = 0x2E;
        m.coll.pen_flags = 0x2E;
        m.frame.transform = g_I3;
        xBoundMakeSphere(m.ent.bound, m.start, r);
    }
    auto pass = [&movers, &d] {
        for (mover& m : movers) {
            m.frame.transform.pos = m.start;
            m.frame.prevTransform.pos = m.start;
            m.frame.velocity = {0, -1, 0};
            xEntCollide(&m.ent, &d.scene, 1.0f / 60.0f);
        }
    };
    pass();
    int contacts = 0, entities = 0;
    for (const mover& m : movers) {
        contacts += m.coll.next_slot - 6;
        entities += m.coll.env_start - 6;
    }
    if (contacts < kMovers || entities == 0) {
        state.SkipWithError("the movers meet too little of the level or the entities");
        return;
    }

    double seconds = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        pass();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(movers.data());
    }
    const double us = seconds * 1e6 / (static_cast<double>(state.iterations()) * kMovers);
    benchReport(state,
                "entity collision of 100 sphere movers on DM01's level among 2,000 entities, "
                "per call",
                "us_per_call", us, kCollideBudgetUs, 0.1, false,
                "BM_EntCollide: wall time, mean of 200 passes of 100 movers");
}
BENCHMARK(BM_EntCollide)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace
