// Engine effects over the 512 x 480 frame, by process CPU time per frame (the drawing
// threads' share counted) up to the end of the drawing: a screen warp frame (a static lens and a
// shockwave on screen, so the frame is copied into the 16-bit texture and drawn back through the 16
// strips; aim: 0.10 of the video frame or less); 16 lens flares from a pack, each with its
// occlusion test and its glow (aim: 0.03 or less); and the demo's figure drawn through the
// proximity fade with the camera's near distance cutting through it (aim: 0.02 or less); and
// the effect hub's pools full (32 ribbons holding the 992 shared joints, 10 streaks of 50
// samples, 80 auras and 8 rings) aged and drawn (aim: 0.10 or less).
#include "benchMain.h"
#include "benchScenes.h"

#include "core/fx/xFX.h"
#include "core/fx/xFXRibbon.h"
#include "core/fx/xScrFxLensFlare.h"
#include "core/fx/xScreenWarp.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "host/dvd/hostDvd.h"
#include "host/gfx/hostRender.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwFrame.h"
#include "host/gfx/hostRwRaster.h"
#include "host/os/hostOS.h"
#include "platform/model/iModel.h"
#include "platform/system/iSystem.h"
#include "tools/lib/mdlWriter.h"
#include "tools/lib/vjpWriter.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The camera at the origin looking along +z.
void lookAhead(benchKit& kit) {
    RwFrameSetIdentity(kit.frame);
    RwFrameUpdateObjects(kit.frame);
}

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// Process CPU time per frame of `body` inside the camera's update, each frame's drawing
// finished before the next begins.
template <class Body> double perFrameMs(benchmark::State& state, benchKit& kit, Body body) {
    RwCameraBeginUpdate(kit.camera);
    int64_t frames = 0;
    const double t0 = processCpuMs();
    for (auto _ : state) {
        body();
        hostRenderFlush();
        frames++;
    }
    const double ms = processCpuMs() - t0;
    RwCameraEndUpdate(kit.camera);
    return frames > 0 ? ms / static_cast<double>(frames) : 0.0;
}

void BM_ScreenWarpFrame(benchmark::State& state) {
    benchKit& kit = benchTheKit();
    lookAhead(kit);
    xMemInit();
    xMemPushBase();
    const uint32_t oldW = FB_XRES, oldH = FB_YRES;
    FB_XRES = kBenchWidth;
    FB_YRES = kBenchHeight;
    xScreenWarp::scene_enter();
    xScreenWarp::emit({0.5f, 0.5f, 0}, 0.3f, 1.0f, xScreenWarp::TYPE_STATIC_LENS, 2, 1,
                      xScreenWarp::FLAG_SCREEN | xScreenWarp::FLAG_LOOP);
    xScreenWarp::emit({0.0f, 0.0f, 8.0f}, 4.0f, 1.0f, xScreenWarp::TYPE_SHOCKWAVE, 1, 1,
                      xScreenWarp::FLAG_LOOP);
    const double ms = perFrameMs(state, kit, [&] {
        xScreenWarp::update(1.0f / 60.0f);
        xScreenWarp::render(kit.camera);
    });
    xScreenWarp::reset();
    FB_XRES = oldW;
    FB_YRES = oldH;
    xMemPopBase(-1);
    benchReport(state, "a screen warp frame (frame copy and 16 strips over 512 x 480)", "ms", ms,
                kVideoFrameMs, 0.10, false,
                "BM_ScreenWarpFrame: process CPU time over all iterations, per frame");
}
BENCHMARK(BM_ScreenWarpFrame)->Unit(benchmark::kMillisecond);

// ---- Lens flares ----

uint32_t fourcc(const char* s) {
    return xFourCC(s[0], s[1], s[2], s[3]);
}
struct be {
    std::vector<uint8_t> v;
    be& u8(uint8_t b) {
        v.push_back(b);
        return *this;
    }
    be& u16(uint16_t w) { return u8(uint8_t(w >> 8)).u8(uint8_t(w)); }
    be& u32(uint32_t w) { return u16(uint16_t(w >> 16)).u16(uint16_t(w)); }
    be& f32(float f) { return u32(std::bit_cast<uint32_t>(f)); }
    be& dyn(const std::string& name, uint32_t type, uint16_t version) {
        return u32(xStrHash(name.c_str())).u8(0).u8(0).u16(0).u32(type).u16(version).u16(0);
    }
};

