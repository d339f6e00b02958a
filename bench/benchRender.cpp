// The software renderer's speed: small lit textured triangles of a model through the
// kit's atomic drawing (aim: at least 5 million a second on one core), full-screen
// textured fill (aim: at least 300 million pixels a second on one core), a headless
// frame's clear and show of the 512 x 480 frame buffer, and 10,000 small textured sprite
// particles a frame through the particle drawing's batches (aim: a quarter of the video
// frame or less).
#include "benchMain.h"

#include "core/math/xMath3.h"
#include "core/model/xLightKit.h"
#include "core/particle/xPar.h"
#include "core/render/xRenderBuffer.h"
#include "host/gfx/hostRender.h"
#include "host/gfx/hostRpRender.h"
#include "host/gfx/hostRpWorld.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwEngine.h"
#include "host/gfx/hostRwIm2D.h"
#include "host/gfx/hostRwRaster.h"
#include "host/os/hostOS.h"
#include "platform/model/iModel.h"
#include "platform/render/iParMgr.h"
#include "tools/lib/mdlWriter.h"

#include <chrono>
#include <vector>

namespace {

constexpr int kWidth = 512;
constexpr int kHeight = 480;

// The kit started on a 512 x 480 frame, a camera with its rasters in a world, and a
// texture of 64 x 64 texels.
struct renderRig {
    RwCamera* camera = nullptr;
    RwFrame* frame = nullptr;
    RpWorld* world = nullptr;
    RwTexture* texture = nullptr;

    renderRig() {
        OSInit();
        hostBatonAcquire();
        hostRwReset();
        static GXRenderModeObj mode;
        mode = GXNtsc480IntDf;
        mode.fbWidth = kWidth;
        mode.efbHeight = mode.xfbHeight = kHeight;
        static RwGameCubeDeviceConfig config;
        config = {&mode, 1, 0x20000};
        RwEngineOpenParams params{&config};
        RwEngineInit(nullptr, 1, 0xAE000);
        RwEngineOpen(&params);
        RwEngineStart();
        camera = RwCameraCreate();
        frame = RwFrameCreate();
        RwCameraSetFrame(camera, frame);
        RwCameraSetRaster(camera, RwRasterCreate(kWidth, kHeight, 0, rwRASTERTYPECAMERA));
        RwCameraSetZRaster(camera, RwRasterCreate(kWidth, kHeight, 0, rwRASTERTYPEZBUFFER));
        // Touched once here, so that no benchmark pays for the first use of their pages.
        RwRGBA black{0, 0, 0, 255};
        RwCameraClear(camera, &black, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        RwCameraSetNearClipPlane(camera, 0.1f);
        RwCameraSetFarClipPlane(camera, 100.0f);
        const RwBBox box = {{100, 100, 100}, {-100, -100, -100}};
        world = RpWorldCreate(&box);
        RpWorldAddCamera(world, camera);
        RwRaster* r = RwRasterCreate(64, 64, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
        uint8_t* p = RwRasterLock(r, 0, rwRASTERLOCKWRITE);
        for (int i = 0; i < 64 * 64; i++) {
            p[i * 4 + 0] = static_cast<uint8_t>(i * 7);
            p[i * 4 + 1] = static_cast<uint8_t>(i / 64 * 3);
            p[i * 4 + 2] = 90;
            p[i * 4 + 3] = 255;
        }
        RwRasterUnlock(r);
        texture = RwTextureCreate(r);
        RwTextureSetFilterMode(texture, rwFILTERLINEAR);
        RpLight* ambient = RpLightCreate(rpLIGHTAMBIENT);
        RpWorldAddLight(world, ambient);
        RpLight* sun = RpLightCreate(rpLIGHTDIRECTIONAL);
        RwFrame* sunFrame = RwFrameCreate();
        RwMatrix m = {};
        m.right = {1, 0, 0};
        m.up = {0, 0.7071f, 0.7071f};
        m.at = {0, -0.7071f, 0.7071f};
        RwFrameTransform(sunFrame, &m, rwCOMBINEREPLACE);
        RpLightSetFrame(sun, sunFrame);
        RpWorldAddLight(world, sun);
    }
    ~renderRig() { hostBatonRelease(); }
};

renderRig& rig() {
    static renderRig r;
    return r;
}

// A grid of n x n cells, two triangles each, facing the camera: at 2 units, 4 units wide,
// so that 100 x 100 cells give triangles of about 5 pixels.
mdlClump grid(int n) {
    mdlClump c = mdlBox({0, 0, 0}, {1, 1, 1}, {255, 255, 255, 255}, "wood");
    mdlGeometry& g = c.geometries[0];
    g.positions.clear();
    g.normals.clear();
    g.uvs.clear();
    g.prelit.clear();
    g.triangles.clear();
    g.modulate = true;
    for (int y = 0; y <= n; y++)
        for (int x = 0; x <= n; x++) {
            const float fx = -2.0f + 4.0f * x / n, fy = -2.0f + 4.0f * y / n;
            g.positions.push_back({fx, fy, 0.0f});
            g.normals.push_back({0.0f, 0.0f, -1.0f});
            g.uvs.push_back({static_cast<float>(x) / 8, static_cast<float>(y) / 8});
        }
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            const uint16_t i = static_cast<uint16_t>(y * (n + 1) + x);
            const uint16_t r = static_cast<uint16_t>(i + 1), d = static_cast<uint16_t>(i + n + 1);
            g.triangles.push_back({{i, d, r}, 0});
            g.triangles.push_back({{r, d, static_cast<uint16_t>(d + 1)}, 0});
        }
    return c;
}

RwTexture* readWood(const char*, const char*) {
    return RwTextureAddRef(rig().texture);
}

void BM_SmallLitTexturedTriangles(benchmark::State& state) {
    renderRig& r = rig();
    RwTextureSetReadCallBack(readWood);
    const int n = 100;
    std::vector<uint8_t> file = mdlWriteClump(grid(n));
    RpAtomic* atomic = iModelFileNew(file.data(), static_cast<uint32_t>(file.size()));
    RwMatrix mats[1] = {};
    mats[0].right.x = mats[0].up.y = mats[0].at.z = 1.0f;
    mats[0].pos.z = 2.2f;
    RwCameraBeginUpdate(r.camera);
    int64_t triangles = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        RwCameraClear(r.camera, nullptr, rwCAMERACLEARZ);
        iModelRender(atomic, mats);
        triangles += 2 * n * n;
    }
    RwCameraEndUpdate(r.camera);
    iModelUnload(atomic);
    RwTextureSetReadCallBack(nullptr);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    benchReport(state, "small lit textured triangles (one core)", "Mtriangles/s",
                static_cast<double>(triangles) / seconds / 1e6, 5.0, 1.0, true);
}
BENCHMARK(BM_SmallLitTexturedTriangles)->Unit(benchmark::kMillisecond);

void BM_FullScreenTexturedFill(benchmark::State& state) {
    renderRig& r = rig();
    RwCameraBeginUpdate(r.camera);
    hostRenderResetStates();
    hostRenderSetTarget(RwCameraGetRaster(r.camera), RwCameraGetZRaster(r.camera), 0.0f, 1.0f);
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, r.texture->raster);
    RwRenderStateSet(rwRENDERSTATEZTESTENABLE, rwIntState(0));
    auto vert = [](float x, float y, float u, float v) {
        RwIm2DVertex vx{};
        RwIm2DVertexSetScreenX(&vx, x);
        RwIm2DVertexSetScreenY(&vx, y);
        RwIm2DVertexSetScreenZ(&vx, 0.5f);
        RwIm2DVertexSetRecipCameraZ(&vx, 1.0f);
        RwIm2DVertexSetIntRGBA(&vx, 255, 255, 255, 255);
        RwIm2DVertexSetU(&vx, u, 1.0f);
        RwIm2DVertexSetV(&vx, v, 1.0f);
        return vx;
    };
    RwIm2DVertex quad[4] = {vert(0, 0, 0, 0), vert(kWidth, 0, 8, 0), vert(kWidth, kHeight, 8, 8),
                            vert(0, kHeight, 0, 8)};
    int64_t pixels = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        RwIm2DRenderPrimitive(rwPRIMTYPETRIFAN, quad, 4);
        pixels += int64_t(kWidth) * kHeight;
    }
    RwCameraEndUpdate(r.camera);
    hostRenderResetStates();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    benchReport(state, "full-screen textured fill (one core)", "Mpixels/s",
                static_cast<double>(pixels) / seconds / 1e6, 300.0, 1.0, true);
}
BENCHMARK(BM_FullScreenTexturedFill)->Unit(benchmark::kMillisecond);

