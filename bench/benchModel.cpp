// Software skinning of the walking figure's vertices (what animated collision does each
// frame), in vertices a second against 20 million.
#include "benchMain.h"

#include "core/mem/xMemMgr.h"
#include "host/gfx/hostRwMatrix.h"
#include "host/os/hostOS.h"
#include "platform/model/iModel.h"
#include "tools/lib/mdlWriter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

// The figure is written into memory, loaded as a skinned atomic, and all of its vertices are
// skinned under one fixed pose each iteration.
void BM_SkinnedVertices(benchmark::State& state) {
    OSInit();
    xMemInit();
    std::vector<uint8_t> bytes = mdlWriteClump(mdlFigure());
    RpAtomic* atomic = iModelFileNew(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // A figure that fails to load skips the benchmark before any matrix is built.
    if (atomic == nullptr) {
        state.SkipWithError("the figure did not load");
        return;
    }
    const uint32_t n = iModelVertCount(atomic);
    // A pose: every bone at its joint, turned a little, the root moved.
    RwMatrix mats[1 + MDL_FIGURE_BONES];
    RwMatrixSetIdentity(&mats[0]);
    mats[0].pos = {3, 0, 4};
    const RwV3d axis = {0, 1, 0};
    for (int b = 0; b < MDL_FIGURE_BONES; b++) {
        const mdlVec3 j = mdlFigureJoint(b);
        RwMatrixSetIdentity(&mats[b + 1]);
        // Bone b is turned 10 × b degrees about Y, so bone 3 is turned 30°, then placed at its
        // joint.
        RwMatrixRotate(&mats[b + 1], &axis, 10.0f * b, rwCOMBINEREPLACE);
        mats[b + 1].pos = {j.x, j.y, j.z};
    }
    std::vector<xVec3> out(n);
    uint64_t vertices = 0;
    // The clock is read once around the whole loop, so the library's loop overhead is counted with
    // the skinning.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // The returned count is summed, so the rate counts the vertices actually skinned.
        vertices += iModelVertEval(atomic, 0, n, mats, nullptr, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    iModelUnload(atomic);
    // Worked example: 40 million vertices in 2 s gives 20, a ratio of 1 against the budget. Zero
    // seconds gives 0, which benchReport refuses.
    const double millions = seconds > 0 ? static_cast<double>(vertices) / seconds / 1e6 : 0.0;
    benchReport(state, "software skinning of the figure's vertices, millions a second",
                "Mvertices_per_s", millions, 20.0, 1.0, true,
                "BM_SkinnedVertices: wall time, mean of the library's iterations (0.5 s or more)");
}
BENCHMARK(BM_SkinnedVertices)->Unit(benchmark::kMicrosecond);

} // namespace