void* readTexture(void*, uint32_t, void*, uint32_t, uint32_t* outsize) {
    RwRaster* r = RwRasterCreate(32, 32, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    std::memset(r->pixels, 200, 32 * 32 * 4);
    *outsize = sizeof(RwTexture);
    return RwTextureCreate(r);
}
void unloadTexture(void* data, uint32_t) {
    RwTextureDestroy(static_cast<RwTexture*>(data));
}
const PKRAssetType kFlareTypes[] = {{fourcc("RWTX"), readTexture, nullptr, unloadTexture},
                                    {fourcc("DYNA"), nullptr, nullptr, nullptr},
                                    {}};

// Writes the pack as NAME.VJP in dir.
bool writePackAt(const vjpPack& p, const std::string& dir, const char* name) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!vjpWritePack(p, &bytes, &error))
        return false;
    std::filesystem::create_directories(dir);
    return vjpWriteFile(dir + "/" + name + ".VJP", bytes);
}

// Loads the pack NAME.VJP from dir on a fresh memory base; false (the benchmark skipped and
// the base popped) when it does not load.
bool loadPackAt(benchmark::State& state, const std::string& dir, const char* name) {
    xMemInit();
    xMemPushBase();
    std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", dir.c_str());
    DVDInit();
    const uint32_t id = fourcc(name);
    bool loaded = xSTStartup(kFlareTypes) >= 1 && xSTPreLoadScene(id, nullptr, XST_KIND_VJP) != 0 &&
                  xSTQueueSceneAssets(id, XST_KIND_VJP) == 1;
    for (int steps = 0; loaded && xSTLoadStep(id) < 1.0f; steps++)
        loaded = steps < 100000;
    if (!loaded) {
        state.SkipWithError("cannot load the pack");
        xMemPopBase(-1);
        return false;
    }
    xSTDisconnect(id, XST_KIND_VJP);
    return true;
}

// 16 "location" markers ahead of the camera, each with a source naming it and the glow
// element (a ghost element is in the pack too, unused).
bool writeFlarePack(const std::string& dir) {
    vjpPack p;
    vjpLayer l;
    auto add = [&](const std::string& name, const char* type, std::vector<uint8_t> data) {
        vjpAsset a;
        a.name = name;
        a.type = fourcc(type);
        a.data = std::move(data);
        l.assets.push_back(p.assets.size());
        p.assets.push_back(std::move(a));
    };
    add("glow", "RWTX", {0});
    const uint32_t element = xStrHash("effect:Lens Flare Element");
    for (int e = 0; e < 2; e++) {
        const std::string n = e == 0 ? "el glow" : "el ghost";
        be b;
        b.dyn(n, element, 1).u32(xStrHash("glow")).u32(0).f32(e == 0 ? 1.0f : -0.5f);
        b.f32(0.2f).f32(0.2f).f32(0).f32(0).f32(e == 0 ? 0.5f : 1.0f).f32(e == 0 ? 0.5f : 1.0f);
        b.u8(0).u8(200).u8(220).u8(255).u8(0).u8(0).u8(0).u8(e == 0 ? 1 : 0);
        add(n, "DYNA", b.v);
    }
    for (int i = 0; i < 16; i++) {
        const std::string m = "spot " + std::to_string(i), s = "source " + std::to_string(i);
        be mk;
        mk.dyn(m, xStrHash("location"), 1)
            .f32(-6.0f + 0.8f * float(i))
            .f32(float(i % 4) - 1.5f)
            .f32(20.0f);
        add(m, "DYNA", mk.v);
        be src;
        src.dyn(s, LENSFLARE_SOURCE_HASH, 3).u32(xStrHash(m.c_str())).u32(xStrHash("el glow"));
        src.u32(0).u32(0).u32(0).f32(1.0f).f32(45.0f).u32(0);
        add(s, "DYNA", src.v);
    }
    p.layers.push_back(l);
    return writePackAt(p, dir, "FL01");
}

