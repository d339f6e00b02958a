// Zorvath's point-of-view beam without drawing: each frame the beam's ray test against the
// figure and five deflectors (bound, then mesh), once aimed past the figure and once on it,
// the tubes of a shot whose chain runs through all five deflectors into the bucket (ten
// tubes), and every tube's vertices. The figure is the frame's share of that work.
#include "benchMain.h"

#include "core/base/xBaseKind.h"
#include "core/collision/xBound.h"
#include "core/entity/xEnt.h"
#include "core/math/xMath3.h"
#include "core/model/xModel.h"
#include "game/boss/zNMEZorvathBeam.h"
#include "game/entity/zEntSimpleObj.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRwEngine.h"
#include "host/gfx/hostRwIm3D.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace {

// An entity of one plate of two triangles facing -z at `pos`, with a sphere bound.
struct plateEnt {
    // The two triangles split the square along its diagonal from vertex 0 to vertex 2; the plate
    // spans ±1 in x and y about `pos`.
    RwV3d verts[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    RpTriangle tris[2] = {{{0, 2, 1}, 0}, {{0, 3, 2}, 0}};
    RpMorphTarget morph{};
    RpGeometry geom{};
    RpAtomic atomic{};
    RwFrame* frame = nullptr;
    xMat4x3 root = g_I3;
    xModelInstance inst{};
    xEnt ent{};
    explicit plateEnt(const xVec3& pos) {
        morph.verts = verts;
        geom.numTriangles = 2;
        geom.numVertices = 4;
        geom.numMorphTargets = 1;
        geom.triangles = tris;
        geom.morphTarget = &morph;
        atomic.object.type = rpATOMIC;
        atomic.geometry = &geom;
        // Each plate owns its frame: the destructor detaches it from the atomic before destroying
        // it, and copying is deleted so no frame is destroyed twice.
        frame = RwFrameCreate();
        hostRwObjectSetFrame(&atomic.object, frame);
        inst.Atomic = &atomic;
        inst.Mat = &root;
        // This single matrix places the plate; the beam view reads the deflectors' positions from
        // it through `Mat[0]`.
        root.pos = pos;
        ent.base.kind = &zEntSimpleObjKind;
        ent.model = &inst;
        ent.bound.type = XBOUND_TYPE_SPHERE;
        ent.bound.sph.center = pos;
        // A radius of 1.5 covers the plate's corners, which lie √2 ≈ 1.41 from its centre.
        ent.bound.sph.r = 1.5f;
    }
    ~plateEnt() {
        hostRwObjectSetFrame(&atomic.object, nullptr);
        RwFrameDestroy(frame);
    }
    plateEnt(const plateEnt&) = delete;
    plateEnt& operator=(const plateEnt&) = delete;
};

void BM_ZorvathBeam(benchmark::State& state) {
    plateEnt figure({0, 1, 12});
    // d4 stands behind the figure at z=30; the other four lie between the fire point and the
    // figure.
    plateEnt d0({-4, 1, 6}), d1({2, 1, 8}), d2({-6, 1, 3}), d3({6, 1, 4}), d4({0, 1, 30});
    xEnt* const deflectors[5] = {&d0.ent, &d1.ent, &d2.ent, &d3.ent, &d4.ent};
    const xVec3 figurePoint = {-0.04f, 0.6f, 0.13f};

    xVec3 tags[13] = {};
    tags[0] = {0, 4, 0};
    tags[2] = {0.8f, 4, 0};
    tags[3] = {-0.8f, 4, 0};
    // k&1 gives x = 0.5, -0.5, 0.5, -0.5 and k&2 gives z = -1, 1, 1, -1 for k = 9…12, so the four
    // tags mark the corners of a 1×2 rectangle at height 6.
    for (int k = 9; k <= 12; k++)
        tags[k] = {float(k & 1) - 0.5f, 6, float(k & 2) - 1.0f};
    const xVec3 points[3] = {{0.005f, -0.01f, 5.976f}, {0.656f, -0.01f, 5.786f},
                             {-0.645f, -0.01f, 5.794f}};
    xMat4x3 fire = g_I3;
    fire.pos = {0, 1, 0};
    xVec3 bucket = {};
    // Cleared again before each frame's tube pass, so no frame starts with the bucket point of the
    // one before.
    uint8_t bucketValid = 0;
    Zorvath::BeamView view{};
    view.fireMat = &fire;
    view.beamPoints = points;
    view.tags = tags;
    view.beamLevel = 1.0f;
    view.firstUpright = 6;
    view.deflectorPoint = {0, 0.922f, 0.05f};
    for (int i = 0; i < 5; i++)
        view.deflectors[i] = &deflectors[i]->model->Mat[0];
    view.bucketPoint = &bucket;
    view.bucketPointValid = &bucketValid;

    // Every tube writes from the buffer's start with the full 600 as capacity, so the buffer holds
    // only the last tube's vertices; the returned counts are what gets summed.
    std::vector<RwIm3DVertex> verts(600);
    int64_t vertices = 0;
    int64_t reflections = 0;
    double seconds = 0.0;
    float age = 0.0f;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        // Past the figure onto a deflector, then on it.
        xRay3 past = {{1.5f, 1, 0}, {0, 0, 1}, 0.0f, 40.0f, XRAY3_USE_MIN | XRAY3_USE_MAX};
        int32_t aimed = 0;
        xVec3 normal;
        // At x=1.5 the ray just touches the figure's sphere but passes outside its plate, and it
        // meets d1 (x from 1 to 3) at z=8 first; only this test's return is added to the
        // reflections.
        reflections += Zorvath::BeamCollide(&past, &aimed, &normal, nullptr, &figure.ent, deflectors,
                                            0.6f, figurePoint);
        xRay3 on = {{0, 1, 0}, {0, 0, 1}, 0.0f, 40.0f, XRAY3_USE_MIN | XRAY3_USE_MAX};
        aimed = 1;
        Zorvath::BeamCollide(&on, &aimed, &normal, nullptr, &figure.ent, deflectors, 0.6f,
                             figurePoint);
        // The second test takes the ray by pointer, so max_t is as that test left it; at x=0 the
        // first plate ahead is the figure at z=12.
        view.beamEnd = on.origin + on.dir * on.max_t;
        view.beamAge = age;
        // This is ten times the 60 Hz clock: after six frames the age is 1.0.
        age += 10.0f / 60.0f;
        bucketValid = 0;
        Zorvath::BeamTube tubes[Zorvath::kBeamTubesMax];
        const int32_t n = Zorvath::BeamTubes(view, tubes);
        for (int32_t i = 0; i < n; i++) {
            const Zorvath::BeamTube& t = tubes[i];
            vertices += Zorvath::TubeVertices(verts.data(), int32_t(verts.size()), t.a, t.b, t.axis,
                                              nullptr, nullptr, t.radiusA, t.radiusB, t.colour,
                                              t.uA, t.uB, 0.0f, 1.0f, t.segments, Zorvath::kBeamSides);
        }
        // This keeps the vertex writes from being optimised away inside the timed span.
        benchmark::DoNotOptimize(verts.data());
        auto t1 = std::chrono::steady_clock::now();
        seconds += std::chrono::duration<double>(t1 - t0).count();
    }
    state.counters["vertices"] = double(vertices) / double(state.iterations());
    // If the past-the-figure ray never reflected, the counts describe a different run, so no
    // figure is reported.
    if (reflections == 0) {
        state.SkipWithError("the beam never met a deflector: the test did not run");
        return;
    }
    const double ms = seconds * 1e3 / static_cast<double>(state.iterations());
    benchReport(state,
                "Zorvath's point-of-view beam: two ray tests against the figure and five "
                "deflectors, the chain and ten tubes' vertices, no drawing",
                "frame_ms", ms, kVideoFrameMs, 0.005, false,
                "BM_ZorvathBeam: wall time of a frame, mean of 20,000 frames");
}

} // namespace

BENCHMARK(BM_ZorvathBeam)->Unit(benchmark::kMicrosecond)->Iterations(20000);
