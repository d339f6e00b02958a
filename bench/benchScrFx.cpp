// The screen effects of one frame, by wall time up to the end of the drawing: the global
// fade, two screen-fade objects fading, ten point glares ahead of the camera and the
// letterbox bars, updated and drawn over the 512 x 480 frame (aim: 0.06 of the video frame
// or less).
#include "benchMain.h"
#include "benchScenes.h"

#include "core/base/xBaseKind.h"
#include "core/event/xEvent.h"
#include "core/fx/xScrFx.h"
#include "core/fx/xScreenFade.h"
#include "host/gfx/hostRender.h"
#include "host/gfx/hostRenderTiles.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwFrame.h"
#include "host/gfx/hostRwRenderState.h"
#include "platform/render/iScrFX.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <vector>

namespace {

std::array<xScreenFade, 2> sFades;

void BM_ScreenEffectsFrame(benchmark::State& state) {
    benchKit& kit = benchTheKit();

    // Two black fade objects whose fade down lasts far longer than the run.
    static std::array<std::array<uint8_t, 32>, 2> records{};
    for (size_t i = 0; i < sFades.size(); i++) {
        std::array<uint8_t, 32>& r = records[i];
        r = {};
        r[3] = static_cast<uint8_t>(i + 1); // id
        r[4] = 110;
        r[19] = 255;                  // alpha
        r[20] = r[24] = r[28] = 0x44; // 1000 s each
        r[21] = r[25] = r[29] = 0x7A;
        xScreenFade::load(sFades[i], xAssetView(r.data(), 32));
        sFades[i].base.kind = &xScreenFadeKind;
        sFades[i].base.eventFunc(nullptr, &sFades[i].base, XEVENT_START_FADE, nullptr,
                                 xParamWidget::none(), 0);
    }
    xScrFxGameHooks hooks{};
    hooks.frameTime = [] { return 1.0f / 60.0f; };
    hooks.screenFades = [](int32_t* count) {
        *count = static_cast<int32_t>(sFades.size());
        return sFades.data();
    };
    xScrFxSetGameHooks(hooks);
    xScrFxInit();
    xScrFX_PulseGlaresReset();

    // The global fade, half-way to black over a long time, and the bars.
    xScrFxFade(&g_CLEAR, &g_BLACK, 1000.0f, 1);
    xScrFxLetterBoxSetSize(40.0f);
    xScrFxLetterbox(1);

    // The camera at the origin looking along +z; ten glares of the pickups' size (1 unit) a
    // few units ahead of it.
    xMat4x3 camera{};
    camera.right = {1, 0, 0};
    camera.up = {0, 1, 0};
    camera.at = {0, 0, 1};
    RwFrameSetIdentity(kit.frame);
    std::array<xVec3, XSCRFX_GLARES> at{};
    std::array<int32_t, XSCRFX_GLARES> glares{};
    for (int i = 0; i < XSCRFX_GLARES; i++) {
        at[i] = {-3.0f + 0.6f * static_cast<float>(i), 0.8f * static_cast<float>(i % 3), 8.0f};
        glares[i] = xScrFXGlareAdd(&at[i], 1e6f, 8.0f, 1.0f, 255, 230, 180, 200, nullptr);
    }

    // The game draws on a thread a core unless told otherwise; the benchmark's argument is
    // the thread count (0: the game's default).
    const int before = hostRenderGetThreads();
    const int threads =
        state.range(0) > 0 ? static_cast<int>(state.range(0)) : hostRenderDefaultThreads();
    hostRenderSetThreads(threads);
    RwCameraBeginUpdate(kit.camera);
    int64_t frames = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Glare users place their glares every frame.
        for (int i = 0; i < XSCRFX_GLARES; i++)
            xScrFXGlareChange(glares[i], &at[i], -1.0f, -1.0f);
        xScrFxUpdate(kit.camera, 1.0f / 60.0f);
        RwRenderStateSet(rwRENDERSTATEZTESTENABLE, rwIntState(1));
        RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwIntState(0));
        RwRenderStateSet(rwRENDERSTATEVERTEXALPHAENABLE, rwIntState(1));
        RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(rwBLENDSRCALPHA));
        RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(rwBLENDONE));
        xScrFXGlareRender(camera);
        xScrFX_PulseGlaresRender(camera);
        xScrFXFullScreenGlareRender();
        xScrFxRender(kit.camera);
        iScrFxBegin();
        xScrFxRenderLetterBox(kit.camera);
        iScrFxEnd();
        hostRenderFlush();
        frames++;
    }
    RwCameraEndUpdate(kit.camera);
    hostRenderSetThreads(before);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    for (xScreenFade& f : sFades)
        f.base.eventFunc(nullptr, &f.base, XEVENT_RESET, nullptr, xParamWidget::none(), 0);
    xScrFxStopFade();
    xScrFxLetterboxReset();
    xScrFxReset();
    xScrFxSetGameHooks({});
    char what[160];
    std::snprintf(what, sizeof what,
                  "screen effects of a frame (global fade, two fade objects, ten glares, "
                  "letterbox) on %s",
                  state.range(0) == 1 ? "one drawing thread" : "the game's drawing threads");
    benchReport(state, what, "ms", ms / static_cast<double>(frames), kVideoFrameMs, 0.06, false,
                "BM_ScreenEffectsFrame: wall time over all iterations, per frame");
}
BENCHMARK(BM_ScreenEffectsFrame)->ArgName("threads")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