void BM_LensFlares(benchmark::State& state) {
    benchKit& kit = benchTheKit();
    lookAhead(kit);
    const std::string dir = QV27_BENCH_TMP "/flares";
    if (!writeFlarePack(dir)) {
        state.SkipWithError("cannot write the pack");
        return;
    }
    if (!loadPackAt(state, dir, "FL01"))
        return;
    xScrFxLensFlare_SceneEnter();
    const int32_t flares = xScrFxLensFlareCount();
    // The depth cleared once: the flares write none, so every frame's occlusion tests see the
    // same open screen, and the clear (the frame's work, not the flares') stays out of the time.
    const RwRGBA grey{40, 50, 60, 255};
    RwCameraClear(kit.camera, &grey, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    const double ms = perFrameMs(state, kit, [&] { xScrFxLensFlare_Render(kit.camera); });
    xScrFxLensFlare_SceneExit();
    xSTUnLoadSceneMany(fourcc("FL01"), 7);
    xSTShutdown();
    xMemPopBase(-1);
    if (flares != 16) {
        state.SkipWithError("the pack did not give 16 flares");
        return;
    }
    benchReport(state, "16 lens flares with their occlusion tests", "ms", ms, kVideoFrameMs, 0.03,
                false, "BM_LensFlares: process CPU time over all iterations, per frame");
}
BENCHMARK(BM_LensFlares)->Unit(benchmark::kMillisecond);

// ---- Proximity fade ----

void BM_ProximityFadeFigure(benchmark::State& state) {
    benchKit& kit = benchTheKit();
    lookAhead(kit);
    xMemInit();
    xMemPushBase();
    std::vector<uint8_t> bytes = mdlWriteClump(mdlFigure(false));
    RpAtomic* atomic = iModelFileNew(bytes.data(), static_cast<uint32_t>(bytes.size()));
    const int32_t staticAlloc = xModelInstStaticAlloc;
    xModelInstStaticAlloc = 1;
    xModelInstance* model = atomic != nullptr
                                ? xModelInstanceAllocReuse(atomic, nullptr, 0, 0, nullptr, nullptr)
                                : nullptr;
    xModelInstStaticAlloc = staticAlloc;
    if (model == nullptr) {
        state.SkipWithError("the figure's model instance could not be made");
        xMemPopBase(-1);
        return;
    }
    // The figure 1.2 units ahead (1.07 to 1.33 deep), wholly inside the fade band from 0.8 to
    // 1.6: every vertex is part faded and no triangle is cut.
    model->Mat[0].pos = {0.0f, -0.8f, 1.2f};
    const double ms = perFrameMs(state, kit, [&] { xFXRenderProximityFade(*model, 0.8f, 1.6f); });
    xMemPopBase(-1);
    benchReport(state, "the figure drawn through the proximity fade", "ms", ms, kVideoFrameMs, 0.02,
                false, "BM_ProximityFadeFigure: process CPU time over all iterations, per frame");
}
BENCHMARK(BM_ProximityFadeFigure)->Unit(benchmark::kMillisecond);

// ---- The effect hub's pools ----

bool writeHubPack(const std::string& dir) {
    vjpPack p;
    vjpLayer l;
    for (const char* name : {"aura2", "fx_streak1", "fx_spawn_appear"}) {
        vjpAsset a;
        a.name = name;
        a.type = fourcc("RWTX");
        a.data = {0};
        l.assets.push_back(p.assets.size());
        p.assets.push_back(std::move(a));
    }
    p.layers.push_back(l);
    return writePackAt(p, dir, "FX01");
}

void BM_EffectHubFullPools(benchmark::State& state) {
    benchKit& kit = benchTheKit();
    lookAhead(kit);
    const std::string dir = QV27_BENCH_TMP "/fxhub";
    if (!writeHubPack(dir)) {
        state.SkipWithError("cannot write the pack");
        return;
    }
    if (!loadPackAt(state, dir, "FX01"))
        return;
    xFXInit();
    xFX_SceneSetup();
    xFXRibbon::scene_enter();
    xFXStreakInit();
    const float dt = 1.0f / 60.0f;

    // 32 ribbons asking for 32 joints each, more than the 992 shared ones.
    static xFXRibbon ribbons[32];
    xFXRibbon::config_type cfg{};
    xFXRibbon::load_default_config(cfg);
    cfg.life_time = 31.0f * 0.016f + 0.0005f;
    for (xFXRibbon& r : ribbons) {
        r.create(0);
        r.set_config(&cfg);
    }
    uint32_t frame = 0;
    auto feedRibbons = [&] {
        for (int i = 0; i < 32; i++) {
            const float a = 0.2f * float(frame) + float(i);
            const xVec3 pos = {-4.0f + 0.25f * float(i), std::sin(a), 8.0f + std::cos(a)};
            ribbons[i].insert(pos, {0.0f, 1.0f, 0.0f}, 0.15f, 1.0f, 0);
        }
    };
    uint32_t streaks[10];
    for (uint32_t& h : streaks)
        h = xFXStreakStart(0.0f, 0.5f, 1.0f, 0, nullptr, nullptr, 0);
    auto feedStreaks = [&] {
        for (int i = 0; i < 10; i++) {
            const float a = 0.2f * float(frame) + float(i);
            const xVec3 p0 = {std::sin(a), -2.0f + 0.4f * float(i), 9.0f};
            const xVec3 p1 = {std::sin(a) + 0.5f, -2.0f + 0.4f * float(i), 9.0f};
            xFXStreakUpdate(streaks[i], &p0, &p1);
        }
    };
    const xFXRing ring = {xStrHash("fx_spawn_appear"),
                          1000.0f,
                          {},
                          0.0f,
                          1.0f,
                          1.0f,
                          1.5707964f,
                          -1.5707964f,
                          0.5f,
                          -0.25f,
                          {255, 255, 0, 255},
                          32,
                          3,
                          nullptr,
                          nullptr};
    for (int i = 0; i < XFXRING_MAX; i++) {
        const xVec3 at = {-3.0f + float(i), -1.0f, 10.0f};
        xFXRingCreate(&at, &ring);
    }
    for (; frame < 60; frame++) {
        feedRibbons();
        feedStreaks();
        xFXStreakUpdate(dt);
        xFXUpdate(dt);
    }
    const xColor_tag gold = {255, 220, 120, 200};
    const double ms = perFrameMs(state, kit, [&] {
        feedRibbons();
        feedStreaks();
        xFXStreakUpdate(dt);
        xFXUpdate(dt);
        for (int i = 0; i < XFXAURA_MAX; i++) {
            const xVec3 at = {-4.0f + 0.1f * float(i), float(i % 5) - 2.0f, 12.0f};
            xFXAuraAdd(&at, &gold, 0.3f, false);
        }
        xFXAuraRender();
        xFXStreakRender();
        xFXRibbon::render_all();
        xFXRingRender();
        frame++;
    });
    uint32_t joints = 0;
    for (const xFXRibbon& r : ribbons)
        joints += r.joints();
    for (xFXRibbon& r : ribbons)
        r.clear();
    xFXStreakInit();
    for (xFXRing& r : ringlist)
        r.time = 0.0f;
    xFX_SceneShutdown();
    xSTUnLoadSceneMany(fourcc("FX01"), 7);
    xSTShutdown();
    xMemPopBase(-1);
    // The shared tiers run out first: each ribbon fills a tier, then gives it up to go on
    // (all 32 in step, so the count held depends on the frame the run stops at).
    state.counters["joints"] = static_cast<double>(joints);
    benchReport(state, "the effect hub's full pools aged and drawn", "ms", ms, kVideoFrameMs, 0.10,
                false, "BM_EffectHubFullPools: process CPU time over all iterations, per frame");
}
BENCHMARK(BM_EffectHubFullPools)->Unit(benchmark::kMillisecond);

} // namespace
