// The second character's lasso drawn for one frame: a 43-piece rope with its loop, and a
// 10-segment tongue with its rings, normals and per-vertex lighting. The vertices are built
// and lit and handed to the kit without a camera in update, so the figure is the CPU's
// building and lighting alone, against the video frame.
#include "benchMain.h"
#include "benchDemoLevel.h"
#include "benchScenes.h"

#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "game/player/zLasso.h"
#include "game/player/zQelTongue.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRwEngine.h"
#include "host/gfx/hostRwFrame.h"
#include "host/os/hostOS.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// A rigid atomic whose vertices are the points given (the tongue's tags bind to them).
RpAtomic* pointsAtomic(const std::vector<xVec3>& points) {
    const int n = static_cast<int>(points.size());
    // The geometry has one vertex per point and one triangle over vertices 0, 1 and 2, so it needs
    // at least three points. The mouth has 14, the tip 12 and the hitch 3.
    RpGeometry* g = RpGeometryCreate(n, 1, rpGEOMETRYLIGHT | rpGEOMETRYNORMALS);
    RpMorphTarget* mt = RpGeometryGetMorphTarget(g, 0);
    for (int i = 0; i < n; i++) {
        mt->verts[i] = {points[i].x, points[i].y, points[i].z};
        // Every normal points along +Y.
        mt->normals[i] = {0.0f, 1.0f, 0.0f};
    }
    for (int i = 0; i < 3; i++)
        g->triangles[0].vertIndex[i] = static_cast<RwUInt16>(i);
    RpMaterial* m = RpMaterialCreate();
    hostRpGeometryAddMaterial(g, m);
    RpMaterialDestroy(m);
    // The bounding sphere is computed after the vertices are written, so it encloses the points.
    hostRpGeometryComputeSphere(g);
    RpAtomic* a = RpAtomicCreate();
    RpAtomicSetGeometry(a, g, 0);
    RpGeometryDestroy(g);
    // Each atomic gets a frame of its own.
    RpAtomicSetFrame(a, RwFrameCreate());
    return a;
}

void BM_LassoAndTongue(benchmark::State& state) {
    OSInit();
    xMemInit();
    xMemPushBase();
    hostRwReset();
    // The engine is started before any atomic is made, and a failure skips the benchmark with
    // nothing built.
    if (!benchStartEngine()) {
        state.SkipWithError("the rendering kit did not start");
        return;
    }
    std::vector<xVec3> mouth = {
        {0.0f, 0.924f, -0.132f},   {-0.027f, 0.928f, -0.128f}, {-0.063f, 0.927f, -0.116f},
        {-0.069f, 0.91f, -0.098f}, {-0.064f, 0.899f, -0.081f}, {-0.031f, 0.885f, -0.079f},
        {0.0f, 0.88f, -0.08f},     {0.031f, 0.882f, -0.075f},  {0.061f, 0.894f, -0.081f},
        {0.07f, 0.905f, -0.098f},  {0.063f, 0.927f, -0.116f},  {0.027f, 0.928f, -0.128f},
        {0.0f, 0.92f, 0.092f},     {0.0f, 0.92f, 0.102f}};
    std::vector<xVec3> tip = {
        {0.0f, 0.018f, -0.122f},    {-0.027f, 0.022f, -0.118f},  {-0.063f, 0.021f, -0.106f},
        {-0.069f, 0.005f, -0.088f}, {-0.064f, -0.007f, -0.072f}, {-0.031f, -0.021f, -0.07f},
        {0.0f, -0.025f, -0.071f},   {0.031f, -0.024f, -0.065f},  {0.061f, -0.012f, -0.072f},
        {0.07f, -0.001f, -0.088f},  {0.063f, 0.021f, -0.106f},   {0.027f, 0.022f, -0.118f}};
    xMat4x3 bodyMat = g_I3, hitchMat = g_I3;
    hitchMat.pos = {0.0f, 0.92f, 3.0f}; // a tongue of ten segments
    xModelInstance body = {}, hitch = {};
    body.Atomic = pointsAtomic(mouth);
    body.Mat = &bodyMat;
    hitch.Atomic = pointsAtomic({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}});
    hitch.Mat = &hitchMat;
    RpAtomic* tipAtomic = pointsAtomic(tip);
    xEnt target = {};
    target.model = &hitch;
    // The player's lasso target is a global, so the old one is put back on both exits below.
    xEnt* const savedTarget = globals.player.lassoTarget;
    globals.player.lassoTarget = &target;

    zLasso rope = {}, tongue = {};
    zLasso_Init(&rope, &body, -0.599f, 0.645f, 0.051f);
    rope.anchorHistory[0] = {0.0f, 43.0f, 0.0f}; // 43 units above the honda: 43 pieces
    // The loop is a circle of radius 0.5 about (-0.5, 0, 0) with its axis along +Y.
    rope.center = {-0.5f, 0.0f, 0.0f};
    rope.axis = {0.0f, 1.0f, 0.0f};
    rope.radius = 0.5f;
    rope.slack = 0.5f;
    zLasso_Init(&tongue, &body, -0.599f, 0.645f, 0.051f);
    zQelTongue_InitWithTip(&tongue, &body, tipAtomic);
    tongue.tongueBlend = 1.0f;
    // The tongue is rendered before the rope so that sQelTongueLastCount is read from the tongue's
    // draw. One less than that count is taken as its segment count.
    zLasso_Render(&tongue);
    const int32_t segments = sQelTongueLastCount - 1;
    zLasso_Render(&rope);
    // zLasso_LastVertCount is read just after the rope's render: 8 × 43 + 2 + 120 = 466 vertices
    // are expected. Either size being off skips the benchmark rather than timing a different load.
    if (segments != 10 || zLasso_LastVertCount() != 8 * 43 + 2 + 120) {
        state.SkipWithError("the tongue or the rope is not the size measured");
        globals.player.lassoTarget = savedTarget;
        return;
    }

    double seconds = 0.0;
    // Only the two renders are timed with benchCpuSeconds; the loop's own overhead falls outside
    // t0.
    for (auto _ : state) {
        const double t0 = benchCpuSeconds();
        zLasso_Render(&rope);
        zLasso_Render(&tongue);
        seconds += benchCpuSeconds() - t0;
        // DoNotOptimize on the tongue's first vertex keeps the building from being optimized away.
        benchmark::DoNotOptimize(sQelTongueLastVec[0]);
    }
    globals.player.lassoTarget = savedTarget;
    // The CPU seconds are summed over the iterations, then turned into mean milliseconds per
    // frame.
    const double ms = seconds * 1e3 / double(state.iterations());
    benchReport(state, "building and lighting a 10-segment tongue and a 43-piece rope", "frame_ms",
                ms, kVideoFrameMs, 0.01, false,
                "BM_LassoAndTongue: CPU time, mean over the iterations of one frame's drawing");
}

} // namespace

// A fixed 5,000 iterations make the mean's count the same on every run.
BENCHMARK(BM_LassoAndTongue)->Iterations(5000);
