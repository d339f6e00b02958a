// A frame of the out-of-bounds rescue's fade: the half-black quad over the 512 x 480 frame,
// the held figure's ghost in its depth and colour passes, and the hand drawn flat over it.
// The figure is the process's CPU time per frame on one drawing thread, up to the end of the
// drawing, against the video frame (aim: 0.25, as for the demo frame).
#include "benchMain.h"
#include "benchDemoLevel.h"
#include "benchScenes.h"

#include "core/entity/xEnt.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerOOBState.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRender.h"
#include "host/gfx/hostRenderTiles.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwFrame.h"
#include "platform/model/iModel.h"
#include "tools/lib/mdlWriter.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// The demo's hand: palm, thumb, four fingers and the arm, as rwmodel writes it.
mdlClump handModel() {
    mdlClump c;
    c.frames.push_back(mdlFrame{});
    mdlGeometry g;
    mdlMaterial m;
    m.rgba = {236, 188, 150, 255};
    g.materials.push_back(m);
    g.modulate = true;
    g.lit = false;
    mdlAddBox(g, {-0.22f, -1.45f, -0.05f}, {0.22f, 0.15f, 0.05f}, 0);
    mdlAddBox(g, {-0.3f, 0.1f, -0.05f}, {0.3f, 0.37f, 0.05f}, 0);
    mdlAddBox(g, {-0.42f, 0.13f, -0.04f}, {-0.3f, 0.45f, 0.04f}, 0);
    for (int k = 0; k < 4; k++) {
        const float x = -0.3f + 0.155f * static_cast<float>(k);
        mdlAddBox(g, {x, 0.37f, -0.04f}, {x + 0.135f, 0.71f, 0.04f}, 0);
    }
    c.geometries.push_back(std::move(g));
    c.atomics.push_back({0, 0});
    return c;
}

RpAtomic* readModel(const mdlClump& clump, std::vector<uint8_t>& bytes) {
    bytes = mdlWriteClump(clump);
    return iModelFileNew(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void BM_RescueFadeFrame(benchmark::State& state) {
    benchKit& kit = benchTheKit();
    xMemInit();
    xMemPushBase();
    std::vector<uint8_t> figureBytes, handBytes;
    RpAtomic* figure = readModel(mdlFigure(), figureBytes);
    RpAtomic* hand = readModel(handModel(), handBytes);
    if (figure == nullptr || hand == nullptr) {
        state.SkipWithError("the models could not be read");
        xMemPopBase(-1);
        return;
    }
    xModelInit();
    xModelPoolInit(4, 16);

    // The held figure 3 units in front of the camera, evaluated once in its rest pose.
    xEnt player = {};
    player.model = xEntLoadModel(nullptr, figure, nullptr);
    if (player.model == nullptr || player.model->Mat == nullptr) {
        state.SkipWithError("no model instance");
        xMemPopBase(-1);
        return;
    }
    player.model->Mat[0].pos = {0.0f, -0.9f, 3.0f};
    xModelEval(player.model);
    player.model->Flags |= XMODEL_BOUNDED;
    xEnt* const savedPlayer = globals.player.ent;
    globals.player.ent = &player;

    using namespace oob_state;
    init();
    OOBState::shared.holding = 1;
    OOBState::shared.fade = 0.5f;
    OOBState::shared.hand = xEntLoadModel(nullptr, hand, nullptr);
    OOBState::shared.hand_shown = 1;
    OOBState::shared.hand_loc = OOBState::fixed.in_loc;

    RwFrameSetIdentity(kit.frame);
    const int before = hostRenderGetThreads();
    hostRenderSetThreads(1);
    const RwRGBA grey{90, 110, 130, 255};
    double seconds = 0.0;
    int64_t frames = 0;
    for (auto _ : state) {
        RwCameraClear(kit.camera, &grey, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        const double t0 = benchCpuSeconds();
        RwCameraBeginUpdate(kit.camera);
        fx_render();
        RwCameraEndUpdate(kit.camera);
        seconds += benchCpuSeconds() - t0;
        frames++;
    }
    hostRenderSetThreads(before);
    OOBState::shared = OOBState::shared_type{};
    globals.player.ent = savedPlayer;
    xModelInit();
    xMemPopBase(-1);
    benchReport(state, "a frame of the rescue's fade (quad, the ghost's two passes, the hand)",
                "ms", seconds * 1e3 / static_cast<double>(frames), kVideoFrameMs, 0.25, false,
                "BM_RescueFadeFrame: CPU time of the process, mean over the library's iterations, "
                "one drawing thread");
}
BENCHMARK(BM_RescueFadeFrame)->Unit(benchmark::kMillisecond);

} // namespace
