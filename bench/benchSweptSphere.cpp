// The swept sphere through the scene: seeded moves of 2 units with a sphere of radius 0.5
// over the demo scene's level, among 2,000 entities filed in the grids, each tested with the
// scene driver (level, main, oversize and enemy grids). The figure is the time of one query
// against a thousandth of the video frame.
#include "benchDemoLevel.h"
#include "benchMain.h"
#include "benchScenes.h"

#include "core/collision/xBound.h"
#include "core/collision/xQuickCull.h"
#include "core/collision/xSweptSphere.h"
#include "core/entity/xEnt.h"
#include "core/env/xEnv.h"
#include "core/env/xJSP.h"
#include "core/mem/xMemMgr.h"
#include "core/scene/xScene.h"
#include "game/entity/zGrid.h"
#include "host/gfx/hostRwEngine.h"
#include "host/os/hostOS.h"
#include "tools/lib/jspWriter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kEntities = 2000;
constexpr int kMoves = 1024;
constexpr float kArea = 400.0f; // entities over x and z from -200 to 200

// A fixed-seed linear congruential generator, so each run builds the same entities and moves. The
// top 24 bits over 2^24 give a value in [0, 1).
struct lcg {
    uint32_t s = 24680;
    float next() {
        s = s * 1664525u + 1013904223u;
        return static_cast<float>(s >> 8) / static_cast<float>(1u << 24);
    }
};

void BM_SweptSphereScene(benchmark::State& state) {
    OSInit();
    xMemInit();
    const int memLevel = xMemPushBase();
    hostRwReset();
    // The engine must be running before the demo level can be loaded.
    if (!benchStartEngine()) {
        state.SkipWithError("the rendering kit did not start");
        return;
    }
    {
        benchDemoLevel level;
        if (!level.load("DM01")) {
            state.SkipWithError("the demo level could not be read");
            return;
        }
        xScene scene = {};
        scene.env = &level.env;

        // Spheres and boxes of the usual sizes; one in ten an enemy, one in a hundred big
        // enough for the oversize grid.
        std::vector<xEnt> ents(kEntities);
        lcg rng;
        xEntSceneInit();
        for (int i = 0; i < kEntities; i++) {
            xEnt& e = ents[size_t(i)];
            e.base.id = 5000 + i;
            e.base.baseFlags = XBASE_IS_ENTITY;
            e.gridBound.data = &e;
            e.gridBound.gx = e.gridBound.gz = -1;
            // Indices 3, 13, 23 and so on give 200 enemies among the 2,000, with a narrower check
            // mask than the static entities.
            const bool npc = i % 10 == 3;
            e.collisionType = npc ? XENT_COLLTYPE_NPC : XENT_COLLTYPE_STATIC;
            e.collCheckMask = npc ? 0x10 : 0x18;
            e.collPenMask = e.collCheckMask;
            e.collisionLevel = 4;
            // The centre has x and z in [-200, 200) and y in [0, 3).
            const xVec3 c = {(rng.next() - 0.5f) * kArea, rng.next() * 3.0f,
                             (rng.next() - 0.5f) * kArea};
            // Indices 0, 100 and so on give 20 entities of radius 8, all spheres since those
            // indices are even. The others have radius 0.3 to 1.3.
            const float r = (i % 100 == 0) ? 8.0f : 0.3f + rng.next();
            if (i % 2 == 0) {
                e.bound.type = XBOUND_TYPE_SPHERE;
                e.bound.sph.center = c;
                e.bound.sph.r = r;
            } else {
                e.bound.type = XBOUND_TYPE_BOX;
                e.bound.box.box.upper = c + xVec3{r, r, r};
                e.bound.box.box.lower = c - xVec3{r, r, r};
            }
            // Only the centre grows the global box; the quick-cull control is then built from that
            // box once every entity has added its centre.
            xEntGrowGlobalBoundingBox(&c);
        }
        xQuickCullInit(&xqc_def_ctrl, xEntGetAllEntsBox());
        for (xEnt& e : ents)
            xBoundUpdate(&e.bound);
        // The grids are set up before any entity is filed, and each bound is already updated.
        zGridInit(nullptr);
        for (xEnt& e : ents)
            zGridUpdateEnt(&e);

        // Moves of 2 over the level, resting on the floor or up to 2 above it.
        struct move {
            xVec3 start, end;
        };
        std::vector<move> moves;
        for (int i = 0; i < kMoves; i++) {
            // The start has x and z in [-19, 19) and y in [0.5, 2.5). With radius 0.5, a y of 0.5
            // puts the bottom of the sphere at 0.
            const xVec3 s = {(rng.next() - 0.5f) * 38.0f, 0.5f + 2.0f * rng.next(),
                             (rng.next() - 0.5f) * 38.0f};
            const float yaw = rng.next() * 6.2831853f, pitch = (rng.next() - 0.5f) * 1.0f;
            // A unit direction with yaw over the full circle and pitch in [-0.5, 0.5) radians;
            // scaled by 2 below.
            const xVec3 d = {std::cos(pitch) * std::cos(yaw), std::sin(pitch),
                             std::cos(pitch) * std::sin(yaw)};
            moves.push_back({s, s + d * 2.0f});
        }
        // Both kinds of obstacle are met.
        int levelHits = 0, entityHits = 0;
        // An untimed pass over the same moves, used to check that both kinds of obstacle are hit.
        for (const move& m : moves) {
            xSweptSphere sws;
            xSweptSpherePrepare(&sws, &m.start, &m.end, 0.5f);
            xSweptSphereToScene(&sws, &scene, nullptr, 0x10, 0);
            xSweptSphereGetResults(&sws);
            // A hit counts as the level's only when a level part was hit and no entity was.
            levelHits += sws.hit && sws.hit_jsp != nullptr && sws.hit_ent == nullptr;
            entityHits += sws.hit && sws.hit_ent != nullptr;
        }
        if (levelHits == 0 || entityHits == 0) {
            state.SkipWithError("the moves meet no level or no entity");
            // The grids are torn down on this early exit as well.
            zGridExit(nullptr);
            return;
        }

        double seconds = 0.0;
        for (auto _ : state) {
            const auto t0 = std::chrono::steady_clock::now();
            for (const move& m : moves) {
                xSweptSphere sws;
                xSweptSpherePrepare(&sws, &m.start, &m.end, 0.5f);
                xSweptSphereToScene(&sws, &scene, nullptr, 0x10, 0);
                xSweptSphereGetResults(&sws);
                benchmark::DoNotOptimize(sws.hit_pos);
            }
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
        zGridExit(nullptr);
        // Per-sweep time in microseconds. For example, 0.512 s over 50 iterations of 1,024 sweeps
        // gives 10 us.
        const double perQueryUs =
            seconds * 1e6 / (static_cast<double>(state.iterations()) * kMoves);
        state.counters["level_hits"] = levelHits;
        state.counters["entity_hits"] = entityHits;
        // Frame milliseconds times 1,000 give microseconds; dividing by 1,000 gives a thousandth
        // of the frame.
        benchReport(state, "swept sphere through the demo level among 2,000 entities, per query",
                    "query_us", perQueryUs, kVideoFrameMs * 1000.0 / 1000.0, 0.2, false,
                    "BM_SweptSphereScene: wall time, mean of 50 iterations of 1,024 sweeps");
    }
    hostRwReset();
    xMemPopBase(memLevel);
}
BENCHMARK(BM_SweptSphereScene)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace
