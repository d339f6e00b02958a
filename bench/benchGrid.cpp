// The stacking ray in a scene of 2,000 entities: the ray walks the entity grids, against a
// scan that tests the bound of every entity. The figure is the ratio of the two times.
#include "benchMain.h"

#include "core/collision/xBound.h"
#include "core/collision/xCollide.h"
#include "core/collision/xGrid.h"
#include "core/collision/xQuickCull.h"
#include "core/entity/xEnt.h"
#include "core/mem/xMemMgr.h"
#include "game/entity/zGrid.h"
#include "host/os/hostOS.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace {

constexpr int kEntities = 2000;
constexpr int kRays = 256;
constexpr float kArea = 400.0f; // x and z from -200 to 200

// A small deterministic generator, so every run measures the same scene.
struct lcg {
    uint32_t s = 12345;
    float next() {
        s = s * 1664525u + 1013904223u;
        return static_cast<float>(s >> 8) / static_cast<float>(1u << 24);
    }
};

xRay3 downRay(float x, float z) {
    return {{x, 10.0f, z}, {0, -1, 0}, 0.0f, 20.0f, XRAY3_USE_MIN | XRAY3_USE_MAX};
}

// What the ray did before the grids: every entity's bound, filtered the same way.
bool scanEveryBound(std::vector<xEnt>& ents, const xRay3& ray, xCollis& c) {
    c.flags = XCOLLIS_REQ_DIST;
    c.dist = 1e38f;
    for (xEnt& e : ents) {
        if ((e.collCheckMask & 0x10) == 0 || (e.collisionType & 0x26) == 0)
            continue;
        xCollis scratch{};
        scratch.flags = XCOLLIS_REQ_DIST;
        xRayHitsBound(&ray, &e.bound, &scratch);
        if ((scratch.flags & XCOLLIS_HIT) && scratch.dist <= c.dist) {
            c = scratch;
            c.optr = &e;
        }
    }
    return c.optr != nullptr;
}

void BM_StackingRay(benchmark::State& state) {
    OSInit();
    xMemInit();
    const int level = xMemPushBase();
    std::vector<xEnt> ents(kEntities);
    lcg rng;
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
        xVec3 c = {(rng.next() - 0.5f) * kArea, rng.next() * 4.0f - 6.0f,
                   (rng.next() - 0.5f) * kArea};
        e.bound.sph.center = c;
        // A few big ones, filed on the oversize list.
        e.bound.sph.r = (i % 100 == 0) ? 8.0f : 0.5f + rng.next();
        xEntGrowGlobalBoundingBox(&c);
    }
    // As at a scene's start: the quick-cull lattice over the entities, their codes on it,
    // then the grids.
    xQuickCullInit(&xqc_def_ctrl, xEntGetAllEntsBox());
    for (xEnt& e : ents)
        xBoundUpdate(&e.bound);
    zGridInit(nullptr);
    for (xEnt& e : ents)
        zGridUpdateEnt(&e);

    std::vector<xRay3> rays;
    for (int i = 0; i < kRays; i++)
        rays.push_back(downRay((rng.next() - 0.5f) * kArea, (rng.next() - 0.5f) * kArea));

    // Both find the same entities.
    for (const xRay3& r : rays) {
        xRay3 ray = r;
        xCollis a{}, b{};
        xRayHitsSceneFlags(nullptr, &ray, &a, 0x10, 0x26);
        scanEveryBound(ents, r, b);
        if (a.optr != b.optr) {
            state.SkipWithError("the grid walk and the scan disagree");
            return;
        }
    }

    double gridSeconds = 0.0, scanSeconds = 0.0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (const xRay3& r : rays) {
            xRay3 ray = r;
            xCollis c{};
            xRayHitsSceneFlags(nullptr, &ray, &c, 0x10, 0x26);
            benchmark::DoNotOptimize(c);
        }
        auto t1 = std::chrono::steady_clock::now();
        for (const xRay3& r : rays) {
            xCollis c{};
            benchmark::DoNotOptimize(scanEveryBound(ents, r, c));
        }
        auto t2 = std::chrono::steady_clock::now();
        gridSeconds += std::chrono::duration<double>(t1 - t0).count();
        scanSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    zGridExit(nullptr);
    xMemPopBase(level);
    const double perRayUs = gridSeconds * 1e6 / (static_cast<double>(state.iterations()) * kRays);
    state.counters["grid_us_per_ray"] = perRayUs;
    benchReport(state, "stacking ray in 2,000 entities, grid walk against a scan of every bound",
                "time_ratio", gridSeconds / scanSeconds, 1.0, 0.1, false,
                "BM_StackingRay: wall time of 256 rays each way, summed over 50 iterations");
}
BENCHMARK(BM_StackingRay)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace
