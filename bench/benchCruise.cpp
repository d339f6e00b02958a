// A frame of the cruise bubble's flight: the trail sampled at its rate between frames (two
// samples at 1/30 s, two joints on each wake ribbon), the HUD's update with its speed lines
// scrolled over a 256-vertex frame and 32 target markers, the lock-on test of 64 entities in
// front of the camera, and the bubble's three passes (depth, fresnel, environment) over a
// ball of 384 triangles 6 units ahead on the 512 x 480 frame. The figure is the process's
// CPU time per frame on one drawing thread, against the video frame (aim: 0.02).
#include "benchMain.h"
#include "benchDemoLevel.h"
#include "benchScenes.h"

#include "core/camera/xCamera.h"
#include "core/entity/xEnt.h"
#include "core/fx/xFXRibbon.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/util/xUtil.h"
#include "host/dvd/hostDvd.h"
#include "host/os/hostOS.h"
#include "game/player/zEntCruiseBubble.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRender.h"
#include "host/gfx/hostRenderTiles.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwFrame.h"
#include "platform/model/iModel.h"
#include "tools/lib/mdlWriter.h"
#include "tools/lib/vjpWriter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace cruise_bubble;

void* readTexture(void*, uint32_t, void*, uint32_t, uint32_t* outsize) {
    RwRaster* r = RwRasterCreate(32, 32, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    std::memset(r->pixels, 200, 32 * 32 * 4);
    *outsize = sizeof(RwTexture);
    return RwTextureCreate(r);
}
void unloadTexture(void* data, uint32_t) {
    RwTextureDestroy(static_cast<RwTexture*>(data));
}
const PKRAssetType kTextureTypes[] = {
    {xFourCC('R', 'W', 'T', 'X'), readTexture, nullptr, unloadTexture}, {}};

// The bubble's two layer textures in a pack of their own, loaded.
bool loadLayerTextures(uint32_t id) {
    const std::string dir = QV27_BENCH_TMP "/cruise";
    vjpPack p;
    vjpLayer l;
    for (const char* name : {"rainbowfilm_smooth32", "gloss_edge"}) {
        vjpAsset a;
        a.name = name;
        a.type = xFourCC('R', 'W', 'T', 'X');
        a.data = {0};
        l.assets.push_back(p.assets.size());
        p.assets.push_back(std::move(a));
    }
    p.layers.push_back(l);
    std::vector<uint8_t> bytes;
    std::string error;
    std::filesystem::create_directories(dir);
    if (!vjpWritePack(p, &bytes, &error) || !vjpWriteFile(dir + "/CB01.VJP", bytes))
        return false;
    std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", dir.c_str());
    DVDInit();
    bool loaded = xSTStartup(kTextureTypes) >= 1 &&
                  xSTPreLoadScene(id, nullptr, XST_KIND_VJP) != 0 &&
                  xSTQueueSceneAssets(id, XST_KIND_VJP) == 1;
    for (int steps = 0; loaded && xSTLoadStep(id) < 1.0f; steps++)
        loaded = steps < 100000;
    if (loaded)
        xSTDisconnect(id, XST_KIND_VJP);
    return loaded;
}

void BM_CruiseFlightFrame(benchmark::State& state) {
    benchKit& kit = benchTheKit();
    xMemInit();
    xMemPushBase();
    std::vector<uint8_t> ballBytes = mdlWriteClump(mdlBall(0.3f, 12, 16, {150, 210, 255, 255}));
    RpAtomic* ball = iModelFileNew(ballBytes.data(), static_cast<uint32_t>(ballBytes.size()));
    RpGeometry* frameGeo = RpGeometryCreate(256, 1, rpGEOMETRYTEXTURED);
    const uint32_t pack = xFourCC('C', 'B', '0', '1');
    if (!loadLayerTextures(pack)) {
        state.SkipWithError("cannot load the layer textures");
        xMemPopBase(-1);
        return;
    }
    if (ball == nullptr || frameGeo == nullptr) {
        state.SkipWithError("the models could not be made");
        xMemPopBase(-1);
        return;
    }
    std::vector<float> uvs(512);
    for (int i = 0; i < 256; i++) {
        uvs[2 * i] = static_cast<float>(i % 16) / 15.0f;
        uvs[2 * i + 1] = static_cast<float>(i / 16) / 15.0f;
        frameGeo->texCoords[i] = {uvs[2 * i], uvs[2 * i + 1]};
    }
    RpAtomic* frameAtomic = RpAtomicCreate();
    RpAtomicSetGeometry(frameAtomic, frameGeo, 0);
    RpGeometryDestroy(frameGeo);

    const CruiseBubble saved = CruiseBubble::shared;
    const xCamera savedCamera = globals.camera;
    const uint32_t savedPower = globals.player.powerUp[ZPLAYER_POWERUP_WAVEGUITAR];
    CruiseBubble::load_groups(nullptr, 0);
    current_tweak = &normal_tweak;
    globals.player.powerUp[ZPLAYER_POWERUP_WAVEGUITAR] = 1;
    CruiseBubble& s = CruiseBubble::shared;
    s.flags = FLAG_AVAILABLE;
    init(); // the states; no missile asset here
    globals.camera.mat = g_I3;
    globals.camera.fov = 95.0f;
    globals.camera.render_camera = nullptr;

    // The missile: nine bones, 6 units ahead of the camera, flying along +z.
    xMat4x3 mats[10];
    for (xMat4x3& m : mats)
        m = g_I3;
    mats[0].pos = {0.0f, 0.0f, 6.0f};
    RwFrame* ballFrame = RpAtomicGetFrame(ball);
    if (ballFrame == nullptr) {
        ballFrame = RwFrameCreate();
        RpAtomicSetFrame(ball, ballFrame);
    }
    const RwV3d ahead = {0.0f, 0.0f, 6.0f};
    RwFrameTranslate(ballFrame, &ahead, rwCOMBINEREPLACE);
    xModelInstance missle = {};
    missle.Atomic = ball;
    missle.Mat = mats;
    missle.BoneCount = 9;
    missle.Alpha = 1.0f;
    s.missle_model = &missle;
    xFXRibbon::scene_enter();
    init_effects();
    s.flags = FLAG_AVAILABLE | FLAG_INITED | FLAG_OVERLAY | FLAG_ACTIVE | FLAG_MISSLE_SHOWN;
    s.trail_mat = mats[0];
    s.trail_quat = {};
    s.trail_quat.s = 1.0f;

    // The overlay with its frame and 32 markers, the missile at three quarters of top speed.
    xModelInstance frame = {};
    frame.Atomic = frameAtomic;
    hud.frame_model = &frame;
    hud.frame_atomic = frameAtomic;
    hud.frame_uvs = uvs.data();
    hud.frame_uv_count = 256;
    show_hud(true);
    auto* fly = static_cast<CruiseBubble::state_missle_fly*>(s.states[STATE_MISSLE_FLY]);
    fly->speed = 0.75f * normal_tweak.missle_fly_max_vel;

    // 64 entities in a fan from 3 to 40 units ahead, half within the take angle.
    std::vector<xEnt> ents(64);
    for (size_t i = 0; i < ents.size(); i++) {
        xEnt& e = ents[i];
        e = {};
        e.bound.type = XBOUND_TYPE_SPHERE;
        const float d = 4.0f + static_cast<float>(i % 32);
        const float a = (i < 32 ? 0.03f : 0.2f) * (static_cast<float>(i % 5) - 2.0f) / 2.0f;
        xBoundCenter(e.bound) = {d * std::sin(a), 0.0f, d * std::cos(a)};
    }

    RwFrameSetIdentity(kit.frame);
    const int before = hostRenderGetThreads();
    hostRenderSetThreads(1);
    const RwRGBA grey{90, 110, 130, 255};
    const float dt = 1.0f / 30.0f;
    double seconds = 0.0;
    int64_t frames = 0;
    for (auto _ : state) {
        RwCameraClear(kit.camera, &grey, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        mats[0].pos.z += 0.01f;
        const double t0 = benchCpuSeconds();
        update_trail(dt);
        float best = 1.0f;
        for (xEnt& e : ents)
            check_lock_target(&e, best);
        update_hud(dt);
        RwCameraBeginUpdate(kit.camera);
        custom_bubble_render(ball);
        RwCameraEndUpdate(kit.camera);
        seconds += benchCpuSeconds() - t0;
        frames++;
        // The ribbons keep their life's worth of joints; the markers stay refreshed.
        if (wake_ribbon[0].joints() > 180)
            for (xFXRibbon& r : wake_ribbon)
                r.clear();
    }
    hostRenderSetThreads(before);
    for (xFXRibbon& r : wake_ribbon)
        r.clear();
    hud = {};
    CruiseBubble::shared = saved;
    globals.camera = savedCamera;
    globals.player.powerUp[ZPLAYER_POWERUP_WAVEGUITAR] = savedPower;
    RpAtomicDestroy(frameAtomic);
    xSTUnLoadSceneMany(pack, 7);
    xSTShutdown();
    xMemPopBase(-1);
    benchReport(state,
                "a frame of the cruise bubble's flight (trail, HUD scroll, lock-on of 64, the "
                "bubble's three passes)",
                "ms", seconds * 1e3 / static_cast<double>(frames), kVideoFrameMs, 0.02, false,
                "BM_CruiseFlightFrame: CPU time of the process, mean over the library's "
                "iterations, one drawing thread");
}
BENCHMARK(BM_CruiseFlightFrame)->Unit(benchmark::kMillisecond);

} // namespace