void BM_SpriteParticles(benchmark::State& state) {
    renderRig& r = rig();
    xRenderBufferInit();
    static RwTexture* texture = nullptr;
    texture = r.texture;
    iParMgrSetHooks({&gRenderBuffer, [](void*) { return texture; },
                     [](xMat3x3* o, float y, float p, float ro) { xMat3x3Euler(o, y, p, ro); }});
    // A 100 x 100 sheet of particles a few pixels wide, 4 units ahead of the camera.
    constexpr int n = 100;
    std::vector<xPar> pars(n * n);
    for (int i = 0; i < n * n; i++) {
        xPar& p = pars[i];
        p.next = i + 1 < n * n ? &pars[i + 1] : nullptr;
        p.pos = {-1.5f + 3.0f * (i % n) / n, -1.5f + 3.0f * (i / n) / n, 4.0f};
        p.size = 0.02f;
        p.color[0] = p.color[1] = p.color[2] = p.color[3] = 255;
    }
    xParGroup group{pars.data(), nullptr};
    RwFrameSetIdentity(r.frame);
    RwCameraBeginUpdate(r.camera);
    int64_t frames = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        RwCameraClear(r.camera, nullptr, rwCAMERACLEARZ);
        iParMgrRenderParSys_Sprite(nullptr, &group);
        frames++;
    }
    RwCameraEndUpdate(r.camera);
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    benchReport(state, "10,000 sprite particles a frame", "ms", ms / static_cast<double>(frames),
                kVideoFrameMs, 0.25);
}
BENCHMARK(BM_SpriteParticles)->Unit(benchmark::kMillisecond);

void BM_ClearFrame(benchmark::State& state) {
    renderRig& r = rig();
    RwRGBA c{10, 20, 30, 255};
    for (auto _ : state)
        RwCameraClear(r.camera, &c, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
}
BENCHMARK(BM_ClearFrame)->Unit(benchmark::kMicrosecond);

} // namespace
